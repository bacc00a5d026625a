#include "Errors.h"

namespace pcpos::ole {

void OleCheck(HRESULT hr) {
    if (Succeeded(hr)) return;
    rtl::String message;
    if (auto info = GetErrorInfo()) message = TrimDescription(*info);
    if (message.empty()) message = StatusText(hr);
    throw EOleException(std::move(message), hr);
}

void OleError(HRESULT hr) { throw EOleSysError(StatusText(hr), hr); }

}  // namespace pcpos::ole
