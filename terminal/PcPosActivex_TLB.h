/*
 * Fixes the binary shape of the component's interfaces and declares the adapter that hides it. The
 * records and interfaces are purely abstract, so a pointer obtained from QueryInterface can be
 * called through them directly, and the IID beside each struct is what such a query asks for.
 * Calls leave through IPcPosActivex; a result returns either as a record from a Sync operation or
 * as an event whose record goes to a stored handler. TPcPosActivexControl holds the one interface
 * pointer and the handlers, and swaps BSTR, LONG and status codes for rtl strings, integers and
 * exceptions.
 */
#pragma once
// The payment component's contract: identifiers, the default interface, the
// event interface, the result records, and the adapter the console goes
// through. Method order is part of the contract (a binary backend maps each
// member to its slot), so members are declared exactly in slot order.
#include "automation/Errors.h"
#include "automation/OleServer.h"
#include "automation/Variant.h"
#include "rtl/Method.h"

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
// Connect queries the server object for this id. The component compares it by value, so one
// changed digit makes the query fail and Connect throw EIntfCastError.
inline constexpr IID IID_IPcPosActivex{0xB4C9BF96, 0xA2B5, 0x4B26, {0x8D, 0x5F, 0xF9, 0x88, 0xBA, 0xD8, 0xB8, 0x27}};
// Names the event interface in the server data. It is needed to subscribe, not to call, because
// the adapter is on the receiving side.
inline constexpr IID DIID_IPcPosActivexEvents{
    0xECA5DD1D, 0x096E, 0x440C, {0xBA, 0x6A, 0x01, 0x18, 0xD3, 0x51, 0x65, 0x0B}};
// This and the following ids belong to the records. EventArgument queries an event's object for
// the id of the expected record before a handler sees it.
inline constexpr IID IID__PcPosTransactionResult{
    0x8DF75475, 0xBD54, 0x366B, {0xBC, 0xE9, 0xF0, 0x15, 0x3F, 0x8F, 0x94, 0x48}};
inline constexpr IID IID__PcPosLogResult{0x57398BD8, 0x3D3A, 0x360A, {0x90, 0x3E, 0x35, 0x5C, 0xA9, 0xCC, 0xA9, 0x33}};
// The id of a single entry. No event carries an entry directly; entries are reached through
// _PcPosLogResult.
inline constexpr IID IID__PcPosLog{0x2C4365C5, 0xD157, 0x3AFD, {0x8B, 0xFD, 0xE1, 0xD5, 0x02, 0x11, 0x74, 0xA1}};
inline constexpr IID IID__PcPosCardInfo{0x39B5BB11, 0xD837, 0x3576, {0xB4, 0x20, 0xC0, 0xF1, 0xC5, 0xBE, 0x75, 0xFE}};
inline constexpr IID IID__PcPosAccountsInfo{
    0xA4D2D811, 0x6436, 0x33EC, {0x83, 0x86, 0x1F, 0x22, 0x2D, 0xA4, 0x75, 0x34}};
inline constexpr IID IID__PcPosDeviceInfo{0xF83B4303, 0xF80E, 0x3F05, {0x8F, 0x1F, 0xBF, 0x20, 0xB2, 0x82, 0xB2, 0xE8}};

// Event DISPIDs on the event interface.
enum : ole::DISPID {
    // The values come from the component's contract and cannot be renumbered. With DISPID as the
    // underlying type they serve as case labels in DispatchEvent without a cast.
    DISPID_SaleResultEvent = 16,
    DISPID_BillPaymentResultEvent = 17,
    DISPID_InquiriedIdentifiedResultEvent = 18,
    DISPID_GovernmentInquiriedIdentifiedResultEvent = 19,
    // The only one of these events whose argument is text; the others carry a record object.
    DISPID_PosDiscoveryEvent = 20,
    DISPID_LogResultEvent = 21,
    DISPID_CardInfoResultEvent = 22,
};

// Result records. Listed fields hold their getters at their slots; the other
// slots are members the console never reads, kept so that every slot stays
// put. component/PcPosActivex.idl declares the same members for scripts.
#define PCPOS_RESERVED(n) virtual HRESULT STDMETHODCALLTYPE Reserved##n() = 0

