// pcpos-component.dll through IDispatch only, the way a script host uses it:
// names resolved with GetIDsOfNames, members called with Invoke, arguments
// in whatever automation type the script had at hand.
#include "PcPosActivex_TLB.h"  // first: it brings the system's headers in their order

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DllUnderTest.h"
#include "simulator/Simulator.h"

namespace {

using namespace pcpos;
using component::test::CreateFromDll;

// The first call measures the text with its terminator, so an n of 6 gives a string of 5
// characters; the second writes all 6 bytes, the terminator landing on the string's own closing
// null. Empty text (n is 1) and a failed conversion (n is 0) both give an empty string. The second
// parameter is ignored, whatever callers pass.
std::string Utf8(const wchar_t* text, int = -1) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? static_cast<std::size_t>(n - 1) : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, s.data(), n, nullptr, nullptr);
    return s;
}

// Owns one VARIANT from VariantInit to VariantClear, so strings, object references and arrays are
// freed with it. Declaring the copy constructor leaves the class without a move constructor:
// std::move on a Var still copies, and each copy has its own string or its own counted reference.
class Var {
public:
    Var() { VariantInit(&v_); }
    // VariantCopy clears its destination before it writes, so the delegated default constructor
    // must have initialised v_ first.
    Var(const Var& other) : Var() { VariantCopy(&v_, const_cast<VARIANT*>(&other.v_)); }
    Var& operator=(const Var&) = delete;
    ~Var() { VariantClear(&v_); }

    static Var I2(SHORT value) {
        Var r;
        r.v_.vt = VT_I2;
        r.v_.iVal = value;
        return r;
    }
    static Var I4(LONG value) {
        Var r;
        r.v_.vt = VT_I4;
        r.v_.lVal = value;
        return r;
    }
    static Var R8(double value) {
        Var r;
        r.v_.vt = VT_R8;
        r.v_.dblVal = value;
        return r;
    }
    static Var Str(const wchar_t* text) {
        Var r;
        r.v_.vt = VT_BSTR;
        r.v_.bstrVal = SysAllocString(text);
        return r;
    }

    // For a callee to write into. What the VARIANT held before would not be freed by a plain
    // overwrite, so it should still be empty when it is handed out.
    VARIANT* Get() { return &v_; }
    const VARIANT& operator*() const { return v_; }
    VARTYPE vt() const { return v_.vt; }
    // Anything but a string reads as empty, so an expected empty text does not by itself show that
    // a string came back.
    std::wstring Text() const { return v_.vt == VT_BSTR && v_.bstrVal ? v_.bstrVal : L""; }
    // No conversion: a VT_I2 or a VT_BSTR reads as -999999 too. Comparing Int() with an expected
    // number therefore checks the type along with the value.
    LONG Int() const { return v_.vt == VT_I4 ? v_.lVal : -999999; }
    // The pointer is borrowed, without an AddRef: it is good only while this Var lives. That is
    // why the tests keep the Outcome in a local variable for as long as they use the object inside
    // it.
    IDispatch* Dispatch() const { return v_.vt == VT_DISPATCH ? v_.pdispVal : nullptr; }

private:
    VARIANT v_;
};

// What one Invoke left behind. scode and description are filled only when hr is DISP_E_EXCEPTION;
// result stays VT_EMPTY after a put, which is given no place for one.
struct Outcome {
    HRESULT hr = E_FAIL;
    Var result;
    SCODE scode = 0;  // from the exception record
    std::wstring description;
    UINT argErr = 0;
};

// Arguments in their natural order; Invoke takes them last to first.
Outcome Call(IDispatch* target, DISPID id, WORD flags, std::vector<Var> args = {}, bool namedPut = true) {
    // These are bitwise copies that share strings with args: args stays the owner and must outlive
    // the Invoke, and nothing here may be cleared. For example the arguments {5, 1} are passed as
    // {1, 5}.
    std::vector<VARIANT> reversed;
    for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(**it);
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    // Automation wants the new value of a property put passed as a named argument with the ID
    // DISPID_PROPERTYPUT. With namedPut false the value goes as a plain positional argument, which
    // is how the refusal of such a put is tested.
    if ((flags & DISPATCH_PROPERTYPUT) && namedPut) {
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }
    Outcome o;
    EXCEPINFO excep{};
    // Preset to a number that no argument index here reaches, so an index of 0 written by Invoke
    // can be told from a value it left alone.
    o.argErr = 12345;
    o.hr = target->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                          (flags & DISPATCH_PROPERTYPUT) ? nullptr : o.result.Get(), &excep, &o.argErr);
    // The exception record has a meaning only with this result; with any other, scode and
    // description keep their defaults.
    if (o.hr == DISP_E_EXCEPTION) {
        o.scode = excep.scode;
        if (excep.bstrDescription) o.description = excep.bstrDescription;
    }
    // The caller owns the record's strings. SysFreeString accepts null, so this runs after every
    // outcome, and it comes after the description has been copied.
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);
    return o;
}

