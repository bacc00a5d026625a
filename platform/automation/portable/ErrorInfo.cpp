/*
 * Holds one pending error description per thread, which GetErrorInfo hands out once and then
 * forgets.
 */
#include "automation/ErrorInfo.h"

namespace pcpos::ole {

namespace {
thread_local std::optional<rtl::String> t_errorInfo;
}

void SetErrorInfo(rtl::String description) { t_errorInfo = std::move(description); }
void ClearErrorInfo() { t_errorInfo.reset(); }
std::optional<rtl::String> GetErrorInfo() {
    std::optional<rtl::String> r = std::move(t_errorInfo);
    // A moved-from optional still holds a value, so it must be emptied explicitly.
    t_errorInfo.reset();
    return r;
}

}  // namespace pcpos::ole
