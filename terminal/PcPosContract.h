#pragma once
// The payment component's contract: class and interface identifiers, the
// default interface, the event interface and the result records, as a
// component and its host see them across a module boundary. Nothing of the
// host's adapter lives here: the reference component builds on this header
// alone (target pcpos_contract), and the console's adapter includes it from
// PcPosActivex_TLB.h. Method order is part of the contract (a binary backend
// maps each member to its slot), so members are declared exactly in slot
// order; tests/terminal/SlotOrderTest.cpp pins it.
#include "automation/Unknown.h"
#include "automation/Variant.h"

namespace pcpos {

using ole::BSTR;
using ole::ComPtr;
using ole::HRESULT;
using ole::IDispatch;
using ole::IID;
using ole::LONG;
using ole::SAFEARRAY;
using ole::VARIANT_BOOL;
using ole::VariantBool;

// Class of the component and its interfaces.
inline constexpr IID CLASS_PcPosActivex{0x24AF1275, 0x4E31, 0x4F79, {0xAD, 0x99, 0x80, 0xAD, 0x59, 0x45, 0x06, 0x6A}};
inline constexpr IID IID_IPcPosActivex{0xB4C9BF96, 0xA2B5, 0x4B26, {0x8D, 0x5F, 0xF9, 0x88, 0xBA, 0xD8, 0xB8, 0x27}};
inline constexpr IID DIID_IPcPosActivexEvents{
    0xECA5DD1D, 0x096E, 0x440C, {0xBA, 0x6A, 0x01, 0x18, 0xD3, 0x51, 0x65, 0x0B}};
inline constexpr IID IID__PcPosTransactionResult{
    0x8DF75475, 0xBD54, 0x366B, {0xBC, 0xE9, 0xF0, 0x15, 0x3F, 0x8F, 0x94, 0x48}};
inline constexpr IID IID__PcPosLogResult{0x57398BD8, 0x3D3A, 0x360A, {0x90, 0x3E, 0x35, 0x5C, 0xA9, 0xCC, 0xA9, 0x33}};
inline constexpr IID IID__PcPosLog{0x2C4365C5, 0xD157, 0x3AFD, {0x8B, 0xFD, 0xE1, 0xD5, 0x02, 0x11, 0x74, 0xA1}};
inline constexpr IID IID__PcPosCardInfo{0x39B5BB11, 0xD837, 0x3576, {0xB4, 0x20, 0xC0, 0xF1, 0xC5, 0xBE, 0x75, 0xFE}};
inline constexpr IID IID__PcPosAccountsInfo{
    0xA4D2D811, 0x6436, 0x33EC, {0x83, 0x86, 0x1F, 0x22, 0x2D, 0xA4, 0x75, 0x34}};
inline constexpr IID IID__PcPosDeviceInfo{0xF83B4303, 0xF80E, 0x3F05, {0x8F, 0x1F, 0xBF, 0x20, 0xB2, 0x82, 0xB2, 0xE8}};

// Event DISPIDs on the event interface.
enum : ole::DISPID {
    DISPID_SaleResultEvent = 16,
    DISPID_BillPaymentResultEvent = 17,
    DISPID_InquiriedIdentifiedResultEvent = 18,
    DISPID_GovernmentInquiriedIdentifiedResultEvent = 19,
    DISPID_PosDiscoveryEvent = 20,
    DISPID_LogResultEvent = 21,
    DISPID_CardInfoResultEvent = 22,
};

// Result records. Listed fields hold their getters at their slots; the other
// slots are members the console never reads, kept so that every slot stays
// put. component/PcPosActivex.idl declares the same members for scripts.
//
// Every getter of a record:
//   [out, retval] Value  a string is new and the caller's, who frees it
//                        (SysFreeString / ole::BStr); a number is a copy.
//   returns              S_OK, or a failure status with the thread's error
//                        info describing it.
// A record reaches the host as an event's argument (borrowed for the
// handler: AddRef to keep it) or as a Sync... member's result (the caller's
// reference, released when done). The reference component's records never
// change once made, so a host may keep one and read it from any thread.
// ReservedN: no parameters, E_NOTIMPL.
#define PCPOS_RESERVED(n) virtual HRESULT STDMETHODCALLTYPE Reserved##n() = 0

// The outcome of one transaction of any kind: the argument of events 16-19
// and the result of every Sync... transaction.
struct _PcPosTransactionResult : IDispatch {
    static constexpr IID iid = IID__PcPosTransactionResult;
    using Base = IDispatch;
    static constexpr int kMethodCount = 35;
    virtual HRESULT STDMETHODCALLTYPE get_Amount(BSTR* Value) = 0;  // 1: the amount the sale started with
    PCPOS_RESERVED(2);
    PCPOS_RESERVED(3);
    PCPOS_RESERVED(4);
    virtual HRESULT STDMETHODCALLTYPE get_ProcessingCode(BSTR* Value) = 0;  // 5
    PCPOS_RESERVED(6);
    virtual HRESULT STDMETHODCALLTYPE get_TransactionNo(BSTR* Value) = 0;  // 7
    PCPOS_RESERVED(8);
    virtual HRESULT STDMETHODCALLTYPE get_TransactionTime(BSTR* Value) = 0;  // 9
    PCPOS_RESERVED(10);
    PCPOS_RESERVED(11);
    PCPOS_RESERVED(12);
    virtual HRESULT STDMETHODCALLTYPE get_TerminalId(BSTR* Value) = 0;  // 13
    PCPOS_RESERVED(14);
    virtual HRESULT STDMETHODCALLTYPE get_MerchantId(BSTR* Value) = 0;  // 15
    PCPOS_RESERVED(16);
    virtual HRESULT STDMETHODCALLTYPE
    get_OptionalField(BSTR* Value) = 0;  // 17: the terminal's optional field, or why the component ended it
    PCPOS_RESERVED(18);
    PCPOS_RESERVED(19);
    PCPOS_RESERVED(20);
    virtual HRESULT STDMETHODCALLTYPE get_CardNo(BSTR* Value) = 0;  // 21
    PCPOS_RESERVED(22);
    virtual HRESULT STDMETHODCALLTYPE get_TransactionDate(BSTR* Value) = 0;  // 23
    PCPOS_RESERVED(24);
    virtual HRESULT STDMETHODCALLTYPE get_Rrn(BSTR* Value) = 0;  // 25
    PCPOS_RESERVED(26);
    virtual HRESULT STDMETHODCALLTYPE get_ResponseCode(BSTR* Value) = 0;  // 27: the terminal's answer code
    PCPOS_RESERVED(28);
    virtual HRESULT STDMETHODCALLTYPE get_ResponseMsg(BSTR* Value) = 0;  // 29: the terminal's text for it
    PCPOS_RESERVED(30);
    virtual HRESULT STDMETHODCALLTYPE
    get_PcPosStatusCode(LONG* Value) = 0;  // 31: 0 approved, 1 declined, below 0 the component's outcomes
    PCPOS_RESERVED(32);
    virtual HRESULT STDMETHODCALLTYPE get_PcPosStatus(BSTR* Value) = 0;  // 33: the status code's text
    virtual HRESULT STDMETHODCALLTYPE
    get_OrderId(BSTR* Value) = 0;  // 34: the order id it went with (SetOrderId's or a _2 member's)
    PCPOS_RESERVED(35);

protected:
    ~_PcPosTransactionResult() = default;
};

// One entry of the terminal's journal, an element of _PcPosLogResult.
struct _PcPosLog : IDispatch {
    static constexpr IID iid = IID__PcPosLog;
    using Base = IDispatch;
    static constexpr int kMethodCount = 22;
    virtual HRESULT STDMETHODCALLTYPE get_Outcome(BSTR* Value) = 0;  // 1: how the sale ended, in the journal's word
    PCPOS_RESERVED(2);
    PCPOS_RESERVED(3);
    PCPOS_RESERVED(4);
    PCPOS_RESERVED(5);
    PCPOS_RESERVED(6);
    virtual HRESULT STDMETHODCALLTYPE get_TransactionNo(BSTR* Value) = 0;  // 7
    PCPOS_RESERVED(8);
    virtual HRESULT STDMETHODCALLTYPE get_TransactionTime(BSTR* Value) = 0;  // 9
    PCPOS_RESERVED(10);
    virtual HRESULT STDMETHODCALLTYPE get_Amount(BSTR* Value) = 0;  // 11
    PCPOS_RESERVED(12);
    virtual HRESULT STDMETHODCALLTYPE get_CardNo(BSTR* Value) = 0;  // 13
    PCPOS_RESERVED(14);
    virtual HRESULT STDMETHODCALLTYPE get_TransactionDate(BSTR* Value) = 0;  // 15
    PCPOS_RESERVED(16);
    virtual HRESULT STDMETHODCALLTYPE get_Rrn(BSTR* Value) = 0;  // 17
    PCPOS_RESERVED(18);
    virtual HRESULT STDMETHODCALLTYPE get_ResponseCode(BSTR* Value) = 0;  // 19
    PCPOS_RESERVED(20);
    PCPOS_RESERVED(21);
    PCPOS_RESERVED(22);

protected:
    ~_PcPosLog() = default;
};

// A journal listing or search: the argument of event 21 and the result of
// SyncLastTransactions, SyncLastTransactionsV2 and SyncSearch.
struct _PcPosLogResult : IDispatch {
    static constexpr IID iid = IID__PcPosLogResult;
    using Base = IDispatch;
    static constexpr int kMethodCount = 11;
    // Scripts cannot read an array of object references, so the entries are
    // also reachable one by one: index from 1 to Count, newest first, the
    // same order and bounds as Logs. The entry is the caller's to release.
    virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* Value) = 0;                // 1
    virtual HRESULT STDMETHODCALLTYPE Item(LONG index, _PcPosLog** Result) = 0;  // 2
    PCPOS_RESERVED(3);
    PCPOS_RESERVED(4);
    // A copy of the entries that belongs to the caller (who destroys it): a
    // one-dimensional VT_DISPATCH array whose elements are _PcPosLog
    // references, one pointer wide.
    virtual HRESULT STDMETHODCALLTYPE get_Logs(SAFEARRAY** Value) = 0;  // 5
    PCPOS_RESERVED(6);
    virtual HRESULT STDMETHODCALLTYPE
    get_StatusCode(LONG* Value) = 0;  // 7: the terminal's status, or the transaction table's code of a failure
    PCPOS_RESERVED(8);
    virtual HRESULT STDMETHODCALLTYPE get_StatusText(BSTR* Value) = 0;  // 9: its text
    PCPOS_RESERVED(10);
    PCPOS_RESERVED(11);

protected:
    ~_PcPosLogResult() = default;
};

