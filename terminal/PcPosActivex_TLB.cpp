#include "PcPosActivex_TLB.h"

#include <string>

#include "automation/Dispatch.h"

namespace pcpos {

namespace {
// Shared by every instance: the component's class and its two interfaces.
ole::TServerData g_ServerData{CLASS_PcPosActivex, IID_IPcPosActivex, DIID_IPcPosActivexEvents};

// Marked noreturn because both callers go on to read params[0], which must not happen on an empty
// list. For dispId 16 the text reads "The payment component raised event 16 without its argument".
[[noreturn]] void MissingArgument(ole::DISPID dispId) {
    throw rtl::Exception(u"The payment component raised event " + rtl::FromUtf8(std::to_string(dispId)) +
                         u" without its argument");
}

// Casts an event's first argument to the record the handler expects, asking
// the object for the record's interface whether it came as a dispatch or a
// plain object reference, and through a reference of either kind. An empty
// reference stays empty; an object that refuses the interface is an error,
// as is an event that came without the argument its handler needs.
template <class T>
ComPtr<T> EventArgument(ole::DISPID dispId, const std::vector<ole::Variant>& params) {
    if (params.empty()) MissingArgument(dispId);
    // The type tests below compare whole values, so the by-reference flag has to be gone first:
    // VT_DISPATCH is 9, but a reference to one is 0x4009 and would match none of them.
    const ole::Variant arg = params[0].Dereferenced();
    const auto vt = arg.vt();
    // No record is a legal answer here, not an error: the handler still runs and receives null.
    if (vt == ole::VT_EMPTY || vt == ole::VT_NULL) return {};
    // Any other type, such as a VT_BSTR text, stops here, so ObjectReference is asked only of a
    // variant that holds an object.
    if (vt != ole::VT_DISPATCH && vt != ole::VT_UNKNOWN) ole::OleError(ole::DISP_E_TYPEMISMATCH);
    ole::IUnknown* object = arg.ObjectReference();
    // A variant can be typed as an object and still hold a null pointer, and QueryInterface must
    // not be called through that.
    if (!object) return {};
    ComPtr<T> cast;
    // QueryInterface hands out a reference of its own, which cast owns from here on. Testing cast
    // as well catches an object that reports success but stores no pointer.
    if (ole::Failed(object->QueryInterface(ole::IidOf<T>(), cast.PutVoid())) || !cast) throw ole::EIntfCastError();
    return cast;
}

// T has to be named at the call because no argument reveals it, while Handler is deduced. A
// handler type that takes a different record does not compile, which ties each event to its record
// type.
template <class T, class Handler>
void Deliver(const Handler& assigned, TObject* sender, ole::DISPID dispId, const std::vector<ole::Variant>& params) {
    // Tested before the conversion, so an event without a listener is dropped unread: even a
    // missing or mistyped argument raises nothing then.
    if (!assigned.Assigned()) return;
    ComPtr<T> record = EventArgument<T>(dispId, params);  // released when the handler returns
    // Called through a copy: a handler that reassigns itself would otherwise
    // destroy the closure that is still running.
    const Handler handler = assigned;
    // The handler gets a borrowed pointer, null if the argument was empty. To keep the record
    // beyond this call it must add a reference of its own.
    handler(sender, record.Get());
}
}  // namespace

// InitServer runs in this body because a virtual call made while the base is still being
// constructed would not reach this class's SetupServerData.
TPcPosActivexControl::TPcPosActivexControl(rtl::TComponent* AOwner) : ole::TOleServer(AOwner) { InitServer(); }

// The disconnect belongs here and not in the base destructor, since FIntf is a member of this
// class and is already destroyed by then. It precedes ReleaseEventDispatch so that the
// subscription ends before the event dispatch is let go.
TPcPosActivexControl::~TPcPosActivexControl() {
    // Inside a destructor this resolves to the Disconnect below, even if a derived class overrides
    // it. Without a connection it returns at once.
    Disconnect();
    ReleaseEventDispatch();
}

// Stores an address, not a copy. The data lives as long as the program and serves all adapters, so
// a change made through one FServerData would show in the others.
void TPcPosActivexControl::SetupServerData() { FServerData = &g_ServerData; }

ComPtr<IPcPosActivex> TPcPosActivexControl::DefaultInterface() {
    if (!FIntf) Connect();
    // A backstop: the Connect below either sets FIntf or throws, but it is virtual, and an
    // override could return without an interface.
    if (!FIntf)
        throw rtl::EAssertionFailed(
            u"DefaultInterface is NULL. Component is not connected to Server. You must call \"Connect\" or "
            u"\"ConnectTo\" before this operation",
            "PcPosActivex_TLB.cpp", __LINE__);
    // Returned by value, so the caller's reference keeps the interface alive even if the adapter
    // is disconnected while a call is still running.
    return FIntf;
}

// Does nothing when already connected. FIntf is assigned last, so an exception on the way leaves
// the adapter unconnected and the next use tries again.
void TPcPosActivexControl::Connect() {
    if (FIntf) return;
    ComPtr<ole::IUnknown> punk = ObtainServer();
    // Events are subscribed on the object itself before the default interface is asked for, which
    // is why the failure path below has a subscription to undo.
    ConnectEvents(punk.Get());
    ComPtr<IPcPosActivex> intf;
    if (ole::Failed(punk->QueryInterface(IID_IPcPosActivex, intf.PutVoid())) || !intf) {
        // Left subscribed, a retry would advise a second sink and every event
        // would then arrive twice.
        DisconnectEvents(punk.Get());
        throw ole::EIntfCastError();
    }
    // From here on IsConnected is true and DefaultInterface stops calling Connect.
    FIntf = std::move(intf);
}

// Takes the interface by value: if the caller passes the one already held, Disconnect drops the
// adapter's reference while the parameter still keeps the object alive.
void TPcPosActivexControl::ConnectTo(ComPtr<IPcPosActivex> svrIntf) {
    Disconnect();
    FIntf = std::move(svrIntf);
    ConnectEvents(FIntf.Get());
}

// Can be called repeatedly, because a null FIntf ends it at once. The next operation after it
// connects again through DefaultInterface.
void TPcPosActivexControl::Disconnect() {
    if (!FIntf) return;
    // Unsubscribing needs the live interface, so it comes before the reference is dropped.
    DisconnectEvents(FIntf.Get());
    FIntf.Reset();
}

// Shared by the six text setters: SetAmount, for example, ends as a put of the property named
// "Amount" and does not call put_Amount. The name must match what the component resolves, and a
// typing error in it shows up only at run time.
void TPcPosActivexControl::SetTextByName(const char16_t* name, const rtl::String& value) {
    ComPtr<IPcPosActivex> intf = DefaultInterface();
    ole::PutPropertyByName(intf.Get(), name, value);
}

void TPcPosActivexControl::DispatchEvent(ole::DISPID dispId, std::vector<ole::Variant>& params) {
    switch (dispId) {
        case DISPID_SaleResultEvent:
            Deliver<_PcPosTransactionResult>(FOnSaleResultEvent, this, dispId, params);
            break;
        case DISPID_BillPaymentResultEvent:
            Deliver<_PcPosTransactionResult>(FOnBillPaymentResultEvent, this, dispId, params);
            break;
        case DISPID_InquiriedIdentifiedResultEvent:
            Deliver<_PcPosTransactionResult>(FOnInquiriedIdentifiedResultEvent, this, dispId, params);
            break;
        case DISPID_GovernmentInquiriedIdentifiedResultEvent:
            Deliver<_PcPosTransactionResult>(FOnGovernmentInquiriedIdentifiedResultEvent, this, dispId, params);
            break;
        case DISPID_PosDiscoveryEvent:
            if (FOnPosDiscoveryEvent.Assigned()) {
                if (params.empty()) MissingArgument(dispId);
                const TPcPosActivexControlOnPosDiscoveryEvent handler = FOnPosDiscoveryEvent;  // see Deliver
                handler(this, ole::VariantToText(params[0]));
            }
            break;
        case DISPID_LogResultEvent:
            Deliver<_PcPosLogResult>(FOnLogResultEvent, this, dispId, params);
            break;
        case DISPID_CardInfoResultEvent:
            Deliver<_PcPosCardInfo>(FOnCardInfoResultEvent, this, dispId, params);
            break;
        default:
            break;  // not an event of this interface
    }
}

namespace {
// Where each kind of result is received, and what the caller gets of it.
struct OutNoResult {
    void Take() {}
};
struct OutBoolResult {
    VariantBool value = 0;
    VariantBool* Put() { return &value; }
    VariantBool Take() { return value; }
};
struct OutTextResult {
    ole::BStr value;
    BSTR* Put() { return value.Put(); }
    rtl::String Take() { return value.Str(); }
};
template <class T>
struct OutRecord {
    ComPtr<T> value;
    T** Put() { return value.Put(); }
    ComPtr<T> Take() { return std::move(value); }
};
using OutTxResult = OutRecord<_PcPosTransactionResult>;
using OutLogsResult = OutRecord<_PcPosLogResult>;
using OutCardResult = OutRecord<_PcPosCardInfo>;
using OutAccountsResult = OutRecord<_PcPosAccountsInfo>;
using OutDeviceResult = OutRecord<_PcPosDeviceInfo>;
}  // namespace

// A text goes in as a BSTR that lives until the call returns.
#define PCPOS_ADAPTER_TO_COM_Int(name) name
#define PCPOS_ADAPTER_TO_COM_Text(name) ole::BStr(name).Get()
#define PCPOS_ADAPTER_TO_COM(Type, name) PCPOS_ADAPTER_TO_COM_##Type(name)
#define PCPOS_ADAPTER_OUT_NoResult(...)
#define PCPOS_ADAPTER_OUT_ANY(...) __VA_OPT__(, ) result.Put()
#define PCPOS_ADAPTER_OUT_BoolResult PCPOS_ADAPTER_OUT_ANY
#define PCPOS_ADAPTER_OUT_TextResult PCPOS_ADAPTER_OUT_ANY
#define PCPOS_ADAPTER_OUT_TxResult PCPOS_ADAPTER_OUT_ANY
#define PCPOS_ADAPTER_OUT_LogsResult PCPOS_ADAPTER_OUT_ANY
#define PCPOS_ADAPTER_OUT_CardResult PCPOS_ADAPTER_OUT_ANY
#define PCPOS_ADAPTER_OUT_AccountsResult PCPOS_ADAPTER_OUT_ANY
#define PCPOS_ADAPTER_OUT_DeviceResult PCPOS_ADAPTER_OUT_ANY
#define PCPOS_ADAPTER_METHOD(Name, Result, Answer, ...)                                                     \
    PCPOS_ADAPTER_RETURN_##Result TPcPosActivexControl::Name(PCPOS_MAP(PCPOS_ADAPTER_PARAM, __VA_ARGS__)) { \
        Out##Result result;                                                                                 \
        ole::OleCheck(DefaultInterface()->Name(PCPOS_MAP(PCPOS_ADAPTER_TO_COM, __VA_ARGS__)                 \
                                                   PCPOS_ADAPTER_OUT_##Result(__VA_ARGS__)));               \
        return result.Take();                                                                               \
    }
PCPOS_METHODS(PCPOS_ADAPTER_METHOD)

#define PCPOS_ADAPTER_GET_Int(Name)                        \
    LONG Value = 0;                                        \
    ole::OleCheck(DefaultInterface()->get_##Name(&Value)); \
    return Value;
#define PCPOS_ADAPTER_GET_Text(Name)                            \
    ole::BStr Value;                                            \
    ole::OleCheck(DefaultInterface()->get_##Name(Value.Put())); \
    return Value.Str();
#define PCPOS_ADAPTER_SET_Int(Name) ole::OleCheck(DefaultInterface()->put_##Name(Value));
#define PCPOS_ADAPTER_SET_Text(Name) SetTextByName(u"" #Name, Value);
#define PCPOS_ADAPTER_SETTER_ReadOnly(Name, Type)
#define PCPOS_ADAPTER_SETTER_ReadWrite(Name, Type) \
    void TPcPosActivexControl::Set##Name(PCPOS_ADAPTER_IN_##Type Value) { PCPOS_ADAPTER_SET_##Type(Name) }
#define PCPOS_ADAPTER_PROPERTY(Name, Type, Access)           \
    PCPOS_ADAPTER_VALUE_##Type TPcPosActivexControl::Name(){ \
        PCPOS_ADAPTER_GET_##Type(Name)} PCPOS_ADAPTER_SETTER_##Access(Name, Type)
PCPOS_PROPERTIES(PCPOS_ADAPTER_PROPERTY)

}  // namespace pcpos
