#include "OleServer.h"

#include "Activation.h"
#include "Errors.h"

namespace pcpos::ole {

TServerEventDispatch::TServerEventDispatch(TOleServer* server) : server_(server) {}

void* TServerEventDispatch::QueryInterfaceExtra(REFIID iid) {
    if (server_ && server_->ServerData() && iid == server_->ServerData()->EventIID)
        return static_cast<IDispatch*>(this);
    return nullptr;
}

HRESULT STDMETHODCALLTYPE TServerEventDispatch::GetTypeInfoCount(UINT* pctinfo) {
    if (!pctinfo) return E_POINTER;
    *pctinfo = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TServerEventDispatch::GetTypeInfo(UINT, LCID, ITypeInfo** pptinfo) {
    if (pptinfo) *pptinfo = nullptr;
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE TServerEventDispatch::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
    return E_NOTIMPL;
}

namespace {
// A copy of one argument for the handler: the value behind a reference, so
// the handler never writes into the component's storage by accident. A
// record has no place in any event's signature and is refused before the
// runtime would call into the component's record description to copy it.
HRESULT CopyArgument(const VARIANTARG& arg, Variant& into) noexcept {
    if ((arg.vt & ~VT_BYREF) == VT_RECORD) return DISP_E_TYPEMISMATCH;
    return VariantCopyInd(into.Ptr(), &arg);
}
}  // namespace

HRESULT STDMETHODCALLTYPE TServerEventDispatch::Invoke(DISPID dispIdMember, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*,
                                                       EXCEPINFO*, UINT* puArgErr) {
    // Arguments by name have no declared position to land in; refuse them
    // rather than guess.
    if (p && p->cNamedArgs > 0) return DISP_E_NONAMEDARGS;
    const UINT count = p ? p->cArgs : 0;
    if (count > 0 && !p->rgvarg) return E_POINTER;

    // Nothing leaves this call as a C++ exception: the component is on the
    // other side and knows only statuses. An argument that cannot be copied
    // is answered with the copy's status and the argument's position, as a
    // dispatch call reports a bad argument, and no handler runs.
    std::vector<Variant> args;
    try {
        args.resize(count);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    // Declaration order: the event's first argument arrives last.
    for (UINT i = 0; i < count; ++i) {
        const UINT position = count - 1 - i;
        if (HRESULT hr = CopyArgument(p->rgvarg[position], args[i]); Failed(hr)) {
            if (puArgErr) *puArgErr = position;
            return hr;
        }
    }

    ComPtr<IDispatch> keepAlive(this);
    if (server_) {
        // Errors of the handlers go to the host's error handler (the window's
        // error box), never back into the component's call.
        try {
            server_->DispatchEvent(dispIdMember, args);
        } catch (...) {
            ReportEventError(std::current_exception());
        }
    }
    for (UINT i = 0; i < count; ++i) {
        const VARIANTARG& original = p->rgvarg[count - 1 - i];
        if (!(original.vt & VT_BYREF)) continue;
        try {
            // The caller's reference itself, borrowed: a reference owns nothing.
            const Variant target = Variant::Attach(original);
            target.StoreThrough(args[i]);
        } catch (...) {
            // What a handler left in a by-reference argument cannot go back
            // (no memory for its string); the caller keeps its own value.
        }
    }
    return S_OK;
}

TOleServer::TOleServer(rtl::TComponent* AOwner) : rtl::TComponent(AOwner) {}

TOleServer::~TOleServer() { ReleaseEventDispatch(); }

void TOleServer::InitServer() {
    SetupServerData();
    FEventDispatch = MakeObject<TServerEventDispatch>(this);
}

void TOleServer::ReleaseEventDispatch() noexcept {
    if (FEventDispatch) {
        FEventDispatch->Detach();
        FEventDispatch.Reset();
    }
}

ComPtr<IUnknown> TOleServer::ObtainServer() {
    const CLSID& clsid = FServerData ? FServerData->ClassID : GUID_NULL;
    switch (FConnectKind) {
        case ckRunningInstance:
            return GetActiveOleObject(clsid);
        case ckRunningOrNew: {
            ComPtr<IUnknown> running;
            if (Succeeded(GetActiveObject(clsid, running.Put())) && running) return running;
            return CreateComObject(clsid);
        }
        default:
            return CreateComObject(clsid);
    }
}

void TOleServer::DispatchEvent(DISPID, std::vector<Variant>&) {}

void TOleServer::ConnectEvents(IUnknown* server) {
    if (!server || !FServerData || !FEventDispatch) return;
    ComPtr<IConnectionPointContainer> container;
    if (Failed(server->QueryInterface(IID_IConnectionPointContainer, container.PutVoid())) || !container) return;
    ComPtr<IConnectionPoint> point;
    if (Failed(container->FindConnectionPoint(FServerData->EventIID, point.Put())) || !point) return;
    DWORD cookie = 0;
    if (Succeeded(point->Advise(static_cast<IDispatch*>(FEventDispatch.Get()), &cookie))) FEventsConnection = cookie;
}

void TOleServer::DisconnectEvents(IUnknown* server) {
    if (!server || !FServerData || FEventsConnection == 0) return;
    const DWORD cookie = std::exchange(FEventsConnection, 0);
    ComPtr<IConnectionPointContainer> container;
    if (Failed(server->QueryInterface(IID_IConnectionPointContainer, container.PutVoid())) || !container) return;
    ComPtr<IConnectionPoint> point;
    if (Failed(container->FindConnectionPoint(FServerData->EventIID, point.Put())) || !point) return;
    point->Unadvise(cookie);
}

}  // namespace pcpos::ole
