#include "Text.h"

#include "unicode/Utf8.h"

namespace pcpos::rtl {

// The tree's one UTF-8 decoder and encoder: every bad byte becomes U+FFFD,
// none is read as another character. Input from outside is checked before it gets here
// (unicode::FirstInvalidUtf8), so that it is refused rather than replaced.
String FromUtf8(std::string_view s) { return pcpos::unicode::Utf16FromUtf8(s); }

std::string ToUtf8(std::u16string_view s) { return pcpos::unicode::Utf8FromUtf16(s); }

String Trim(std::u16string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && text[b] <= u' ') ++b;
    while (e > b && text[e - 1] <= u' ') --e;
    return String(text.substr(b, e - b));
}

}  // namespace pcpos::rtl
