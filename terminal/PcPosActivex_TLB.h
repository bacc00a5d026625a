#pragma once
// The adapter the console goes through, over the payment component's
// contract (PcPosContract.h, included here so that code naming the contract
// through this header keeps compiling). The adapter is the host's: the
// component never links it.
#include "PcPosContract.h"
#include "PcPosMembers.h"
#include "automation/Errors.h"
#include "automation/OleServer.h"
#include "automation/Variant.h"
#include "rtl/Method.h"

// How the adapter spells the tables' types: a number, a text taken by
// reference, and each kind of result.
#define PCPOS_ADAPTER_VALUE_Int std::int32_t
#define PCPOS_ADAPTER_VALUE_Text rtl::String
#define PCPOS_ADAPTER_IN_Int std::int32_t
#define PCPOS_ADAPTER_IN_Text const rtl::String&
#define PCPOS_ADAPTER_PARAM(Type, name) PCPOS_ADAPTER_IN_##Type name
#define PCPOS_ADAPTER_RETURN_NoResult void
#define PCPOS_ADAPTER_RETURN_BoolResult VariantBool
#define PCPOS_ADAPTER_RETURN_TextResult rtl::String
#define PCPOS_ADAPTER_RETURN_TxResult ComPtr<_PcPosTransactionResult>
#define PCPOS_ADAPTER_RETURN_LogsResult ComPtr<_PcPosLogResult>
#define PCPOS_ADAPTER_RETURN_CardResult ComPtr<_PcPosCardInfo>
#define PCPOS_ADAPTER_RETURN_AccountsResult ComPtr<_PcPosAccountsInfo>
#define PCPOS_ADAPTER_RETURN_DeviceResult ComPtr<_PcPosDeviceInfo>

namespace pcpos {

using TObject = rtl::TObject;

// Handlers: the sender is always the adapter.
using TPcPosActivexControlOnSaleResultEvent = rtl::TMethod<TObject*, _PcPosTransactionResult*>;
using TPcPosActivexControlOnBillPaymentResultEvent = rtl::TMethod<TObject*, _PcPosTransactionResult*>;
using TPcPosActivexControlOnInquiriedIdentifiedResultEvent = rtl::TMethod<TObject*, _PcPosTransactionResult*>;
using TPcPosActivexControlOnGovernmentInquiriedIdentifiedResultEvent = rtl::TMethod<TObject*, _PcPosTransactionResult*>;
using TPcPosActivexControlOnPosDiscoveryEvent = rtl::TMethod<TObject*, const rtl::String&>;
using TPcPosActivexControlOnLogResultEvent = rtl::TMethod<TObject*, _PcPosLogResult*>;
using TPcPosActivexControlOnCardInfoResultEvent = rtl::TMethod<TObject*, _PcPosCardInfo*>;

// The console's one path to the component. Connects on first use (creating
// the adapter or assigning handlers touches nothing), forwards properties and
// operations, and turns the component's events into handler calls on the
// thread that delivers them (the window's). Every failure is an exception.
class TPcPosActivexControl : public ole::TOleServer {
public:
    // Returns a bare pointer to a heap object and leaves the owner's part to the base class, which
    // receives AOwner.
    static TPcPosActivexControl* Create(rtl::TComponent* AOwner) { return new TPcPosActivexControl(AOwner); }
    explicit TPcPosActivexControl(rtl::TComponent* AOwner);
    ~TPcPosActivexControl() override;

    void SetupServerData() override;
    // The list is not const, but this class only reads it; nothing is written back to the
    // component through by-reference arguments.
    void DispatchEvent(ole::DISPID dispId, std::vector<ole::Variant>& params) override;
    // DefaultInterface calls this on first use. Calling it directly is useful to meet a connection
    // error early instead of at the first operation.
    void Connect() override;
    void Disconnect() override;
    // Attaches to an interface the caller already has, where Connect obtains a server itself. An
    // existing connection is closed first.
    void ConnectTo(ComPtr<IPcPosActivex> svrIntf);

    // The connection, made on demand; one counted reference per call.
    ComPtr<IPcPosActivex> DefaultInterface();
    bool IsConnected() const noexcept { return static_cast<bool>(FIntf); }

    // Properties, one per row of PCPOS_PROPERTIES (PcPosMembers.h): Name()
    // reads; SetName(Value) writes, a text by name as the window always has
    // (so a component that answers only by name still takes it), a number
    // through the interface.
#define PCPOS_ADAPTER_PROPERTY(Name, Type, Access) \
    PCPOS_ADAPTER_VALUE_##Type Name();             \
    PCPOS_ADAPTER_SETTER_##Access(Name, Type)
#define PCPOS_ADAPTER_SETTER_ReadOnly(Name, Type)
#define PCPOS_ADAPTER_SETTER_ReadWrite(Name, Type) void Set##Name(PCPOS_ADAPTER_IN_##Type Value);
    PCPOS_PROPERTIES(PCPOS_ADAPTER_PROPERTY)
#undef PCPOS_ADAPTER_PROPERTY
#undef PCPOS_ADAPTER_SETTER_ReadOnly
#undef PCPOS_ADAPTER_SETTER_ReadWrite

