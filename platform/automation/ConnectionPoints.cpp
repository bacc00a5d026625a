#include "ConnectionPoints.h"

namespace pcpos::ole {

ConnectionPoint::ConnectionPoint(const IID& eventIid, IConnectionPointContainer* container)
    : eventIid_(eventIid), container_(container) {}

HRESULT STDMETHODCALLTYPE ConnectionPoint::GetConnectionInterface(IID* piid) {
    if (!piid) return E_POINTER;
    *piid = eventIid_;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** ppcpc) {
    if (!ppcpc) return E_POINTER;
    std::lock_guard lock(mutex_);
    *ppcpc = container_;
    if (!container_) return E_UNEXPECTED;
    container_->AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
    if (!sink || !cookie) return E_POINTER;
    *cookie = 0;
    ComPtr<IDispatch> disp;
    // QueryInterface runs the sink's own code, so it is called before the lock is taken.
    if (Failed(sink->QueryInterface(eventIid_, disp.PutVoid())) || !disp) return CONNECT_E_CANNOTCONNECT;
    std::lock_guard lock(mutex_);
    *cookie = nextCookie_++;
    sinks_.push_back({*cookie, std::move(disp)});
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ConnectionPoint::Unadvise(DWORD cookie) {
    // Locals are destroyed in reverse order, so this pointer must stay declared before the lock.
    ComPtr<IDispatch> released;  // released outside the lock
    std::lock_guard lock(mutex_);
    for (auto it = sinks_.begin(); it != sinks_.end(); ++it)
        if (it->cookie == cookie) {
            released = std::move(it->sink);
            sinks_.erase(it);
            return S_OK;
        }
    return CONNECT_E_NOCONNECTION;
}

HRESULT STDMETHODCALLTYPE ConnectionPoint::EnumConnections(IEnumConnections** ppEnum) {
    if (ppEnum) *ppEnum = nullptr;
    return E_NOTIMPL;
}

void ConnectionPoint::DetachContainer() {
    std::lock_guard lock(mutex_);
    container_ = nullptr;
}

std::size_t ConnectionPoint::SinkCount() const {
    std::lock_guard lock(mutex_);
    return sinks_.size();
}

HRESULT ConnectionPoint::Fire(DISPID dispId, const std::vector<Variant>& args) {
    std::vector<ComPtr<IDispatch>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto& s : sinks_) targets.push_back(s.sink);
    }
    HRESULT first = S_OK;
    for (const auto& t : targets) {
        std::vector<Variant> reversed(args.rbegin(), args.rend());
        // A Variant is its VARIANT, so the vector is the argument array.
        DISPPARAMS params{reversed.empty() ? nullptr : reversed.front().Ptr(), nullptr,
                          static_cast<UINT>(reversed.size()), 0};
        HRESULT hr =
            t->Invoke(dispId, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
        if (Failed(hr) && Succeeded(first)) first = hr;
    }
    return first;
}

}  // namespace pcpos::ole