// Slot numbers count from 1 after IDispatch's seven entries, so slot n sits at table index n + 6,
// counted from 0. get_Amount at slot 1 is index 7, and get_OrderId at slot 34 is index 40, or byte
// offset 320 with 8-byte pointers.
struct _PcPosTransactionResult : IDispatch {
    // Lets templates find the id from the type alone, so a record type and its IID cannot be
    // mismatched at a call.
    static constexpr IID iid = IID__PcPosTransactionResult;
    using Base = IDispatch;
    // Counts this struct's own members without IDispatch's seven. It is written by hand and must
    // equal the number of the last slot.
    static constexpr int kMethodCount = 35;
    virtual HRESULT STDMETHODCALLTYPE get_Amount(BSTR* Value) = 0;  // 1: the amount the sale started with
    // Dropping this placeholder would move get_ProcessingCode from slot 5 to slot 4, and every
    // later call would land on the wrong member. Placeholders are pure virtual too, so a C++
    // implementation has to define them all. Repeating a number within a struct does not compile,
    // but leaving one out does.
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
    virtual HRESULT STDMETHODCALLTYPE get_OptionalField(BSTR* Value) = 0;  // 17
    PCPOS_RESERVED(18);
    PCPOS_RESERVED(19);
    PCPOS_RESERVED(20);
    virtual HRESULT STDMETHODCALLTYPE get_CardNo(BSTR* Value) = 0;  // 21
    PCPOS_RESERVED(22);
    virtual HRESULT STDMETHODCALLTYPE get_TransactionDate(BSTR* Value) = 0;  // 23
    PCPOS_RESERVED(24);
    virtual HRESULT STDMETHODCALLTYPE get_Rrn(BSTR* Value) = 0;  // 25
    PCPOS_RESERVED(26);
    virtual HRESULT STDMETHODCALLTYPE get_ResponseCode(BSTR* Value) = 0;  // 27
    PCPOS_RESERVED(28);
    virtual HRESULT STDMETHODCALLTYPE get_ResponseMsg(BSTR* Value) = 0;  // 29
    PCPOS_RESERVED(30);
    // The one numeric getter of this record. It is separate from get_ResponseCode, which is text
    // and has its own message at slot 29.
    virtual HRESULT STDMETHODCALLTYPE get_PcPosStatusCode(LONG* Value) = 0;  // 31
    PCPOS_RESERVED(32);
    virtual HRESULT STDMETHODCALLTYPE get_PcPosStatus(BSTR* Value) = 0;  // 33
    // Follows slot 33 directly, with no placeholder between them, unlike the getters before it.
    virtual HRESULT STDMETHODCALLTYPE get_OrderId(BSTR* Value) = 0;      // 34
    PCPOS_RESERVED(35);

protected:
    // Non-virtual, because a virtual destructor would add entries to the table. Protected, so that
    // deleting through an interface pointer does not compile: Release ends an object's life.
    ~_PcPosTransactionResult() = default;
};

// One journal entry. It shares getter names with _PcPosTransactionResult but not their slots:
// get_Amount is 11 here and 1 there, get_Rrn 17 against 25. A pointer to one must therefore never
// be cast to the other; QueryInterface is the way across.
struct _PcPosLog : IDispatch {
    static constexpr IID iid = IID__PcPosLog;
    using Base = IDispatch;
    // The last three slots are placeholders, so the count runs past get_ResponseCode at 19.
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
    // Slot 1, where the transaction record keeps its amount, holds the outcome here.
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

// A list of entries with a status of its own. It has to follow _PcPosLog, whose type appears in
// Item.
struct _PcPosLogResult : IDispatch {
    static constexpr IID iid = IID__PcPosLogResult;
    using Base = IDispatch;
    static constexpr int kMethodCount = 11;
    // Scripts cannot read an array of object references, so the entries are
    // also reachable one by one: index from 1 to Count, newest first, the
    // same order and bounds as Logs. The entry is the caller's to release.
    virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* Value) = 0;                 // 1
    // With a Count of 3 the valid indexes are 1, 2 and 3, and 1 is the newest entry. A loop
    // therefore starts at 1 and includes Count, and it releases each entry it receives.
    virtual HRESULT STDMETHODCALLTYPE Item(LONG index, _PcPosLog** Result) = 0;  // 2
    PCPOS_RESERVED(3);
    PCPOS_RESERVED(4);
    // A copy of the entries that belongs to the caller (who destroys it): a
    // one-dimensional VT_DISPATCH array whose elements are _PcPosLog
    // references, one pointer wide.
    virtual HRESULT STDMETHODCALLTYPE get_Logs(SAFEARRAY** Value) = 0;  // 5
    PCPOS_RESERVED(6);
    // The status describes the whole list; the response code of a single sale is read from its
    // entry.
    virtual HRESULT STDMETHODCALLTYPE get_StatusCode(LONG* Value) = 0;  // 7
    PCPOS_RESERVED(8);
    virtual HRESULT STDMETHODCALLTYPE get_StatusText(BSTR* Value) = 0;  // 9
    PCPOS_RESERVED(10);
    PCPOS_RESERVED(11);

protected:
    ~_PcPosLogResult() = default;
};