// Any result but S_OK becomes DISPID_UNKNOWN, so the reason for a failure is lost here; a test
// that cares which error came back calls GetIDsOfNames itself.
DISPID IdOf(IDispatch* target, const wchar_t* name) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = 12345;
    const HRESULT hr = target->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    return hr == S_OK ? id : DISPID_UNKNOWN;
}

constexpr WORD kMethod = DISPATCH_METHOD | DISPATCH_PROPERTYGET;  // what VBScript sends for o.Name
constexpr WORD kGet = DISPATCH_PROPERTYGET;
constexpr WORD kPut = DISPATCH_PROPERTYPUT;

// Sends the method and property-get flags together, so one helper serves both property reads and
// method calls. The name is resolved anew on each call.
Outcome GetByName(IDispatch* target, const wchar_t* name, std::vector<Var> args = {}) {
    return Call(target, IdOf(target, name), kMethod, std::move(args));
}
Outcome PutByName(IDispatch* target, const wchar_t* name, Var value) {
    return Call(target, IdOf(target, name), kPut, {std::move(value)});
}

// Each test gets its own component and its own simulator object. The simulator listens only in the
// tests that call AimAtSimulator; the others never reach a terminal.
class LateBinding : public ::testing::Test {
protected:
    // COM has to be initialised on this thread before the component is made on it. SUCCEEDED also
    // accepts S_FALSE, the answer when the thread was initialised already.
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        ASSERT_EQ(CreateFromDll(CLASS_PcPosActivex, &pos_), S_OK);
    }
    // Runs even when SetUp failed, hence the null check. The component goes first, while the
    // simulator still listens and COM is still up; OleUninitialize must come last.
    void TearDown() override {
        if (pos_) pos_->Release();
        simulator_.Stop();
        OleUninitialize();
    }

    // The in-process simulator on an ephemeral loopback port, and the
    // component aimed at it.
    void AimAtSimulator() {
        // The port is known only once the simulator has started, so this precedes the puts that
        // hand it to the component.
        port_ = simulator_.Start();
        ASSERT_EQ(PutByName(pos_, L"Ip", Var::Str(L"127.0.0.1")).hr, S_OK);
        ASSERT_EQ(PutByName(pos_, L"Port", Var::I4(port_)).hr, S_OK);
        ASSERT_EQ(PutByName(pos_, L"RetryTimeOut", Var::Str(L"2000,1000,2000")).hr, S_OK);
        ASSERT_EQ(PutByName(pos_, L"ResponseTimeout", Var::Str(L"5000,2000,2000")).hr, S_OK);
    }

    // Static because it feeds the initialiser of simulator_, which runs while the fixture is still
    // being built. Port 0 lets the system choose a free port, so test runs side by side do not
    // collide.
    static simulator::Options Quiet() {
        simulator::Options o;
        o.port = 0;
        o.quiet = true;
        return o;
    }

    // The one reference the test holds, given back in TearDown.
    IDispatch* pos_ = nullptr;
    simulator::Simulator simulator_{Quiet()};
    std::uint16_t port_ = 0;
};

TEST_F(LateBinding, TypeInformationAndClassInformationComeFromTheEmbeddedLibrary) {
    UINT count = 0;
    ASSERT_EQ(pos_->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    ITypeInfo* info = nullptr;
    ASSERT_EQ(pos_->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info), S_OK);
    TYPEATTR* attr = nullptr;
    // The TYPEATTR belongs to the type information that gave it and goes back through that same
    // object before its Release. The variable is used again below for the coclass.
    info->GetTypeAttr(&attr);
    EXPECT_EQ(attr->guid, IID_IPcPosActivex);
    info->ReleaseTypeAttr(attr);
    info->Release();

    IProvideClassInfo2* classInfo = nullptr;
    ASSERT_EQ(pos_->QueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void**>(&classInfo)), S_OK);
    GUID source{};
    EXPECT_EQ(classInfo->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), S_OK);
    EXPECT_EQ(source, DIID_IPcPosActivexEvents);
    // A kind of GUID that does not exist must be refused, not answered with the default source.
    EXPECT_EQ(classInfo->GetGUID(12345, &source), E_INVALIDARG);
    ITypeInfo* coclass = nullptr;
    ASSERT_EQ(classInfo->GetClassInfo(&coclass), S_OK);
    coclass->GetTypeAttr(&attr);
    EXPECT_EQ(attr->guid, CLASS_PcPosActivex);
    EXPECT_EQ(attr->typekind, TKIND_COCLASS);
    coclass->ReleaseTypeAttr(attr);
    coclass->Release();
    // The part shares the component's identity.
    IUnknown* a = nullptr;
    IUnknown* b = nullptr;
    // COM promises one fixed pointer per object only for IUnknown. Pointers to other interfaces
    // may differ for the same object, so both sides are asked for IUnknown before they are
    // compared.
    classInfo->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
    pos_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
    EXPECT_EQ(a, b);
    a->Release();
    b->Release();
    classInfo->Release();
}

