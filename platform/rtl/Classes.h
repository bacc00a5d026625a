#pragma once
#include <vector>

#include "Text.h"

namespace rtl {

// An ordered list of texts; duplicates stay. Filled from and written back as
// comma text.
class TStringList {
public:
    int Count() const noexcept { return static_cast<int>(items_.size()); }
    const String& operator[](int i) const { return items_.at(static_cast<std::size_t>(i)); }
    void Add(String s) { items_.push_back(std::move(s)); }
    void Clear() { items_.clear(); }
    const std::vector<String>& Items() const noexcept { return items_; }

    void SetCommaText(std::u16string_view text);
    String CommaText() const;

private:
    std::vector<String> items_;
};

}  // namespace rtl