// Records the console hands on but never reads: every slot is a placeholder.
struct _PcPosCardInfo : IDispatch {
    // Still needed although no member is read: Deliver queries for this id before it passes a card
    // record to the handler.
    static constexpr IID iid = IID__PcPosCardInfo;
    using Base = IDispatch;
    // All 19 members are placeholders, yet the count and the numbering have to agree as in the
    // records that are read.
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

// The adapter hands this record out only from SyncGetAccounts; none of the handler types below
// takes one.
struct _PcPosAccountsInfo : IDispatch {
    static constexpr IID iid = IID__PcPosAccountsInfo;
    using Base = IDispatch;
    // Equal to the count of _PcPosLogResult, but the layouts have nothing else in common.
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

// Has as many slots as _PcPosCardInfo, but the two are not interchangeable: they differ in IID,
// and a query for one does not ask for the other. The adapter returns this one only from
// SyncGetPosDeviceInfo.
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
struct IPcPosActivex : IDispatch {
    static constexpr IID iid = IID_IPcPosActivex;
    using Base = IDispatch;
    // With IDispatch's seven entries the whole table has 67, at indexes 0 to 66.
    // SyncSaleTransaction at slot 36, for example, is index 42.
    static constexpr int kMethodCount = 60;
    virtual HRESULT STDMETHODCALLTYPE get_Ip(BSTR* Value) = 0;  // 1
    // The adapter does not call this slot, since it writes Ip by name, but removing it would shift
    // all the members that follow.
    virtual HRESULT STDMETHODCALLTYPE put_Ip(BSTR Value) = 0;  // 2
    virtual HRESULT STDMETHODCALLTYPE get_Port(LONG* Value) = 0;  // 3
    // This one is called directly, as is put_ConnectionType; LONG is 32 bits wide and matches the
    // adapter's std::int32_t.
    virtual HRESULT STDMETHODCALLTYPE put_Port(LONG Value) = 0;  // 4
    virtual HRESULT STDMETHODCALLTYPE get_RetryTimeOut(BSTR* Value) = 0;  // 5
    virtual HRESULT STDMETHODCALLTYPE put_RetryTimeOut(BSTR Value) = 0;  // 6
    virtual HRESULT STDMETHODCALLTYPE get_Amount(BSTR* Value) = 0;  // 7
    virtual HRESULT STDMETHODCALLTYPE put_Amount(BSTR Value) = 0;  // 8
    // Has no put member, so the next slot already belongs to an operation and the pairs of get and
    // put resume only at slot 11.
    virtual HRESULT STDMETHODCALLTYPE get_PcPosDllVersion(BSTR* Value) = 0;  // 9
    virtual HRESULT STDMETHODCALLTYPE SetBillInfo(BSTR billId, BSTR payId) = 0;  // 10
    virtual HRESULT STDMETHODCALLTYPE get_ResponseTimeout(BSTR* Value) = 0;  // 11
    virtual HRESULT STDMETHODCALLTYPE put_ResponseTimeout(BSTR Value) = 0;  // 12
    virtual HRESULT STDMETHODCALLTYPE get_SerialNo(BSTR* Value) = 0;  // 13
    virtual HRESULT STDMETHODCALLTYPE put_SerialNo(BSTR Value) = 0;  // 14
    virtual HRESULT STDMETHODCALLTYPE get_ComPortName(BSTR* Value) = 0;  // 15
    virtual HRESULT STDMETHODCALLTYPE put_ComPortName(BSTR Value) = 0;  // 16
    virtual HRESULT STDMETHODCALLTYPE get_ConnectionType(LONG* Value) = 0;  // 17
    virtual HRESULT STDMETHODCALLTYPE put_ConnectionType(LONG Value) = 0;  // 18
    // The flag is a 16-bit VARIANT_BOOL in which true is -1. A C++ bool must not be passed in its
    // place, because the callee writes two bytes.
    virtual HRESULT STDMETHODCALLTYPE SetSaleId(BSTR saleId, VARIANT_BOOL* Result) = 0;  // 19
    // The Async members have no output parameter, so their status says nothing about a record; the
    // Sync members return one through the last parameter.
    virtual HRESULT STDMETHODCALLTYPE AsyncBillPaymentTransaction() = 0;  // 20
    virtual HRESULT STDMETHODCALLTYPE SetMultiMerchantsData(BSTR multiMerchantValue, LONG multiMerchantMode, VARIANT_BOOL* Result) = 0;  // 21
    virtual HRESULT STDMETHODCALLTYPE AbortOperation() = 0;  // 22
    virtual HRESULT STDMETHODCALLTYPE AsyncSaleTransaction() = 0;  // 23
    virtual HRESULT STDMETHODCALLTYPE PcPosSearchPos(LONG Port, LONG tiemout) = 0;  // 24
    virtual HRESULT STDMETHODCALLTYPE NewPcPos() = 0;  // 25
    virtual HRESULT STDMETHODCALLTYPE GetSerialPort(BSTR* Result) = 0;  // 26
    virtual HRESULT STDMETHODCALLTYPE AsyncInquiriedIdentifiedTransaction() = 0;  // 27
    virtual HRESULT STDMETHODCALLTYPE AsyncGovernmentInquiriedIdentifiedTransaction() = 0;  // 28
    virtual HRESULT STDMETHODCALLTYPE AsyncLastTransactions(LONG count, LONG type_) = 0;  // 29
    virtual HRESULT STDMETHODCALLTYPE SetCardInfo(BSTR CardInfo, VARIANT_BOOL* Result) = 0;  // 30
    virtual HRESULT STDMETHODCALLTYPE AsyncCardInfo() = 0;  // 31
    virtual HRESULT STDMETHODCALLTYPE StartGettingCardInfo() = 0;  // 32
    virtual HRESULT STDMETHODCALLTYPE StopGettingCardInfo() = 0;  // 33
    // The output pointer stays last, after the mode, as in the shorter form at slot 21.
    virtual HRESULT STDMETHODCALLTYPE SetMultiMerchantsDataWithIban(BSTR TerminalId, BSTR MerchantId, BSTR multiMerchantValue, LONG multiMerchantMode, VARIANT_BOOL* Result) = 0;  // 34
    // The pointer written here carries a reference for the caller. The adapter receives it
    // straight into a ComPtr, which releases it.
    virtual HRESULT STDMETHODCALLTYPE SyncCardInfo(_PcPosCardInfo** Result) = 0;  // 35
    virtual HRESULT STDMETHODCALLTYPE SyncSaleTransaction(_PcPosTransactionResult** Result) = 0;  // 36
    virtual HRESULT STDMETHODCALLTYPE SyncInquiriedIdentifiedTransaction(_PcPosTransactionResult** Result) = 0;  // 37
    virtual HRESULT STDMETHODCALLTYPE SyncGovernmentInquiriedIdentifiedTransaction(_PcPosTransactionResult** Result) = 0;  // 38
    virtual HRESULT STDMETHODCALLTYPE SyncLastTransactions(LONG count, LONG type_, _PcPosLogResult** Result) = 0;  // 39
    virtual HRESULT STDMETHODCALLTYPE SetOrderId(BSTR OrderId, VARIANT_BOOL* Result) = 0;  // 40
    virtual HRESULT STDMETHODCALLTYPE SyncSearch(_PcPosLogResult** Result) = 0;  // 41
    virtual HRESULT STDMETHODCALLTYPE AsyncSearch() = 0;  // 42
    // A separate member with the same parameters as slot 39, so a wrong slot would still pass the
    // right types and go unnoticed by the compiler.
    virtual HRESULT STDMETHODCALLTYPE SyncLastTransactionsV2(LONG count, LONG type_, _PcPosLogResult** Result) = 0;  // 43
    virtual HRESULT STDMETHODCALLTYPE AsyncLastTransactionsV2(LONG count, LONG type_) = 0;  // 44
    virtual HRESULT STDMETHODCALLTYPE SetSearchParam(BSTR listSearchCodeValue, VARIANT_BOOL* Result) = 0;  // 45
    virtual HRESULT STDMETHODCALLTYPE SyncBillPaymentTransaction(_PcPosTransactionResult** Result) = 0;  // 46
    virtual HRESULT STDMETHODCALLTYPE SyncGetAccounts(_PcPosAccountsInfo** Result) = 0;  // 47
    virtual HRESULT STDMETHODCALLTYPE AsyncGetAccounts() = 0;  // 48
    virtual HRESULT STDMETHODCALLTYPE SyncGetPosDeviceInfo(_PcPosDeviceInfo** Result) = 0;  // 49
    virtual HRESULT STDMETHODCALLTYPE AsyncGetPosDeviceInfo() = 0;  // 50
    virtual HRESULT STDMETHODCALLTYPE SyncFixedDutyTransaction(_PcPosTransactionResult** Result) = 0;  // 51
    virtual HRESULT STDMETHODCALLTYPE AsyncFixedDutyTransaction() = 0;  // 52
    // Three LONG values come before the string, and the output pointer comes after everything
    // else. The Async form at slot 54 has the same list without that pointer.
    virtual HRESULT STDMETHODCALLTYPE SyncFixedDutyTransaction_2(LONG providerId, LONG serviceCode, LONG count, BSTR OrderId, _PcPosTransactionResult** Result) = 0;  // 53
    virtual HRESULT STDMETHODCALLTYPE AsyncFixedDutyTransaction_2(LONG providerId, LONG serviceCode, LONG count, BSTR OrderId) = 0;  // 54
    virtual HRESULT STDMETHODCALLTYPE SyncFoodBasket(_PcPosTransactionResult** Result) = 0;  // 55
    virtual HRESULT STDMETHODCALLTYPE AsyncFoodBasket() = 0;  // 56
    virtual HRESULT STDMETHODCALLTYPE SyncFoodSafety(_PcPosTransactionResult** Result) = 0;  // 57
    virtual HRESULT STDMETHODCALLTYPE AsyncFoodSafety() = 0;  // 58
    virtual HRESULT STDMETHODCALLTYPE SyncGovernmentInquiriedIdentifiedTransaction_2(BSTR saleIdsInfo, BSTR OrderId, _PcPosTransactionResult** Result) = 0;  // 59
    // The last slot, equal to kMethodCount. A member inserted anywhere above would renumber all
    // those after it.
    virtual HRESULT STDMETHODCALLTYPE AsyncGovernmentInquiriedIdentifiedTransaction_2(BSTR saleIdsInfo, BSTR OrderId) = 0;  // 60

protected:
    ~IPcPosActivex() = default;
};

// The outgoing interface: a dispatch-only interface whose events arrive as
// Invoke calls with the DISPIDs above and their arguments by position.
struct IPcPosActivexEvents : IDispatch {
    // The interface adds no slots, hence no kMethodCount: an event comes in through IDispatch's
    // own Invoke and is told apart by its DISPID.
    static constexpr IID iid = DIID_IPcPosActivexEvents;
    using Base = IDispatch;

protected:
    ~IPcPosActivexEvents() = default;
};

using TObject = rtl::TObject;

// Handlers: the sender is always the adapter.
using TPcPosActivexControlOnSaleResultEvent = rtl::TMethod<TObject*, _PcPosTransactionResult*>;
using TPcPosActivexControlOnBillPaymentResultEvent = rtl::TMethod<TObject*, _PcPosTransactionResult*>;
using TPcPosActivexControlOnInquiriedIdentifiedResultEvent = rtl::TMethod<TObject*, _PcPosTransactionResult*>;
using TPcPosActivexControlOnGovernmentInquiriedIdentifiedResultEvent =
    rtl::TMethod<TObject*, _PcPosTransactionResult*>;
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
    // Only looks at the pointer, so unlike DefaultInterface it never opens a connection and cannot
    // throw.
    bool IsConnected() const noexcept { return static_cast<bool>(FIntf); }

