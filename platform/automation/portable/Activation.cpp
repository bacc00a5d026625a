/*
 * Keeps a process-wide table of class factories and running objects, both looked up by CLSID.
 * Registering hands out a cookie that the matching revoke call takes back. CoCreateInstance and
 * GetActiveObject search from the newest entry, so a later registration hides an earlier one until
 * it is revoked. One mutex guards both lists. GetActiveOleObject and CreateComObject turn failure
 * statuses into exceptions that name the class.
 */
#include "automation/Activation.h"

#include <mutex>
#include <vector>

#include "automation/Errors.h"
#include "automation/ServerLookup.h"

namespace pcpos::ole {

namespace {
struct ClassEntry {
    DWORD cookie;
    CLSID clsid;
    ClassFactory factory;
};
struct ActiveEntry {
    DWORD cookie;
    CLSID clsid;
    ComPtr<IUnknown> object;
};
struct Registry {
    std::mutex mutex;
    // One counter serves both lists: if a class gets 1 and an object then gets 2, CoRevokeClass(2)
    // finds nothing and returns E_INVALIDARG.
    DWORD nextCookie = 1;
    std::vector<ClassEntry> classes;
    std::vector<ActiveEntry> active;
};
Registry& TheRegistry() {
    static Registry r;
    return r;
}

[[noreturn]] void ActivationError(HRESULT hr, REFCLSID clsid) {
    throw EOleSysError(StatusText(hr) + u", ClassID: " + GuidToString(clsid), hr);
}
}  // namespace

HRESULT CoRegisterClass(REFCLSID clsid, ClassFactory factory, DWORD* cookie) {
    if (!factory || !cookie) return E_INVALIDARG;
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    *cookie = r.nextCookie++;
    r.classes.push_back({*cookie, clsid, std::move(factory)});
    return S_OK;
}

HRESULT CoRevokeClass(DWORD cookie) {
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    for (auto it = r.classes.begin(); it != r.classes.end(); ++it)
        if (it->cookie == cookie) {
            r.classes.erase(it);
            return S_OK;
        }
    return E_INVALIDARG;
}

HRESULT CoCreateInstance(REFCLSID clsid, REFIID iid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    ClassFactory factory;
    {
        auto& r = TheRegistry();
        std::lock_guard lock(r.mutex);
        for (auto it = r.classes.rbegin(); it != r.classes.rend(); ++it)
            if (it->clsid == clsid) {
                // Copied, so the factory outlives a revocation that happens while it runs.
                factory = it->factory;
                break;
            }
    }
    if (!factory) return REGDB_E_CLASSNOTREG;
    return factory(iid, ppv);  // outside the lock: factories may activate others
}

HRESULT RegisterActiveObject(IUnknown* object, REFCLSID clsid, DWORD* cookie) {
    if (!object || !cookie) return E_INVALIDARG;
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    *cookie = r.nextCookie++;
    r.active.push_back({*cookie, clsid, ComPtr<IUnknown>(object)});
    return S_OK;
}

HRESULT RevokeActiveObject(DWORD cookie) {
    // Locals are destroyed in reverse order, so declaring this before the lock is what delays the
    // release. An object's destructor may call back in here, and std::mutex cannot be locked twice
    // by one thread.
    ComPtr<IUnknown> released;  // released outside the lock
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    for (auto it = r.active.begin(); it != r.active.end(); ++it)
        if (it->cookie == cookie) {
            released = std::move(it->object);
            r.active.erase(it);
            return S_OK;
        }
    return E_INVALIDARG;
}

HRESULT GetActiveObject(REFCLSID clsid, IUnknown** ppunk) {
    if (!ppunk) return E_POINTER;
    *ppunk = nullptr;
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    // The reference is added under the lock; otherwise a revocation could release the object
    // between the read and the AddRef.
    for (auto it = r.active.rbegin(); it != r.active.rend(); ++it)
        if (it->clsid == clsid) {
            *ppunk = it->object.Get();
            (*ppunk)->AddRef();
            return S_OK;
        }
    return MK_E_UNAVAILABLE;
}

ComPtr<IUnknown> GetActiveOleObject(REFCLSID clsid) {
    ComPtr<IUnknown> obj;
    HRESULT hr = GetActiveObject(clsid, obj.Put());
    if (Failed(hr)) ActivationError(hr, clsid);
    return obj;
}

ComPtr<IUnknown> CreateComObject(REFCLSID clsid) {
    ComPtr<IUnknown> obj;
    HRESULT hr = CoCreateInstance(clsid, IID_IUnknown, obj.PutVoid());
    if (Failed(hr)) ActivationError(hr, clsid);
    // A factory may report success and leave the pointer null; with this check callers get an
    // object or an exception.
    if (!obj) ActivationError(E_POINTER, clsid);
    return obj;
}

ServerSource FindServer(REFCLSID clsid) {
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    // Running objects are asked first, so a class with both reports RunningInstance.
    for (const ActiveEntry& e : r.active)
        if (e.clsid == clsid) return {ServerKind::RunningInstance, {}};
    for (const ClassEntry& e : r.classes)
        if (e.clsid == clsid) return {ServerKind::ProcessClass, {}};
    return {};
}

ServerSource FindRegisteredServer(REFCLSID clsid, bool, bool otherBitness) {
    // Entries live in this process and so share its bitness; none can answer for the other one.
    if (otherBitness) return {};
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    for (const ClassEntry& e : r.classes)
        if (e.clsid == clsid) return {ServerKind::ProcessClass, {}};
    return {};
}

bool ReadsUserClasses() { return true; }

ClassRegistration::ClassRegistration(REFCLSID clsid, ClassFactory factory) {
    // If OleCheck throws, the destructor does not run, so nothing is revoked that was not
    // registered.
    OleCheck(CoRegisterClass(clsid, std::move(factory), &cookie_));
}
ClassRegistration::~ClassRegistration() { CoRevokeClass(cookie_); }

}  // namespace pcpos::ole
