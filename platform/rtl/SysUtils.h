#pragma once
#include <cstdint>
#include <string_view>

#include "Errors.h"
#include "Text.h"

namespace pcpos::rtl {

// The integer conversion used for the port and the logs count.
//
// Accepted: leading blanks (code 32 only, a tab is an error), an optional '+'
// or '-', then either decimal digits or a hexadecimal number introduced by
// '$', 'x' or "0x" (any case). Nothing may follow the digits, not even a blank.
// Decimal must fit in a signed 32-bit value; hexadecimal may use the whole
// 32-bit pattern and is read as signed ("$FFFFFFFF" is -1), a '-' in front
// negating that signed value with wrap-around.
//
// Throws EConvertError "''<text>'' is not a valid integer value" on failure.
std::int32_t StrToInt(std::u16string_view text);

// Same rules; false instead of an exception, and value is then left untouched.
bool TryStrToInt(std::u16string_view text, std::int32_t& value);

}  // namespace pcpos::rtl
