// A binary backend reaches every member by its slot, so a member declared one
// line off calls the wrong function without any compiler noticing. These
// tables pin each member the console uses to its slot.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>

#include "PcPosActivex_TLB.h"

namespace ole = pcpos::ole;

namespace {

using namespace pcpos;

// With the Itanium C++ ABI a pointer to a virtual member function is two
// words. Generic form: the first is 1 + the slot's byte offset in the vtable,
// the second the this-adjustment. ARM form: the first is the offset itself and
// the second 2 * adjustment + 1. Anything else answers nothing.
// The platform's IUnknown also declares a template QueryInterface; this names
// the interface method itself.
constexpr auto kQueryInterface =
    static_cast<ole::HRESULT (STDMETHODCALLTYPE ole::IUnknown::*)(REFIID, void**)>(&ole::IUnknown::QueryInterface);

// Reads the slot out of a member pointer's raw words instead of calling through it, so no object
// is needed. With 8-byte pointers, a member in slot 7 has byte offset 56: the generic form stores
// 57 and (57 - 1) / 8 gives 7, the ARM form stores 56 and 56 / 8 gives 7.
template <class M>
std::optional<long> SlotOf(M member) {
    // This guards the copy below, which reads exactly two words from the member pointer. Where an
    // ABI uses another size, the branch that copies is not even instantiated and the caller gets
    // an empty optional.
    if constexpr (sizeof(M) != 2 * sizeof(std::uintptr_t)) {
        return std::nullopt;
    } else {
        std::uintptr_t words[2];
        // The language has no cast from a member pointer to an integer, so its bytes are copied
        // out.
        std::memcpy(words, &member, sizeof words);
#if defined(__arm__) || defined(__aarch64__)
        // On ARM the virtual mark is the low bit of the second word, because a code address may
        // itself be odd in Thumb mode. With a zero adjustment that word is exactly 1; anything
        // else is refused.
        if ((words[1] & 1u) == 0 || (words[1] >> 1) != 0) return std::nullopt;
        return static_cast<long>(words[0] / sizeof(void*));
#else
        // An even first word is a plain function address or a null member pointer, not a slot. A
        // non-zero adjustment means that the member belongs to a base at another offset, whose
        // slots would be counted in a different vtable.
        if ((words[0] & 1u) == 0 || words[1] != 0) return std::nullopt;
        return static_cast<long>((words[0] - 1) / sizeof(void*));
#endif
    }
}

// IUnknown's three and IDispatch's four come first in every interface here.
constexpr long kFirstOwnSlot = 7;

// Tries SlotOf on four members with known places before each test. If one answer differs, the
// pointer layout is not the one SlotOf decodes, and the test is skipped rather than failed.
class SlotOrder : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty optional compares unequal to any number, so an unreadable member pointer leads
        // to the skip as well. Skipping in SetUp keeps the test body from running; the
        // static_asserts further down do not depend on it.
        if (SlotOf(kQueryInterface) != 0 || SlotOf(&ole::IUnknown::Release) != 2 ||
            SlotOf(&ole::IDispatch::GetTypeInfoCount) != 3 || SlotOf(&ole::IDispatch::Invoke) != 6)
            GTEST_SKIP() << "member pointers are not laid out as this test reads them";
    }
};

// One row of a slot table: the place the member must have and the slot SlotOf really read. The two
// count differently, position from 1 and slot from 0 at the start of the vtable, so they are never
// compared directly.
struct Entry {
    const char* name;
    long position;  // 1-based, after IDispatch's members
    // Empty when SlotOf could not read the member pointer; it must be checked before it is
    // dereferenced.
    std::optional<long> slot;
};

// Checks the half-open range [begin, end) for interfaces that derive from IDispatch. Position 1
// must be slot 1 + 7 - 1 = 7, and position 60 must be slot 66. Interfaces that derive straight
// from IUnknown do not fit this formula.
void ExpectSlots(const Entry* begin, const Entry* end) {
    for (const Entry* e = begin; e != end; ++e) {
        // A failed ASSERT returns from this helper only, before the empty optional is
        // dereferenced; the calling test carries on with its next statement.
        ASSERT_TRUE(e->slot.has_value()) << e->name << " is not read as a virtual member";
        // EXPECT lets the loop go on, so a single member inserted too early shows up as a whole
        // run of shifted rows, and the first of them marks the place.
        EXPECT_EQ(*e->slot, e->position + kFirstOwnSlot - 1) << e->name << " (position " << e->position << ")";
    }
}

