#include "PcPosActivex_TLB.h"

#include <string>

#include "automation/Dispatch.h"

namespace pcpos {

namespace {
// Shared by every instance: the component's class and its two interfaces.
ole::TServerData g_ServerData{CLASS_PcPosActivex, IID_IPcPosActivex, DIID_IPcPosActivexEvents};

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
    const ole::Variant arg = params[0].Dereferenced();
    const auto vt = arg.vt();
    if (vt == ole::VT_EMPTY || vt == ole::VT_NULL) return {};
    if (vt != ole::VT_DISPATCH && vt != ole::VT_UNKNOWN) ole::OleError(ole::DISP_E_TYPEMISMATCH);
    ole::IUnknown* object = arg.ObjectReference();
    if (!object) return {};
    ComPtr<T> cast;
    if (ole::Failed(object->QueryInterface(ole::IidOf<T>(), cast.PutVoid())) || !cast) throw ole::EIntfCastError();
    return cast;
}

template <class T, class Handler>
void Deliver(const Handler& assigned, TObject* sender, ole::DISPID dispId, const std::vector<ole::Variant>& params) {
    if (!assigned.Assigned()) return;
    ComPtr<T> record = EventArgument<T>(dispId, params);  // released when the handler returns
    // Called through a copy: a handler that reassigns itself would otherwise
    // destroy the closure that is still running.
    const Handler handler = assigned;
    handler(sender, record.Get());
}
}  // namespace

TPcPosActivexControl::TPcPosActivexControl(rtl::TComponent* AOwner) : ole::TOleServer(AOwner) { InitServer(); }

TPcPosActivexControl::~TPcPosActivexControl() {
    Disconnect();
    ReleaseEventDispatch();
}

void TPcPosActivexControl::SetupServerData() { FServerData = &g_ServerData; }

ComPtr<IPcPosActivex> TPcPosActivexControl::DefaultInterface() {
    if (!FIntf) Connect();
    if (!FIntf)
        throw rtl::EAssertionFailed(
            u"DefaultInterface is NULL. Component is not connected to Server. You must call \"Connect\" or "
            u"\"ConnectTo\" before this operation",
            "PcPosActivex_TLB.cpp", __LINE__);
    return FIntf;
}

void TPcPosActivexControl::Connect() {
    if (FIntf) return;
    ComPtr<ole::IUnknown> punk = ObtainServer();
    ConnectEvents(punk.Get());
    ComPtr<IPcPosActivex> intf;
    if (ole::Failed(punk->QueryInterface(IID_IPcPosActivex, intf.PutVoid())) || !intf) {
        // Left subscribed, a retry would advise a second sink and every event
        // would then arrive twice.
        DisconnectEvents(punk.Get());
        throw ole::EIntfCastError();
    }
    FIntf = std::move(intf);
}

void TPcPosActivexControl::ConnectTo(ComPtr<IPcPosActivex> svrIntf) {
    Disconnect();
    FIntf = std::move(svrIntf);
    ConnectEvents(FIntf.Get());
}

void TPcPosActivexControl::Disconnect() {
    if (!FIntf) return;
    DisconnectEvents(FIntf.Get());
    FIntf.Reset();
}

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

rtl::String TPcPosActivexControl::PcPosDllVersion() {
    ole::BStr Value;
    ole::OleCheck(DefaultInterface()->get_PcPosDllVersion(Value.Put()));
    return Value.Str();
}

rtl::String TPcPosActivexControl::Ip() {
    ole::BStr Value;
    ole::OleCheck(DefaultInterface()->get_Ip(Value.Put()));
    return Value.Str();
}
void TPcPosActivexControl::SetIp(const rtl::String& Value) { SetTextByName(u"Ip", Value); }

rtl::String TPcPosActivexControl::RetryTimeOut() {
    ole::BStr Value;
    ole::OleCheck(DefaultInterface()->get_RetryTimeOut(Value.Put()));
    return Value.Str();
}
void TPcPosActivexControl::SetRetryTimeOut(const rtl::String& Value) { SetTextByName(u"RetryTimeOut", Value); }

rtl::String TPcPosActivexControl::Amount() {
    ole::BStr Value;
    ole::OleCheck(DefaultInterface()->get_Amount(Value.Put()));
    return Value.Str();
}
void TPcPosActivexControl::SetAmount(const rtl::String& Value) { SetTextByName(u"Amount", Value); }

