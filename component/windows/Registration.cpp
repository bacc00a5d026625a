#include "Registration.h"

#include <olectl.h>

#include <optional>
#include <utility>
#include <vector>

namespace pcpos::component::windows {

namespace {

constexpr wchar_t kInproc[] = L"InprocServer32";
constexpr wchar_t kLocal[] = L"LocalServer32";
// Where a forced registration keeps the server it displaced.
constexpr wchar_t kDisplaced[] = L"PcPosDisplacedServer";
constexpr wchar_t kDisplacedModel[] = L"PcPosDisplacedThreadingModel";

class Key {
public:
    Key() = default;
    explicit Key(HKEY h) : h_(h) {}
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    Key(Key&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
    Key& operator=(Key&& o) noexcept {
        std::swap(h_, o.h_);
        return *this;
    }
    ~Key() {
        if (h_) RegCloseKey(h_);
    }
    HKEY get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }

private:
    HKEY h_ = nullptr;
};

HKEY Root(RegistryScope scope) { return scope == RegistryScope::Machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

std::wstring ClassKeyPath(std::wstring_view clsid) { return L"Software\\Classes\\CLSID\\" + std::wstring(clsid); }

std::wstring ScopeName(RegistryScope scope) {
    return scope == RegistryScope::Machine ? L"HKEY_LOCAL_MACHINE" : L"HKEY_CURRENT_USER";
}

std::optional<Key> Open(HKEY parent, const std::wstring& path, REGSAM access) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(parent, path.c_str(), 0, access, &h) != ERROR_SUCCESS) return std::nullopt;
    return Key(h);
}

LSTATUS Create(HKEY parent, const std::wstring& path, Key& out) {
    HKEY h = nullptr;
    LSTATUS rc = RegCreateKeyExW(parent, path.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &h, nullptr);
    if (rc == ERROR_SUCCESS) out = Key(h);
    return rc;
}

// A string value (REG_SZ, or REG_EXPAND_SZ expanded); nullopt when absent.
std::optional<std::wstring> ReadString(HKEY key, const wchar_t* name) {
    DWORD type = 0;
    DWORD bytes = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) return std::nullopt;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
    std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    std::wstring value(buffer.data());
    if (type == REG_EXPAND_SZ) {
        DWORD need = ExpandEnvironmentStringsW(value.c_str(), nullptr, 0);
        if (need > 0) {
            std::vector<wchar_t> expanded(need, L'\0');
            if (ExpandEnvironmentStringsW(value.c_str(), expanded.data(), need) > 0) value = expanded.data();
        }
    }
    return value;
}

LSTATUS WriteString(HKEY key, const wchar_t* name, const std::wstring& value) {
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

std::wstring FullPath(std::wstring_view path) {
    std::wstring p(path);
    // Registered paths are sometimes quoted.
    if (p.size() >= 2 && p.front() == L'"' && p.back() == L'"') p = p.substr(1, p.size() - 2);
    DWORD need = GetFullPathNameW(p.c_str(), 0, nullptr, nullptr);
    if (need == 0) return p;
    std::vector<wchar_t> full(need, L'\0');
    if (GetFullPathNameW(p.c_str(), need, full.data(), nullptr) == 0) return p;
    return full.data();
}

// Where the class is served today in that scope: the in-process server, else
// a local server (an executable, possibly with arguments).
struct Existing {
    std::optional<std::wstring> inproc;
    std::optional<std::wstring> local;
    std::optional<std::wstring> displaced;
    std::optional<std::wstring> displacedModel;
};

Existing Look(std::wstring_view clsid, RegistryScope scope) {
    Existing e;
    const std::wstring path = ClassKeyPath(clsid);
    if (auto k = Open(Root(scope), path + L"\\" + kInproc, KEY_READ)) {
        e.inproc = ReadString(k->get(), nullptr);
        e.displaced = ReadString(k->get(), kDisplaced);
        e.displacedModel = ReadString(k->get(), kDisplacedModel);
    }
    if (auto k = Open(Root(scope), path + L"\\" + kLocal, KEY_READ)) e.local = ReadString(k->get(), nullptr);
    return e;
}

RegistrationOutcome Failure(LSTATUS rc, std::wstring what) {
    return {HRESULT_FROM_WIN32(static_cast<DWORD>(rc)), std::move(what)};
}

}  // namespace

bool SameFile(std::wstring_view a, std::wstring_view b) {
    const std::wstring fa = FullPath(a);
    const std::wstring fb = FullPath(b);
    return CompareStringOrdinal(fa.c_str(), static_cast<int>(fa.size()), fb.c_str(), static_cast<int>(fb.size()),
                                TRUE) == CSTR_EQUAL;
}