    // Handler properties: stored as given, without touching the connection.
    const TPcPosActivexControlOnSaleResultEvent& OnSaleResultEvent() const { return FOnSaleResultEvent; }
    void SetOnSaleResultEvent(TPcPosActivexControlOnSaleResultEvent v) { FOnSaleResultEvent = std::move(v); }
    const TPcPosActivexControlOnBillPaymentResultEvent& OnBillPaymentResultEvent() const {
        return FOnBillPaymentResultEvent;
    }
    void SetOnBillPaymentResultEvent(TPcPosActivexControlOnBillPaymentResultEvent v) {
        FOnBillPaymentResultEvent = std::move(v);
    }
    const TPcPosActivexControlOnInquiriedIdentifiedResultEvent& OnInquiriedIdentifiedResultEvent() const {
        return FOnInquiriedIdentifiedResultEvent;
    }
    void SetOnInquiriedIdentifiedResultEvent(TPcPosActivexControlOnInquiriedIdentifiedResultEvent v) {
        FOnInquiriedIdentifiedResultEvent = std::move(v);
    }
    const TPcPosActivexControlOnGovernmentInquiriedIdentifiedResultEvent& OnGovernmentInquiriedIdentifiedResultEvent()
        const {
        return FOnGovernmentInquiriedIdentifiedResultEvent;
    }
    void SetOnGovernmentInquiriedIdentifiedResultEvent(
        TPcPosActivexControlOnGovernmentInquiriedIdentifiedResultEvent v) {
        FOnGovernmentInquiriedIdentifiedResultEvent = std::move(v);
    }
    const TPcPosActivexControlOnPosDiscoveryEvent& OnPosDiscoveryEvent() const { return FOnPosDiscoveryEvent; }
    void SetOnPosDiscoveryEvent(TPcPosActivexControlOnPosDiscoveryEvent v) { FOnPosDiscoveryEvent = std::move(v); }
    const TPcPosActivexControlOnLogResultEvent& OnLogResultEvent() const { return FOnLogResultEvent; }
    void SetOnLogResultEvent(TPcPosActivexControlOnLogResultEvent v) { FOnLogResultEvent = std::move(v); }
    const TPcPosActivexControlOnCardInfoResultEvent& OnCardInfoResultEvent() const { return FOnCardInfoResultEvent; }
    void SetOnCardInfoResultEvent(TPcPosActivexControlOnCardInfoResultEvent v) {
        FOnCardInfoResultEvent = std::move(v);
    }

    // Operations, one per row of PCPOS_METHODS (PcPosMembers.h), named and
    // ordered as on the interface, results passed back unchanged:
    //   void SetBillInfo(const rtl::String& billId, const rtl::String& payId);
    //   VariantBool SetSaleId(const rtl::String& saleId);
    //   ComPtr<_PcPosLogResult> SyncLastTransactions(std::int32_t count, std::int32_t type_);
#define PCPOS_ADAPTER_METHOD(Name, Result, Answer, ...) \
    PCPOS_ADAPTER_RETURN_##Result Name(PCPOS_MAP(PCPOS_ADAPTER_PARAM, __VA_ARGS__));
    PCPOS_METHODS(PCPOS_ADAPTER_METHOD)
#undef PCPOS_ADAPTER_METHOD

private:
    // Private because it accepts any name; the public setters limit it to the six text properties.
    void SetTextByName(const char16_t* name, const rtl::String& value);

    // The handlers live in the adapter and not in the connection, so they survive Disconnect and
    // serve the next connection without being assigned again.
    TPcPosActivexControlOnSaleResultEvent FOnSaleResultEvent;
    TPcPosActivexControlOnBillPaymentResultEvent FOnBillPaymentResultEvent;
    TPcPosActivexControlOnInquiriedIdentifiedResultEvent FOnInquiriedIdentifiedResultEvent;
    TPcPosActivexControlOnGovernmentInquiriedIdentifiedResultEvent FOnGovernmentInquiriedIdentifiedResultEvent;
    TPcPosActivexControlOnPosDiscoveryEvent FOnPosDiscoveryEvent;
    TPcPosActivexControlOnLogResultEvent FOnLogResultEvent;
    TPcPosActivexControlOnCardInfoResultEvent FOnCardInfoResultEvent;
    // Null means not connected. Outside code gets counted copies from DefaultInterface, so
    // resetting this drops the adapter's reference but does not necessarily destroy the component.
    ComPtr<IPcPosActivex> FIntf;
};

}  // namespace pcpos
