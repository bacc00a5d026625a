#pragma once
#include <cstdint>
#include <string_view>

#include "Errors.h"
#include "Text.h"

namespace rtl {

// The integer conversion used for the port and the logs count. Throws
// EConvertError "''<text>'' is not a valid integer value" on failure.
std::int32_t StrToInt(std::u16string_view text);

// Same rules; false instead of an exception.
bool TryStrToInt(std::u16string_view text, std::int32_t& value);

}  // namespace rtl
