// The shell's completion: what may come where in a line, from the one table
// of members, so that Tab never offers what the line would refuse.
#include <algorithm>
#include <cctype>

#include "LineReader.h"
#include "Members.h"

namespace pcpos::cli {

namespace {

bool Begins(const std::string& name, const std::string& word) {
    return name.size() >= word.size() && std::equal(word.begin(), word.end(), name.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

bool Same(const std::string& a, const std::string& b) { return a.size() == b.size() && Begins(a, b); }

}  // namespace

std::vector<std::string> ShellCompletions(const std::string& before, const std::string& word) {
    std::vector<std::string> words;
    std::string current;
    for (char c : before) {
        if (c == ' ' || c == '\t') {
            if (!current.empty()) words.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    // The part before the cursor's word ends at a blank; anything else is
    // inside a word the editor did not split, and nothing fits there.
    if (!current.empty()) return {};

    std::vector<std::string> offered;
    if (words.empty()) {
        for (const Member& m : Members()) offered.emplace_back(m.name);
        offered.insert(offered.end(), {"wait", "exit"});
    } else if (words.back() == "--set" && !Same(words.front(), "wait")) {
        for (const Member& m : Members())
            if (m.writable) offered.push_back(std::string(m.name) + "=");
    } else if (words.back() == "--timeout" || words.back() == "--set") {
        // A number of seconds, or a --set that wait does not take.
    } else if (Same(words.front(), "wait")) {
        const bool eventGiven =
            std::any_of(words.begin() + 1, words.end(), [](const std::string& w) { return w[0] != '-'; });
        if (word.starts_with("-")) {
            offered.emplace_back("--timeout");
        } else if (!eventGiven) {
            for (ole::DISPID id = DISPID_SaleResultEvent; id <= DISPID_CardInfoResultEvent; ++id)
                offered.emplace_back(EventName(id));
        }
    } else if (const Member* member = FindMember(words.front())) {
        // Its arguments are the caller's own text; only its options are known.
        if (word.starts_with("-")) {
            offered.emplace_back("--set");
            if (member->async || member->collects) offered.emplace_back("--timeout");
        }
    }
    std::vector<std::string> out;
    for (const std::string& name : offered)
        if (Begins(name, word)) out.push_back(name);
    return out;
}

}  // namespace pcpos::cli
