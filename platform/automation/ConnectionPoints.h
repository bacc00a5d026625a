#pragma once
// A ready-made connection point for servers. The interfaces it implements
// (IConnectionPoint, IConnectionPointContainer) come from the runtime.
#include <mutex>
#include <vector>

#include "Variant.h"

namespace pcpos::ole {

// Keeps the advised sinks (asked for the event interface, as IDispatch) and
// fires events at them.
class ConnectionPoint final : public ComObject<IConnectionPoint> {
public:
    // `container` is not owned: the server that embeds this point outlives it
    // or calls DetachContainer first.
    ConnectionPoint(const IID& eventIid, IConnectionPointContainer* container);

    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* piid) override;
    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** ppcpc) override;
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override;
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override;
    // Enumeration is not offered.
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** ppEnum) override;

    void DetachContainer();
    std::size_t SinkCount() const;
    // Calls Invoke on every sink with positional arguments given first-to-last
    // (they travel last-first, as the runtime passes them). Returns the first
    // failure, if any, after calling every sink.
    HRESULT Fire(DISPID dispId, const std::vector<Variant>& args);

private:
    struct Sink {
        DWORD cookie;
        ComPtr<IDispatch> sink;
    };
    const IID eventIid_;
    IConnectionPointContainer* container_;
    mutable std::mutex mutex_;
    DWORD nextCookie_ = 1;
    std::vector<Sink> sinks_;
};

}  // namespace pcpos::ole
