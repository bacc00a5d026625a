#include "Registration.h"

#include <oleauto.h>
#include <olectl.h>

#include <optional>
#include <utility>
#include <vector>

// In oleaut32 since Vista, but not declared by MinGW's oleauto.h.
extern "C" {
WINOLEAUTAPI RegisterTypeLibForUser(ITypeLib* lib, OLECHAR* fullPath, OLECHAR* helpDir);
WINOLEAUTAPI UnRegisterTypeLibForUser(REFGUID libid, WORD major, WORD minor, LCID lcid, SYSKIND kind);
}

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

// Left beside ours by pcpos-cli register (the DLL it registered), so that an
// uninstaller removes only what that command made; it goes with our entry.
constexpr wchar_t kCliMarker[] = L"PcPosRegisteredByCli";

enum Found : DWORD {
    kClassKey = 1,
    kInprocKey = 2,
    kInprocServer = 4,  // InprocServer32's default value
    kThreadingModel = 8,
    kDescription = 16,      // the class key's default value
    kProgIdSub = 32,        // the class key's ProgID subkey
    kIndependentSub = 64,   // its VersionIndependentProgID subkey
    kTypeLibSub = 128,      // its TypeLib subkey
    kProgIdKey = 256,       // Classes\<versioned ProgID>
    kIndependentKey = 512,  // Classes\<ProgID>
    kTypeLibrary = 1024,    // the type library's registration
    // What the release before ProgIDs and type library wrote nothing of: all
    // counts as found, so that nothing of it is removed.
    kLaterEntries = kProgIdSub | kIndependentSub | kTypeLibSub | kProgIdKey | kIndependentKey | kTypeLibrary,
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

// The other server's own name for itself, the class key's description,
// for a refusal that names it next to its file.
std::wstring Named(const Existing& e) {
    if (!e.description || e.description->empty()) return {};
    return L", which calls itself \"" + *e.description + L"\"";
}

bool KeyExists(HKEY root, const std::wstring& path) { return Open(root, path, KEY_READ).has_value(); }

std::wstring GuidText(const GUID& g) {
    wchar_t text[40] = {};
    StringFromGUID2(g, text, 40);
    return text;
}

bool SameText(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// The class a ProgID names in that scope; nullopt when there is no such ProgID.
std::optional<std::wstring> ProgIdClass(const std::wstring& progId, RegistryScope scope) {
    if (!KeyExists(Root(scope), L"Software\\Classes\\" + progId)) return std::nullopt;
    auto k = Open(Root(scope), L"Software\\Classes\\" + progId + L"\\CLSID", KEY_READ);
    return k ? ReadString(k->get(), nullptr).value_or(std::wstring()) : std::wstring();
}

// What registering a type library writes keys for: the library and the
// interfaces the automation marshaler serves from it.
struct Library {
    std::wstring libid;
    std::wstring platformKey;  // TypeLib\{libid}\<version>\<lcid>\win32|win64
    std::vector<std::wstring> interfaces;
    GUID guid{};
    WORD major = 0, minor = 0;
    LCID lcid = 0;
};

std::optional<Library> ReadLibrary(const std::wstring& file) {
    ITypeLib* lib = nullptr;
    if (FAILED(LoadTypeLibEx(file.c_str(), REGKIND_NONE, &lib))) return std::nullopt;
    Library l;
    TLIBATTR* attr = nullptr;
    if (SUCCEEDED(lib->GetLibAttr(&attr))) {
        l.guid = attr->guid;
        l.major = attr->wMajorVerNum;
        l.minor = attr->wMinorVerNum;
        l.lcid = attr->lcid;
        lib->ReleaseTLibAttr(attr);
    }
    l.libid = GuidText(l.guid);
    wchar_t version[64] = {};
    wsprintfW(version, L"\\%x.%x\\%lx\\", l.major, l.minor, static_cast<unsigned long>(l.lcid));
    l.platformKey = L"Software\\Classes\\TypeLib\\" + l.libid + version + (sizeof(void*) == 8 ? L"win64" : L"win32");
    for (UINT i = 0, n = lib->GetTypeInfoCount(); i < n; ++i) {
        ITypeInfo* info = nullptr;
        if (FAILED(lib->GetTypeInfo(i, &info))) continue;
        TYPEATTR* ta = nullptr;
        if (SUCCEEDED(info->GetTypeAttr(&ta))) {
            const bool marshaled =
                ta->typekind == TKIND_DISPATCH ||
                (ta->typekind == TKIND_INTERFACE && (ta->wTypeFlags & (TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION)));
            if (marshaled) l.interfaces.push_back(GuidText(ta->guid));
            info->ReleaseTypeAttr(ta);
        }
        info->Release();
    }
    lib->Release();
    return l;
}

// The scopes whose entries a registration in `scope` is seen with: the
// current user's view merges the machine's.
std::vector<RegistryScope> SeenScopes(RegistryScope scope) {
    if (scope == RegistryScope::User) return {RegistryScope::User, RegistryScope::Machine};
    return {RegistryScope::Machine};
}

// Another file registered for the library, or another library describing one
// of its interfaces; nothing when all there is, is ours or absent.
std::optional<std::wstring> ForeignLibrary(const Library& l, const std::wstring& file, RegistryScope scope) {
    for (RegistryScope s : SeenScopes(scope)) {
        if (auto k = Open(Root(s), l.platformKey, KEY_READ)) {
            auto path = ReadString(k->get(), nullptr);
            if (path && !SameFile(*path, file)) return L"type library " + l.libid + L" of " + *path;
        }
        for (const auto& iid : l.interfaces) {
            auto k = Open(Root(s), L"Software\\Classes\\Interface\\" + iid + L"\\TypeLib", KEY_READ);
            if (!k) continue;
            auto owner = ReadString(k->get(), nullptr);
            if (owner && !SameText(*owner, l.libid))
                return L"interface " + iid + L", described by type library " + *owner;
        }
    }
    return std::nullopt;
}

// The library is registered for `file` where a client in `scope` sees it.
bool OurLibraryRegistered(const Library& l, const std::wstring& file, RegistryScope scope) {
    for (RegistryScope s : SeenScopes(scope)) {
        if (auto k = Open(Root(s), l.platformKey, KEY_READ)) {
            auto path = ReadString(k->get(), nullptr);
            if (path && SameFile(*path, file)) return true;
        }
    }
    return false;
}

// A ProgID of the entry's that names another class in that scope.
std::optional<std::wstring> ForeignProgId(const ServerEntry& entry, RegistryScope scope) {
    for (const std::wstring* name : {&entry.progId, &entry.versionedProgId}) {
        if (name->empty()) continue;
        auto cls = ProgIdClass(*name, scope);
        if (cls && !SameText(*cls, entry.clsid))
            return L"ProgID " + *name + L" names class " + (cls->empty() ? std::wstring(L"(none)") : *cls);
    }
    return std::nullopt;
}

LSTATUS WriteKey(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& value) {
    Key k;
    LSTATUS rc = Create(root, path, k);
    return rc == ERROR_SUCCESS ? WriteString(k.get(), name, value) : rc;
}

LSTATUS DeleteTree(HKEY root, const std::wstring& path) {
    LSTATUS rc = RegDeleteTreeW(root, path.c_str());
    if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) rc = RegDeleteKeyW(root, path.c_str());
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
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
                                     Named(now) + L" (" + ScopeName(scope) +
                                     L"). That is most likely the payment component itself; it was left as it "
                                     L"was. Register with the force option to replace it."};
    }
    // The current user's classes come before the machine's: a per-user entry
    // would hide the machine's server from this user.
    if (scope == RegistryScope::User && !oursAlready && !force) {
        const Existing machineEntry = Look(entry.clsid, RegistryScope::Machine);
        if (auto machine = ForeignServer(machineEntry, entry.serverPath)) {
            return {SELFREG_E_CLASS,
                    L"Not registered: class " + entry.clsid + L" is served by " + *machine + Named(machineEntry) +
                        L" (" + ScopeName(RegistryScope::Machine) +
                        L"), and a per-user entry would hide it from this user. That is most likely the payment "
                        L"component itself; it was left as it was. Register with the force option to hide it."};
        }
    }

    std::optional<Library> library;
    if (!entry.typeLibraryFile.empty()) {
        library = ReadLibrary(entry.typeLibraryFile);
        if (!library)
            return {SELFREG_E_TYPELIB, L"Not registered: no type library could be read from " + entry.typeLibraryFile};
    }
    // What the ProgIDs or the library would replace is another's too: the
    // whole registration is refused, or, forced, those parts are left out.
    const std::optional<std::wstring> foreignProgId = ForeignProgId(entry, scope);
    const std::optional<std::wstring> foreignLibrary =
        library ? ForeignLibrary(*library, entry.typeLibraryFile, scope) : std::nullopt;
    if (!force && (foreignProgId || foreignLibrary)) {
        const std::wstring& what = foreignProgId ? *foreignProgId : *foreignLibrary;
        return {foreignProgId ? SELFREG_E_CLASS : SELFREG_E_TYPELIB,
                L"Not registered: " + what + L" (" + ScopeName(scope) +
                    L"), which belongs to another component; it was left as it was. Register with the force option "
                    L"to register the class without it."};
    }
    const std::wstring classesPath = L"Software\\Classes\\";
    const bool progIdFound =
        !entry.versionedProgId.empty() && KeyExists(Root(scope), classesPath + entry.versionedProgId);
    const bool independentFound = !entry.progId.empty() && KeyExists(Root(scope), classesPath + entry.progId);
    const bool libraryFound = library && OurLibraryRegistered(*library, entry.typeLibraryFile, scope);
    const std::wstring classPath = ClassKeyPath(entry.clsid);
    const bool progIdSubFound = KeyExists(Root(scope), classPath + L"\\ProgID");
    const bool independentSubFound = KeyExists(Root(scope), classPath + L"\\VersionIndependentProgID");
    const bool typeLibSubFound = KeyExists(Root(scope), classPath + L"\\TypeLib");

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
        if (progIdSubFound) found |= kProgIdSub;
        if (independentSubFound) found |= kIndependentSub;
        if (typeLibSubFound) found |= kTypeLibSub;
        if (progIdFound) found |= kProgIdKey;
        if (independentFound) found |= kIndependentKey;
        if (libraryFound) found |= kTypeLibrary;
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
            rc =
                RegSetValueExW(inproc.get(), kFound, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&found), sizeof found);
        if (rc != ERROR_SUCCESS) return Failure(rc, L"Not registered: recording the earlier entry failed");
    }

    LSTATUS rc = WriteString(classKey.get(), nullptr, entry.description);
    if (rc == ERROR_SUCCESS) rc = WriteString(inproc.get(), nullptr, FullPath(entry.serverPath));
    if (rc == ERROR_SUCCESS) rc = WriteString(inproc.get(), L"ThreadingModel", L"Apartment");
    if (rc != ERROR_SUCCESS) return Failure(rc, L"Not registered: writing the class entry failed");

    // Each of these is written only where nothing is: what was there stays,
    // and registering again changes nothing.
    const std::wstring independent = foreignProgId ? std::wstring() : entry.progId;
    const std::wstring versioned = foreignProgId ? std::wstring() : entry.versionedProgId;
    const std::wstring& classProgId = versioned.empty() ? independent : versioned;
    if (!classProgId.empty() && !progIdSubFound) rc = WriteKey(classKey.get(), L"ProgID", nullptr, classProgId);
    if (rc == ERROR_SUCCESS && !independent.empty() && !independentSubFound)
        rc = WriteKey(classKey.get(), L"VersionIndependentProgID", nullptr, independent);
    if (rc == ERROR_SUCCESS && !versioned.empty() && !progIdFound) {
        rc = WriteKey(Root(scope), classesPath + versioned, nullptr, entry.description);
        if (rc == ERROR_SUCCESS) rc = WriteKey(Root(scope), classesPath + versioned + L"\\CLSID", nullptr, entry.clsid);
    }
    if (rc == ERROR_SUCCESS && !independent.empty() && !independentFound) {
        rc = WriteKey(Root(scope), classesPath + independent, nullptr, entry.description);
        if (rc == ERROR_SUCCESS)
            rc = WriteKey(Root(scope), classesPath + independent + L"\\CLSID", nullptr, entry.clsid);
        if (rc == ERROR_SUCCESS && !versioned.empty())
            rc = WriteKey(Root(scope), classesPath + independent + L"\\CurVer", nullptr, versioned);
    }
    if (rc != ERROR_SUCCESS) return Failure(rc, L"Not registered: writing the ProgIDs failed");
    if (library && !foreignLibrary) {
        if (!typeLibSubFound) rc = WriteKey(classKey.get(), L"TypeLib", nullptr, library->libid);
        if (rc != ERROR_SUCCESS) return Failure(rc, L"Not registered: writing the class's type library failed");
        if (!libraryFound) {
            ITypeLib* lib = nullptr;
            HRESULT hr = LoadTypeLibEx(entry.typeLibraryFile.c_str(), REGKIND_NONE, &lib);
            if (SUCCEEDED(hr)) {
                const std::wstring file = FullPath(entry.typeLibraryFile);
                auto path = const_cast<LPOLESTR>(file.c_str());
                hr = scope == RegistryScope::User ? RegisterTypeLibForUser(lib, path, nullptr)
                                                  : RegisterTypeLib(lib, path, nullptr);
                lib->Release();
            }
            if (FAILED(hr)) return {hr, L"Not registered: registering the type library failed"};
        }
    }

    // What the class now has in this scope, for a person to check.
    std::wstring message = L"Registered " + FullPath(entry.serverPath) + L" for class " + entry.clsid + L": " +
                           ScopeName(scope) + L"\\" + classPath + L" with InprocServer32 (ThreadingModel Apartment)";
    if (!versioned.empty() || !independent.empty()) {
        message += L", ProgID";
        if (!versioned.empty() && !independent.empty())
            message += L"s " + independent + L" and " + versioned;
        else
            message += L" " + (versioned.empty() ? independent : versioned);
    }
    if (library && !foreignLibrary) message += L", type library " + library->libid;
    if (foreign) message += L", replacing " + *foreign + L" until it is unregistered";
    if (foreignProgId) message += L"; left out: " + *foreignProgId;
    if (foreignLibrary) message += L"; left out: " + *foreignLibrary;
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
    if (!now.found) found |= kLaterEntries;

    // The ProgIDs and the type library, where this registration made them.
    const std::wstring classesPath = L"Software\\Classes\\";
    for (auto [name, bit] :
         {std::pair{&entry.versionedProgId, kProgIdKey}, std::pair{&entry.progId, kIndependentKey}}) {
        if (name->empty() || (found & bit)) continue;
        auto cls = ProgIdClass(*name, scope);
        if (!cls || !SameText(*cls, entry.clsid)) continue;
        if (LSTATUS rc = DeleteTree(Root(scope), classesPath + *name); rc != ERROR_SUCCESS)
            return Failure(rc, L"Not unregistered: cannot remove ProgID " + *name);
    }
    if (!entry.typeLibraryFile.empty() && !(found & kTypeLibrary)) {
        auto library = ReadLibrary(entry.typeLibraryFile);
        if (library && OurLibraryRegistered(*library, entry.typeLibraryFile, scope)) {
            const SYSKIND kind = sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32;
            const HRESULT hr =
                scope == RegistryScope::User
                    ? UnRegisterTypeLibForUser(library->guid, library->major, library->minor, library->lcid, kind)
                    : UnRegisterTypeLib(library->guid, library->major, library->minor, library->lcid, kind);
            if (FAILED(hr)) return {hr, L"Not unregistered: removing the type library failed"};
        }
    }

    if (found & kClassKey) {
        auto classKey = Open(Root(scope), classPath, KEY_READ | KEY_WRITE);
        if (!classKey)
            return {E_ACCESSDENIED, L"Not unregistered: cannot write " + ScopeName(scope) + L"\\" + classPath};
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
            for (const wchar_t* ours : {kFound, kDisplaced, kDisplacedModel, kDisplacedDescription, kCliMarker})
                if (rc == ERROR_SUCCESS) rc = restore(inproc->get(), ours, false, std::nullopt);
        } else if (rc == ERROR_SUCCESS) {
            // We made that key: it goes, with our record in it.
            rc = RegDeleteTreeW(classKey->get(), kInproc);
            if (rc == ERROR_FILE_NOT_FOUND) rc = ERROR_SUCCESS;
        }
        for (auto [sub, bit] :
             {std::pair{L"ProgID", kProgIdSub}, std::pair{L"VersionIndependentProgID", kIndependentSub},
              std::pair{L"TypeLib", kTypeLibSub}})
            if (rc == ERROR_SUCCESS && !(found & bit)) rc = DeleteTree(classKey->get(), sub);
        if (rc != ERROR_SUCCESS) return Failure(rc, L"Not unregistered: restoring the earlier entry failed");
        if (auto other = ForeignServer(Look(entry.clsid, scope), entry.serverPath))
            return {S_OK, L"Unregistered; class " + entry.clsid + L" is served by " + *other + L" again"};
        return {S_OK, L"Unregistered class " + entry.clsid + L" (" + ScopeName(scope) +
                          L"); the class key was there "
                          L"before and stays"};
    }

    LSTATUS rc = RegDeleteTreeW(Root(scope), classPath.c_str());
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
        return Failure(rc, L"Not unregistered: cannot remove " + ScopeName(scope) + L"\\" + classPath);
    return {S_OK, L"Unregistered class " + entry.clsid + L" (" + ScopeName(scope) + L")"};
}

}  // namespace pcpos::component::windows