// NeedsInput: refused because a Set... member had not given it what it needs.
// Invalid: refused for a parameter out of its range, before anything is sent.
enum class Expect { Ok, NotSupported, NeedsInput, Invalid };

// One call and its expected outcome. result is compared only for an Ok row that is not a put; in
// the other rows VT_EMPTY just fills the place.
struct MemberCase {
    const wchar_t* name;
    DISPID id;
    WORD flags;
    std::vector<Var> args;
    Expect expect;
    VARTYPE result;  // of a successful call
};

// Every member of the default interface, by name and by its DISPID. The
// component is put on a serial line with no port named, which it refuses at
// once, so the operations end without reaching any terminal (a named port
// would be opened on the worker, and the next call find it still busy).
TEST_F(LateBinding, EveryMemberOfTheComponentAnswersByNameAndByDispid) {
    // Shorthands for the table: S makes a string argument, N a VT_I4.
    const auto S = [](const wchar_t* t) { return Var::Str(t); };
    const auto N = [](LONG n) { return Var::I4(n); };
    const Expect ok = Expect::Ok, no = Expect::NotSupported, needs = Expect::NeedsInput, invalid = Expect::Invalid;
    // NewPcPos first: it resets the settings that the rest relies on.
    const std::vector<MemberCase> table = {
        {L"NewPcPos", 25, kMethod, {}, ok, VT_EMPTY},
        {L"Ip", 1, kPut, {S(L"127.0.0.1")}, ok, VT_EMPTY},
        {L"Ip", 1, kGet, {}, ok, VT_BSTR},
        {L"Port", 3, kPut, {N(9)}, ok, VT_EMPTY},
        {L"Port", 3, kGet, {}, ok, VT_I4},
        {L"RetryTimeOut", 5, kPut, {S(L"1000,1000,1000")}, ok, VT_EMPTY},
        {L"RetryTimeOut", 5, kGet, {}, ok, VT_BSTR},
        {L"Amount", 7, kPut, {S(L"1200")}, ok, VT_EMPTY},
        {L"Amount", 7, kGet, {}, ok, VT_BSTR},
        {L"PcPosDllVersion", 9, kGet, {}, ok, VT_BSTR},
        {L"SetBillInfo", 10, kMethod, {S(L"1"), S(L"2")}, ok, VT_EMPTY},
        {L"ResponseTimeout", 11, kPut, {S(L"1000,1000,1000")}, ok, VT_EMPTY},
        {L"ResponseTimeout", 11, kGet, {}, ok, VT_BSTR},
        {L"SerialNo", 13, kPut, {S(L"SN-1")}, ok, VT_EMPTY},
        {L"SerialNo", 13, kGet, {}, ok, VT_BSTR},
        {L"ComPortName", 15, kPut, {S(L"")}, ok, VT_EMPTY},
        {L"ComPortName", 15, kGet, {}, ok, VT_BSTR},
        {L"ConnectionType", 17, kPut, {N(1)}, ok, VT_EMPTY},
        {L"ConnectionType", 17, kGet, {}, ok, VT_I4},
        {L"SetSaleId", 19, kMethod, {S(L"1")}, ok, VT_BOOL},
        {L"AsyncBillPaymentTransaction", 20, kMethod, {}, ok, VT_EMPTY},
        {L"SetMultiMerchantsData", 21, kMethod, {S(L"1:100"), N(1)}, ok, VT_BOOL},
        {L"AbortOperation", 22, kMethod, {}, ok, VT_EMPTY},
        {L"AsyncSaleTransaction", 23, kMethod, {}, ok, VT_EMPTY},
        // A search of 1 ms is refused: no search runs here.
        {L"PcPosSearchPos", 24, kMethod, {N(1), N(1)}, invalid, VT_EMPTY},
        {L"GetSerialPort", 26, kMethod, {}, ok, VT_BSTR},
        {L"AsyncInquiriedIdentifiedTransaction", 27, kMethod, {}, ok, VT_EMPTY},
        {L"AsyncGovernmentInquiriedIdentifiedTransaction", 28, kMethod, {}, ok, VT_EMPTY},
        {L"AsyncLastTransactions", 29, kMethod, {N(5), N(1)}, ok, VT_EMPTY},
        {L"SetCardInfo", 30, kMethod, {S(L"x")}, ok, VT_BOOL},
        {L"AsyncCardInfo", 31, kMethod, {}, no, VT_EMPTY},
        {L"StartGettingCardInfo", 32, kMethod, {}, no, VT_EMPTY},
        {L"StopGettingCardInfo", 33, kMethod, {}, no, VT_EMPTY},
        {L"SetMultiMerchantsDataWithIban", 34, kMethod, {S(L"t"), S(L"m"), S(L"v"), N(1)}, ok, VT_BOOL},
        {L"SyncCardInfo", 35, kMethod, {}, no, VT_EMPTY},
        {L"SyncSaleTransaction", 36, kMethod, {}, ok, VT_DISPATCH},
        {L"SyncInquiriedIdentifiedTransaction", 37, kMethod, {}, ok, VT_DISPATCH},
        {L"SyncGovernmentInquiriedIdentifiedTransaction", 38, kMethod, {}, ok, VT_DISPATCH},
        {L"SyncLastTransactions", 39, kMethod, {N(5), N(1)}, ok, VT_DISPATCH},
        {L"SetOrderId", 40, kMethod, {S(L"A-1")}, ok, VT_BOOL},
        {L"SyncSearch", 41, kMethod, {}, needs, VT_EMPTY},
        {L"AsyncSearch", 42, kMethod, {}, needs, VT_EMPTY},
        {L"SyncLastTransactionsV2", 43, kMethod, {N(5), N(1)}, ok, VT_DISPATCH},
        {L"AsyncLastTransactionsV2", 44, kMethod, {N(5), N(1)}, ok, VT_EMPTY},
        {L"SetSearchParam", 45, kMethod, {S(L"x")}, ok, VT_BOOL},
        {L"SyncBillPaymentTransaction", 46, kMethod, {}, needs, VT_EMPTY},
        {L"SyncGetAccounts", 47, kMethod, {}, no, VT_EMPTY},
        {L"AsyncGetAccounts", 48, kMethod, {}, no, VT_EMPTY},
        {L"SyncGetPosDeviceInfo", 49, kMethod, {}, no, VT_EMPTY},
        {L"AsyncGetPosDeviceInfo", 50, kMethod, {}, no, VT_EMPTY},
        {L"SyncFixedDutyTransaction", 51, kMethod, {}, ok, VT_DISPATCH},
        {L"AsyncFixedDutyTransaction", 52, kMethod, {}, ok, VT_EMPTY},
        {L"SyncFixedDutyTransaction_2", 53, kMethod, {N(1), N(2), N(3), S(L"A-1")}, ok, VT_DISPATCH},
        {L"AsyncFixedDutyTransaction_2", 54, kMethod, {N(1), N(2), N(3), S(L"A-1")}, ok, VT_EMPTY},
        {L"SyncFoodBasket", 55, kMethod, {}, ok, VT_DISPATCH},
        {L"AsyncFoodBasket", 56, kMethod, {}, ok, VT_EMPTY},
        {L"SyncFoodSafety", 57, kMethod, {}, ok, VT_DISPATCH},
        {L"AsyncFoodSafety", 58, kMethod, {}, ok, VT_EMPTY},
        {L"SyncGovernmentInquiriedIdentifiedTransaction_2", 59, kMethod, {S(L"12"), S(L"A-1")}, ok, VT_DISPATCH},
        {L"AsyncGovernmentInquiriedIdentifiedTransaction_2", 60, kMethod, {S(L"12"), S(L"A-1")}, ok, VT_EMPTY},
    };
    // The DISPIDs run from 1 to 60 without 2, 4, 6, 8, 12, 14, 16 and 18, which leaves 52. The
    // eight properties that can be written have two rows each, a put and a get under one DISPID:
    // 52 + 8 = 60.
    EXPECT_EQ(table.size(), 60u) << "one row per member";
    // The rows run in order on one component, so the state each leaves carries over. The empty
    // ComPortName and ConnectionType 1 must come before the first operation, and SetBillInfo
    // before AsyncBillPaymentTransaction. Moving a row can change what a later one answers.
    for (const MemberCase& c : table) {
        const std::string name = Utf8(c.name, -1) + (c.flags == kPut ? " (put)" : "");
        // The name is checked against the table's DISPID, and the call below uses the table's
        // DISPID, so a wrong name mapping does not hide how the member itself behaves.
        EXPECT_EQ(IdOf(pos_, c.name), c.id) << name;
        Outcome o = Call(pos_, c.id, c.flags, c.args);
        if (c.expect == Expect::Ok) {
            EXPECT_EQ(o.hr, S_OK) << name << ": " << Utf8(o.description.c_str(), -1);
            // A put passes no result pointer, so there is no type to compare.
            if (c.flags != kPut) {
                EXPECT_EQ(o.result.vt(), c.result) << name;
            }
        } else if (c.expect == Expect::NeedsInput) {
            // ASSERT, because the code and text checked next are filled only for an exception.
            ASSERT_EQ(o.hr, DISP_E_EXCEPTION) << name;
            EXPECT_EQ(o.scode, static_cast<HRESULT>(0x80040A02u)) << name;
            EXPECT_NE(o.description.find(L"first; nothing was sent"), std::wstring::npos) << name;
        } else if (c.expect == Expect::Invalid) {
            ASSERT_EQ(o.hr, DISP_E_EXCEPTION) << name;
            EXPECT_EQ(o.scode, E_INVALIDARG) << name;
            // The NeedsInput text ends in these same words, so it is the E_INVALIDARG above that
            // tells the two refusals apart.
            EXPECT_NE(o.description.find(L"; nothing was sent"), std::wstring::npos) << name;
        } else {
            ASSERT_EQ(o.hr, DISP_E_EXCEPTION) << name;
            EXPECT_EQ(o.scode, E_NOTIMPL) << name;
            EXPECT_NE(o.description.find(L"not supported"), std::wstring::npos) << name;
        }
    }
    // The values written by name are the values read by name.
    EXPECT_EQ(GetByName(pos_, L"SerialNo").result.Text(), L"SN-1");
    EXPECT_EQ(GetByName(pos_, L"Port").result.Int(), 9);
    // And an operation that ran reports why it ended at once.
    Outcome sale = GetByName(pos_, L"SyncSaleTransaction");
    ASSERT_EQ(sale.hr, S_OK);
    EXPECT_EQ(GetByName(sale.result.Dispatch(), L"PcPosStatusCode").result.Int(), -1);
    EXPECT_NE(GetByName(sale.result.Dispatch(), L"OptionalField").result.Text().find(L"serial"), std::wstring::npos);
    // A port named by name is the port opened, with the system's reason
    // when there is none by that name.
    ASSERT_EQ(PutByName(pos_, L"ComPortName", Var::Str(L"COM7")).hr, S_OK);
    EXPECT_EQ(GetByName(pos_, L"ComPortName").result.Text(), L"COM7");
    ASSERT_EQ(PutByName(pos_, L"RetryTimeOut", Var::Str(L"1000,1000,0")).hr, S_OK);
    // Needs a machine where COM7 cannot be opened. The expected text stops at the colon because
    // what follows is the system's own reason, which can differ between machines and languages.
    Outcome named = GetByName(pos_, L"SyncSaleTransaction");
    ASSERT_EQ(named.hr, S_OK);
    EXPECT_EQ(GetByName(named.result.Dispatch(), L"PcPosStatusCode").result.Int(), -1);
    EXPECT_NE(
        GetByName(named.result.Dispatch(), L"OptionalField").result.Text().find(L"serial port COM7 (1 attempt): "),
        std::wstring::npos);
}

