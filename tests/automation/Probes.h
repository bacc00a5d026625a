#pragma once
// Small objects for the runtime tests: one that counts its own destruction so
// reference leaks and double releases both show, and helpers to read a
// reference count from outside.
#include <atomic>
#include <string>

#include "automation/Variant.h"
#include "rtl/Text.h"

namespace probes {

using ole::HRESULT;

// An IDispatch whose destructor bumps `*destroyed`; optionally answers one
// extra interface id (an event interface, say) as itself.
class Counted final : public ole::ComObject<ole::IDispatch> {
public:
    explicit Counted(std::atomic<int>* destroyed = nullptr, ole::Guid extra = ole::GUID_NULL)
        : destroyed_(destroyed), extra_(extra) {}

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(ole::UINT* n) override {
        if (!n) return ole::E_POINTER;
        *n = 0;
        return ole::S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(ole::UINT, ole::LCID, ole::ITypeInfo**) override { return ole::E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, ole::LPOLESTR*, ole::UINT, ole::LCID, ole::DISPID*) override {
        return ole::E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(ole::DISPID, REFIID, ole::LCID, ole::WORD, ole::DISPPARAMS*, ole::VARIANT*,
                                     ole::EXCEPINFO*, ole::UINT*) override {
        return ole::E_NOTIMPL;
    }

protected:
    void* QueryInterfaceExtra(REFIID iid) override {
        return extra_ != ole::GUID_NULL && iid == extra_ ? static_cast<ole::IDispatch*>(this) : nullptr;
    }

private:
    ~Counted() override {
        if (destroyed_) ++*destroyed_;
    }
    std::atomic<int>* destroyed_;
    ole::Guid extra_;
};

// The count as the object itself sees it (AddRef answers the new count).
inline std::uint32_t Refs(ole::IUnknown* p) {
    p->AddRef();
    return p->Release();
}

inline std::string U8(const std::u16string& s) { return rtl::ToUtf8(s); }

}  // namespace probes
