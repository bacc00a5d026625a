// The type library embedded in pcpos-component.dll and the C++ declarations
// in terminal/ describe one contract: a script binds through the library, the
// console through the declarations' slots. Each member is compared on both
// sides (slot, DISPID, kind, parameters and their types), so a member moved,
// added or retyped on one side only fails here.
#include "PcPosActivex_TLB.h"  // first: it brings the system's headers in their order

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "DllUnderTest.h"

namespace ole = pcpos::ole;
namespace rtl = pcpos::rtl;

namespace {

using namespace pcpos;

// A pointer to a virtual member is, in the Itanium C++ ABI that MinGW uses,
// 1 + the slot's byte offset and a zero adjustment.
template <class M>
std::optional<long> SlotOf(M member) {
    // The Itanium layout is two words, a function word and a this-adjustment. A compiler that lays
    // the pointer out in another size stops here instead of letting the copy below read the wrong
    // bytes.
    static_assert(sizeof(M) == 2 * sizeof(std::uintptr_t));
    std::uintptr_t words[2];
    std::memcpy(words, &member, sizeof words);
    // A clear low bit means the word is the plain address of a non-virtual function, and a
    // non-zero second word means the member sits in a base at another offset. Neither can be read
    // as a slot of this interface's own table, so no slot is given.
    if ((words[0] & 1u) == 0 || words[1] != 0) return std::nullopt;
    // Undoes the encoding: with 8-byte pointers the first member after IDispatch is stored as 57,
    // and (57 - 1) / 8 gives slot 7.
    return static_cast<long>((words[0] - 1) / sizeof(void*));
}

// Converts in two calls, the first only to measure. Passing -1 as the length makes Windows count
// the terminator, so the string is one shorter than n, and the second call's terminator lands on
// the one std::string already keeps. A failed measurement (n is 0) and an empty text (n is 1) both
// give an empty string.
std::string Utf8(const wchar_t* text, int = -1) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? static_cast<std::size_t>(n - 1) : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, s.data(), n, nullptr, nullptr);
    return s;
}

// Both sides name interfaces through this one conversion, so an interface parameter can be
// compared as text although its C++ name is never looked up in the library.
std::string Id(const GUID& guid) { return rtl::ToUtf8(ole::GuidToString(guid)); }

// How a parameter type reads on either side: "BSTR", "long", "BSTR*",
// "VARIANT_BOOL*", "SAFEARRAY*", "_PcPosLog**", ...
template <class T>
struct CppType;
// The primary template is declared but not defined, so a parameter type with no specialisation
// stops the build rather than getting a made-up name. The texts here must match those TypeName
// returns for the library's types.
template <>
struct CppType<ole::BSTR> {
    static std::string Name() { return "BSTR"; }
};
template <>
struct CppType<ole::LONG> {
    static std::string Name() { return "long"; }
};
template <>
struct CppType<ole::VARIANT_BOOL> {
    static std::string Name() { return "VARIANT_BOOL"; }
};
// This is a pointer type as well, but a full specialisation is chosen before the general T* one.
// It reads without a star because the library gives such an array its own type, VT_SAFEARRAY, not
// a pointer; an output parameter SAFEARRAY** then reads "SAFEARRAY*".
template <>
struct CppType<ole::SAFEARRAY*> {
    static std::string Name() { return "SAFEARRAY"; }
};
// Peels off one pointer level and adds a star to what remains: BSTR* becomes the name of BSTR plus
// "*". An interface ends the recursion, so a pointer to an interface pointer reads as its
// identifier and two stars.
template <class T>
struct CppType<T*> {
    static std::string Name() {
        // The branch must be chosen at compile time: an interface has no CppType of its own, and
        // the other types have no iid, so compiling both branches for one T would fail.
        if constexpr (std::is_base_of_v<ole::IDispatch, T>)
            return Id(T::iid) + "*";
        else
            return CppType<T>::Name() + "*";
    }
};

