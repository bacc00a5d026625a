// Reads what the system would activate. The registry is read through
// HKEY_CLASSES_ROOT, the view CoCreateInstance uses: the current user's
// classes over the machine's, and this process's bitness.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <string>
#include <vector>

#include "automation/Guid.h"
#include "automation/ServerLookup.h"

namespace ole {

namespace {

// The key's default value; REG_EXPAND_SZ comes back expanded. Empty when the
// key or the value is missing, or not a text.
rtl::String DefaultValue(const std::wstring& subKey) {
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_CLASSES_ROOT, subKey.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) !=
            ERROR_SUCCESS ||
        bytes < sizeof(wchar_t))
        return {};
    std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
    if (RegGetValueW(HKEY_CLASSES_ROOT, subKey.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, buffer.data(), &bytes) !=
        ERROR_SUCCESS)
        return {};
    const std::wstring value(buffer.data());
    return rtl::String(value.begin(), value.end());
}

}  // namespace

ServerSource FindServer(REFCLSID clsid) {
    IUnknown* running = nullptr;
    if (SUCCEEDED(::GetActiveObject(clsid, nullptr, &running)) && running) {
        running->Release();
        return {ServerKind::RunningInstance, {}};
    }
    const rtl::String id = GuidToString(clsid);
    const std::wstring classKey = L"CLSID\\" + std::wstring(id.begin(), id.end());
    if (rtl::String file = DefaultValue(classKey + L"\\InprocServer32"); !file.empty())
        return {ServerKind::InprocServer32, file};
    if (rtl::String command = DefaultValue(classKey + L"\\LocalServer32"); !command.empty())
        return {ServerKind::LocalServer32, command};
    return {};
}

}  // namespace ole
