#include "SerialPorts.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string_view>
#include <tuple>

#include "rtl/Classes.h"

namespace pcpos::component {

namespace {

// The position here is the first sort key, so reordering the names reorders the result.
constexpr std::array<std::string_view, 3> kFamilies{"ttyS", "ttyUSB", "ttyACM"};

struct Port {
    std::size_t family;
    bool numbered;
    unsigned long number;
    std::string name;
    std::string path;
};

std::optional<Port> Classify(const std::string& name, std::string path) {
    for (std::size_t f = 0; f < kFamilies.size(); ++f) {
        const std::string_view prefix = kFamilies[f];
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string rest = name.substr(prefix.size());
        const bool numbered =
            rest.size() < 10 && std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; });
        return Port{f, numbered, numbered ? std::stoul(rest) : 0, name, std::move(path)};
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> ListSerialPorts(const std::filesystem::path& dir) {
    std::vector<Port> ports;
    std::error_code ec;
    // A directory that cannot be opened gives an empty list, and an error midway ends the walk
    // with the ports found so far.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (auto port = Classify(name, it->path().string())) ports.push_back(std::move(*port));
    }
    std::sort(ports.begin(), ports.end(), [](const Port& a, const Port& b) {
        // Numbered devices first, in numeric order; odd names after them.
        return std::make_tuple(a.family, !a.numbered, a.number, std::cref(a.name)) <
               std::make_tuple(b.family, !b.numbered, b.number, std::cref(b.name));
    });
    std::vector<std::string> out;
    out.reserve(ports.size());
    for (auto& p : ports) out.push_back(std::move(p.path));
    return out;
}

bool NaturalLess(std::string_view a, std::string_view b) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            std::size_t ie = i, je = j;
            while (ie < a.size() && digit(a[ie])) ++ie;
            while (je < b.size() && digit(b[je])) ++je;
            // Compared as text without their leading zeros, so no run is
            // too long for a number type.
            std::string_view x = a.substr(i, ie - i), y = b.substr(j, je - j);
            // A run of only zeros finds npos, so min cuts it to nothing and 000 equals 0.
            x.remove_prefix(std::min(x.find_first_not_of('0'), x.size()));
            y.remove_prefix(std::min(y.find_first_not_of('0'), y.size()));
            // Without leading zeros the longer run is the larger number: for COM2 and COM10 the
            // lengths are 1 and 2.
            if (x.size() != y.size()) return x.size() < y.size();
            if (x != y) return x < y;
            i = ie;
            j = je;
            continue;
        }
        const char x = lower(a[i]), y = lower(b[j]);
        if (x != y) return x < y;
        ++i;
        ++j;
    }
    if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
    // Names equal so far are ordered by their raw characters, which puts COM01 before com1.
    return a < b;
}

rtl::String SerialPortText(const std::vector<std::string>& ports) {
    rtl::TStringList list;
    for (const auto& p : ports) list.Add(rtl::FromUtf8(p));
    return list.CommaText();
}

}  // namespace pcpos::component