TEST_F(LateBinding, NamesAreCaseInsensitiveAndUnknownOnesAreRefused) {
    EXPECT_EQ(IdOf(pos_, L"asyncsaletransaction"), 23);
    EXPECT_EQ(IdOf(pos_, L"PCPOSDLLVERSION"), 9);
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"NoSuchMember")};
    // Starts as 0, so the DISPID_UNKNOWN expected below must have been written by the call.
    DISPID id = 0;
    EXPECT_EQ(pos_->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, DISPID_UNKNOWN);
    // Parameter names resolve too, after their member's.
    LPOLESTR withParams[] = {const_cast<LPOLESTR>(L"SyncLastTransactions"), const_cast<LPOLESTR>(L"type_"),
                             const_cast<LPOLESTR>(L"count")};
    DISPID ids[3] = {};
    EXPECT_EQ(pos_->GetIDsOfNames(GUID_NULL, withParams, 3, LOCALE_USER_DEFAULT, ids), S_OK);
    // The first ID is the member's; the others are zero-based positions in its declaration. type_
    // is 1 and count is 0 although type_ was asked for first, so the arguments {5, 1} mean count
    // 5, type_ 1.
    EXPECT_EQ(ids[0], 39);
    EXPECT_EQ(ids[1], 1);
    EXPECT_EQ(ids[2], 0);
    // 999 lies beyond the members' DISPIDs, which end at 60.
    EXPECT_EQ(Call(pos_, 999, kMethod).hr, DISP_E_MEMBERNOTFOUND);
}

