#pragma once
// IUnknown / IDispatch-style interfaces, the owning smart pointer and the
// reference-counted object base that servers and fakes derive from.
#include <atomic>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "Guid.h"
#include "Status.h"

namespace ole {

using DispId = DISPID;
using Lcid = LCID;

// Every interface names its identifier (`iid`) and the interface it extends
// (`Base`), so QueryInterface tables and casts are generated, not hand-written.
struct IUnknown {
    static constexpr Guid iid{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
    using Base = void;

    virtual HRESULT QueryInterface(const Guid& riid, void** ppv) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

class Variant;
struct DispParams;
struct ExcepInfo;

struct IDispatch : IUnknown {
    static constexpr Guid iid{0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
    using Base = IUnknown;

    virtual HRESULT GetTypeInfoCount(std::uint32_t* pctinfo) = 0;
    virtual HRESULT GetTypeInfo(std::uint32_t itinfo, Lcid lcid, void** pptinfo) = 0;
    virtual HRESULT GetIDsOfNames(const Guid& riid, const char16_t* const* names, std::uint32_t cNames, Lcid lcid,
                                  DispId* rgDispId) = 0;
    virtual HRESULT Invoke(DispId dispIdMember, const Guid& riid, Lcid lcid, std::uint16_t wFlags,
                           DispParams* pDispParams, Variant* pVarResult, ExcepInfo* pExcepInfo,
                           std::uint32_t* puArgErr) = 0;

protected:
    ~IDispatch() = default;
};

// Owning interface pointer: holds one counted reference, released on reset.
template <class T>
class ComPtr {
public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}
    explicit ComPtr(T* p) noexcept : p_(p) {
        if (p_) p_->AddRef();
    }
    ComPtr(const ComPtr& o) noexcept : ComPtr(o.p_) {}
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ComPtr(const ComPtr<U>& o) noexcept : ComPtr(static_cast<T*>(o.Get())) {}
    ~ComPtr() { Reset(); }

    ComPtr& operator=(ComPtr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ComPtr& operator=(std::nullptr_t) noexcept {
        Reset();
        return *this;
    }

    // Takes over a reference that the caller already owns (an output parameter).
    static ComPtr Adopt(T* p) noexcept {
        ComPtr r;
        r.p_ = p;
        return r;
    }
    T* Detach() noexcept { return std::exchange(p_, nullptr); }
    void Reset() noexcept {
        if (T* p = std::exchange(p_, nullptr)) p->Release();
    }
    // For output parameters: releases what is held first.
    T** Put() noexcept {
        Reset();
        return &p_;
    }
    void** PutVoid() noexcept { return reinterpret_cast<void**>(Put()); }

    T* Get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    T& operator*() const noexcept { return *p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    friend bool operator==(const ComPtr& a, const ComPtr& b) noexcept { return a.p_ == b.p_; }

    // QueryInterface for U; an empty pointer when refused.
    template <class U>
    ComPtr<U> As(HRESULT* status = nullptr) const {
        ComPtr<U> r;
        HRESULT hr = p_ ? p_->QueryInterface(U::iid, r.PutVoid()) : E_POINTER;
        if (status) *status = hr;
        if (Failed(hr)) r.Reset();
        return r;
    }

private:
    T* p_ = nullptr;
};

// Objects alive across the process; the shut-down checks read it to prove
// that every reference was given back.
long LiveObjectCount() noexcept;

namespace detail {
void CountObject(int delta) noexcept;

template <class I>
bool Implements(const Guid& iid) {
    if (iid == I::iid) return true;
    if constexpr (!std::is_void_v<typename I::Base>) return Implements<typename I::Base>(iid);
    return false;
}
}  // namespace detail

// Reference-counted implementation of one or more interfaces. Counting is
// thread-safe because workers hold results while the owner thread reads them.
// Derived classes may override QueryInterfaceExtra for identities that are not
// among the listed interfaces.
template <class... Interfaces>
class ComObject : public Interfaces... {
public:
    ComObject() { detail::CountObject(+1); }
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT QueryInterface(const Guid& riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        void* found = nullptr;
        // The first listed interface that is, or extends, the one asked for.
        ((found = found ? found
                        : (detail::Implements<Interfaces>(riid) ? static_cast<void*>(static_cast<Interfaces*>(this))
                                                                : nullptr)),
         ...);
        if (!found) found = QueryInterfaceExtra(riid);
        if (!found) return E_NOINTERFACE;
        *ppv = found;
        AddRef();
        return S_OK;
    }
    std::uint32_t AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    std::uint32_t Release() override {
        std::uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }
    std::uint32_t RefCount() const noexcept { return refs_.load(); }

protected:
    virtual ~ComObject() { detail::CountObject(-1); }
    virtual void* QueryInterfaceExtra(const Guid&) { return nullptr; }

private:
    std::atomic<std::uint32_t> refs_{0};
};

// Creates an object and hands back the first counted reference.
template <class T, class... Args>
ComPtr<T> MakeObject(Args&&... args) {
    return ComPtr<T>(new T(std::forward<Args>(args)...));
}

}  // namespace ole
