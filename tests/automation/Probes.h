#pragma once
// Small objects for the runtime tests: one that counts its own destruction so
// reference leaks and double releases both show, and helpers to read a
// reference count from outside.
#include <atomic>
#include <string>

#include "automation/Variant.h"
#include "rtl/Text.h"

namespace probes {

using pcpos::ole::HRESULT;

// An IDispatch whose destructor bumps `*destroyed`; optionally answers one
// extra interface id (an event interface, say) as itself.
class Counted final : public pcpos::ole::ComObject<pcpos::ole::IDispatch> {
public:
    explicit Counted(std::atomic<int>* destroyed = nullptr, pcpos::ole::Guid extra = pcpos::ole::GUID_NULL)
        : destroyed_(destroyed), extra_(extra) {}

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(pcpos::ole::UINT* n) override {
        if (!n) return pcpos::ole::E_POINTER;
        *n = 0;
        return pcpos::ole::S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(pcpos::ole::UINT, pcpos::ole::LCID, pcpos::ole::ITypeInfo**) override {
        return pcpos::ole::E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, pcpos::ole::LPOLESTR*, pcpos::ole::UINT, pcpos::ole::LCID,
                                            pcpos::ole::DISPID*) override {
        return pcpos::ole::E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(pcpos::ole::DISPID, REFIID, pcpos::ole::LCID, pcpos::ole::WORD,
                                     pcpos::ole::DISPPARAMS*, pcpos::ole::VARIANT*, pcpos::ole::EXCEPINFO*,
                                     pcpos::ole::UINT*) override {
        return pcpos::ole::E_NOTIMPL;
    }

protected:
    void* QueryInterfaceExtra(REFIID iid) override {
        return extra_ != pcpos::ole::GUID_NULL && iid == extra_ ? static_cast<pcpos::ole::IDispatch*>(this) : nullptr;
    }

private:
    ~Counted() override {
        if (destroyed_) ++*destroyed_;
    }
    std::atomic<int>* destroyed_;
    pcpos::ole::Guid extra_;
};

// The count as the object itself sees it (AddRef answers the new count).
inline std::uint32_t Refs(pcpos::ole::IUnknown* p) {
    p->AddRef();
    return p->Release();
}

inline std::string U8(const std::u16string& s) { return pcpos::rtl::ToUtf8(s); }

}  // namespace probes