    // Properties.
    rtl::String PcPosDllVersion();
    // Not const, because even reading a property may connect first and can therefore throw.
    rtl::String Ip();
    void SetIp(const rtl::String& Value);
    // Reads the component each time; the adapter keeps no copy of any property.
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
    // The handler is taken by value and moved into place. Setting an empty one makes later events
    // of this kind be dropped, and replacing it from inside the running handler takes effect with
    // the next event.
    void SetOnSaleResultEvent(TPcPosActivexControlOnSaleResultEvent v) { FOnSaleResultEvent = std::move(v); }
    // The getters return a reference to the stored member, so what they show changes with the next
    // set; copy it to keep the old handler.
    const TPcPosActivexControlOnBillPaymentResultEvent& OnBillPaymentResultEvent() const { return FOnBillPaymentResultEvent; }
    void SetOnBillPaymentResultEvent(TPcPosActivexControlOnBillPaymentResultEvent v) { FOnBillPaymentResultEvent = std::move(v); }
    const TPcPosActivexControlOnInquiriedIdentifiedResultEvent& OnInquiriedIdentifiedResultEvent() const { return FOnInquiriedIdentifiedResultEvent; }
    void SetOnInquiriedIdentifiedResultEvent(TPcPosActivexControlOnInquiriedIdentifiedResultEvent v) { FOnInquiriedIdentifiedResultEvent = std::move(v); }
    const TPcPosActivexControlOnGovernmentInquiriedIdentifiedResultEvent& OnGovernmentInquiriedIdentifiedResultEvent() const { return FOnGovernmentInquiriedIdentifiedResultEvent; }
    void SetOnGovernmentInquiriedIdentifiedResultEvent(TPcPosActivexControlOnGovernmentInquiriedIdentifiedResultEvent v) { FOnGovernmentInquiriedIdentifiedResultEvent = std::move(v); }
    const TPcPosActivexControlOnPosDiscoveryEvent& OnPosDiscoveryEvent() const { return FOnPosDiscoveryEvent; }
    // This handler takes text where the others take a record pointer, so it has no null record to
    // expect.
    void SetOnPosDiscoveryEvent(TPcPosActivexControlOnPosDiscoveryEvent v) { FOnPosDiscoveryEvent = std::move(v); }
    const TPcPosActivexControlOnLogResultEvent& OnLogResultEvent() const { return FOnLogResultEvent; }
    void SetOnLogResultEvent(TPcPosActivexControlOnLogResultEvent v) { FOnLogResultEvent = std::move(v); }
    const TPcPosActivexControlOnCardInfoResultEvent& OnCardInfoResultEvent() const { return FOnCardInfoResultEvent; }
    void SetOnCardInfoResultEvent(TPcPosActivexControlOnCardInfoResultEvent v) { FOnCardInfoResultEvent = std::move(v); }

    // Operations, named as on the interface, results passed back unchanged.
    void SetBillInfo(const rtl::String& billId, const rtl::String& payId);
    // The flag comes back as the component wrote it, where true is -1. Test it against 0 and not
    // against 1.
    VariantBool SetSaleId(const rtl::String& saleId);
    void AsyncBillPaymentTransaction();
    VariantBool SetMultiMerchantsData(const rtl::String& multiMerchantValue, std::int32_t multiMerchantMode);
    void AbortOperation();
    // Returns without a result. Assign the matching handler before calling, since an event that
    // finds no handler is dropped.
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
    // The returned ComPtr holds its own reference, so the record can be kept after Disconnect.
    // Check it for null before use.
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
    // Data travels in the arguments and nothing is stored in the adapter, so each call has to
    // supply all four values.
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