// Records the console hands on but never reads: every slot is a placeholder.
// _PcPosCardInfo: the argument of event 22 and the result of SyncCardInfo.
struct _PcPosCardInfo : IDispatch {
    static constexpr IID iid = IID__PcPosCardInfo;
    using Base = IDispatch;
    static constexpr int kMethodCount = 19;
    PCPOS_RESERVED(1);
    PCPOS_RESERVED(2);
    PCPOS_RESERVED(3);
    PCPOS_RESERVED(4);
    PCPOS_RESERVED(5);
    PCPOS_RESERVED(6);
    PCPOS_RESERVED(7);
    PCPOS_RESERVED(8);
    PCPOS_RESERVED(9);
    PCPOS_RESERVED(10);
    PCPOS_RESERVED(11);
    PCPOS_RESERVED(12);
    PCPOS_RESERVED(13);
    PCPOS_RESERVED(14);
    PCPOS_RESERVED(15);
    PCPOS_RESERVED(16);
    PCPOS_RESERVED(17);
    PCPOS_RESERVED(18);
    PCPOS_RESERVED(19);

protected:
    ~_PcPosCardInfo() = default;
};

// The result of SyncGetAccounts.
struct _PcPosAccountsInfo : IDispatch {
    static constexpr IID iid = IID__PcPosAccountsInfo;
    using Base = IDispatch;
    static constexpr int kMethodCount = 11;
    PCPOS_RESERVED(1);
    PCPOS_RESERVED(2);
    PCPOS_RESERVED(3);
    PCPOS_RESERVED(4);
    PCPOS_RESERVED(5);
    PCPOS_RESERVED(6);
    PCPOS_RESERVED(7);
    PCPOS_RESERVED(8);
    PCPOS_RESERVED(9);
    PCPOS_RESERVED(10);
    PCPOS_RESERVED(11);

protected:
    ~_PcPosAccountsInfo() = default;
};

