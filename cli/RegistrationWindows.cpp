// Windows: register and unregister load the component's DLL and call its own
// registration, on this thread, whose apartment main() made; the
// description comes from the thread's error information, which the
// reference component sets for every answer (another component may set none).
#include <windows.h>
#include <oleauto.h>

#include <string>
#include <vector>

#include "PcPosActivex_TLB.h"
#include "Register.h"
#include "automation/ErrorInfo.h"
#include "automation/Guid.h"
#include "rtl/Text.h"

namespace pcpos::cli {

namespace {

// In the class's InprocServer32 key, beside the component's own values: the
// DLL that pcpos-cli register registered. The component's unregistration
// removes it with its own values.
constexpr wchar_t kMarker[] = L"PcPosRegisteredByCli";

// Copied unit by unit because rtl::String and std::wstring are different types, though both hold
// UTF-16 on Windows.
std::wstring Wide(const std::string& utf8) {
    const rtl::String text = rtl::FromUtf8(utf8);
    return std::wstring(text.begin(), text.end());
}

std::string Narrow(const std::wstring& text) { return rtl::ToUtf8(rtl::String(text.begin(), text.end())); }

std::string SystemText(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = n && text ? std::wstring(text, n) : L"error " + std::to_wstring(code);
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    return Narrow(message);
}

// Relative to the hive that Root picks, so both scopes share one path.
std::wstring ClassKey() {
    const rtl::String id = ole::GuidToString(pcpos::CLASS_PcPosActivex);
    return L"Software\\Classes\\CLSID\\" + std::wstring(id.begin(), id.end()) + L"\\InprocServer32";
}

HKEY Root(Scope scope) { return scope == Scope::Machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

// A null name reads the key's default value. A missing value gives nullopt, whereas an empty
// string that is present gives an empty text.
std::optional<std::wstring> ReadString(HKEY key, const wchar_t* name) {
    DWORD bytes = 0;
    if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS) return std::nullopt;
    // The size comes in bytes with the terminator: 10 bytes make 10 / 2 + 1 = 6 characters, the
    // spare one staying zero. A value that grows between the two calls fails the second and gives
    // nullopt.
    std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
    if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, buffer.data(), &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(buffer.data());
}

class WindowsRegistry final : public Registry {
public:
    std::optional<std::string> Unavailable() const override { return std::nullopt; }

    std::string DefaultDll() const override {
        std::wstring path(MAX_PATH, L'\0');
        for (;;) {
            const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
            if (n == 0) return "pcpos-component.dll";
            // A result equal to the buffer's size means the path was cut off, so the buffer
            // doubles (260, 520, ...) until the path fits.
            if (n < path.size()) {
                path.resize(n);
                break;
            }
            path.resize(path.size() * 2);
        }
        // Keeps the folder with its separator: for C:\Tools\pcpos-cli.exe the last one is at 8, so
        // 9 characters stay. With no separator, npos + 1 wraps to 0 and the bare file name
        // remains.
        return Narrow(path.substr(0, path.find_last_of(L"\\/") + 1) + L"pcpos-component.dll");
    }

    std::string FullPath(const std::string& dll) const override { return Narrow(Full(Wide(dll))); }

    // Compares the full paths as text, ignoring case, and opens no file: a link or short name for
    // the same file counts as different.
    bool SameFile(const std::string& a, const std::string& b) const override {
        const std::wstring x = Full(Wide(a)), y = Full(Wide(b));
        return CompareStringOrdinal(x.c_str(), static_cast<int>(x.size()), y.c_str(), static_cast<int>(y.size()),
                                    TRUE) == CSTR_EQUAL;
    }

