#pragma once
// Status codes (declared by the runtime, see OleTypes.h), their test and their texts.
#include <cstdint>

#include "OleTypes.h"

#include "rtl/Text.h"

namespace pcpos::ole {

constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }
constexpr bool Failed(HRESULT hr) { return hr < 0; }

// Drops every trailing character with a code of 32 or below and every
// trailing full stop, so texts end cleanly before the error box adds its own.
rtl::String TrimDescription(std::u16string_view text);

// The runtime's own text for a well-known status; "OLE error XXXXXXXX" for
// any other. Already trimmed.
rtl::String StatusText(HRESULT hr);

}  // namespace pcpos::ole
