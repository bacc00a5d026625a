#include "Errors.h"

namespace ole {

namespace {
thread_local std::optional<rtl::String> t_errorInfo;
}

void SetErrorInfo(rtl::String description) { t_errorInfo = std::move(description); }
void ClearErrorInfo() { t_errorInfo.reset(); }
std::optional<rtl::String> GetErrorInfo() {
    std::optional<rtl::String> r = std::move(t_errorInfo);
    t_errorInfo.reset();
    return r;
}

void OleCheck(HRESULT hr) {
    if (Succeeded(hr)) return;
    rtl::String message;
    if (auto info = GetErrorInfo()) message = TrimDescription(*info);
    if (message.empty()) message = StatusText(hr);
    throw EOleException(std::move(message), hr);
}

void OleError(HRESULT hr) { throw EOleSysError(StatusText(hr), hr); }

}  // namespace ole
