#include "Suggest.h"

#include <algorithm>
#include <cctype>

#include "Shown.h"

namespace pcpos::cli {

namespace {

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

}  // namespace

std::size_t NameDistance(const std::string& a, const std::string& b) {
    // Three rows of the optimal-alignment table are all the swap rule needs.
    std::vector<std::size_t> before(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) last[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1;
            row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + cost});
            if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) && Lower(a[i - 2]) == Lower(b[j - 1]))
                row[j] = std::min(row[j], before[j - 2] + 1);
        }
        std::swap(before, last);
        std::swap(last, row);
    }
    return last[b.size()];
}

std::vector<std::string> NearestNames(const std::string& typed, const std::vector<std::string>& names) {
    constexpr std::size_t kMost = 3;
    const std::size_t allowed = std::max<std::size_t>(1, typed.size() / 3);
    std::vector<std::pair<std::size_t, std::string>> near;
    for (const std::string& name : names)
        if (const std::size_t d = NameDistance(typed, name); d <= allowed) near.emplace_back(d, name);
    std::stable_sort(near.begin(), near.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<std::string> out;
    for (const auto& [distance, name] : near)
        if (out.size() < kMost) out.push_back(name);
    if (!out.empty() || typed.size() < 3) return out;
    for (const std::string& name : names) {
        const bool begins =
            name.size() > typed.size() &&
            std::equal(typed.begin(), typed.end(), name.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
        if (begins && out.size() < kMost) out.push_back(name);
    }
    return out;
}

std::string DidYouMean(const std::vector<std::string>& nearest) {
    if (nearest.empty()) return {};
    std::string text = "; did you mean ";
    for (std::size_t i = 0; i < nearest.size(); ++i) {
        if (i > 0) text.append(i + 1 == nearest.size() ? " or " : ", ");
        text.push_back('\'');
        text.append(Shown(nearest[i]));
        text.push_back('\'');
    }
    text.push_back('?');
    return text;
}

}  // namespace pcpos::cli