// What scripts hand over for an integer: VBScript's literals are VT_I2 up to
// 32767, arithmetic gives VT_R8, text boxes give strings.
TEST_F(LateBinding, IntegerParametersTakeTheAutomationsCoercions) {
    struct Case {
        const char* label;
        Var value;
        HRESULT hr;
        LONG port;  // read back when the put succeeded
    };
    // Coercion rounds 8889.6 to 8890. "eight" is no number at all, a type mismatch, while
    // 99999999999 is one but exceeds the 2147483647 a LONG can hold, an overflow. Both come back
    // as Invoke's own result, not as an exception from the component.
    const Case cases[] = {
        {"VT_I2", Var::I2(8888), S_OK, 8888},
        {"VT_I4", Var::I4(40001), S_OK, 40001},
        {"VT_R8", Var::R8(8889.0), S_OK, 8889},
        {"VT_R8 rounded", Var::R8(8889.6), S_OK, 8890},
        {"numeric VT_BSTR", Var::Str(L"8891"), S_OK, 8891},
        {"non-numeric VT_BSTR", Var::Str(L"eight"), DISP_E_TYPEMISMATCH, 0},
        {"VT_BSTR out of range", Var::Str(L"99999999999"), DISP_E_OVERFLOW, 0},
    };
    for (const Case& c : cases) {
        // Back to 1, a value that no case uses, so a refused put is seen to leave the port alone
        // and no case leans on the one before it.
        ASSERT_EQ(PutByName(pos_, L"Port", Var::I4(1)).hr, S_OK);
        const Outcome o = PutByName(pos_, L"Port", c.value);
        EXPECT_EQ(o.hr, c.hr) << c.label;
        EXPECT_EQ(GetByName(pos_, L"Port").result.Int(), c.hr == S_OK ? c.port : 1) << c.label;
    }
    // The component's own refusal still travels as an exception record.
    const Outcome refused = PutByName(pos_, L"Port", Var::I4(70000));
    ASSERT_EQ(refused.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(refused.scode, E_INVALIDARG);
    EXPECT_NE(refused.description.find(L"Port must be between"), std::wstring::npos);
    // Method parameters coerce the same way.
    ASSERT_EQ(PutByName(pos_, L"ConnectionType", Var::Str(L"1")).hr, S_OK);
    EXPECT_EQ(GetByName(pos_, L"ConnectionType").result.Int(), 1);
    const Outcome log = GetByName(pos_, L"SyncLastTransactions", {Var::I2(3), Var::R8(1.0)});
    ASSERT_EQ(log.hr, S_OK);
    EXPECT_EQ(GetByName(log.result.Dispatch(), L"StatusCode").result.Int(), -1) << "serial: refused at once";
    // With the type 1 above the status was -1; a different one, -7, for the string "2" shows that
    // the value reached the component as 2.
    const Outcome badType = GetByName(pos_, L"SyncLastTransactions", {Var::I2(3), Var::Str(L"2")});
    ASSERT_EQ(badType.hr, S_OK);
    EXPECT_EQ(GetByName(badType.result.Dispatch(), L"StatusCode").result.Int(), -7) << "type 2 arrived as 2";
}

TEST_F(LateBinding, APutWithoutItsNamedArgumentIsRefusedAndChangesNothing) {
    ASSERT_EQ(PutByName(pos_, L"Amount", Var::Str(L"1200")).hr, S_OK);
    // 7 is the DISPID of Amount. The value is a valid one, so only the missing named argument can
    // be the cause of the refusal.
    const Outcome o = Call(pos_, 7, kPut, {Var::Str(L"999")}, /*namedPut=*/false);
    EXPECT_EQ(o.hr, DISP_E_PARAMNOTFOUND);
    EXPECT_EQ(GetByName(pos_, L"Amount").result.Text(), L"1200");
    // A read-only property has no put at all.
    EXPECT_NE(PutByName(pos_, L"PcPosDllVersion", Var::Str(L"2")).hr, S_OK);
}

// The blocking operations against the simulator: one result each, the same
// outcome an AsyncSaleTransaction would have raised.
TEST_F(LateBinding, SyncSaleTransactionAnswersWithTheSalesResult) {
    AimAtSimulator();
    struct Case {
        const wchar_t* amount;
        LONG status;
        const wchar_t* responseCode;
    };
    // The amount picks the simulator's answer: 10000 is approved with code 00, 1051 is declined
    // with 51, and 4000 ends with status -5 and no response code.
    const Case cases[] = {{L"10000", 0, L"00"}, {L"1051", 1, L"51"}, {L"4000", -5, L""}};
    for (const Case& c : cases) {
        const std::string label = Utf8(c.amount, -1);
        ASSERT_EQ(PutByName(pos_, L"Amount", Var::Str(c.amount)).hr, S_OK);
        const Outcome sale = GetByName(pos_, L"SyncSaleTransaction");
        ASSERT_EQ(sale.hr, S_OK) << label;
        IDispatch* result = sale.result.Dispatch();
        // ASSERT, because the lines below call through this pointer.
        ASSERT_NE(result, nullptr) << label;
        EXPECT_EQ(GetByName(result, L"PcPosStatusCode").result.Int(), c.status) << label;
        // The same field by its number and with the property-get flag alone, where the line above
        // went by name with both flags.
        EXPECT_EQ(Call(result, 31, kGet).result.Int(), c.status) << label << " by DISPID";
        EXPECT_EQ(GetByName(result, L"ResponseCode").result.Text(), c.responseCode) << label;
        EXPECT_EQ(GetByName(result, L"Amount").result.Text(), c.amount) << label;
    }
}

TEST_F(LateBinding, SyncLastTransactionsListsTheSalesThroughCountAndItem) {
    AimAtSimulator();
    // Two sales in a known order, the second one declined. Only hr is checked, and it is S_OK for
    // a declined sale too; both are expected in the list.
    for (const wchar_t* amount : {L"10000", L"1051"}) {
        ASSERT_EQ(PutByName(pos_, L"Amount", Var::Str(amount)).hr, S_OK);
        ASSERT_EQ(GetByName(pos_, L"SyncSaleTransaction").hr, S_OK);
    }
    // Numbers as a script might hold them.
    const Outcome log = GetByName(pos_, L"SyncLastTransactions", {Var::Str(L"10"), Var::I2(1)});
    ASSERT_EQ(log.hr, S_OK);
    IDispatch* logs = log.result.Dispatch();
    ASSERT_NE(logs, nullptr);
    EXPECT_EQ(GetByName(logs, L"StatusCode").result.Int(), 0);
    ASSERT_EQ(GetByName(logs, L"Count").result.Int(), 2);

    // Item counts from 1, newest first, as Logs' bounds do.
    struct Entry {
        Var index;
        const wchar_t* amount;
        const wchar_t* responseCode;
    };
    // The sale of 1051 came last, so it is entry 1 and the sale of 10000 is entry 2. The string
    // "1" must find the same entry as the number 1.
    const Entry entries[] = {
        {Var::I4(1), L"1051", L"51"}, {Var::I2(2), L"10000", L"00"}, {Var::Str(L"1"), L"1051", L"51"}};
    for (const Entry& e : entries) {
        const Outcome item = GetByName(logs, L"Item", {e.index});
        ASSERT_EQ(item.hr, S_OK);
        ASSERT_NE(item.result.Dispatch(), nullptr);
        EXPECT_EQ(GetByName(item.result.Dispatch(), L"Amount").result.Text(), e.amount);
        EXPECT_EQ(GetByName(item.result.Dispatch(), L"ResponseCode").result.Text(), e.responseCode);
        EXPECT_FALSE(GetByName(item.result.Dispatch(), L"Outcome").result.Text().empty());
    }
    // With two entries, 0 and 3 are the nearest indexes outside the range, and -1 covers negative
    // ones. DISP_E_BADINDEX travels in the exception record's scode, while hr is DISP_E_EXCEPTION.
    for (LONG outside : {0L, 3L, -1L}) {
        const Outcome item = GetByName(logs, L"Item", {Var::I4(outside)});
        ASSERT_EQ(item.hr, DISP_E_EXCEPTION) << outside;
        EXPECT_EQ(item.scode, DISP_E_BADINDEX) << outside;
        EXPECT_NE(item.description.find(L"numbered from 1 to Count"), std::wstring::npos) << outside;
    }

    // Logs by name: the same entries as an array of references, bounds 1..Count.
    const Outcome array = GetByName(logs, L"Logs");
    ASSERT_EQ(array.hr, S_OK);
    ASSERT_EQ(array.result.vt(), VT_ARRAY | VT_DISPATCH);
    LONG lower = 0, upper = 0;
    // SafeArray dimensions are themselves numbered from 1, so the 1 here means the first
    // dimension. The array still belongs to array.result, which destroys it and releases its
    // references.
    SafeArrayGetLBound((*array.result).parray, 1, &lower);
    SafeArrayGetUBound((*array.result).parray, 1, &upper);
    EXPECT_EQ(lower, 1);
    EXPECT_EQ(upper, 2);
}

// Each record's every member, by the names its type information gives: the
// fields answer, the positions without a field refuse, none is unknown.
TEST_F(LateBinding, EveryMemberOfTheRecordsAnswersByName) {
    AimAtSimulator();
    ASSERT_EQ(PutByName(pos_, L"Amount", Var::Str(L"10000")).hr, S_OK);
    Outcome sale = GetByName(pos_, L"SyncSaleTransaction");
    // Comes after the sale so that the list has an entry; entry 1 then supplies the _PcPosLog
    // object to examine.
    Outcome log = GetByName(pos_, L"SyncLastTransactions", {Var::I4(5), Var::I4(1)});
    ASSERT_EQ(sale.hr, S_OK);
    ASSERT_EQ(log.hr, S_OK);
    Outcome entry = GetByName(log.result.Dispatch(), L"Item", {Var::I4(1)});
    ASSERT_EQ(entry.hr, S_OK);

    // The objects are borrowed from sale, log and entry, which must outlive the table. members is
    // the number of functions expected in the type information, so it changes with the type
    // library.
    struct Record {
        const char* label;
        IDispatch* object;
        const IID& iid;
        int members;
    };
    const Record records[] = {
        {"_PcPosTransactionResult", sale.result.Dispatch(), IID__PcPosTransactionResult, 35},
        {"_PcPosLogResult", log.result.Dispatch(), IID__PcPosLogResult, 11},
        {"_PcPosLog", entry.result.Dispatch(), IID__PcPosLog, 22},
    };
    for (const Record& r : records) {
        ITypeInfo* info = nullptr;
        ASSERT_EQ(r.object->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info), S_OK) << r.label;
        TYPEATTR* attr = nullptr;
        info->GetTypeAttr(&attr);
        EXPECT_EQ(attr->guid, r.iid) << r.label;
        // Copied out because attr is invalid once it has been released on the next line.
        const UINT functions = attr->cFuncs;
        info->ReleaseTypeAttr(attr);
        int own = 0;
        for (UINT i = 0; i < functions; ++i) {
            FUNCDESC* f = nullptr;
            info->GetFuncDesc(i, &f);
            BSTR name = nullptr;
            UINT got = 0;
            // Room for one name only, so this gets the member's name and not those of its
            // parameters.
            info->GetNames(f->memid, &name, 1, &got);
            // Copied before the FUNCDESC it sits in is released; the name is likewise copied into
            // a wstring before its BSTR is freed.
            const MEMBERID memid = f->memid;
            info->ReleaseFuncDesc(f);
            const std::wstring member = name;
            SysFreeString(name);
            // IUnknown's and IDispatch's own, listed in a dual interface's description.
            if (memid < 1 || memid >= 0x60000000) continue;
            ++own;
            const std::string label = std::string(r.label) + "." + Utf8(member.c_str(), -1);
            EXPECT_EQ(IdOf(r.object, member.c_str()), memid) << label;
            // Item is the one member called with an argument; index 1 is valid because the list
            // holds the sale made above.
            const bool takesIndex = member == L"Item";
            const Outcome o =
                Call(r.object, memid, kMethod, takesIndex ? std::vector<Var>{Var::I4(1)} : std::vector<Var>{});
            // rfind from position 0 matches only at the start of the name, so this asks whether it
            // begins with "Reserved".
            if (member.rfind(L"Reserved", 0) == 0) {
                EXPECT_EQ(o.hr, DISP_E_EXCEPTION) << label;
                EXPECT_EQ(o.scode, E_NOTIMPL) << label;
            } else {
                EXPECT_EQ(o.hr, S_OK) << label;
                // A success that leaves the result empty would mean that the field gave no value.
                EXPECT_NE(o.result.vt(), VT_EMPTY) << label;
            }
        }
        // Guards the loop itself: if the filter skipped too much, or the type information lost a
        // member, the checks above would pass without having covered everything.
        EXPECT_EQ(own, r.members) << r.label;
        info->Release();
    }
    // The sale's result still holds its amount after every one of its members has been called.
    EXPECT_EQ(GetByName(sale.result.Dispatch(), L"Amount").result.Text(), L"10000");
}

}  // namespace
