#pragma once
// Every member of IPcPosActivex once, as rows of two tables that the code
// around the interface expands instead of spelling each member again: the
// host's adapter (TPcPosActivexControl), the test fakes and pcpos-cli's
// member table. The interface itself (PcPosContract.h) and the IDL stay
// written out, with their comments: they are the contract a component is
// built against, and must read as one.
//
// A member added to the interface gets one row here; whatever expands the
// tables then fails to compile until the row's signature matches the
// interface's (the fakes override every member), and the count below fails
// when a row is missing.
//
// Contract only: macros and constants, no code. Thread and ownership notes
// are those of the interface's members in PcPosContract.h.
#include "PcPosContract.h"

// PCPOS_METHODS(X): the operations, in the interface's order, as
//
//   X(Name, Result, Answer, Type1, name1, Type2, name2, ...)
//
// Result: what the member hands back in its last, [out, retval] parameter:
//   NoResult (no such parameter), BoolResult (VARIANT_BOOL*), TextResult
//   (BSTR*, new, the caller's), or the record it returns, the caller's
//   reference: TxResult (_PcPosTransactionResult**), LogsResult
//   (_PcPosLogResult**), CardResult (_PcPosCardInfo**), AccountsResult
//   (_PcPosAccountsInfo**), DeviceResult (_PcPosDeviceInfo**).
// Answer: how the operation's outcome comes back (pcpos::member_answer):
//   Now (in the call's own result), AnyEvent (an event the contract does not
//   name: the first of the events 16-22), an event's name (that event, once),
//   or EachPosDiscoveryEvent (that event once per answer, any number of times).
// Parameters: [in] only, each a type (Int: LONG; Text: BSTR, borrowed for
//   the call) and the interface's own name for it.
#define PCPOS_METHODS(X)                                                                                             \
    X(SetBillInfo, NoResult, Now, Text, billId, Text, payId)                                                         \
    X(SetSaleId, BoolResult, Now, Text, saleId)                                                                      \
    X(AsyncBillPaymentTransaction, NoResult, AnyEvent)                                                               \
    X(SetMultiMerchantsData, BoolResult, Now, Text, multiMerchantValue, Int, multiMerchantMode)                      \
    X(AbortOperation, NoResult, Now)                                                                                 \
    X(AsyncSaleTransaction, NoResult, SaleResultEvent)                                                               \
    X(PcPosSearchPos, NoResult, EachPosDiscoveryEvent, Int, Port, Int, tiemout)                                      \
    X(NewPcPos, NoResult, Now)                                                                                       \
    X(GetSerialPort, TextResult, Now)                                                                                \
    X(AsyncInquiriedIdentifiedTransaction, NoResult, AnyEvent)                                                       \
    X(AsyncGovernmentInquiriedIdentifiedTransaction, NoResult, AnyEvent)                                             \
    X(AsyncLastTransactions, NoResult, LogResultEvent, Int, count, Int, type_)                                       \
    X(SetCardInfo, BoolResult, Now, Text, CardInfo)                                                                  \
    X(AsyncCardInfo, NoResult, AnyEvent)                                                                             \
    X(StartGettingCardInfo, NoResult, Now)                                                                           \
    X(StopGettingCardInfo, NoResult, Now)                                                                            \
    X(SetMultiMerchantsDataWithIban, BoolResult, Now, Text, TerminalId, Text, MerchantId, Text, multiMerchantValue,  \
      Int, multiMerchantMode)                                                                                        \
    X(SyncCardInfo, CardResult, Now)                                                                                 \
    X(SyncSaleTransaction, TxResult, Now)                                                                            \
    X(SyncInquiriedIdentifiedTransaction, TxResult, Now)                                                             \
    X(SyncGovernmentInquiriedIdentifiedTransaction, TxResult, Now)                                                   \
    X(SyncLastTransactions, LogsResult, Now, Int, count, Int, type_)                                                 \
    X(SetOrderId, BoolResult, Now, Text, OrderId)                                                                    \
    X(SyncSearch, LogsResult, Now)                                                                                   \
    X(AsyncSearch, NoResult, AnyEvent)                                                                               \
    X(SyncLastTransactionsV2, LogsResult, Now, Int, count, Int, type_)                                               \
    X(AsyncLastTransactionsV2, NoResult, AnyEvent, Int, count, Int, type_)                                           \
    X(SetSearchParam, BoolResult, Now, Text, listSearchCodeValue)                                                    \
    X(SyncBillPaymentTransaction, TxResult, Now)                                                                     \
    X(SyncGetAccounts, AccountsResult, Now)                                                                          \
    X(AsyncGetAccounts, NoResult, AnyEvent)                                                                          \
    X(SyncGetPosDeviceInfo, DeviceResult, Now)                                                                       \
    X(AsyncGetPosDeviceInfo, NoResult, AnyEvent)                                                                     \
    X(SyncFixedDutyTransaction, TxResult, Now)                                                                       \
    X(AsyncFixedDutyTransaction, NoResult, AnyEvent)                                                                 \
    X(SyncFixedDutyTransaction_2, TxResult, Now, Int, providerId, Int, serviceCode, Int, count, Text, OrderId)       \
    X(AsyncFixedDutyTransaction_2, NoResult, AnyEvent, Int, providerId, Int, serviceCode, Int, count, Text, OrderId) \
    X(SyncFoodBasket, TxResult, Now)                                                                                 \
    X(AsyncFoodBasket, NoResult, AnyEvent)                                                                           \
    X(SyncFoodSafety, TxResult, Now)                                                                                 \
    X(AsyncFoodSafety, NoResult, AnyEvent)                                                                           \
    X(SyncGovernmentInquiriedIdentifiedTransaction_2, TxResult, Now, Text, saleIdsInfo, Text, OrderId)               \
    X(AsyncGovernmentInquiriedIdentifiedTransaction_2, NoResult, AnyEvent, Text, saleIdsInfo, Text, OrderId)