rtl::String TPcPosActivexControl::ResponseTimeout() {
    ole::BStr Value;
    ole::OleCheck(DefaultInterface()->get_ResponseTimeout(Value.Put()));
    return Value.Str();
}
void TPcPosActivexControl::SetResponseTimeout(const rtl::String& Value) { SetTextByName(u"ResponseTimeout", Value); }

rtl::String TPcPosActivexControl::SerialNo() {
    ole::BStr Value;
    ole::OleCheck(DefaultInterface()->get_SerialNo(Value.Put()));
    return Value.Str();
}
void TPcPosActivexControl::SetSerialNo(const rtl::String& Value) { SetTextByName(u"SerialNo", Value); }

rtl::String TPcPosActivexControl::ComPortName() {
    ole::BStr Value;
    ole::OleCheck(DefaultInterface()->get_ComPortName(Value.Put()));
    return Value.Str();
}
void TPcPosActivexControl::SetComPortName(const rtl::String& Value) { SetTextByName(u"ComPortName", Value); }

std::int32_t TPcPosActivexControl::Port() {
    LONG Value = 0;
    ole::OleCheck(DefaultInterface()->get_Port(&Value));
    return Value;
}
void TPcPosActivexControl::SetPort(std::int32_t Value) { ole::OleCheck(DefaultInterface()->put_Port(Value)); }

std::int32_t TPcPosActivexControl::ConnectionType() {
    LONG Value = 0;
    ole::OleCheck(DefaultInterface()->get_ConnectionType(&Value));
    return Value;
}
void TPcPosActivexControl::SetConnectionType(std::int32_t Value) {
    ole::OleCheck(DefaultInterface()->put_ConnectionType(Value));
}

void TPcPosActivexControl::SetBillInfo(const rtl::String& billId, const rtl::String& payId) {
    ole::OleCheck(DefaultInterface()->SetBillInfo(ole::BStr(billId).Get(), ole::BStr(payId).Get()));
}

VariantBool TPcPosActivexControl::SetSaleId(const rtl::String& saleId) {
    VariantBool Result = 0;
    ole::OleCheck(DefaultInterface()->SetSaleId(ole::BStr(saleId).Get(), &Result));
    return Result;
}

void TPcPosActivexControl::AsyncBillPaymentTransaction() {
    ole::OleCheck(DefaultInterface()->AsyncBillPaymentTransaction());
}

VariantBool TPcPosActivexControl::SetMultiMerchantsData(const rtl::String& multiMerchantValue,
                                                        std::int32_t multiMerchantMode) {
    VariantBool Result = 0;
    ole::OleCheck(
        DefaultInterface()->SetMultiMerchantsData(ole::BStr(multiMerchantValue).Get(), multiMerchantMode, &Result));
    return Result;
}

void TPcPosActivexControl::AbortOperation() { ole::OleCheck(DefaultInterface()->AbortOperation()); }

void TPcPosActivexControl::AsyncSaleTransaction() { ole::OleCheck(DefaultInterface()->AsyncSaleTransaction()); }

void TPcPosActivexControl::PcPosSearchPos(std::int32_t Port, std::int32_t tiemout) {
    ole::OleCheck(DefaultInterface()->PcPosSearchPos(Port, tiemout));
}

void TPcPosActivexControl::NewPcPos() { ole::OleCheck(DefaultInterface()->NewPcPos()); }

rtl::String TPcPosActivexControl::GetSerialPort() {
    ole::BStr Result;
    ole::OleCheck(DefaultInterface()->GetSerialPort(Result.Put()));
    return Result.Str();
}

void TPcPosActivexControl::AsyncInquiriedIdentifiedTransaction() {
    ole::OleCheck(DefaultInterface()->AsyncInquiriedIdentifiedTransaction());
}

void TPcPosActivexControl::AsyncGovernmentInquiriedIdentifiedTransaction() {
    ole::OleCheck(DefaultInterface()->AsyncGovernmentInquiriedIdentifiedTransaction());
}

void TPcPosActivexControl::AsyncLastTransactions(std::int32_t count, std::int32_t type_) {
    ole::OleCheck(DefaultInterface()->AsyncLastTransactions(count, type_));
}