    DllAnswer Call(const std::string& dll, bool install, Scope scope, bool force) override {
        DllAnswer answer;
        HMODULE module = LoadLibraryExW(Wide(dll).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!module) {
            const DWORD error = GetLastError();
            answer.reached = false;
            answer.status = static_cast<std::int32_t>(HRESULT_FROM_WIN32(error));
            answer.description = dll + " could not be loaded: " + SystemText(error);
            if (error == ERROR_BAD_EXE_FORMAT)
                answer.description += std::string(" It is not a ") + (sizeof(void*) == 8 ? "64" : "32") +
                                      "-bit DLL: use the pcpos-cli of the " + (sizeof(void*) == 8 ? "x86" : "x64") +
                                      " package with it.";
            return answer;
        }
        // A description left on this thread earlier is not the component's.
        ole::ClearErrorInfo();
        const bool plain = scope == Scope::Machine && !force;
        const char* function = plain ? (install ? "DllRegisterServer" : "DllUnregisterServer") : "DllInstall";
        FARPROC address = GetProcAddress(module, function);
        if (!address) {
            answer.reached = false;
            answer.status = static_cast<std::int32_t>(HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND));
            answer.description = dll + " has no " + function + ", so it cannot be " +
                                 (install ? "registered" : "unregistered") + " this way.";
            return answer;
        }
        HRESULT status = S_OK;
        if (plain) {
            status = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(reinterpret_cast<void*>(address))();
        } else {
            std::wstring words = scope == Scope::User ? L"user" : L"";
            if (force) words += words.empty() ? L"force" : L" force";
            status = reinterpret_cast<HRESULT(STDAPICALLTYPE*)(BOOL, LPCWSTR)>(reinterpret_cast<void*>(address))(
                install ? TRUE : FALSE, words.c_str());
        }
        answer.status = static_cast<std::int32_t>(status);
        if (const std::optional<rtl::String> description = ole::GetErrorInfo())
            answer.description = rtl::ToUtf8(*description);
        // The module stays loaded: the program ends right after, and a
        // component may have left work on this thread.
        return answer;
    }

    // Both fields stay empty when the key cannot be opened, which looks the same as a class that
    // is not registered in this scope.
    ClassEntry Entry(Scope scope) const override {
        ClassEntry entry;
        HKEY key = nullptr;
        if (RegOpenKeyExW(Root(scope), ClassKey().c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return entry;
        if (auto server = ReadString(key, nullptr)) entry.server = Narrow(*server);
        if (auto marker = ReadString(key, kMarker)) entry.registeredBy = Narrow(*marker);
        RegCloseKey(key);
        return entry;
    }

    // Opens the key but never creates it, so the component's registration must have run first;
    // otherwise this returns false.
    bool Mark(Scope scope, const std::string& dll) override {
        HKEY key = nullptr;
        if (RegOpenKeyExW(Root(scope), ClassKey().c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return false;
        const std::wstring path = Full(Wide(dll));
        // REG_SZ data is counted in bytes with its terminator: a path of 10 characters writes 22.
        const LSTATUS rc = RegSetValueExW(key, kMarker, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                                          static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
        return rc == ERROR_SUCCESS;
    }

    void Unmark(Scope scope) override {
        HKEY key = nullptr;
        if (RegOpenKeyExW(Root(scope), ClassKey().c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
        // The result is ignored because a marker that is already gone is the wanted state.
        RegDeleteValueW(key, kMarker);
        RegCloseKey(key);
    }

private:
    // Makes a path absolute against the current directory, so what Mark stores does not depend on
    // where a later run starts. If Windows cannot resolve it, the path comes back without its
    // quotes but otherwise unchanged.
    static std::wstring Full(std::wstring path) {
        // The length check keeps a lone quote, which is both front and back, from being taken for
        // a pair.
        if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"') path = path.substr(1, path.size() - 2);
        // Called with no buffer, it returns the length needed including the terminator.
        const DWORD need = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
        if (need == 0) return path;
        std::vector<wchar_t> full(need, L'\0');
        if (GetFullPathNameW(path.c_str(), need, full.data(), nullptr) == 0) return path;
        return full.data();
    }
};

}  // namespace

Registry& PlatformRegistry() {
    static WindowsRegistry registry;
    return registry;
}

}  // namespace pcpos::cli
