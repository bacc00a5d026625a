// Reads what the system would activate. The registry is read the way
// CoCreateInstance reads it: each of InprocServer32 and LocalServer32 from
// the current user's classes, else the machine's (the merge HKEY_CLASSES_ROOT
// makes), but from the machine's alone in an elevated process, which the
// system's runtime keeps away from per-user registrations; and in this
// process's bitness unless the other one is asked for.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <string>
#include <vector>

#include "automation/Guid.h"
#include "automation/ServerLookup.h"

namespace pcpos::ole {

namespace {

// The key's default value; REG_EXPAND_SZ comes back expanded. Empty when the
// key or the value is missing, or not a text.
rtl::String DefaultValue(HKEY root, const std::wstring& subKey, REGSAM view) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) return {};
    DWORD bytes = 0;
    rtl::String result;
    if (RegGetValueW(key, nullptr, nullptr, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) == ERROR_SUCCESS &&
        bytes >= sizeof(wchar_t)) {
        std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
        if (RegGetValueW(key, nullptr, nullptr, RRF_RT_REG_SZ, nullptr, buffer.data(), &bytes) == ERROR_SUCCESS) {
            const std::wstring value(buffer.data());
            result.assign(value.begin(), value.end());
        }
    }
    RegCloseKey(key);
    return result;
}

// The flag that opens the other bitness's view, or 0 where there is none (a
// 32-bit process on 32-bit Windows).
REGSAM OtherView() {
    if constexpr (sizeof(void*) == 8) {
        return KEY_WOW64_32KEY;
    } else {
        BOOL wow64 = FALSE;
        return IsWow64Process(GetCurrentProcess(), &wow64) && wow64 ? KEY_WOW64_64KEY : 0;
    }
}

}  // namespace

ServerSource FindRegisteredServer(REFCLSID clsid, bool userClasses, bool otherBitness) {
    REGSAM view = 0;
    if (otherBitness) {
        view = OtherView();
        if (view == 0) return {};
    }
    const rtl::String id = GuidToString(clsid);
    const std::wstring classKey = L"Software\\Classes\\CLSID\\" + std::wstring(id.begin(), id.end());
    std::vector<HKEY> roots;
    if (userClasses) roots.push_back(HKEY_CURRENT_USER);
    roots.push_back(HKEY_LOCAL_MACHINE);
    for (auto [sub, kind] : {std::pair{L"\\InprocServer32", ServerKind::InprocServer32},
                             std::pair{L"\\LocalServer32", ServerKind::LocalServer32}})
        for (HKEY root : roots)
            if (rtl::String location = DefaultValue(root, classKey + sub, view); !location.empty())
                return {kind, location};
    return {};
}

bool ReadsUserClasses() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return ReadsUserClasses(std::nullopt, std::nullopt);
    std::optional<unsigned long> rid;
    std::optional<bool> elevated;
    DWORD bytes = 0;
    alignas(TOKEN_MANDATORY_LABEL) BYTE label[128] = {};
    if (GetTokenInformation(token, TokenIntegrityLevel, label, sizeof label, &bytes)) {
        PSID sid = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(label)->Label.Sid;
        if (sid && IsValidSid(sid) && *GetSidSubAuthorityCount(sid) > 0)
            rid = *GetSidSubAuthority(sid, *GetSidSubAuthorityCount(sid) - 1u);
    }
    TOKEN_ELEVATION elevation{};
    if (GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &bytes))
        elevated = elevation.TokenIsElevated != 0;
    CloseHandle(token);
    return ReadsUserClasses(rid, elevated);
}

ServerSource FindServer(REFCLSID clsid) {
    IUnknown* running = nullptr;
    if (SUCCEEDED(::GetActiveObject(clsid, nullptr, &running)) && running) {
        running->Release();
        return {ServerKind::RunningInstance, {}};
    }
    return FindRegisteredServer(clsid, ReadsUserClasses());
}

}  // namespace pcpos::ole