VariantBool TPcPosActivexControl::SetCardInfo(const rtl::String& CardInfo) {
    VariantBool Result = 0;
    ole::OleCheck(DefaultInterface()->SetCardInfo(ole::BStr(CardInfo).Get(), &Result));
    return Result;
}

void TPcPosActivexControl::AsyncCardInfo() { ole::OleCheck(DefaultInterface()->AsyncCardInfo()); }

void TPcPosActivexControl::StartGettingCardInfo() { ole::OleCheck(DefaultInterface()->StartGettingCardInfo()); }

void TPcPosActivexControl::StopGettingCardInfo() { ole::OleCheck(DefaultInterface()->StopGettingCardInfo()); }

VariantBool TPcPosActivexControl::SetMultiMerchantsDataWithIban(const rtl::String& TerminalId,
                                                                const rtl::String& MerchantId,
                                                                const rtl::String& multiMerchantValue,
                                                                std::int32_t multiMerchantMode) {
    VariantBool Result = 0;
    ole::OleCheck(DefaultInterface()->SetMultiMerchantsDataWithIban(
        ole::BStr(TerminalId).Get(), ole::BStr(MerchantId).Get(), ole::BStr(multiMerchantValue).Get(),
        multiMerchantMode, &Result));
    return Result;
}

ComPtr<_PcPosCardInfo> TPcPosActivexControl::SyncCardInfo() {
    ComPtr<_PcPosCardInfo> Result;
    ole::OleCheck(DefaultInterface()->SyncCardInfo(Result.Put()));
    return Result;
}

ComPtr<_PcPosTransactionResult> TPcPosActivexControl::SyncSaleTransaction() {
    ComPtr<_PcPosTransactionResult> Result;
    ole::OleCheck(DefaultInterface()->SyncSaleTransaction(Result.Put()));
    return Result;
}

ComPtr<_PcPosTransactionResult> TPcPosActivexControl::SyncInquiriedIdentifiedTransaction() {
    ComPtr<_PcPosTransactionResult> Result;
    ole::OleCheck(DefaultInterface()->SyncInquiriedIdentifiedTransaction(Result.Put()));
    return Result;
}

ComPtr<_PcPosTransactionResult> TPcPosActivexControl::SyncGovernmentInquiriedIdentifiedTransaction() {
    ComPtr<_PcPosTransactionResult> Result;
    ole::OleCheck(DefaultInterface()->SyncGovernmentInquiriedIdentifiedTransaction(Result.Put()));
    return Result;
}

ComPtr<_PcPosLogResult> TPcPosActivexControl::SyncLastTransactions(std::int32_t count, std::int32_t type_) {
    ComPtr<_PcPosLogResult> Result;
    ole::OleCheck(DefaultInterface()->SyncLastTransactions(count, type_, Result.Put()));
    return Result;
}

VariantBool TPcPosActivexControl::SetOrderId(const rtl::String& OrderId) {
    VariantBool Result = 0;
    ole::OleCheck(DefaultInterface()->SetOrderId(ole::BStr(OrderId).Get(), &Result));
    return Result;
}

ComPtr<_PcPosLogResult> TPcPosActivexControl::SyncSearch() {
    ComPtr<_PcPosLogResult> Result;
    ole::OleCheck(DefaultInterface()->SyncSearch(Result.Put()));
    return Result;
}

void TPcPosActivexControl::AsyncSearch() { ole::OleCheck(DefaultInterface()->AsyncSearch()); }

ComPtr<_PcPosLogResult> TPcPosActivexControl::SyncLastTransactionsV2(std::int32_t count, std::int32_t type_) {
    ComPtr<_PcPosLogResult> Result;
    ole::OleCheck(DefaultInterface()->SyncLastTransactionsV2(count, type_, Result.Put()));
    return Result;
}

void TPcPosActivexControl::AsyncLastTransactionsV2(std::int32_t count, std::int32_t type_) {
    ole::OleCheck(DefaultInterface()->AsyncLastTransactionsV2(count, type_));
}

VariantBool TPcPosActivexControl::SetSearchParam(const rtl::String& listSearchCodeValue) {
    VariantBool Result = 0;
    ole::OleCheck(DefaultInterface()->SetSearchParam(ole::BStr(listSearchCodeValue).Get(), &Result));
    return Result;
}

