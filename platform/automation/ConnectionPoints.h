#pragma once
// Outgoing interfaces: a server exposes connection points, a client advises
// its sink at one and gets a cookie to unadvise with.
#include <mutex>
#include <vector>

#include "Variant.h"

namespace ole {

struct IConnectionPointContainer;

struct IConnectionPoint : IUnknown {
    static constexpr Guid iid{0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
    using Base = IUnknown;

    virtual HRESULT GetConnectionInterface(Guid* piid) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppcpc) = 0;
    virtual HRESULT Advise(IUnknown* sink, std::uint32_t* cookie) = 0;
    virtual HRESULT Unadvise(std::uint32_t cookie) = 0;
    // Enumeration is not offered by this runtime.
    virtual HRESULT EnumConnections(void** ppEnum) = 0;

protected:
    ~IConnectionPoint() = default;
};

struct IConnectionPointContainer : IUnknown {
    static constexpr Guid iid{0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
    using Base = IUnknown;

    virtual HRESULT EnumConnectionPoints(void** ppEnum) = 0;
    virtual HRESULT FindConnectionPoint(const Guid& riid, IConnectionPoint** ppCP) = 0;

protected:
    ~IConnectionPointContainer() = default;
};

// A ready-made connection point for servers: keeps the advised sinks (asked
// for the event interface, as IDispatch) and fires events at them.
class ConnectionPoint final : public ComObject<IConnectionPoint> {
public:
    // `container` is not owned: the server that embeds this point outlives it
    // or calls DetachContainer first.
    ConnectionPoint(const Guid& eventIid, IConnectionPointContainer* container);

    HRESULT GetConnectionInterface(Guid* piid) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppcpc) override;
    HRESULT Advise(IUnknown* sink, std::uint32_t* cookie) override;
    HRESULT Unadvise(std::uint32_t cookie) override;
    HRESULT EnumConnections(void** ppEnum) override;

    void DetachContainer();
    std::size_t SinkCount() const;
    // Calls Invoke on every sink with positional arguments given first-to-last
    // (they travel last-first, as the runtime passes them). Returns the first
    // failure, if any, after calling every sink.
    HRESULT Fire(DispId dispId, const std::vector<Variant>& args);

private:
    struct Sink {
        std::uint32_t cookie;
        ComPtr<IDispatch> sink;
    };
    const Guid eventIid_;
    IConnectionPointContainer* container_;
    mutable std::mutex mutex_;
    std::uint32_t nextCookie_ = 1;
    std::vector<Sink> sinks_;
};

}  // namespace ole
