#pragma once
// The server-wrapper base: a non-visual component that activates an
// automation server on demand, subscribes an event sink to the server's
// outgoing interface and hands each incoming event to DispatchEvent.
#include <exception>
#include <functional>
#include <vector>

#include "ConnectionPoints.h"
#include "EventErrors.h"
#include "Variant.h"
#include "rtl/Component.h"

namespace pcpos::ole {

enum TConnectKind { ckRunningOrNew, ckNewInstance, ckRunningInstance, ckRemote, ckAttachToInterface };

struct TServerData {
    CLSID ClassID;
    IID IntfIID;
    IID EventIID;
};

class TOleServer;

// The sink a TOleServer subscribes: an IDispatch that answers for IUnknown,
// IDispatch and the server's event interface only.
class TServerEventDispatch final : public ComObject<IDispatch> {
public:
    explicit TServerEventDispatch(TOleServer* server);

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** pptinfo) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
    // Positional arguments only (named ones are refused), handed to the
    // server's DispatchEvent in declaration order as copies of their values
    // (read through references of any type); by-reference arguments get the
    // handler's changes written back. An argument that cannot be copied (a
    // record, a type the runtime refuses) is answered with a status, and no
    // C++ exception ever leaves this call.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                                     VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

    // The server is going: later events are dropped.
    void Detach() noexcept { server_ = nullptr; }

protected:
    void* QueryInterfaceExtra(REFIID iid) override;

private:
    TOleServer* server_;
};

class TOleServer : public rtl::TComponent {
public:
    explicit TOleServer(rtl::TComponent* AOwner);
    ~TOleServer() override;

    TConnectKind ConnectKind() const noexcept { return FConnectKind; }
    bool AutoConnect() const noexcept { return FAutoConnect; }
    const rtl::String& RemoteMachineName() const noexcept { return FRemoteMachineName; }

    // Slot order as the base declares them.
    virtual void SetupServerData() {}
    virtual ComPtr<IUnknown> ObtainServer();
    virtual void DispatchEvent(DISPID dispId, std::vector<Variant>& params);
    virtual void Connect() {}
    virtual void Disconnect() {}

    const TServerData* ServerData() const noexcept { return FServerData; }
    TServerEventDispatch* EventDispatch() const noexcept { return FEventDispatch.Get(); }
    bool EventsConnected() const noexcept { return FEventsConnection != 0; }

protected:
    // Derived constructors call this once their own data is in place: C++
    // dispatches SetupServerData to the derived class only from there. It
    // points the instance at its server data first, then makes the sink.
    void InitServer();
    // Derived destructors call this after their own Disconnect: the sink is
    // detached and released. Safe to call twice.
    void ReleaseEventDispatch() noexcept;

    // Subscribes the sink at the server's connection point for EventIID.
    // A server without one, or one that refuses the sink, is not an error.
    void ConnectEvents(IUnknown* server);
    void DisconnectEvents(IUnknown* server);

    TServerData* FServerData = nullptr;

private:
    ComPtr<TServerEventDispatch> FEventDispatch;
    DWORD FEventsConnection = 0;
    TConnectKind FConnectKind = ckRunningOrNew;
    bool FAutoConnect = false;
    rtl::String FRemoteMachineName;
};

}  // namespace pcpos::ole
