#pragma once
// Per-thread error information: a component that fails leaves a description
// here for its caller, on the caller's thread.
#include <optional>

#include "rtl/Text.h"

namespace pcpos::ole {

void SetErrorInfo(rtl::String description);
void ClearErrorInfo();
// Hands over the pending description and clears it, as the runtime does.
std::optional<rtl::String> GetErrorInfo();

}  // namespace pcpos::ole
