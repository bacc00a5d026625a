#pragma once
// Text form of the runtime's identifiers.
#include <optional>
#include <string_view>

#include "OleTypes.h"
#include "rtl/Text.h"

namespace pcpos::ole {

using Guid = GUID;

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
rtl::String GuidToString(const GUID& guid);
// Accepts the braced form in either case; nothing else.
std::optional<GUID> ParseGuid(std::u16string_view text);

}  // namespace pcpos::ole
