// Comma text must never crash or hang the reader, and whatever CommaText
// writes must read back to the same entries. The input is used twice: once as
// comma text straight from a settings file, once cut at U+FFFF into arbitrary
// entries the console might store. No exclusion is needed for entries holding
// a NUL: CommaText quotes them and a NUL inside quotes is kept.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzText.h"
#include "rtl/Classes.h"

namespace rtl = pcpos::rtl;

namespace {

void CheckRoundTrip(const rtl::TStringList& list) {
    const std::u16string written = list.CommaText();
    rtl::TStringList back;
    back.SetCommaText(written);
    if (back.Items() != list.Items()) std::abort();
    // Writing is canonical: the same entries always give the same text.
    if (back.CommaText() != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::u16string text = fuzz::DecodeText(data, size);

    rtl::TStringList parsed;
    parsed.SetCommaText(text);
    // No entry can be longer than the text, nor can there be more entries than
    // characters plus the trailing empty entry a final comma adds.
    if (parsed.Items().size() > text.size() + 1) std::abort();
    for (const auto& e : parsed.Items())
        if (e.size() > text.size()) std::abort();
    CheckRoundTrip(parsed);

    rtl::TStringList stored;
    std::u16string entry;
    for (char16_t c : text) {
        if (c == 0xFFFF) {
            stored.Add(entry);
            entry.clear();
        } else {
            entry.push_back(c);
        }
    }
    if (!text.empty()) stored.Add(entry);
    CheckRoundTrip(stored);
    return 0;
}
