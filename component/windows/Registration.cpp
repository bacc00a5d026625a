#include "Registration.h"

#include <olectl.h>

#include <optional>
#include <utility>
#include <vector>

namespace pcpos::component::windows {

namespace {

constexpr wchar_t kInproc[] = L"InprocServer32";
constexpr wchar_t kLocal[] = L"LocalServer32";
// What our registration found in place, kept in our InprocServer32 key so
// that unregistering gives back exactly that: which keys and values existed
// (kFound, a set of Found bits) and the values themselves.
constexpr wchar_t kFound[] = L"PcPosFoundBeforeRegistration";
constexpr wchar_t kDisplaced[] = L"PcPosDisplacedServer";
constexpr wchar_t kDisplacedModel[] = L"PcPosDisplacedThreadingModel";
constexpr wchar_t kDisplacedDescription[] = L"PcPosDisplacedDescription";

enum Found : DWORD {
    kClassKey = 1,
    kInprocKey = 2,
    kInprocServer = 4,  // InprocServer32's default value
    kThreadingModel = 8,
    kDescription = 16,  // the class key's default value
};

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

std::optional<DWORD> ReadDword(HKEY key, const wchar_t* name) {
    DWORD type = 0, value = 0, bytes = sizeof value;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &bytes) != ERROR_SUCCESS ||
        type != REG_DWORD)
        return std::nullopt;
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
    bool classKey = false;
    bool inprocKey = false;
    std::optional<std::wstring> description;
    std::optional<std::wstring> inproc;
    std::optional<std::wstring> threadingModel;
    std::optional<std::wstring> local;
    // Our own records, when the in-process server is ours.
    std::optional<DWORD> found;
    std::optional<std::wstring> displaced;
    std::optional<std::wstring> displacedModel;
    std::optional<std::wstring> displacedDescription;
};

Existing Look(std::wstring_view clsid, RegistryScope scope) {
    Existing e;
    const std::wstring path = ClassKeyPath(clsid);
    if (auto k = Open(Root(scope), path, KEY_READ)) {
        e.classKey = true;
        e.description = ReadString(k->get(), nullptr);
    }
    if (auto k = Open(Root(scope), path + L"\\" + kInproc, KEY_READ)) {
        e.inprocKey = true;
        e.inproc = ReadString(k->get(), nullptr);
        e.threadingModel = ReadString(k->get(), L"ThreadingModel");
        e.found = ReadDword(k->get(), kFound);
        e.displaced = ReadString(k->get(), kDisplaced);
        e.displacedModel = ReadString(k->get(), kDisplacedModel);
        e.displacedDescription = ReadString(k->get(), kDisplacedDescription);
    }
    if (auto k = Open(Root(scope), path + L"\\" + kLocal, KEY_READ)) e.local = ReadString(k->get(), nullptr);
    return e;
}

