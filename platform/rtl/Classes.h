#pragma once
#include <vector>

#include "Text.h"

namespace pcpos::rtl {

// An ordered list of texts; duplicates stay. Filled from and written back as
// comma text.
class TStringList {
public:
    int Count() const noexcept { return static_cast<int>(items_.size()); }
    const String& operator[](int i) const { return items_.at(static_cast<std::size_t>(i)); }
    void Add(String s) { items_.push_back(std::move(s)); }
    void Clear() { items_.clear(); }
    const std::vector<String>& Items() const noexcept { return items_; }

    // Replaces the entries with those read from text. Entries are separated by
    // commas or by blanks (any code from 1 to 32); an entry in double quotes
    // may hold commas and blanks, a doubled quote inside standing for one. An
    // unquoted entry ends at a comma or at any code of 32 or below. A comma
    // that is the very last character adds a trailing empty entry.
    // A NUL outside double quotes ends the text, as it did when comma text was
    // handed around as a C string; inside double quotes it is kept.
    void SetCommaText(std::u16string_view text);

    // The entries joined by commas; an entry is quoted when it is empty or
    // holds a comma, a double quote or any code of 32 or below. Reading the
    // result back with SetCommaText gives the same entries for every list: an
    // empty list gives "", a list of one empty entry gives "\"\"".
    String CommaText() const;

private:
    std::vector<String> items_;
};

}  // namespace pcpos::rtl