// Holds the parameter readings in declaration order. The return type has no place here because
// Params accepts only members that return HRESULT.
struct Signature {
    std::vector<std::string> params;
};

template <class M>
struct Params;
// Takes the parameter list apart from the member pointer's type. A member that returns something
// else, or is const, does not match and stops the build, so every table row is known to return a
// status.
template <class C, class... A>
struct Params<ole::HRESULT (STDMETHODCALLTYPE C::*)(A...)> {
    // The pack expands to one name per parameter, left to right; a member without parameters gives
    // an empty list, which later prints as "()".
    static Signature Get() { return Signature{{CppType<A>::Name()...}}; }
};

struct Member {
    std::string name;  // as declared: get_X, put_X, Method
    // Empty when SlotOf cannot read a slot. FromDeclarations turns that into -1, which the check
    // against the expected position then rejects.
    std::optional<long> slot;
    Signature signature;
};

// Name, slot and signature all come from the one spelling of the member, so a row cannot pair one
// member's name with another's slot. A misspelt or removed member does not compile.
#define M(cls, member) \
    Member { #member, SlotOf(&cls::member), Params < decltype(&cls::member)> ::Get() }

// Rows must stand in vtable order, because a row's place is used as data: row 1, get_Amount, is
// expected at DISPID 1 and slot 7, row 5, get_ProcessingCode, at DISPID 5 and slot 11. The
// reserved rows keep those places; leaving one out would shift every row after it.
const Member kPcPosTransactionResult[] = {
    M(_PcPosTransactionResult, get_Amount),
    M(_PcPosTransactionResult, Reserved2),
    M(_PcPosTransactionResult, Reserved3),
    M(_PcPosTransactionResult, Reserved4),
    M(_PcPosTransactionResult, get_ProcessingCode),
    M(_PcPosTransactionResult, Reserved6),
    M(_PcPosTransactionResult, get_TransactionNo),
    M(_PcPosTransactionResult, Reserved8),
    M(_PcPosTransactionResult, get_TransactionTime),
    M(_PcPosTransactionResult, Reserved10),
    M(_PcPosTransactionResult, Reserved11),
    M(_PcPosTransactionResult, Reserved12),
    M(_PcPosTransactionResult, get_TerminalId),
    M(_PcPosTransactionResult, Reserved14),
    M(_PcPosTransactionResult, get_MerchantId),
    M(_PcPosTransactionResult, Reserved16),
    M(_PcPosTransactionResult, get_OptionalField),
    M(_PcPosTransactionResult, Reserved18),
    M(_PcPosTransactionResult, Reserved19),
    M(_PcPosTransactionResult, Reserved20),
    M(_PcPosTransactionResult, get_CardNo),
    M(_PcPosTransactionResult, Reserved22),
    M(_PcPosTransactionResult, get_TransactionDate),
    M(_PcPosTransactionResult, Reserved24),
    M(_PcPosTransactionResult, get_Rrn),
    M(_PcPosTransactionResult, Reserved26),
    M(_PcPosTransactionResult, get_ResponseCode),
    M(_PcPosTransactionResult, Reserved28),
    M(_PcPosTransactionResult, get_ResponseMsg),
    M(_PcPosTransactionResult, Reserved30),
    M(_PcPosTransactionResult, get_PcPosStatusCode),
    M(_PcPosTransactionResult, Reserved32),
    M(_PcPosTransactionResult, get_PcPosStatus),
    M(_PcPosTransactionResult, get_OrderId),
    M(_PcPosTransactionResult, Reserved35),
};
// Read the rows left to right, then down. get_Rrn is the seventeenth entry, so it is expected at
// DISPID 17 and slot 23.
const Member kPcPosLog[] = {
    M(_PcPosLog, get_Outcome),       M(_PcPosLog, Reserved2),  M(_PcPosLog, Reserved3),
    M(_PcPosLog, Reserved4),         M(_PcPosLog, Reserved5),  M(_PcPosLog, Reserved6),
    M(_PcPosLog, get_TransactionNo), M(_PcPosLog, Reserved8),  M(_PcPosLog, get_TransactionTime),
    M(_PcPosLog, Reserved10),        M(_PcPosLog, get_Amount), M(_PcPosLog, Reserved12),
    M(_PcPosLog, get_CardNo),        M(_PcPosLog, Reserved14), M(_PcPosLog, get_TransactionDate),
    M(_PcPosLog, Reserved16),        M(_PcPosLog, get_Rrn),    M(_PcPosLog, Reserved18),
    M(_PcPosLog, get_ResponseCode),  M(_PcPosLog, Reserved20), M(_PcPosLog, Reserved21),
    M(_PcPosLog, Reserved22),
};
// Item has no get_ prefix, so its line carries no "propget " and the library has to describe it as
// a method, not as a property.
const Member kPcPosLogResult[] = {
    M(_PcPosLogResult, get_Count),      M(_PcPosLogResult, Item),       M(_PcPosLogResult, Reserved3),
    M(_PcPosLogResult, Reserved4),      M(_PcPosLogResult, get_Logs),   M(_PcPosLogResult, Reserved6),
    M(_PcPosLogResult, get_StatusCode), M(_PcPosLogResult, Reserved8),  M(_PcPosLogResult, get_StatusText),
    M(_PcPosLogResult, Reserved10),     M(_PcPosLogResult, Reserved11),
};
// Reserved members are compared like the others, by name, slot, DISPID and parameter types, so the
// size and layout of this vtable are pinned although no row is a named getter.
const Member kPcPosCardInfo[] = {
    M(_PcPosCardInfo, Reserved1),  M(_PcPosCardInfo, Reserved2),  M(_PcPosCardInfo, Reserved3),
    M(_PcPosCardInfo, Reserved4),  M(_PcPosCardInfo, Reserved5),  M(_PcPosCardInfo, Reserved6),
    M(_PcPosCardInfo, Reserved7),  M(_PcPosCardInfo, Reserved8),  M(_PcPosCardInfo, Reserved9),
    M(_PcPosCardInfo, Reserved10), M(_PcPosCardInfo, Reserved11), M(_PcPosCardInfo, Reserved12),
    M(_PcPosCardInfo, Reserved13), M(_PcPosCardInfo, Reserved14), M(_PcPosCardInfo, Reserved15),
    M(_PcPosCardInfo, Reserved16), M(_PcPosCardInfo, Reserved17), M(_PcPosCardInfo, Reserved18),
    M(_PcPosCardInfo, Reserved19),
};
const Member kPcPosAccountsInfo[] = {
    M(_PcPosAccountsInfo, Reserved1),  M(_PcPosAccountsInfo, Reserved2),  M(_PcPosAccountsInfo, Reserved3),
    M(_PcPosAccountsInfo, Reserved4),  M(_PcPosAccountsInfo, Reserved5),  M(_PcPosAccountsInfo, Reserved6),
    M(_PcPosAccountsInfo, Reserved7),  M(_PcPosAccountsInfo, Reserved8),  M(_PcPosAccountsInfo, Reserved9),
    M(_PcPosAccountsInfo, Reserved10), M(_PcPosAccountsInfo, Reserved11),
};
const Member kPcPosDeviceInfo[] = {
    M(_PcPosDeviceInfo, Reserved1),  M(_PcPosDeviceInfo, Reserved2),  M(_PcPosDeviceInfo, Reserved3),
    M(_PcPosDeviceInfo, Reserved4),  M(_PcPosDeviceInfo, Reserved5),  M(_PcPosDeviceInfo, Reserved6),
    M(_PcPosDeviceInfo, Reserved7),  M(_PcPosDeviceInfo, Reserved8),  M(_PcPosDeviceInfo, Reserved9),
    M(_PcPosDeviceInfo, Reserved10), M(_PcPosDeviceInfo, Reserved11), M(_PcPosDeviceInfo, Reserved12),
    M(_PcPosDeviceInfo, Reserved13), M(_PcPosDeviceInfo, Reserved14), M(_PcPosDeviceInfo, Reserved15),
    M(_PcPosDeviceInfo, Reserved16), M(_PcPosDeviceInfo, Reserved17), M(_PcPosDeviceInfo, Reserved18),
    M(_PcPosDeviceInfo, Reserved19),
};
// A getter has to stand above its put, since FromDeclarations looks for it only among the earlier
// rows. Each put still takes up a position: get_Ip is 1, put_Ip is at position 2 but has DISPID 1,
// and get_Port is 3. New members belong where the vtable has them, not in alphabetical or thematic
// order.
const Member kIPcPosActivex[] = {
    M(IPcPosActivex, get_Ip),
    M(IPcPosActivex, put_Ip),
    M(IPcPosActivex, get_Port),
    M(IPcPosActivex, put_Port),
    M(IPcPosActivex, get_RetryTimeOut),
    M(IPcPosActivex, put_RetryTimeOut),
    M(IPcPosActivex, get_Amount),
    M(IPcPosActivex, put_Amount),
    M(IPcPosActivex, get_PcPosDllVersion),
    M(IPcPosActivex, SetBillInfo),
    M(IPcPosActivex, get_ResponseTimeout),
    M(IPcPosActivex, put_ResponseTimeout),
    M(IPcPosActivex, get_SerialNo),
    M(IPcPosActivex, put_SerialNo),
    M(IPcPosActivex, get_ComPortName),
    M(IPcPosActivex, put_ComPortName),
    M(IPcPosActivex, get_ConnectionType),
    M(IPcPosActivex, put_ConnectionType),
    M(IPcPosActivex, SetSaleId),
    M(IPcPosActivex, AsyncBillPaymentTransaction),
    M(IPcPosActivex, SetMultiMerchantsData),
    M(IPcPosActivex, AbortOperation),
    M(IPcPosActivex, AsyncSaleTransaction),
    M(IPcPosActivex, PcPosSearchPos),
    M(IPcPosActivex, NewPcPos),
    M(IPcPosActivex, GetSerialPort),
    M(IPcPosActivex, AsyncInquiriedIdentifiedTransaction),
    M(IPcPosActivex, AsyncGovernmentInquiriedIdentifiedTransaction),
    M(IPcPosActivex, AsyncLastTransactions),
    M(IPcPosActivex, SetCardInfo),
    M(IPcPosActivex, AsyncCardInfo),
    M(IPcPosActivex, StartGettingCardInfo),
    M(IPcPosActivex, StopGettingCardInfo),
    M(IPcPosActivex, SetMultiMerchantsDataWithIban),
    M(IPcPosActivex, SyncCardInfo),
    M(IPcPosActivex, SyncSaleTransaction),
    M(IPcPosActivex, SyncInquiriedIdentifiedTransaction),
    M(IPcPosActivex, SyncGovernmentInquiriedIdentifiedTransaction),
    M(IPcPosActivex, SyncLastTransactions),
    M(IPcPosActivex, SetOrderId),
    M(IPcPosActivex, SyncSearch),
    M(IPcPosActivex, AsyncSearch),
    M(IPcPosActivex, SyncLastTransactionsV2),
    M(IPcPosActivex, AsyncLastTransactionsV2),
    M(IPcPosActivex, SetSearchParam),
    M(IPcPosActivex, SyncBillPaymentTransaction),
    M(IPcPosActivex, SyncGetAccounts),
    M(IPcPosActivex, AsyncGetAccounts),
    M(IPcPosActivex, SyncGetPosDeviceInfo),
    M(IPcPosActivex, AsyncGetPosDeviceInfo),
    M(IPcPosActivex, SyncFixedDutyTransaction),
    M(IPcPosActivex, AsyncFixedDutyTransaction),
    M(IPcPosActivex, SyncFixedDutyTransaction_2),
    M(IPcPosActivex, AsyncFixedDutyTransaction_2),
    M(IPcPosActivex, SyncFoodBasket),
    M(IPcPosActivex, AsyncFoodBasket),
    M(IPcPosActivex, SyncFoodSafety),
    M(IPcPosActivex, AsyncFoodSafety),
    M(IPcPosActivex, SyncGovernmentInquiriedIdentifiedTransaction_2),
    M(IPcPosActivex, AsyncGovernmentInquiriedIdentifiedTransaction_2),
};

// One line per member, the same shape from either side, so a failure shows
// both readings next to each other.
struct Line {
    // In pointers, not bytes, counted from the start of the vtable, so IUnknown's and IDispatch's
    // entries are included.
    long slot = -1;
    ole::DISPID dispid = 0;
    // Kind, name and parameter types in one string, for example "propget Amount(BSTR*)" for a
    // getter with a single BSTR output.
    std::string text;
};

// The trailing space lets the result be put straight before the name, and a plain method gets no
// prefix. FromDeclarations never writes "propputref ", so a by-reference put in the library shows
// up as a difference.
std::string Kind(INVOKEKIND kind) {
    switch (kind) {
        case INVOKE_PROPERTYGET:
            return "propget ";
        case INVOKE_PROPERTYPUT:
            return "propput ";
        case INVOKE_PROPERTYPUTREF:
            return "propputref ";
        default:
            return "";
    }
}

// The separator depends on whether anything has been written yet, so {"long", "BSTR*"} gives
// "long, BSTR*" and an empty list gives an empty string. This relies on the first part not being
// empty, which holds for the type names used here.
std::string Join(const std::vector<std::string>& parts) {
    std::string s;
    for (const auto& p : parts) s += (s.empty() ? "" : ", ") + p;
    return s;
}

// The C++ side: a getter or method's DISPID is its position after
// IDispatch's seven, a put shares its getter's.
std::vector<Line> FromDeclarations(const Member* begin, const Member* end) {
    std::vector<Line> lines;
    for (const Member* m = begin; m != end; ++m) {
        // Counted from 1 over all rows, puts included, so the number after a get and put pair is
        // skipped by two.
        const long position = static_cast<long>(m - begin) + 1;
        std::string kind, name = m->name;
        ole::DISPID dispid = position;
        // Searching backwards from index 0 can only match at the very start, which makes this a
        // prefix test.
        if (name.rfind("get_", 0) == 0) {
            kind = "propget ";
            name = name.substr(4);
        } else if (name.rfind("put_", 0) == 0) {
            kind = "propput ";
            name = name.substr(4);
            // Takes the position of the getter with the same bare name: put_Port is row 4,
            // get_Port is at index 2, so the put gets DISPID 3. A put without a getter above it
            // keeps its own position.
            for (const Member* g = begin; g != m; ++g)
                if (g->name == "get_" + name) dispid = static_cast<ole::DISPID>(g - begin) + 1;
        }
        lines.push_back(Line{m->slot.value_or(-1), dispid, kind + name + "(" + Join(m->signature.params) + ")"});
    }
    return lines;
}

// Builds the same text CppType builds, but from the library's type description. The owner is
// needed because a reference to another type is a handle that has meaning only in the type info it
// was read from.
std::string TypeName(ITypeInfo* owner, const TYPEDESC& t) {
    switch (t.vt) {
        case VT_BSTR:
            return "BSTR";
        case VT_I4:
            return "long";
        case VT_BOOL:
            return "VARIANT_BOOL";
        case VT_SAFEARRAY:
            // The element type is left out, as it is on the C++ side, so a change of what the
            // array holds is not seen by this comparison.
            return "SAFEARRAY";
        case VT_PTR: {
            const TYPEDESC& to = *t.lptdesc;
            // An interface is a VT_USERDEFINED pointed to once; the C++ side
            // names it by its identifier.
            if (to.vt == VT_USERDEFINED) {
                ITypeInfo* ref = nullptr;
                // No C++ type reads "?", so a reference that cannot be resolved ends as a visible
                // mismatch.
                if (FAILED(owner->GetRefTypeInfo(to.hreftype, &ref))) return "?";
                TYPEATTR* attr = nullptr;
                ref->GetTypeAttr(&attr);
                // The identifier is copied into the string before the attributes are released,
                // because attr points to memory owned by the type info.
                const std::string name = Id(attr->guid) + "*";
                ref->ReleaseTypeAttr(attr);
                ref->Release();
                return name;
            }
            // Every further pointer level adds a star on the way back: a BSTR output is VT_PTR to
            // VT_BSTR and reads "BSTR*", and an interface output is a pointer to a pointer to the
            // interface and gets two.
            return TypeName(owner, to) + "*";
        }
        default:
            // Types the contract does not use get a text no CppType produces, so they fail the
            // comparison with their number shown: a 16-bit integer, VT_I2, reads "vt2".
            return "vt" + std::to_string(t.vt);
    }
}

// Keeps the library's own function order, since Compare pairs the two lists by index. Everything
// is copied into strings, so the result stays valid after the type info is released.
std::vector<Line> FromLibrary(ITypeInfo* info) {
    TYPEATTR* attr = nullptr;
    EXPECT_EQ(info->GetTypeAttr(&attr), S_OK);
    std::vector<Line> lines;
    for (UINT i = 0; i < attr->cFuncs; ++i) {
        FUNCDESC* f = nullptr;
        // A skipped function makes the list shorter, which the size check in Compare then reports.
        if (FAILED(info->GetFuncDesc(i, &f))) continue;
        // Room for one name asks for the member's name alone; parameter names would follow it and
        // are not compared. The string belongs to the caller, hence the SysFreeString below.
        BSTR names[1] = {};
        UINT got = 0;
        info->GetNames(f->memid, names, 1, &got);
        std::vector<std::string> params;
        for (SHORT p = 0; p < f->cParams; ++p) params.push_back(TypeName(info, f->lprgelemdescParam[p].tdesc));
        std::string text = Kind(f->invkind) + Utf8(names[0], -1) + "(" + Join(params) + ")";
        // Every member returns a status, as the declarations do.
        if (f->elemdescFunc.tdesc.vt != VT_HRESULT) text += " returning vt" + std::to_string(f->elemdescFunc.tdesc.vt);
        // The library gives the slot as a byte offset, so 56 with 8-byte pointers is slot 7.
        // Casting the size to SHORT keeps the division signed; with a plain sizeof a negative
        // offset would turn into a huge positive number.
        lines.push_back(Line{static_cast<long>(f->oVft / static_cast<SHORT>(sizeof(void*))), f->memid, text});
        SysFreeString(names[0]);
        info->ReleaseFuncDesc(f);
    }
    info->ReleaseTypeAttr(attr);
    return lines;
}

// Loads the library anew for each test and shares it through lib_. Interface finds one description
// in it, and Compare sets the lines read from that against the lines made from a table.
class TypeLibraryContract : public ::testing::Test {
protected:
    void SetUp() override {
        const std::wstring path = component::test::ComponentDllPath();
        // A fatal failure in SetUp keeps the test body from running, so the tests use lib_ without
        // checking it.
        ASSERT_EQ(LoadTypeLib(path.c_str(), &lib_), S_OK) << "no type library in the component's DLL";
    }
    void TearDown() override {
        // TearDown runs even when loading failed, and lib_ is still null then.
        if (lib_) lib_->Release();
    }

    // The interface's own (vtable) description, whose slots are the C++ ones.
    ITypeInfo* Interface(const IID& iid) {
        ITypeInfo* info = nullptr;
        EXPECT_EQ(lib_->GetTypeInfoOfGuid(iid, &info), S_OK);
        // The failure is already recorded by the line above; the null result lets Compare stop
        // with its own check.
        if (!info) return nullptr;
        TYPEATTR* attr = nullptr;
        info->GetTypeAttr(&attr);
        // Looking up a dual interface by its identifier can give its dispatch view. That view also
        // lists the inherited members and shows a getter's result as a return value, so it would
        // not line up with the C++ declaration.
        const bool dual = attr->typekind == TKIND_DISPATCH && (attr->wTypeFlags & TYPEFLAG_FDUAL);
        EXPECT_TRUE(attr->typekind == TKIND_INTERFACE || dual);
        info->ReleaseTypeAttr(attr);
        if (dual) {
            HREFTYPE ref = 0;
            ITypeInfo* own = nullptr;
            // Index -1 is the documented way to ask a dual interface's dispatch view for its
            // vtable partner.
            EXPECT_EQ(info->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref), S_OK);
            EXPECT_EQ(info->GetRefTypeInfo(ref, &own), S_OK);
            // The dispatch view can go only after the reference has been resolved through it. The
            // caller owns whichever description is returned and must release it.
            info->Release();
            info = own;
        }
        return info;
    }

    void Compare(const IID& iid, const Member* begin, const Member* end, int methodCount) {
        // The table is written by hand, so its length is first checked against the count kept with
        // the declaration. A fatal check here leaves Compare only, and the test goes on to its
        // next interface.
        ASSERT_EQ(end - begin, methodCount) << "the C++ table lists every declared member";
        ITypeInfo* info = Interface(iid);
        ASSERT_NE(info, nullptr);
        const std::vector<Line> library = FromLibrary(info);
        // Released before the next fatal check, which would otherwise return with the reference
        // still held.
        info->Release();
        const std::vector<Line> declared = FromDeclarations(begin, end);
        // The loop below uses one index for both lists, so unequal lengths have to stop it here.
        ASSERT_EQ(library.size(), declared.size()) << Id(iid);
        for (std::size_t i = 0; i < declared.size(); ++i) {
            const std::string where = Id(iid) + " position " + std::to_string(i + 1);
            EXPECT_EQ(library[i].slot, declared[i].slot) << where << ": " << declared[i].text;
            // Slots 0 to 2 are IUnknown's and 3 to 6 IDispatch's, so the first own member is at 7.
            // This catches a gap or a swap that both sides share, which comparing them with each
            // other would not.
            EXPECT_EQ(library[i].slot, static_cast<long>(i) + 7) << where;
            EXPECT_EQ(library[i].dispid, declared[i].dispid) << where << ": " << declared[i].text;
            EXPECT_EQ(library[i].text, declared[i].text) << where;
        }
    }

    ITypeLib* lib_ = nullptr;
};

