// Late binding through the type library embedded in the module that holds
// this code (pcpos-component.dll), loaded from the module's own file with
// REGKIND_NONE: names and DISPIDs resolve whether the library is registered
// or not, and the system's ITypeInfo::Invoke does the argument coercions
// (VT_I2, VT_R8, numeric strings to a 32-bit integer) exactly as any other
// automation server's.
#include "component/TypedDispatch.h"  // first: the runtime's headers bring the system's in a fixed order

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "terminal/PcPosContract.h"

namespace pcpos::component::typed {

namespace {

// This module's file, wherever it was loaded from.
std::wstring OwnModulePath() {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&OwnModulePath), &module))
        return {};
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// The library and the type information of each interface, loaded once and
// kept for the process (ITypeLib and ITypeInfo are free-threaded).
class Library {
public:
    static Library& Instance() {
        static Library* library = new Library;  // never torn down: objects may outlive static destruction
        return *library;
    }

    ITypeLib* Get() const { return lib_; }

    // The type information that names are looked up in (for a dual
    // interface, its dispatch description) and the one whose vtable Invoke
    // calls through (the interface itself).
    struct Infos {
        ITypeInfo* dispatch = nullptr;
        ITypeInfo* vtable = nullptr;
    };

    HRESULT Find(const IID& iid, Infos& out) {
        if (!lib_) return ole::E_NOTIMPL;
        std::lock_guard lock(mutex_);
        auto it = infos_.find(iid);
        if (it == infos_.end()) {
            Infos infos;
            HRESULT hr = lib_->GetTypeInfoOfGuid(iid, &infos.dispatch);
            if (FAILED(hr)) return hr;
            infos.vtable = infos.dispatch;
            infos.vtable->AddRef();
            HREFTYPE ref = 0;
            ITypeInfo* own = nullptr;
            if (SUCCEEDED(infos.dispatch->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref)) &&
                SUCCEEDED(infos.dispatch->GetRefTypeInfo(ref, &own))) {
                infos.vtable->Release();
                infos.vtable = own;
            }
            it = infos_.emplace(iid, infos).first;
        }
        out = it->second;
        return ole::S_OK;
    }

private:
    struct Less {
        bool operator()(const IID& a, const IID& b) const { return std::memcmp(&a, &b, sizeof(IID)) < 0; }
    };

    Library() {
        const std::wstring path = OwnModulePath();
        if (path.empty() || FAILED(LoadTypeLibEx(path.c_str(), REGKIND_NONE, &lib_))) lib_ = nullptr;
    }

    ITypeLib* lib_ = nullptr;
    std::mutex mutex_;
    std::map<IID, Infos, Less> infos_;
};

class ClassInfoPart final : public IProvideClassInfo2 {
public:
    explicit ClassInfoPart(IUnknown* outer) : outer_(outer) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        return outer_->QueryInterface(riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return outer_->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return outer_->Release(); }

    HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** info) override {
        if (!info) return ole::E_POINTER;
        *info = nullptr;
        ITypeLib* lib = Library::Instance().Get();
        if (!lib) return ole::E_NOTIMPL;
        return lib->GetTypeInfoOfGuid(CLASS_PcPosActivex, info);
    }

    HRESULT STDMETHODCALLTYPE GetGUID(DWORD kind, GUID* guid) override {
        if (!guid) return ole::E_POINTER;
        *guid = GUID_NULL;
        if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return ole::E_INVALIDARG;
        *guid = DIID_IPcPosActivexEvents;
        return ole::S_OK;
    }

private:
    IUnknown* const outer_;
};

}  // namespace

struct ClassInfo {
    explicit ClassInfo(IUnknown* outer) : part(outer) {}
    ClassInfoPart part;
};

void ClassInfoDeleter::operator()(ClassInfo* info) const noexcept { delete info; }

ClassInfoPtr MakeClassInfo(ole::IUnknown* outer) {
    if (!Library::Instance().Get()) return nullptr;
    return ClassInfoPtr(new ClassInfo(outer));
}

void* QueryClassInfo(ClassInfo* info, const ole::IID& iid) {
    if (!info) return nullptr;
    if (iid == IID_IProvideClassInfo || iid == IID_IProvideClassInfo2)
        return static_cast<IProvideClassInfo2*>(&info->part);
    return nullptr;
}

ole::HRESULT TypeInfoCount(ole::UINT* count) {
    if (!count) return ole::E_POINTER;
    *count = Library::Instance().Get() ? 1 : 0;
    return ole::S_OK;
}

ole::HRESULT TypeInfo(const ole::IID& iid, ole::UINT index, ole::ITypeInfo** info) {
    if (!info) return ole::E_POINTER;
    *info = nullptr;
    if (index != 0) return ole::DISP_E_BADINDEX;
    Library::Infos infos;
    if (HRESULT hr = Library::Instance().Find(iid, infos); FAILED(hr)) return hr;
    infos.dispatch->AddRef();
    *info = infos.dispatch;  // the caller's to release
    return ole::S_OK;
}

ole::HRESULT GetIDsOfNames(const ole::IID& iid, ole::LPOLESTR* names, ole::UINT count, ole::DISPID* ids) {
    Library::Infos infos;
    if (HRESULT hr = Library::Instance().Find(iid, infos); FAILED(hr)) return hr;
    return DispGetIDsOfNames(infos.dispatch, names, count, ids);
}

ole::HRESULT Invoke(const ole::IID& iid, void* object, ole::DISPID id, ole::WORD flags, ole::DISPPARAMS* params,
                    ole::VARIANT* result, ole::EXCEPINFO* excep, ole::UINT* argErr) {
    Library::Infos infos;
    if (HRESULT hr = Library::Instance().Find(iid, infos); FAILED(hr)) return hr;
    // A put names its value DISPID_PROPERTYPUT, as every automation caller
    // does; a put without it is a caller's mistake, not a value to guess.
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        if (!params || params->cNamedArgs != 1 || !params->rgdispidNamedArgs ||
            params->rgdispidNamedArgs[0] != ole::DISPID_PROPERTYPUT)
            return ole::DISP_E_PARAMNOTFOUND;
    }
    return DispInvoke(object, infos.vtable, id, flags, params, result, excep, argErr);
}

}  // namespace pcpos::component::typed