std::wstring RegisteredServer(std::wstring_view clsid, RegistryScope scope) {
    return Look(clsid, scope).inproc.value_or(std::wstring());
}

RegistrationOutcome RegisterServer(const ServerEntry& entry, RegistryScope scope, bool force) {
    const Existing now = Look(entry.clsid, scope);
    const bool oursAlready = now.inproc && SameFile(*now.inproc, entry.serverPath);
    std::optional<std::wstring> foreign;
    if (now.inproc && !now.inproc->empty() && !oursAlready) foreign = now.inproc;
    else if (now.local && !now.local->empty()) foreign = now.local;

    if (foreign && !force) {
        return {SELFREG_E_CLASS, L"Not registered: class " + entry.clsid + L" is already served by " + *foreign +
                                     L" (" + ScopeName(scope) +
                                     L"). That is most likely the payment component itself; it was left as it "
                                     L"was. Register with the force option to replace it."};
    }

    const std::wstring classPath = ClassKeyPath(entry.clsid);
    Key classKey;
    if (LSTATUS rc = Create(Root(scope), classPath, classKey); rc != ERROR_SUCCESS)
        return Failure(rc, L"Not registered: cannot write " + ScopeName(scope) + L"\\" + classPath +
                               (rc == ERROR_ACCESS_DENIED ? L" (run as administrator, or register per user)" : L""));
    Key inproc;
    if (LSTATUS rc = Create(classKey.get(), kInproc, inproc); rc != ERROR_SUCCESS)
        return Failure(rc, L"Not registered: cannot write the in-process server entry");

    // A forced registration over another in-process server keeps it so that
    // unregistering gives the machine back as it was.
    if (foreign && now.inproc && !now.inproc->empty() && !oursAlready) {
        WriteString(inproc.get(), kDisplaced, *now.inproc);
        auto k = Open(Root(scope), classPath + L"\\" + kInproc, KEY_READ);
        if (auto model = k ? ReadString(k->get(), L"ThreadingModel") : std::nullopt)
            WriteString(inproc.get(), kDisplacedModel, *model);
    }

    LSTATUS rc = WriteString(classKey.get(), nullptr, entry.description);
    if (rc == ERROR_SUCCESS) rc = WriteString(inproc.get(), nullptr, FullPath(entry.serverPath));
    if (rc == ERROR_SUCCESS) rc = WriteString(inproc.get(), L"ThreadingModel", L"Apartment");
    if (rc != ERROR_SUCCESS) return Failure(rc, L"Not registered: writing the class entry failed");

    std::wstring message = L"Registered " + FullPath(entry.serverPath) + L" for class " + entry.clsid + L" (" +
                           ScopeName(scope) + L")";
    if (foreign) message += L", replacing " + *foreign + L" until it is unregistered";
    return {S_OK, message};
}

RegistrationOutcome UnregisterServer(const ServerEntry& entry, RegistryScope scope) {
    const Existing now = Look(entry.clsid, scope);
    if (!now.inproc) return {S_OK, L"Nothing to unregister: class " + entry.clsid + L" has no in-process server"};
    if (!SameFile(*now.inproc, entry.serverPath)) {
        return {S_OK, L"Left alone: class " + entry.clsid + L" is served by " + *now.inproc + L", not by " +
                          FullPath(entry.serverPath)};
    }

    const std::wstring classPath = ClassKeyPath(entry.clsid);
    if (now.displaced) {
        auto inproc = Open(Root(scope), classPath + L"\\" + kInproc, KEY_READ | KEY_WRITE);
        if (!inproc) return {E_ACCESSDENIED, L"Not unregistered: cannot write the in-process server entry"};
        LSTATUS rc = WriteString(inproc->get(), nullptr, *now.displaced);
        if (rc == ERROR_SUCCESS && now.displacedModel)
            rc = WriteString(inproc->get(), L"ThreadingModel", *now.displacedModel);
        if (rc != ERROR_SUCCESS) return Failure(rc, L"Not unregistered: restoring the earlier server failed");
        RegDeleteValueW(inproc->get(), kDisplaced);
        RegDeleteValueW(inproc->get(), kDisplacedModel);
        return {S_OK, L"Unregistered; class " + entry.clsid + L" is served by " + *now.displaced + L" again"};
    }

    LSTATUS rc = RegDeleteTreeW(Root(scope), classPath.c_str());
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
        return Failure(rc, L"Not unregistered: cannot remove " + ScopeName(scope) + L"\\" + classPath);
    return {S_OK, L"Unregistered class " + entry.clsid + L" (" + ScopeName(scope) + L")"};
}

}  // namespace pcpos::component::windows