// Takes the name for the failure message and the pointer for SlotOf from the same token, so a row
// cannot report one member and measure another.
#define AT(cls, member, position) \
    Entry { #member, position, SlotOf(&cls::member) }

TEST_F(SlotOrder, TheDefaultInterfaceHasEveryMemberAtItsSlot) {
    const Entry table[] = {
        AT(IPcPosActivex, get_Ip, 1),
        AT(IPcPosActivex, put_Ip, 2),
        AT(IPcPosActivex, get_Port, 3),
        AT(IPcPosActivex, put_Port, 4),
        AT(IPcPosActivex, get_RetryTimeOut, 5),
        AT(IPcPosActivex, put_RetryTimeOut, 6),
        AT(IPcPosActivex, get_Amount, 7),
        AT(IPcPosActivex, put_Amount, 8),
        AT(IPcPosActivex, get_PcPosDllVersion, 9),
        AT(IPcPosActivex, SetBillInfo, 10),
        AT(IPcPosActivex, get_ResponseTimeout, 11),
        AT(IPcPosActivex, put_ResponseTimeout, 12),
        AT(IPcPosActivex, get_SerialNo, 13),
        AT(IPcPosActivex, put_SerialNo, 14),
        AT(IPcPosActivex, get_ComPortName, 15),
        AT(IPcPosActivex, put_ComPortName, 16),
        AT(IPcPosActivex, get_ConnectionType, 17),
        AT(IPcPosActivex, put_ConnectionType, 18),
        AT(IPcPosActivex, SetSaleId, 19),
        AT(IPcPosActivex, AsyncBillPaymentTransaction, 20),
        AT(IPcPosActivex, SetMultiMerchantsData, 21),
        AT(IPcPosActivex, AbortOperation, 22),
        AT(IPcPosActivex, AsyncSaleTransaction, 23),
        AT(IPcPosActivex, PcPosSearchPos, 24),
        AT(IPcPosActivex, NewPcPos, 25),
        AT(IPcPosActivex, GetSerialPort, 26),
        AT(IPcPosActivex, AsyncInquiriedIdentifiedTransaction, 27),
        AT(IPcPosActivex, AsyncGovernmentInquiriedIdentifiedTransaction, 28),
        AT(IPcPosActivex, AsyncLastTransactions, 29),
        AT(IPcPosActivex, SetCardInfo, 30),
        AT(IPcPosActivex, AsyncCardInfo, 31),
        AT(IPcPosActivex, StartGettingCardInfo, 32),
        AT(IPcPosActivex, StopGettingCardInfo, 33),
        AT(IPcPosActivex, SetMultiMerchantsDataWithIban, 34),
        AT(IPcPosActivex, SyncCardInfo, 35),
        AT(IPcPosActivex, SyncSaleTransaction, 36),
        AT(IPcPosActivex, SyncInquiriedIdentifiedTransaction, 37),
        AT(IPcPosActivex, SyncGovernmentInquiriedIdentifiedTransaction, 38),
        AT(IPcPosActivex, SyncLastTransactions, 39),
        AT(IPcPosActivex, SetOrderId, 40),
        AT(IPcPosActivex, SyncSearch, 41),
        AT(IPcPosActivex, AsyncSearch, 42),
        AT(IPcPosActivex, SyncLastTransactionsV2, 43),
        AT(IPcPosActivex, AsyncLastTransactionsV2, 44),
        AT(IPcPosActivex, SetSearchParam, 45),
        AT(IPcPosActivex, SyncBillPaymentTransaction, 46),
        AT(IPcPosActivex, SyncGetAccounts, 47),
        AT(IPcPosActivex, AsyncGetAccounts, 48),
        AT(IPcPosActivex, SyncGetPosDeviceInfo, 49),
        AT(IPcPosActivex, AsyncGetPosDeviceInfo, 50),
        AT(IPcPosActivex, SyncFixedDutyTransaction, 51),
        AT(IPcPosActivex, AsyncFixedDutyTransaction, 52),
        AT(IPcPosActivex, SyncFixedDutyTransaction_2, 53),
        AT(IPcPosActivex, AsyncFixedDutyTransaction_2, 54),
        AT(IPcPosActivex, SyncFoodBasket, 55),
        AT(IPcPosActivex, AsyncFoodBasket, 56),
        AT(IPcPosActivex, SyncFoodSafety, 57),
        AT(IPcPosActivex, AsyncFoodSafety, 58),
        AT(IPcPosActivex, SyncGovernmentInquiriedIdentifiedTransaction_2, 59),
        AT(IPcPosActivex, AsyncGovernmentInquiriedIdentifiedTransaction_2, 60),
    };
    // Adding a method and raising kMethodCount without adding a row here stops the build, so no
    // member of this interface goes unlisted.
    static_assert(std::size(table) == IPcPosActivex::kMethodCount);
    ExpectSlots(std::begin(table), std::end(table));

    // The ones a console user meets first, spelled out.
    EXPECT_EQ(SlotOf(&IPcPosActivex::get_Ip), 7);
    // These numbers are written out as vtable slots and bypass kFirstOwnSlot, so they also check
    // the conversion in ExpectSlots: position 4 becomes 4 + 7 - 1 = 10.
    EXPECT_EQ(SlotOf(&IPcPosActivex::put_Port), 10);
    EXPECT_EQ(SlotOf(&IPcPosActivex::AsyncSaleTransaction), 29);
    EXPECT_EQ(SlotOf(&IPcPosActivex::AsyncLastTransactions), 35);
    EXPECT_EQ(SlotOf(&IPcPosActivex::AsyncGovernmentInquiriedIdentifiedTransaction_2), 66);
}

// Only some members are listed, but the gaps still count: a slot depends on everything declared
// before it, so a member lost between two rows shifts the later ones. The last row ties the end of
// the interface to kMethodCount.
TEST_F(SlotOrder, TheTransactionRecordHasItsGettersAtTheirSlots) {
    const Entry table[] = {
        AT(_PcPosTransactionResult, get_Amount, 1),
        AT(_PcPosTransactionResult, get_ProcessingCode, 5),
        AT(_PcPosTransactionResult, get_TransactionNo, 7),
        AT(_PcPosTransactionResult, get_TransactionTime, 9),
        AT(_PcPosTransactionResult, get_TerminalId, 13),
        AT(_PcPosTransactionResult, get_MerchantId, 15),
        AT(_PcPosTransactionResult, get_OptionalField, 17),
        AT(_PcPosTransactionResult, get_CardNo, 21),
        AT(_PcPosTransactionResult, get_TransactionDate, 23),
        AT(_PcPosTransactionResult, get_Rrn, 25),
        AT(_PcPosTransactionResult, get_ResponseCode, 27),
        AT(_PcPosTransactionResult, get_ResponseMsg, 29),
        AT(_PcPosTransactionResult, get_PcPosStatusCode, 31),
        AT(_PcPosTransactionResult, get_PcPosStatus, 33),
        AT(_PcPosTransactionResult, get_OrderId, 34),
        AT(_PcPosTransactionResult, Reserved35, _PcPosTransactionResult::kMethodCount),
    };
    ExpectSlots(std::begin(table), std::end(table));
    EXPECT_EQ(SlotOf(&_PcPosTransactionResult::get_ProcessingCode), 11);
    EXPECT_EQ(SlotOf(&_PcPosTransactionResult::get_OrderId), 40);
}

// Two interfaces share this table. Positions start again at 1 for the second one, because each has
// its own vtable with its own members from slot 7 on.
TEST_F(SlotOrder, TheLogRecordsHaveTheirGettersAtTheirSlots) {
    const Entry table[] = {
        AT(_PcPosLogResult, get_Count, 1),
        AT(_PcPosLogResult, Item, 2),
        AT(_PcPosLogResult, get_Logs, 5),
        AT(_PcPosLogResult, get_StatusCode, 7),
        AT(_PcPosLogResult, get_StatusText, 9),
        AT(_PcPosLogResult, Reserved11, _PcPosLogResult::kMethodCount),
        AT(_PcPosLog, get_Outcome, 1),
        AT(_PcPosLog, get_TransactionNo, 7),
        AT(_PcPosLog, get_TransactionTime, 9),
        AT(_PcPosLog, get_Amount, 11),
        AT(_PcPosLog, get_CardNo, 13),
        AT(_PcPosLog, get_TransactionDate, 15),
        AT(_PcPosLog, get_Rrn, 17),
        AT(_PcPosLog, get_ResponseCode, 19),
        AT(_PcPosLog, Reserved22, _PcPosLog::kMethodCount),
    };
    ExpectSlots(std::begin(table), std::end(table));
}

// The first and last placeholders are enough to pin the length: one too many or too few between
// them moves the last one off its slot.
TEST_F(SlotOrder, RecordsThatAreOnlyPassedOnStillSpanAllTheirSlots) {
    const Entry table[] = {
        AT(_PcPosCardInfo, Reserved1, 1),     AT(_PcPosCardInfo, Reserved19, _PcPosCardInfo::kMethodCount),
        AT(_PcPosAccountsInfo, Reserved1, 1), AT(_PcPosAccountsInfo, Reserved11, _PcPosAccountsInfo::kMethodCount),
        AT(_PcPosDeviceInfo, Reserved1, 1),   AT(_PcPosDeviceInfo, Reserved19, _PcPosDeviceInfo::kMethodCount),
    };
    ExpectSlots(std::begin(table), std::end(table));
    // The counts themselves are part of the contract.
    EXPECT_EQ(IPcPosActivex::kMethodCount, 60);
    // The tables use kMethodCount itself as the position of their last row, so a declaration and
    // its constant changed together would still agree there. The literal numbers catch that.
    EXPECT_EQ(_PcPosTransactionResult::kMethodCount, 35);
    EXPECT_EQ(_PcPosLogResult::kMethodCount, 11);
    EXPECT_EQ(_PcPosLog::kMethodCount, 22);
    EXPECT_EQ(_PcPosCardInfo::kMethodCount, 19);
    EXPECT_EQ(_PcPosAccountsInfo::kMethodCount, 11);
    EXPECT_EQ(_PcPosDeviceInfo::kMethodCount, 19);
}

// Positions here count from the very start of the vtable, hence the separate loop with position -
// 1. Both connection point interfaces follow IUnknown directly, so their own members begin at
// position 4, just as IDispatch's do.
TEST_F(SlotOrder, TheRuntimesInterfacesComeFirstInThePlatformsOrder) {
    const Entry table[] = {
        Entry{"QueryInterface", 1, SlotOf(kQueryInterface)},
        Entry{"AddRef", 2, SlotOf(&ole::IUnknown::AddRef)},
        Entry{"Release", 3, SlotOf(&ole::IUnknown::Release)},
        Entry{"GetTypeInfoCount", 4, SlotOf(&ole::IDispatch::GetTypeInfoCount)},
        Entry{"GetTypeInfo", 5, SlotOf(&ole::IDispatch::GetTypeInfo)},
        Entry{"GetIDsOfNames", 6, SlotOf(&ole::IDispatch::GetIDsOfNames)},
        Entry{"Invoke", 7, SlotOf(&ole::IDispatch::Invoke)},
        Entry{"GetConnectionInterface", 4, SlotOf(&ole::IConnectionPoint::GetConnectionInterface)},
        Entry{"GetConnectionPointContainer", 5, SlotOf(&ole::IConnectionPoint::GetConnectionPointContainer)},
        Entry{"Advise", 6, SlotOf(&ole::IConnectionPoint::Advise)},
        Entry{"Unadvise", 7, SlotOf(&ole::IConnectionPoint::Unadvise)},
        Entry{"EnumConnections", 8, SlotOf(&ole::IConnectionPoint::EnumConnections)},
        Entry{"EnumConnectionPoints", 4, SlotOf(&ole::IConnectionPointContainer::EnumConnectionPoints)},
        Entry{"FindConnectionPoint", 5, SlotOf(&ole::IConnectionPointContainer::FindConnectionPoint)},
    };
    for (const Entry& e : table) {
        ASSERT_TRUE(e.slot.has_value()) << e.name;
        EXPECT_EQ(*e.slot, e.position - 1) << e.name;
    }
}

// The parameter types are part of the binary contract too: strings are BSTR
// (borrowed in, the caller's out), integers 32-bit LONG, booleans
// VARIANT_BOOL, the log list a SAFEARRAY, records interface pointers. A
// member declared with a type of another width or shape no longer fits a
// component built for the platform.
template <class M, class Expected>
constexpr bool kIs = std::is_same_v<M, Expected>;

// Compares the whole member pointer type at compile time: return type, parameters and the class
// that declares the member. A slot says nothing about these, so a put_Port taking LONG* would
// still sit in slot 10 and pass the tables. With no types after the member, the expected parameter
// list is empty.
#define SIG(cls, member, ...) \
    static_assert(kIs<decltype(&cls::member), HRESULT (STDMETHODCALLTYPE cls::*)(__VA_ARGS__)>, #member)
SIG(IPcPosActivex, get_Ip, BSTR*);
SIG(IPcPosActivex, put_Ip, BSTR);
SIG(IPcPosActivex, get_Port, LONG*);
SIG(IPcPosActivex, put_Port, LONG);
SIG(IPcPosActivex, SetBillInfo, BSTR, BSTR);
// VARIANT_BOOL is 16 bits wide. With a C++ bool here, the component would write two bytes into the
// caller's one.
SIG(IPcPosActivex, SetSaleId, BSTR, VARIANT_BOOL*);
SIG(IPcPosActivex, SetMultiMerchantsData, BSTR, LONG, VARIANT_BOOL*);
SIG(IPcPosActivex, AsyncSaleTransaction);
SIG(IPcPosActivex, PcPosSearchPos, LONG, LONG);
SIG(IPcPosActivex, GetSerialPort, BSTR*);
SIG(IPcPosActivex, AsyncLastTransactions, LONG, LONG);
SIG(IPcPosActivex, SetMultiMerchantsDataWithIban, BSTR, BSTR, BSTR, LONG, VARIANT_BOOL*);
SIG(IPcPosActivex, SyncCardInfo, _PcPosCardInfo**);
// The record comes back through the pointer, and the HRESULT stays free for the call's own
// outcome.
SIG(IPcPosActivex, SyncSaleTransaction, _PcPosTransactionResult**);
SIG(IPcPosActivex, SyncLastTransactions, LONG, LONG, _PcPosLogResult**);
SIG(IPcPosActivex, SyncGetAccounts, _PcPosAccountsInfo**);
SIG(IPcPosActivex, SyncGetPosDeviceInfo, _PcPosDeviceInfo**);
SIG(IPcPosActivex, SyncFixedDutyTransaction_2, LONG, LONG, LONG, BSTR, _PcPosTransactionResult**);
SIG(IPcPosActivex, AsyncGovernmentInquiriedIdentifiedTransaction_2, BSTR, BSTR);
SIG(_PcPosTransactionResult, get_Rrn, BSTR*);
SIG(_PcPosTransactionResult, get_PcPosStatusCode, LONG*);
SIG(_PcPosLogResult, get_Logs, SAFEARRAY**);
SIG(_PcPosLogResult, get_StatusCode, LONG*);
SIG(_PcPosLogResult, get_StatusText, BSTR*);
// The amount of a log entry is text, not a LONG.
SIG(_PcPosLog, get_Amount, BSTR*);
#undef SIG
// Swapping two parameters, such as the 32-bit LCID and the 16-bit WORD, would leave Invoke in slot
// 6, so the slot tests could not notice it.
static_assert(kIs<decltype(&ole::IDispatch::Invoke), HRESULT (STDMETHODCALLTYPE ole::IDispatch::*)(
                                                         ole::DISPID, REFIID, ole::LCID, ole::WORD, ole::DISPPARAMS*,
                                                         ole::VARIANT*, ole::EXCEPINFO*, ole::UINT*)>);
// AddRef returns a count and not an HRESULT, which SIG takes for granted, so its type is written
// out.
static_assert(kIs<decltype(&ole::IUnknown::AddRef), ole::ULONG (STDMETHODCALLTYPE ole::IUnknown::*)()>);

#undef AT

}  // namespace
