#pragma once
// The adapter the console goes through, over the payment component's
// contract (PcPosContract.h, included here so that code naming the contract
// through this header keeps compiling). The adapter is the host's: the
// component never links it.
#include "PcPosContract.h"
#include "automation/Errors.h"
#include "automation/OleServer.h"
#include "automation/Variant.h"
#include "rtl/Method.h"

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
    static TPcPosActivexControl* Create(rtl::TComponent* AOwner) { return new TPcPosActivexControl(AOwner); }
    explicit TPcPosActivexControl(rtl::TComponent* AOwner);
    ~TPcPosActivexControl() override;

    void SetupServerData() override;
    void DispatchEvent(ole::DISPID dispId, std::vector<ole::Variant>& params) override;
    void Connect() override;
    void Disconnect() override;
    void ConnectTo(ComPtr<IPcPosActivex> svrIntf);

    // The connection, made on demand; one counted reference per call.
    ComPtr<IPcPosActivex> DefaultInterface();
    bool IsConnected() const noexcept { return static_cast<bool>(FIntf); }

    // Properties.
    rtl::String PcPosDllVersion();
    rtl::String Ip();
    void SetIp(const rtl::String& Value);
    std::int32_t Port();
    void SetPort(std::int32_t Value);
    rtl::String RetryTimeOut();
    void SetRetryTimeOut(const rtl::String& Value);
    rtl::String Amount();
    void SetAmount(const rtl::String& Value);
    rtl::String ResponseTimeout();
    void SetResponseTimeout(const rtl::String& Value);
    rtl::String SerialNo();
    void SetSerialNo(const rtl::String& Value);
    rtl::String ComPortName();
    void SetComPortName(const rtl::String& Value);
    std::int32_t ConnectionType();
    void SetConnectionType(std::int32_t Value);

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

    // Operations, named as on the interface, results passed back unchanged.
    void SetBillInfo(const rtl::String& billId, const rtl::String& payId);
    VariantBool SetSaleId(const rtl::String& saleId);
    void AsyncBillPaymentTransaction();
    VariantBool SetMultiMerchantsData(const rtl::String& multiMerchantValue, std::int32_t multiMerchantMode);
    void AbortOperation();
    void AsyncSaleTransaction();
    void PcPosSearchPos(std::int32_t Port, std::int32_t tiemout);
    void NewPcPos();
    rtl::String GetSerialPort();
    void AsyncInquiriedIdentifiedTransaction();
    void AsyncGovernmentInquiriedIdentifiedTransaction();
    void AsyncLastTransactions(std::int32_t count, std::int32_t type_);
    VariantBool SetCardInfo(const rtl::String& CardInfo);
    void AsyncCardInfo();
    void StartGettingCardInfo();
    void StopGettingCardInfo();
    VariantBool SetMultiMerchantsDataWithIban(const rtl::String& TerminalId, const rtl::String& MerchantId,
                                              const rtl::String& multiMerchantValue, std::int32_t multiMerchantMode);
    ComPtr<_PcPosCardInfo> SyncCardInfo();
    ComPtr<_PcPosTransactionResult> SyncSaleTransaction();
    ComPtr<_PcPosTransactionResult> SyncInquiriedIdentifiedTransaction();
    ComPtr<_PcPosTransactionResult> SyncGovernmentInquiriedIdentifiedTransaction();
    ComPtr<_PcPosLogResult> SyncLastTransactions(std::int32_t count, std::int32_t type_);
    VariantBool SetOrderId(const rtl::String& OrderId);
    ComPtr<_PcPosLogResult> SyncSearch();
    void AsyncSearch();
    ComPtr<_PcPosLogResult> SyncLastTransactionsV2(std::int32_t count, std::int32_t type_);
    void AsyncLastTransactionsV2(std::int32_t count, std::int32_t type_);
    VariantBool SetSearchParam(const rtl::String& listSearchCodeValue);
    ComPtr<_PcPosTransactionResult> SyncBillPaymentTransaction();
    ComPtr<_PcPosAccountsInfo> SyncGetAccounts();
    void AsyncGetAccounts();
    ComPtr<_PcPosDeviceInfo> SyncGetPosDeviceInfo();
    void AsyncGetPosDeviceInfo();
    ComPtr<_PcPosTransactionResult> SyncFixedDutyTransaction();
    void AsyncFixedDutyTransaction();
    ComPtr<_PcPosTransactionResult> SyncFixedDutyTransaction_2(std::int32_t providerId, std::int32_t serviceCode,
                                                               std::int32_t count, const rtl::String& OrderId);
    void AsyncFixedDutyTransaction_2(std::int32_t providerId, std::int32_t serviceCode, std::int32_t count,
                                     const rtl::String& OrderId);
    ComPtr<_PcPosTransactionResult> SyncFoodBasket();
    void AsyncFoodBasket();
    ComPtr<_PcPosTransactionResult> SyncFoodSafety();
    void AsyncFoodSafety();
    ComPtr<_PcPosTransactionResult> SyncGovernmentInquiriedIdentifiedTransaction_2(const rtl::String& saleIdsInfo,
                                                                                   const rtl::String& OrderId);
    void AsyncGovernmentInquiriedIdentifiedTransaction_2(const rtl::String& saleIdsInfo, const rtl::String& OrderId);

private:
    void SetTextByName(const char16_t* name, const rtl::String& value);

    TPcPosActivexControlOnSaleResultEvent FOnSaleResultEvent;
    TPcPosActivexControlOnBillPaymentResultEvent FOnBillPaymentResultEvent;
    TPcPosActivexControlOnInquiriedIdentifiedResultEvent FOnInquiriedIdentifiedResultEvent;
    TPcPosActivexControlOnGovernmentInquiriedIdentifiedResultEvent FOnGovernmentInquiriedIdentifiedResultEvent;
    TPcPosActivexControlOnPosDiscoveryEvent FOnPosDiscoveryEvent;
    TPcPosActivexControlOnLogResultEvent FOnLogResultEvent;
    TPcPosActivexControlOnCardInfoResultEvent FOnCardInfoResultEvent;
    ComPtr<IPcPosActivex> FIntf;
};

}  // namespace pcpos