// The result of SyncGetPosDeviceInfo.
struct _PcPosDeviceInfo : IDispatch {
    static constexpr IID iid = IID__PcPosDeviceInfo;
    using Base = IDispatch;
    static constexpr int kMethodCount = 19;
    PCPOS_RESERVED(1);
    PCPOS_RESERVED(2);
    PCPOS_RESERVED(3);
    PCPOS_RESERVED(4);
    PCPOS_RESERVED(5);
    PCPOS_RESERVED(6);
    PCPOS_RESERVED(7);
    PCPOS_RESERVED(8);
    PCPOS_RESERVED(9);
    PCPOS_RESERVED(10);
    PCPOS_RESERVED(11);
    PCPOS_RESERVED(12);
    PCPOS_RESERVED(13);
    PCPOS_RESERVED(14);
    PCPOS_RESERVED(15);
    PCPOS_RESERVED(16);
    PCPOS_RESERVED(17);
    PCPOS_RESERVED(18);
    PCPOS_RESERVED(19);

protected:
    ~_PcPosDeviceInfo() = default;
};

#undef PCPOS_RESERVED

// The component's default interface: dual, 60 members after IDispatch's seven.
// Every member returns a status; a result travels through the trailing output
// parameter. Strings passed in are borrowed for the call; strings and objects
// handed out belong to the caller, who frees or releases them. Text properties are written by name through IDispatch instead of
// through their put slots, so a component must resolve "Ip", "ComPortName",
// "RetryTimeOut", "ResponseTimeout", "Amount" and "SerialNo" by name.
// Threads: the component is created on a thread that has an apartment
// (ole::CoInitialize) and remembers it. Its members are called on that thread
// (a host in another apartment goes through the runtime's proxies), and every
// event arrives on that thread, between its messages. A member that fails
// returns a negative status and leaves a description in the calling thread's
// error info; one that succeeds clears it. No exception leaves a member.
//
// The members come in groups that behave alike; each member's comment names
// its group:
//   Property get   [out, retval] Value: a text is new and the caller's, who
//                  frees it; a number is a copy.
//   Property put   [in] Value: a text is borrowed for the call (the component
//                  keeps its own copy). Settings are kept until changed or
//                  until NewPcPos; an operation works on a copy taken when it
//                  starts, so a put while one runs affects the next one.
//   Set...         [in] texts borrowed for the call: an input checked now and
//                  kept for the operation it belongs to. [out, retval] Result:
//                  VARIANT_TRUE when kept, VARIANT_FALSE when refused (the
//                  value kept before stays).
//   Async...       starts the operation and returns at once. Exactly one event
//                  (its DISPID is named) follows for every operation started,
//                  raised on the creator's thread after the call returned,
//                  never inside it. A refusal (a malformed input, another
//                  operation running, a missing Set... input)
//                  fails the call, sends nothing and raises no event; once
//                  started, a failure is the event's result.
//   Sync...        runs the same operation as its Async pair, blocks until it
//                  ends and raises no event. [out, retval] Result: the record
//                  the event would carry, the caller's reference to release;
//                  null when the call fails.
// One operation runs at a time per component, async or sync. The reference
// component's own status codes (E_PCPOS_BUSY, E_PCPOS_MISSING_INPUT) and what
// it does not support (E_NOTIMPL) are in component/ReferenceComponent.h and
// docs/component.md.
struct IPcPosActivex : IDispatch {
    static constexpr IID iid = IID_IPcPosActivex;
    using Base = IDispatch;
    static constexpr int kMethodCount = 60;
    /** Property get: the terminal's address. */
    virtual HRESULT STDMETHODCALLTYPE get_Ip(BSTR* Value) = 0;  // 1
    /** Property put: the terminal's address; checked when an operation starts. */
    virtual HRESULT STDMETHODCALLTYPE put_Ip(BSTR Value) = 0;  // 2
    /** Property get: the terminal's TCP port. */
    virtual HRESULT STDMETHODCALLTYPE get_Port(LONG* Value) = 0;  // 3
    /** Property put: 0 ... 65535 (0 = not set, fails the next operation). */
    virtual HRESULT STDMETHODCALLTYPE put_Port(LONG Value) = 0;  // 4
    /** Property get: connect timing, "attempt,pause,budget" in ms. */
    virtual HRESULT STDMETHODCALLTYPE get_RetryTimeOut(BSTR* Value) = 0;  // 5
    /** Property put: connect timing; a malformed field takes its default. */
    virtual HRESULT STDMETHODCALLTYPE put_RetryTimeOut(BSTR Value) = 0;  // 6
    /** Property get: the amount of the next transaction. */
    virtual HRESULT STDMETHODCALLTYPE get_Amount(BSTR* Value) = 0;  // 7
    /** Property put: sent to the terminal exactly as typed. */
    virtual HRESULT STDMETHODCALLTYPE put_Amount(BSTR Value) = 0;  // 8
    /** Property get: the component's version text. */
    virtual HRESULT STDMETHODCALLTYPE get_PcPosDllVersion(BSTR* Value) = 0;  // 9
    /** Set... without a result: the bill of the next bill payment; [in] billId, payId; a refused value fails (E_INVALIDARG). */
    virtual HRESULT STDMETHODCALLTYPE SetBillInfo(BSTR billId, BSTR payId) = 0;  // 10
    /** Property get: answer timing, "response,abort grace,close" in ms. */
    virtual HRESULT STDMETHODCALLTYPE get_ResponseTimeout(BSTR* Value) = 0;  // 11
    /** Property put: answer timing; a malformed field takes its default. */
    virtual HRESULT STDMETHODCALLTYPE put_ResponseTimeout(BSTR Value) = 0;  // 12
    /** Property get: the terminal's serial number. */
    virtual HRESULT STDMETHODCALLTYPE get_SerialNo(BSTR* Value) = 0;  // 13
    /** Property put: the terminal's serial number. */
    virtual HRESULT STDMETHODCALLTYPE put_SerialNo(BSTR Value) = 0;  // 14
    /** Property get: the serial port's name. */
    virtual HRESULT STDMETHODCALLTYPE get_ComPortName(BSTR* Value) = 0;  // 15
    /** Property put: the serial port's name. */
    virtual HRESULT STDMETHODCALLTYPE put_ComPortName(BSTR Value) = 0;  // 16
    /** Property get: 0 network, 1 serial. */
    virtual HRESULT STDMETHODCALLTYPE get_ConnectionType(LONG* Value) = 0;  // 17
    /** Property put: 0 network, 1 serial. */
    virtual HRESULT STDMETHODCALLTYPE put_ConnectionType(LONG Value) = 0;  // 18
    /** Set...: [in] saleId for the next identified or government inquiry. */
    virtual HRESULT STDMETHODCALLTYPE SetSaleId(BSTR saleId, VARIANT_BOOL* Result) = 0;  // 19
    /** Async...: bill payment of the SetBillInfo bill; event 17. */
    virtual HRESULT STDMETHODCALLTYPE AsyncBillPaymentTransaction() = 0;  // 20
    /** Set...: [in] multiMerchantValue shares, [in] multiMerchantMode, for the next sale. */
    virtual HRESULT STDMETHODCALLTYPE SetMultiMerchantsData(BSTR multiMerchantValue, LONG multiMerchantMode,
                                                            VARIANT_BOOL* Result) = 0;  // 21
    /** Ends the running operation, which still answers with its own result. Returns S_OK at once, never fails; with nothing running does nothing. */
    virtual HRESULT STDMETHODCALLTYPE AbortOperation() = 0;  // 22
    /** Async...: sale of Amount; event 16. */
    virtual HRESULT STDMETHODCALLTYPE AsyncSaleTransaction() = 0;  // 23
    /** Terminal discovery: [in] Port, [in] tiemout; answers with event 20 (a text). Reference component: E_NOTIMPL. */
    virtual HRESULT STDMETHODCALLTYPE PcPosSearchPos(LONG Port, LONG tiemout) = 0;  // 24
    /** Every setting back to its default, every kept input cleared; refused while an operation runs. */
    virtual HRESULT STDMETHODCALLTYPE NewPcPos() = 0;  // 25
    /** [out, retval] Result: the system's serial ports as comma text, new, the caller's to free. */
    virtual HRESULT STDMETHODCALLTYPE GetSerialPort(BSTR* Result) = 0;  // 26
    /** Async...: identified inquiry; event 18. */
    virtual HRESULT STDMETHODCALLTYPE AsyncInquiriedIdentifiedTransaction() = 0;  // 27
    /** Async...: government inquiry; event 19. */
    virtual HRESULT STDMETHODCALLTYPE AsyncGovernmentInquiriedIdentifiedTransaction() = 0;  // 28
    /** Async...: the newest [in] count journal entries of kind [in] type_ (1 = every sale); event 21. */
    virtual HRESULT STDMETHODCALLTYPE AsyncLastTransactions(LONG count, LONG type_) = 0;  // 29
    /** Set...: [in] CardInfo, a masked card number for the next transaction. */
    virtual HRESULT STDMETHODCALLTYPE SetCardInfo(BSTR CardInfo, VARIANT_BOOL* Result) = 0;  // 30
    /** Async...: card information; event 22. Reference component: E_NOTIMPL. */
    virtual HRESULT STDMETHODCALLTYPE AsyncCardInfo() = 0;  // 31
    /** Starts reading card information. Reference component: E_NOTIMPL. */
    virtual HRESULT STDMETHODCALLTYPE StartGettingCardInfo() = 0;  // 32
    /** Stops reading card information. Reference component: E_NOTIMPL. */
    virtual HRESULT STDMETHODCALLTYPE StopGettingCardInfo() = 0;  // 33
    /** Set...: [in] TerminalId, MerchantId, multiMerchantValue, multiMerchantMode; shares by IBAN for the next sale. */
    virtual HRESULT STDMETHODCALLTYPE SetMultiMerchantsDataWithIban(BSTR TerminalId, BSTR MerchantId,
                                                                    BSTR multiMerchantValue, LONG multiMerchantMode,
                                                                    VARIANT_BOOL* Result) = 0;  // 34
    /** Sync...: card information (_PcPosCardInfo). Reference component: E_NOTIMPL. */
    virtual HRESULT STDMETHODCALLTYPE SyncCardInfo(_PcPosCardInfo** Result) = 0;  // 35
    /** Sync...: sale (_PcPosTransactionResult). */
    virtual HRESULT STDMETHODCALLTYPE SyncSaleTransaction(_PcPosTransactionResult** Result) = 0;  // 36
    /** Sync...: identified inquiry. */
    virtual HRESULT STDMETHODCALLTYPE SyncInquiriedIdentifiedTransaction(_PcPosTransactionResult** Result) = 0;  // 37
    /** Sync...: government inquiry. */
    virtual HRESULT STDMETHODCALLTYPE
    SyncGovernmentInquiriedIdentifiedTransaction(_PcPosTransactionResult** Result) = 0;  // 38
    /** Sync...: journal listing, [in] count, type_ as AsyncLastTransactions (_PcPosLogResult). */
    virtual HRESULT STDMETHODCALLTYPE SyncLastTransactions(LONG count, LONG type_, _PcPosLogResult** Result) = 0;  // 39
    /** Set...: [in] OrderId for every following transaction, kept until replaced or NewPcPos. */
    virtual HRESULT STDMETHODCALLTYPE SetOrderId(BSTR OrderId, VARIANT_BOOL* Result) = 0;  // 40
    /** Sync...: journal search with the SetSearchParam conditions (_PcPosLogResult). */
    virtual HRESULT STDMETHODCALLTYPE SyncSearch(_PcPosLogResult** Result) = 0;  // 41
    /** Async...: journal search; event 21. */
    virtual HRESULT STDMETHODCALLTYPE AsyncSearch() = 0;  // 42
    /** Sync...: as SyncLastTransactions. */
    virtual HRESULT STDMETHODCALLTYPE SyncLastTransactionsV2(LONG count, LONG type_,
                                                             _PcPosLogResult** Result) = 0;  // 43
    /** Async...: as AsyncLastTransactions; event 21. */
    virtual HRESULT STDMETHODCALLTYPE AsyncLastTransactionsV2(LONG count, LONG type_) = 0;  // 44
    /** Set...: [in] listSearchCodeValue, the search conditions, kept until replaced or NewPcPos. */
    virtual HRESULT STDMETHODCALLTYPE SetSearchParam(BSTR listSearchCodeValue, VARIANT_BOOL* Result) = 0;  // 45
    /** Sync...: bill payment. */
    virtual HRESULT STDMETHODCALLTYPE SyncBillPaymentTransaction(_PcPosTransactionResult** Result) = 0;  // 46
    /** Sync...: account listing (_PcPosAccountsInfo). Reference component: E_NOTIMPL. */
    virtual HRESULT STDMETHODCALLTYPE SyncGetAccounts(_PcPosAccountsInfo** Result) = 0;  // 47
    /** Async...: account listing. Reference component: E_NOTIMPL. */
    virtual HRESULT STDMETHODCALLTYPE AsyncGetAccounts() = 0;  // 48
    /** Sync...: device information (_PcPosDeviceInfo). Reference component: E_NOTIMPL. */
    virtual HRESULT STDMETHODCALLTYPE SyncGetPosDeviceInfo(_PcPosDeviceInfo** Result) = 0;  // 49
    /** Async...: device information. Reference component: E_NOTIMPL. */
    virtual HRESULT STDMETHODCALLTYPE AsyncGetPosDeviceInfo() = 0;  // 50
    /** Sync...: fixed duty payment. */
    virtual HRESULT STDMETHODCALLTYPE SyncFixedDutyTransaction(_PcPosTransactionResult** Result) = 0;  // 51
    /** Async...: fixed duty payment; event 16. */
    virtual HRESULT STDMETHODCALLTYPE AsyncFixedDutyTransaction() = 0;  // 52
    /** Sync...: fixed duty with [in] providerId, serviceCode, count and its own OrderId. */
    virtual HRESULT STDMETHODCALLTYPE SyncFixedDutyTransaction_2(LONG providerId, LONG serviceCode, LONG count,
                                                                 BSTR OrderId,
                                                                 _PcPosTransactionResult** Result) = 0;  // 53
    /** Async...: as SyncFixedDutyTransaction_2; event 16. */
    virtual HRESULT STDMETHODCALLTYPE AsyncFixedDutyTransaction_2(LONG providerId, LONG serviceCode, LONG count,
                                                                  BSTR OrderId) = 0;  // 54
    /** Sync...: food basket purchase. */
    virtual HRESULT STDMETHODCALLTYPE SyncFoodBasket(_PcPosTransactionResult** Result) = 0;  // 55
    /** Async...: food basket purchase; event 16. */
    virtual HRESULT STDMETHODCALLTYPE AsyncFoodBasket() = 0;  // 56
    /** Sync...: food safety purchase. */
    virtual HRESULT STDMETHODCALLTYPE SyncFoodSafety(_PcPosTransactionResult** Result) = 0;  // 57
    /** Async...: food safety purchase; event 16. */
    virtual HRESULT STDMETHODCALLTYPE AsyncFoodSafety() = 0;  // 58
    /** Sync...: government inquiry with [in] saleIdsInfo and OrderId. */
    virtual HRESULT STDMETHODCALLTYPE SyncGovernmentInquiriedIdentifiedTransaction_2(
        BSTR saleIdsInfo, BSTR OrderId, _PcPosTransactionResult** Result) = 0;  // 59
    /** Async...: as SyncGovernmentInquiriedIdentifiedTransaction_2; event 19. */
    virtual HRESULT STDMETHODCALLTYPE AsyncGovernmentInquiriedIdentifiedTransaction_2(BSTR saleIdsInfo,
                                                                                      BSTR OrderId) = 0;  // 60

protected:
    ~IPcPosActivex() = default;
};

// The outgoing interface: a dispatch-only interface whose events arrive as
// Invoke calls with the DISPIDs above and their arguments by position, on the
// thread that created the component. Argument 0 is borrowed for the call: a
// sink that keeps it copies it or adds a reference.
struct IPcPosActivexEvents : IDispatch {
    static constexpr IID iid = DIID_IPcPosActivexEvents;
    using Base = IDispatch;

protected:
    ~IPcPosActivexEvents() = default;
};

}  // namespace pcpos