// PCPOS_PROPERTIES(X): the properties, in the interface's order, as
//
//   X(Name, Type, Access)
//
// Type: Int (LONG) or Text (BSTR; the get's is new and the caller's).
// Access: ReadOnly (get_Name only) or ReadWrite (get_Name and put_Name).
#define PCPOS_PROPERTIES(X)             \
    X(Ip, Text, ReadWrite)              \
    X(Port, Int, ReadWrite)             \
    X(RetryTimeOut, Text, ReadWrite)    \
    X(Amount, Text, ReadWrite)          \
    X(PcPosDllVersion, Text, ReadOnly)  \
    X(ResponseTimeout, Text, ReadWrite) \
    X(SerialNo, Text, ReadWrite)        \
    X(ComPortName, Text, ReadWrite)     \
    X(ConnectionType, Int, ReadWrite)

// PCPOS_MAP(F, Type1, name1, ...): F(Type1, name1), F(Type2, name2), ...
// with commas between; nothing for no parameters. Up to six parameters.
#define PCPOS_MAP(F, ...)                                                                                             \
    PCPOS_MAP_PICK(__VA_ARGS__ __VA_OPT__(, ) PCPOS_MAP6, _, PCPOS_MAP5, _, PCPOS_MAP4, _, PCPOS_MAP3, _, PCPOS_MAP2, \
                   _, PCPOS_MAP1, _, PCPOS_MAP0)                                                                      \
    (F __VA_OPT__(, ) __VA_ARGS__)
#define PCPOS_MAP_PICK(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, NAME, ...) NAME
#define PCPOS_MAP0(F)
#define PCPOS_MAP1(F, t1, n1) F(t1, n1)
#define PCPOS_MAP2(F, t1, n1, ...) F(t1, n1), PCPOS_MAP1(F, __VA_ARGS__)
#define PCPOS_MAP3(F, t1, n1, ...) F(t1, n1), PCPOS_MAP2(F, __VA_ARGS__)
#define PCPOS_MAP4(F, t1, n1, ...) F(t1, n1), PCPOS_MAP3(F, __VA_ARGS__)
#define PCPOS_MAP5(F, t1, n1, ...) F(t1, n1), PCPOS_MAP4(F, __VA_ARGS__)
#define PCPOS_MAP6(F, t1, n1, ...) F(t1, n1), PCPOS_MAP5(F, __VA_ARGS__)

