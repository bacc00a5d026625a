#pragma once
// The owning interface pointer, interface identifiers by type, and the
// reference-counted object base that servers and fakes derive from. The
// interfaces themselves (IUnknown, IDispatch, ...) come from the runtime.
#include <atomic>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "Guid.h"
#include "OleInterfaces.h"
#include "Status.h"

namespace pcpos::ole {

// The identifier of an interface type and the interface it extends, so
// QueryInterface tables and casts are generated, not hand-written. Our own
// interfaces declare `static constexpr IID iid` and `using Base`; the
// runtime's interfaces carry no such members and are described below.
template <class T>
struct InterfaceTraits {
    static const IID& Iid() noexcept { return T::iid; }
    using Base = typename T::Base;
};
template <>
struct InterfaceTraits<IUnknown> {
    static const IID& Iid() noexcept { return IID_IUnknown; }
    using Base = void;
};
template <>
struct InterfaceTraits<IDispatch> {
    static const IID& Iid() noexcept { return IID_IDispatch; }
    using Base = IUnknown;
};
template <>
struct InterfaceTraits<IConnectionPoint> {
    static const IID& Iid() noexcept { return IID_IConnectionPoint; }
    using Base = IUnknown;
};
template <>
struct InterfaceTraits<IConnectionPointContainer> {
    static const IID& Iid() noexcept { return IID_IConnectionPointContainer; }
    using Base = IUnknown;
};
template <>
struct InterfaceTraits<ITypeInfo> {
    static const IID& Iid() noexcept { return IID_ITypeInfo; }
    using Base = IUnknown;
};

template <class T>
const IID& IidOf() noexcept {
    return InterfaceTraits<T>::Iid();
}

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
        HRESULT hr = p_ ? p_->QueryInterface(IidOf<U>(), r.PutVoid()) : E_POINTER;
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
bool Implements(REFIID iid) {
    if (iid == IidOf<I>()) return true;
    using Base = typename InterfaceTraits<I>::Base;
    if constexpr (!std::is_void_v<Base>) return Implements<Base>(iid);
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

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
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
    ULONG STDMETHODCALLTYPE AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }
    ULONG RefCount() const noexcept { return refs_.load(); }

protected:
    virtual ~ComObject() { detail::CountObject(-1); }
    virtual void* QueryInterfaceExtra(REFIID) { return nullptr; }

private:
    std::atomic<ULONG> refs_{0};
};

// Creates an object and hands back the first counted reference.
template <class T, class... Args>
ComPtr<T> MakeObject(Args&&... args) {
    return ComPtr<T>(new T(std::forward<Args>(args)...));
}

}  // namespace pcpos::ole