ComPtr<_PcPosTransactionResult> TPcPosActivexControl::SyncBillPaymentTransaction() {
    ComPtr<_PcPosTransactionResult> Result;
    ole::OleCheck(DefaultInterface()->SyncBillPaymentTransaction(Result.Put()));
    return Result;
}

ComPtr<_PcPosAccountsInfo> TPcPosActivexControl::SyncGetAccounts() {
    ComPtr<_PcPosAccountsInfo> Result;
    ole::OleCheck(DefaultInterface()->SyncGetAccounts(Result.Put()));
    return Result;
}

void TPcPosActivexControl::AsyncGetAccounts() { ole::OleCheck(DefaultInterface()->AsyncGetAccounts()); }

ComPtr<_PcPosDeviceInfo> TPcPosActivexControl::SyncGetPosDeviceInfo() {
    ComPtr<_PcPosDeviceInfo> Result;
    ole::OleCheck(DefaultInterface()->SyncGetPosDeviceInfo(Result.Put()));
    return Result;
}

void TPcPosActivexControl::AsyncGetPosDeviceInfo() { ole::OleCheck(DefaultInterface()->AsyncGetPosDeviceInfo()); }

ComPtr<_PcPosTransactionResult> TPcPosActivexControl::SyncFixedDutyTransaction() {
    ComPtr<_PcPosTransactionResult> Result;
    ole::OleCheck(DefaultInterface()->SyncFixedDutyTransaction(Result.Put()));
    return Result;
}

void TPcPosActivexControl::AsyncFixedDutyTransaction() {
    ole::OleCheck(DefaultInterface()->AsyncFixedDutyTransaction());
}

ComPtr<_PcPosTransactionResult> TPcPosActivexControl::SyncFixedDutyTransaction_2(std::int32_t providerId,
                                                                                 std::int32_t serviceCode,
                                                                                 std::int32_t count,
                                                                                 const rtl::String& OrderId) {
    ComPtr<_PcPosTransactionResult> Result;
    ole::OleCheck(DefaultInterface()->SyncFixedDutyTransaction_2(providerId, serviceCode, count,
                                                                 ole::BStr(OrderId).Get(), Result.Put()));
    return Result;
}

void TPcPosActivexControl::AsyncFixedDutyTransaction_2(std::int32_t providerId, std::int32_t serviceCode,
                                                       std::int32_t count, const rtl::String& OrderId) {
    ole::OleCheck(
        DefaultInterface()->AsyncFixedDutyTransaction_2(providerId, serviceCode, count, ole::BStr(OrderId).Get()));
}

ComPtr<_PcPosTransactionResult> TPcPosActivexControl::SyncFoodBasket() {
    ComPtr<_PcPosTransactionResult> Result;
    ole::OleCheck(DefaultInterface()->SyncFoodBasket(Result.Put()));
    return Result;
}

void TPcPosActivexControl::AsyncFoodBasket() { ole::OleCheck(DefaultInterface()->AsyncFoodBasket()); }

ComPtr<_PcPosTransactionResult> TPcPosActivexControl::SyncFoodSafety() {
    ComPtr<_PcPosTransactionResult> Result;
    ole::OleCheck(DefaultInterface()->SyncFoodSafety(Result.Put()));
    return Result;
}

void TPcPosActivexControl::AsyncFoodSafety() { ole::OleCheck(DefaultInterface()->AsyncFoodSafety()); }

ComPtr<_PcPosTransactionResult> TPcPosActivexControl::SyncGovernmentInquiriedIdentifiedTransaction_2(
    const rtl::String& saleIdsInfo, const rtl::String& OrderId) {
    ComPtr<_PcPosTransactionResult> Result;
    ole::OleCheck(DefaultInterface()->SyncGovernmentInquiriedIdentifiedTransaction_2(
        ole::BStr(saleIdsInfo).Get(), ole::BStr(OrderId).Get(), Result.Put()));
    return Result;
}

void TPcPosActivexControl::AsyncGovernmentInquiriedIdentifiedTransaction_2(const rtl::String& saleIdsInfo,
                                                                           const rtl::String& OrderId) {
    ole::OleCheck(DefaultInterface()->AsyncGovernmentInquiriedIdentifiedTransaction_2(ole::BStr(saleIdsInfo).Get(),
                                                                                      ole::BStr(OrderId).Get()));
}

}  // namespace pcpos