// The interface's own spelling of a row's pieces.
#define PCPOS_COM_TYPE_Int LONG
#define PCPOS_COM_TYPE_Text BSTR
#define PCPOS_COM_PARAM(Type, name) PCPOS_COM_TYPE_##Type name
#define PCPOS_PARAM_NAME(Type, name) name

// A member's whole parameter list as the interface declares it, the result
// parameter (named Result) last: (BSTR billId, BSTR payId) or
// (LONG count, LONG type_, _PcPosLogResult** Result).
#define PCPOS_COM_PARAMS(Result, ...) \
    (PCPOS_MAP(PCPOS_COM_PARAM, __VA_ARGS__) PCPOS_COM_RESULT_PARAM_##Result(__VA_ARGS__))
#define PCPOS_COM_RESULT_PARAM_NoResult(...)
#define PCPOS_COM_RESULT_PARAM_BoolResult(...) __VA_OPT__(, ) VARIANT_BOOL* Result
#define PCPOS_COM_RESULT_PARAM_TextResult(...) __VA_OPT__(, ) BSTR* Result
#define PCPOS_COM_RESULT_PARAM_TxResult(...) __VA_OPT__(, ) _PcPosTransactionResult** Result
#define PCPOS_COM_RESULT_PARAM_LogsResult(...) __VA_OPT__(, ) _PcPosLogResult** Result
#define PCPOS_COM_RESULT_PARAM_CardResult(...) __VA_OPT__(, ) _PcPosCardInfo** Result
#define PCPOS_COM_RESULT_PARAM_AccountsResult(...) __VA_OPT__(, ) _PcPosAccountsInfo** Result
#define PCPOS_COM_RESULT_PARAM_DeviceResult(...) __VA_OPT__(, ) _PcPosDeviceInfo** Result

namespace pcpos {

// How an operation's outcome comes back; the Answer column's values.
struct MemberAnswer {
    bool async = false;     // later, by an event, not by the call
    ole::DISPID event = 0;  // that event; 0: whichever of the events comes first
    bool collects = false;  // the event comes once per answer, any number of times
};

namespace member_answer {
inline constexpr MemberAnswer Now{};
inline constexpr MemberAnswer AnyEvent{true, 0, false};
inline constexpr MemberAnswer SaleResultEvent{true, DISPID_SaleResultEvent, false};
inline constexpr MemberAnswer LogResultEvent{true, DISPID_LogResultEvent, false};
inline constexpr MemberAnswer EachPosDiscoveryEvent{false, DISPID_PosDiscoveryEvent, true};
}  // namespace member_answer

namespace members_detail {
#define PCPOS_COUNT_METHOD(...) +1
#define PCPOS_COUNT_PROPERTY(Name, Type, Access) +PCPOS_COUNT_ACCESS_##Access
#define PCPOS_COUNT_ACCESS_ReadOnly 1
#define PCPOS_COUNT_ACCESS_ReadWrite 2
inline constexpr int kTableSlots = 0 PCPOS_METHODS(PCPOS_COUNT_METHOD) PCPOS_PROPERTIES(PCPOS_COUNT_PROPERTY);
#undef PCPOS_COUNT_METHOD
#undef PCPOS_COUNT_PROPERTY
#undef PCPOS_COUNT_ACCESS_ReadOnly
#undef PCPOS_COUNT_ACCESS_ReadWrite
}  // namespace members_detail

static_assert(members_detail::kTableSlots == IPcPosActivex::kMethodCount,
              "PCPOS_METHODS and PCPOS_PROPERTIES must name every member of IPcPosActivex");

}  // namespace pcpos
