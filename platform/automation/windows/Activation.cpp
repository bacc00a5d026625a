// Activation on the system's runtime: a running instance from the running
// object table first, then a new one, in-process before a local server.
// Registrations made here (tests, hosts that embed a class) go through the
// system's class table, so they are found by the same CoCreateInstance.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <atomic>
#include <map>
#include <mutex>

#include "automation/Activation.h"
#include "automation/Errors.h"

namespace pcpos::ole {

namespace {

// Puts the class id into the message, since the status text alone does not say which class failed.
// The status itself travels in the exception as well.
[[noreturn]] void ActivationError(HRESULT hr, const GUID& clsid) {
    throw EOleSysError(StatusText(hr) + u", ClassID: " + GuidToString(clsid), hr);
}

// Hands a std::function factory to the system as a class object.
class FunctionFactory final : public IClassFactory {
public:
    explicit FunctionFactory(ClassFactory factory) : factory_(std::move(factory)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The new count is kept in a local because refs_ is gone once the object has deleted
        // itself, and another thread may change it before that.
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // A ClassFactory takes only an interface id and an output pointer, so there is no way to
        // pass an outer object on to it.
        if (outer) return CLASS_E_NOAGGREGATION;
        return factory_(riid, ppv);
    }
    // Accepted without effect: the factory's lifetime follows its reference count alone.
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    ClassFactory factory_;
    // Starts at one, the reference held by whoever called new; CoRegisterClass gives it up after
    // registering.
    std::atomic<ULONG> refs_{1};
};

}  // namespace

HRESULT CoRegisterClass(const GUID& clsid, ClassFactory factory, DWORD* cookie) {
    if (!factory || !cookie) return E_INVALIDARG;
    auto* object = new FunctionFactory(std::move(factory));
    DWORD c = 0;
    HRESULT hr = ::CoRegisterClassObject(clsid, object, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &c);
    // On success the system holds its own reference and the factory lives on until it is revoked.
    // On failure this is the last reference and deletes the factory.
    object->Release();
    if (SUCCEEDED(hr)) *cookie = c;
    return hr;
}

HRESULT CoRevokeClass(DWORD cookie) { return ::CoRevokeClassObject(cookie); }

HRESULT CoCreateInstance(const GUID& clsid, const GUID& iid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    HRESULT hr = ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, ppv);
    // Only "no such class in-process" leads to the local server. Another failure, such as
    // E_NOINTERFACE, comes from a class that was found and is returned as it is.
    if (hr == REGDB_E_CLASSNOTREG || hr == CLASS_E_CLASSNOTAVAILABLE)
        hr = ::CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, iid, ppv);
    return hr;
}

HRESULT RegisterActiveObject(IUnknown* object, const GUID& clsid, DWORD* cookie) {
    if (!object || !cookie) return E_INVALIDARG;
    DWORD c = 0;
    // A strong registration holds a reference, so the object stays alive until the cookie is
    // revoked.
    HRESULT hr = ::RegisterActiveObject(object, clsid, ACTIVEOBJECT_STRONG, &c);
    if (SUCCEEDED(hr)) *cookie = c;
    return hr;
}

HRESULT RevokeActiveObject(DWORD cookie) { return ::RevokeActiveObject(cookie, nullptr); }

HRESULT GetActiveObject(const GUID& clsid, IUnknown** ppunk) {
    if (!ppunk) return E_POINTER;
    *ppunk = nullptr;
    return ::GetActiveObject(clsid, nullptr, ppunk);
}

ComPtr<IUnknown> GetActiveOleObject(const GUID& clsid) {
    ComPtr<IUnknown> obj;
    HRESULT hr = GetActiveObject(clsid, obj.Put());
    if (FAILED(hr)) ActivationError(hr, clsid);
    return obj;
}

ComPtr<IUnknown> CreateComObject(const GUID& clsid) {
    ComPtr<IUnknown> obj;
    HRESULT hr = CoCreateInstance(clsid, IID_IUnknown, obj.PutVoid());
    if (FAILED(hr)) ActivationError(hr, clsid);
    // A success status with a null pointer also counts as failure, so callers get a usable object
    // or an exception.
    if (!obj) ActivationError(E_POINTER, clsid);
    return obj;
}

ClassRegistration::ClassRegistration(const GUID& clsid, ClassFactory factory) {
    OleCheck(CoRegisterClass(clsid, std::move(factory), &cookie_));
}
ClassRegistration::~ClassRegistration() { CoRevokeClass(cookie_); }

}  // namespace pcpos::ole
