#include "Classes.h"

namespace pcpos::rtl {
namespace {

// The reader walks the text with a cursor; "at end" also covers a NUL outside
// quotes, so every caller sees a C-string-like text whatever the view holds.
class CommaReader {
public:
    explicit CommaReader(std::u16string_view text) : text_(text) {}

    bool AtEnd() const noexcept { return pos_ >= text_.size() || text_[pos_] == u'\0'; }

    void SkipBlanks() noexcept {
        while (pos_ < text_.size() && text_[pos_] >= 1 && text_[pos_] <= 32) ++pos_;
    }

    // Call only when !AtEnd(). Always consumes at least one character unless
    // the entry is empty because a comma follows, which the caller consumes.
    String ReadEntry() {
        if (text_[pos_] == u'"') return ReadQuoted();
        const std::size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] > 32 && text_[pos_] != u',') ++pos_;
        return String(text_.substr(start, pos_ - start));
    }

    // After an entry: consumes the separating comma and the blanks after it.
    // Returns true when that comma was the last character of the text.
    bool SkipSeparator() noexcept {
        SkipBlanks();
        if (pos_ >= text_.size() || text_[pos_] != u',') return false;
        ++pos_;
        const bool last = AtEnd();
        SkipBlanks();
        return last;
    }

private:
    String ReadQuoted() {
        String entry;
        ++pos_;  // opening quote
        while (pos_ < text_.size()) {
            const char16_t c = text_[pos_++];
            if (c != u'"') {
                entry.push_back(c);
            } else if (pos_ < text_.size() && text_[pos_] == u'"') {
                entry.push_back(u'"');
                ++pos_;
            } else {
                return entry;  // closing quote
            }
        }
        return entry;  // unclosed: the rest of the text
    }

    std::u16string_view text_;
    std::size_t pos_ = 0;
};

bool NeedsQuotes(const String& entry) noexcept {
    if (entry.empty()) return true;
    for (char16_t c : entry)
        if (c <= 32 || c == u',' || c == u'"') return true;
    return false;
}

}  // namespace

void TStringList::SetCommaText(std::u16string_view text) {
    items_.clear();
    CommaReader reader(text);
    reader.SkipBlanks();
    // Each round either reads a non-empty run, a quoted entry or an empty entry
    // in front of a comma; the last two consume at least one character, so the
    // loop always progresses.
    while (!reader.AtEnd()) {
        items_.push_back(reader.ReadEntry());
        if (reader.SkipSeparator()) items_.emplace_back();
    }
}

String TStringList::CommaText() const {
    String out;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (i != 0) out.push_back(u',');
        const String& entry = items_[i];
        if (!NeedsQuotes(entry)) {
            out += entry;
            continue;
        }
        out.push_back(u'"');
        for (char16_t c : entry) {
            if (c == u'"') out.push_back(u'"');
            out.push_back(c);
        }
        out.push_back(u'"');
    }
    return out;
}

}  // namespace pcpos::rtl
