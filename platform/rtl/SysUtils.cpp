#include "SysUtils.h"

namespace rtl {
// Filled in with the conversion rules.
bool TryStrToInt(std::u16string_view, std::int32_t&) { return false; }
std::int32_t StrToInt(std::u16string_view text) {
    std::int32_t v = 0;
    if (!TryStrToInt(text, v)) throw EConvertError(u"''" + String(text) + u"'' is not a valid integer value");
    return v;
}
}  // namespace rtl
