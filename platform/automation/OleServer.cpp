#include "OleServer.h"

#include <cstdio>
#include <mutex>

#include "Activation.h"
#include "Errors.h"

namespace ole {

namespace {
std::mutex g_handlerMutex;
EventErrorHandler g_handler;
}  // namespace

void SetEventErrorHandler(EventErrorHandler handler) {
    std::lock_guard lock(g_handlerMutex);
    g_handler = std::move(handler);
}

void ReportEventError(std::exception_ptr error) noexcept {
    EventErrorHandler handler;
    {
        std::lock_guard lock(g_handlerMutex);
        handler = g_handler;
    }
    try {
        if (handler) {
            handler(error);
            return;
        }
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error while delivering an event: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "error while delivering an event\n");
    }
}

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

HRESULT STDMETHODCALLTYPE TServerEventDispatch::Invoke(DISPID dispIdMember, REFIID, LCID, WORD, DISPPARAMS* p,
                                                       VARIANT*, EXCEPINFO*, UINT*) {
    // Arguments by name have no declared position to land in; refuse them
    // rather than guess.
    if (p && p->cNamedArgs > 0) return DISP_E_NONAMEDARGS;
    const UINT count = p ? p->cArgs : 0;
    if (count > 0 && !p->rgvarg) return E_POINTER;

    // Declaration order: the event's first argument arrives last.
    // The arguments stay the caller's; the handler gets copies of the values
    // behind them.
    std::vector<Variant> args;
    args.reserve(count);
    for (UINT i = 0; i < count; ++i) args.push_back(Variant(p->rgvarg[count - 1 - i]).Dereferenced());

    ComPtr<IDispatch> keepAlive(this);
    if (server_) {
        try {
            server_->DispatchEvent(dispIdMember, args);
        } catch (...) {
            ReportEventError(std::current_exception());
        }
    }
    for (UINT i = 0; i < count; ++i) {
        const VARIANTARG& original = p->rgvarg[count - 1 - i];
        if (original.vt & VT_BYREF) Variant(original).StoreThrough(args[i]);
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
        case ckRunningInstance: return GetActiveOleObject(clsid);
        case ckRunningOrNew: {
            ComPtr<IUnknown> running;
            if (Succeeded(GetActiveObject(clsid, running.Put())) && running) return running;
            return CreateComObject(clsid);
        }
        default: return CreateComObject(clsid);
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

}  // namespace ole
