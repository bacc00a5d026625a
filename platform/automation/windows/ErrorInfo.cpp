// The thread's error information is the system's: a component sets it with
// SetErrorInfo, the caller takes it with GetErrorInfo, which also clears it.
#include <windows.h>
#include <oleauto.h>

#include "automation/ErrorInfo.h"

namespace pcpos::ole {

void SetErrorInfo(rtl::String description) {
    ICreateErrorInfo* create = nullptr;
    if (FAILED(::CreateErrorInfo(&create))) return;
    create->SetDescription(reinterpret_cast<LPOLESTR>(description.data()));
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
        ::SetErrorInfo(0, info);
        info->Release();
    }
    create->Release();
}

void ClearErrorInfo() { ::SetErrorInfo(0, nullptr); }

std::optional<rtl::String> GetErrorInfo() {
    IErrorInfo* info = nullptr;
    if (::GetErrorInfo(0, &info) != S_OK || !info) return std::nullopt;
    BSTR description = nullptr;
    std::optional<rtl::String> text;
    if (SUCCEEDED(info->GetDescription(&description))) {
        text = rtl::String(reinterpret_cast<const char16_t*>(description ? description : L""),
                           description ? ::SysStringLen(description) : 0);
        ::SysFreeString(description);
    }
    info->Release();
    return text;
}

}  // namespace pcpos::ole