// Takes the identifier and the count from the same class, leaving only the table to be matched to
// the interface by hand.
#define COMPARE(iface, table) Compare(iface::iid, std::begin(table), std::end(table), iface::kMethodCount)

TEST_F(TypeLibraryContract, TheDefaultInterfaceMatchesItsDeclaration) { COMPARE(IPcPosActivex, kIPcPosActivex); }

TEST_F(TypeLibraryContract, EveryRecordMatchesItsDeclaration) {
    COMPARE(_PcPosTransactionResult, kPcPosTransactionResult);
    COMPARE(_PcPosLogResult, kPcPosLogResult);
    COMPARE(_PcPosLog, kPcPosLog);
    COMPARE(_PcPosCardInfo, kPcPosCardInfo);
    COMPARE(_PcPosAccountsInfo, kPcPosAccountsInfo);
    COMPARE(_PcPosDeviceInfo, kPcPosDeviceInfo);
}

// Events are reached through Invoke and have no vtable slots of their own, so only DISPID, name
// and argument type are compared. The list order counts too, because the library's function i is
// held against entry i.
TEST_F(TypeLibraryContract, TheEventsAndTheClassCarryTheContractsIdentifiers) {
    ITypeInfo* events = nullptr;
    ASSERT_EQ(lib_->GetTypeInfoOfGuid(DIID_IPcPosActivexEvents, &events), S_OK);
    struct Event {
        ole::DISPID id;
        const char* text;
    };
    const std::string tr = Id(IID__PcPosTransactionResult) + "*";
    const std::vector<Event> expected = {
        {DISPID_SaleResultEvent, "SaleResultEvent"},
        {DISPID_BillPaymentResultEvent, "BillPaymentResultEvent"},
        {DISPID_InquiriedIdentifiedResultEvent, "InquiriedIdentifiedResultEvent"},
        {DISPID_GovernmentInquiriedIdentifiedResultEvent, "GovernmentInquiriedIdentifiedResultEvent"},
        {DISPID_PosDiscoveryEvent, "PosDiscoveryEvent"},
        {DISPID_LogResultEvent, "LogResultEvent"},
        {DISPID_CardInfoResultEvent, "CardInfoResultEvent"},
    };
    // Runs parallel to the list above by index: the four transaction events carry a transaction
    // result, the discovery event a string, and the last two their own records. An event added to
    // one list needs its argument at the same place here.
    const std::vector<std::string> argument = {
        tr, tr, tr, tr, "BSTR", Id(IID__PcPosLogResult) + "*", Id(IID__PcPosCardInfo) + "*"};
    TYPEATTR* attr = nullptr;
    events->GetTypeAttr(&attr);
    EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
    // Equal counts are needed before the loop, which would not notice additional events in the
    // library.
    ASSERT_EQ(attr->cFuncs, expected.size());
    events->ReleaseTypeAttr(attr);
    for (UINT i = 0; i < expected.size(); ++i) {
        FUNCDESC* f = nullptr;
        ASSERT_EQ(events->GetFuncDesc(i, &f), S_OK);
        BSTR name = nullptr;
        UINT got = 0;
        events->GetNames(f->memid, &name, 1, &got);
        EXPECT_EQ(f->memid, expected[i].id);
        EXPECT_EQ(Utf8(name, -1), expected[i].text);
        ASSERT_EQ(f->cParams, 1) << expected[i].text;
        EXPECT_EQ(TypeName(events, f->lprgelemdescParam[0].tdesc), argument[i]) << expected[i].text;
        SysFreeString(name);
        events->ReleaseFuncDesc(f);
    }
    events->Release();

    // The class: its identifier, the default interface and the default source.
    ITypeInfo* coclass = nullptr;
    ASSERT_EQ(lib_->GetTypeInfoOfGuid(CLASS_PcPosActivex, &coclass), S_OK);
    // attr is used again here; the events' attributes were released before this call.
    coclass->GetTypeAttr(&attr);
    EXPECT_EQ(attr->typekind, TKIND_COCLASS);
    const UINT implemented = attr->cImplTypes;
    coclass->ReleaseTypeAttr(attr);
    bool defaultInterface = false, defaultSource = false;
    for (UINT i = 0; i < implemented; ++i) {
        INT flags = 0;
        HREFTYPE ref = 0;
        ITypeInfo* impl = nullptr;
        coclass->GetImplTypeFlags(i, &flags);
        coclass->GetRefTypeOfImplType(i, &ref);
        coclass->GetRefTypeInfo(ref, &impl);
        impl->GetTypeAttr(&attr);
        // A class can have two defaults, one interface it implements and one it calls out through.
        // Both carry the default flag, and only the source flag tells them apart.
        const bool isDefault = flags & IMPLTYPEFLAG_FDEFAULT, isSource = flags & IMPLTYPEFLAG_FSOURCE;
        if (isDefault && !isSource && attr->guid == IID_IPcPosActivex) defaultInterface = true;
        if (isDefault && isSource && attr->guid == DIID_IPcPosActivexEvents) defaultSource = true;
        impl->ReleaseTypeAttr(attr);
        impl->Release();
    }
    coclass->Release();
    // Checked after the whole list has been read, so the order of the class's interfaces and any
    // further ones do not matter.
    EXPECT_TRUE(defaultInterface);
    EXPECT_TRUE(defaultSource);
}

}  // namespace