// Another file that serves the class in that scope, in-process or as a local
// server; nothing when it is `ours` or there is none.
std::optional<std::wstring> ForeignServer(const Existing& e, std::wstring_view ours) {
    if (e.inproc && !e.inproc->empty() && !SameFile(*e.inproc, ours)) return e.inproc;
    if (e.local && !e.local->empty()) return e.local;
    return std::nullopt;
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
    const std::optional<std::wstring> foreign = ForeignServer(now, entry.serverPath);

    if (foreign && !force) {
        return {SELFREG_E_CLASS, L"Not registered: class " + entry.clsid + L" is already served by " + *foreign +
                                     L" (" + ScopeName(scope) +
                                     L"). That is most likely the payment component itself; it was left as it "
                                     L"was. Register with the force option to replace it."};
    }
    // The current user's classes come before the machine's: a per-user entry
    // would hide the machine's server from this user.
    if (scope == RegistryScope::User && !oursAlready && !force) {
        if (auto machine = ForeignServer(Look(entry.clsid, RegistryScope::Machine), entry.serverPath)) {
            return {SELFREG_E_CLASS,
                    L"Not registered: class " + entry.clsid + L" is served by " + *machine + L" (" +
                        ScopeName(RegistryScope::Machine) +
                        L"), and a per-user entry would hide it from this user. That is most likely the payment "
                        L"component itself; it was left as it was. Register with the force option to hide it."};
        }
    }

    const std::wstring classPath = ClassKeyPath(entry.clsid);
    Key classKey;
    if (LSTATUS rc = Create(Root(scope), classPath, classKey); rc != ERROR_SUCCESS)
        return Failure(rc, L"Not registered: cannot write " + ScopeName(scope) + L"\\" + classPath +
                               (rc == ERROR_ACCESS_DENIED ? L" (run as administrator, or register per user)" : L""));
    Key inproc;
    if (LSTATUS rc = Create(classKey.get(), kInproc, inproc); rc != ERROR_SUCCESS)
        return Failure(rc, L"Not registered: cannot write the in-process server entry");

    // What was there before goes on record, so that unregistering gives it
    // back and removes no key it did not make. Registering again over our own
    // entry keeps the first record.
    if (!oursAlready) {
        DWORD found = 0;
        LSTATUS rc = ERROR_SUCCESS;
        if (now.classKey) found |= kClassKey;
        if (now.inprocKey) found |= kInprocKey;
        if (now.inproc) {
            found |= kInprocServer;
            rc = WriteString(inproc.get(), kDisplaced, *now.inproc);
        }
        if (now.threadingModel && rc == ERROR_SUCCESS) {
            found |= kThreadingModel;
            rc = WriteString(inproc.get(), kDisplacedModel, *now.threadingModel);
        }
        if (now.description && rc == ERROR_SUCCESS) {
            found |= kDescription;
            rc = WriteString(inproc.get(), kDisplacedDescription, *now.description);
        }
        if (rc == ERROR_SUCCESS)
            rc = RegSetValueExW(inproc.get(), kFound, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&found),
                                sizeof found);
        if (rc != ERROR_SUCCESS) return Failure(rc, L"Not registered: recording the earlier entry failed");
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
    Existing now = Look(entry.clsid, scope);
    if (!now.inproc) return {S_OK, L"Nothing to unregister: class " + entry.clsid + L" has no in-process server"};
    if (!SameFile(*now.inproc, entry.serverPath)) {
        return {S_OK, L"Left alone: class " + entry.clsid + L" is served by " + *now.inproc + L", not by " +
                          FullPath(entry.serverPath)};
    }

    const std::wstring classPath = ClassKeyPath(entry.clsid);
    // Entries made before what was found went on record: a displaced server
    // means a forced registration over an in-process server, whose
    // description was not kept (it stays as it is now).
    DWORD found = 0;
    if (now.found) {
        found = *now.found;
    } else if (now.displaced) {
        found = kClassKey | kInprocKey | kInprocServer | kDescription;
        if (now.displacedModel) found |= kThreadingModel;
    }
    if (!now.found && now.displaced) now.displacedDescription = now.description.value_or(std::wstring());
    if (found & kClassKey) {
        auto classKey = Open(Root(scope), classPath, KEY_READ | KEY_WRITE);
        if (!classKey) return {E_ACCESSDENIED, L"Not unregistered: cannot write " + ScopeName(scope) + L"\\" + classPath};
        // Put back, or take away, one value of ours.
        auto restore = [](HKEY key, const wchar_t* name, bool existed, const std::optional<std::wstring>& value) {
            if (existed && value) return WriteString(key, name, *value);
            LSTATUS rc = RegDeleteValueW(key, name);
            return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
        };
        LSTATUS rc = restore(classKey->get(), nullptr, found & kDescription, now.displacedDescription);
        if (rc == ERROR_SUCCESS && (found & kInprocKey)) {
            auto inproc = Open(classKey->get(), kInproc, KEY_READ | KEY_WRITE);
            if (!inproc) return {E_ACCESSDENIED, L"Not unregistered: cannot write the in-process server entry"};
            rc = restore(inproc->get(), nullptr, found & kInprocServer, now.displaced);
            if (rc == ERROR_SUCCESS)
                rc = restore(inproc->get(), L"ThreadingModel", found & kThreadingModel, now.displacedModel);
            for (const wchar_t* ours : {kFound, kDisplaced, kDisplacedModel, kDisplacedDescription})
                if (rc == ERROR_SUCCESS) rc = restore(inproc->get(), ours, false, std::nullopt);
        } else if (rc == ERROR_SUCCESS) {
            // We made that key: it goes, with our record in it.
            rc = RegDeleteTreeW(classKey->get(), kInproc);
            if (rc == ERROR_FILE_NOT_FOUND) rc = ERROR_SUCCESS;
        }
        if (rc != ERROR_SUCCESS) return Failure(rc, L"Not unregistered: restoring the earlier entry failed");
        if (auto other = ForeignServer(Look(entry.clsid, scope), entry.serverPath))
            return {S_OK, L"Unregistered; class " + entry.clsid + L" is served by " + *other + L" again"};
        return {S_OK, L"Unregistered class " + entry.clsid + L" (" + ScopeName(scope) + L"); the class key was there "
                      L"before and stays"};
    }

    LSTATUS rc = RegDeleteTreeW(Root(scope), classPath.c_str());
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
        return Failure(rc, L"Not unregistered: cannot remove " + ScopeName(scope) + L"\\" + classPath);
    return {S_OK, L"Unregistered class " + entry.clsid + L" (" + ScopeName(scope) + L")"};
}

}  // namespace pcpos::component::windows
