// The component's members as a host calls them: settings by name and early
// bound, the rules for failing (status plus description, nothing stale on
// success), activation, and the members this component does not offer.
#include "ComponentFixture.h"
#include "automation/Dispatch.h"
#include "automation/Errors.h"
#include "component/Timing.h"
#include "support/Runtime.h"

namespace pcpos::component::test {
namespace {

using ole::Variant;

// Sends a property put through Invoke and hands back the raw status, so that a test can form calls
// a well-behaved caller would not. The arguments come by value because DISPPARAMS needs non-const
// pointers, and this copy stays alive until Invoke returns.
HRESULT InvokePut(IDispatch* target, ole::DISPID id, std::vector<Variant> args, bool namedPut = true,
                  ole::EXCEPINFO* excep = nullptr) {
    // Automation wants the new value of a put labelled with this id. DISPPARAMS keeps only its
    // address, so the label has to be a local that outlives the call.
    ole::DISPID putId = ole::DISPID_PROPERTYPUT;
    // An empty vector has no front() to point at, hence the null pointer beside a count of 0. With
    // namedPut false the value still travels, but as a positional argument.
    ole::DISPPARAMS params{args.empty() ? nullptr : args.front().Ptr(), namedPut ? &putId : nullptr,
                           static_cast<ole::UINT>(args.size()), namedPut ? 1u : 0u};
    std::uint32_t argErr = 0;
    return target->Invoke(id, ole::GUID_NULL, ole::LOCALE_USER_DEFAULT, ole::DISPATCH_PROPERTYPUT, &params, nullptr,
                          excep, &argErr);
}

// Returns whatever the lookup left in id, even when it failed. A caller that passes no hr
// therefore doesn't notice an unknown name here, only later when the id is used.
ole::DISPID IdOf(IDispatch* target, const char16_t* name, HRESULT* hr = nullptr) {
    // LPOLESTR points to writable characters, so the constant name is copied into a buffer of its
    // own first.
    rtl::String copy(name);
    ole::LPOLESTR names[] = {ole::OleStr(copy.data())};
    ole::DISPID id = 12345;
    const HRESULT r = target->GetIDsOfNames(ole::GUID_NULL, names, 1, ole::LOCALE_USER_DEFAULT, &id);
    if (hr) *hr = r;
    return id;
}

// Reads a property late bound. A failing status becomes an exception in OleCheck, so a test can't
// go on to compare a value that was not delivered.
Variant GetByName(IDispatch* target, const char16_t* name) {
    ole::DISPPARAMS none{};
    Variant value;
    ole::OleCheck(target->Invoke(IdOf(target, name), ole::GUID_NULL, ole::LOCALE_USER_DEFAULT,
                                 ole::DISPATCH_PROPERTYGET, &none, value.Ptr(), nullptr, nullptr));
    return value;
}

using MembersTest = ComponentTest;

// Each value is written by name and read back twice, through the early bound getter and by name.
// Both routes must reach the same stored setting.
TEST_F(MembersTest, TextPropertiesWrittenByNameReadBackThroughTheirGetters) {
    struct Case {
        const char16_t* name;
        rtl::String value;
        // A pointer to the getter, calling convention included, lets one loop body serve all the
        // rows.
        HRESULT (STDMETHODCALLTYPE IPcPosActivex::*getter)(ole::BSTR*);
    };
    // The Amount row mixes Persian digits for 1200 with plain words. It must come back unchanged,
    // which shows that the put stores the text as given and does not validate or normalise it.
    const Case cases[] = {
        {u"Ip", u"127.0.0.1", &IPcPosActivex::get_Ip},
        {u"ComPortName", u"/dev/ttyUSB0", &IPcPosActivex::get_ComPortName},
        {u"RetryTimeOut", u"5000,4000,5000", &IPcPosActivex::get_RetryTimeOut},
        {u"ResponseTimeout", u"120000,5000,5000", &IPcPosActivex::get_ResponseTimeout},
        {u"Amount", u"\u06F1\u06F2\u06F0\u06F0 not checked here", &IPcPosActivex::get_Amount},
        {u"SerialNo", u"SN 42", &IPcPosActivex::get_SerialNo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.name));
        ole::PutPropertyByName(pos.Get(), c.name, c.value);
        BStr read;
        ASSERT_EQ((pos.Get()->*c.getter)(read.Put()), ole::S_OK);
        EXPECT_EQ(read, c.value);
        EXPECT_EQ(GetByName(pos.Get(), c.name).bstrView(), c.value) << "get by name";
    }
    // Automation names do not depend on case.
    ole::PutPropertyByName(pos.Get(), u"iP", u"::1");
    BStr ip;
    ole::OleCheck(pos->get_Ip(ip.Put()));
    EXPECT_EQ(ip, u"::1");
}

// The two routes cross over: Port is written by name and read early bound, ConnectionType is
// written early bound and read by name.
TEST_F(MembersTest, NumericPropertiesByNameAndEarlyBound) {
    ASSERT_EQ(InvokePut(pos.Get(), IdOf(pos.Get(), u"Port"), {Variant::Int(9100)}), ole::S_OK);
    ole::OleCheck(pos->put_ConnectionType(1));
    // Both start at 0, which neither expectation accepts, so a getter that succeeds without
    // writing its output is caught.
    ole::LONG port = 0, type = 0;
    ole::OleCheck(pos->get_Port(&port));
    ole::OleCheck(pos->get_ConnectionType(&type));
    EXPECT_EQ(port, 9100);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(GetByName(pos.Get(), u"ConnectionType").lVal(), 1);
}

TEST_F(MembersTest, MalformedPutsAreRefusedWithTheirOwnStatus) {
    const ole::DISPID ip = IdOf(pos.Get(), u"Ip");
    const ole::DISPID port = IdOf(pos.Get(), u"Port");
    Variant text = Variant::Str(u"127.0.0.9");
    // One level of reference. The table wraps this in a second one, which makes the chain that has
    // to be refused.
    Variant referenceToText = Variant::RefVariant(text.Ptr());
    struct Case {
        const char* what;
        ole::DISPID id;
        std::vector<Variant> args;
        bool namedPut;
        HRESULT expected;
    };
    const Case cases[] = {
        {"number for a text", ip, {Variant::Int(1)}, true, ole::DISP_E_TYPEMISMATCH},
        {"text for a number", port, {Variant::Str(u"8888")}, true, ole::DISP_E_TYPEMISMATCH},
        // A chain of variant references: the runtime refuses to follow it.
        {"reference to a variant reference",
         ip,
         {Variant::RefVariant(referenceToText.Ptr())},
         true,
         ole::DISP_E_TYPEMISMATCH},
        {"no value", ip, {}, true, ole::DISP_E_BADPARAMCOUNT},
        {"two values", ip, {Variant::Str(u"a"), Variant::Str(u"b")}, true, ole::DISP_E_BADPARAMCOUNT},
        {"value not named as the put", ip, {Variant::Str(u"a")}, false, ole::DISP_E_PARAMNOTFOUND},
        {"read-only property",
         IdOf(pos.Get(), u"PcPosDllVersion"),
         {Variant::Str(u"9")},
         true,
         ole::DISP_E_MEMBERNOTFOUND},
        {"no such member", 4242, {Variant::Str(u"a")}, true, ole::DISP_E_MEMBERNOTFOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The whole row is judged by the status alone. InvokePut copies the arguments, so the
        // const table stays intact.
        EXPECT_EQ(InvokePut(pos.Get(), c.id, c.args, c.namedPut), c.expected);
    }
    BStr still;
    ole::OleCheck(pos->get_Ip(still.Put()));
    EXPECT_EQ(still, u"127.0.0.1") << "a refused put must not change the setting";

    HRESULT hr = ole::S_OK;
    IdOf(pos.Get(), u"BaudRate", &hr);
    EXPECT_EQ(hr, ole::DISP_E_UNKNOWNNAME);
    // The helper that puts by name must report the unknown name by throwing, since it has no
    // status to return.
    EXPECT_THROW(ole::PutPropertyByName(pos.Get(), u"BaudRate", u"9600"), ole::EOleError);
}

TEST_F(MembersTest, RejectedValueReachesALateBoundCallerAsAnException) {
    ole::EXCEPINFO excep{};
    // 70000 is a valid integer, so it passes the type check and is turned down for its range. Late
    // bound, the status only says that an exception occurred; the real code, E_INVALIDARG, is in
    // scode.
    EXPECT_EQ(InvokePut(pos.Get(), IdOf(pos.Get(), u"Port"), {Variant::Int(70000)}, true, &excep),
              ole::DISP_E_EXCEPTION);
    // The record's strings are the caller's now.
    const BStr source = BStr::Attach(excep.bstrSource);
    const BStr description = BStr::Attach(excep.bstrDescription);
    EXPECT_EQ(excep.scode, ole::E_INVALIDARG);
    EXPECT_EQ(source, u"PcPos reference component");
    EXPECT_NE(Utf8(description).find("Port must be between 1 and 65535"), std::string::npos);
    EXPECT_FALSE(ole::GetErrorInfo().has_value()) << "the description moved into the exception record";
    // Early bound there is no exception record: the code comes back directly and the description
    // is left in the error info.
    EXPECT_EQ(pos->put_ConnectionType(2), ole::E_INVALIDARG);
    EXPECT_NE(Utf8(ole::GetErrorInfo().value_or(u"")).find("ConnectionType must be 0"), std::string::npos);
}

TEST_F(MembersTest, FailureLeavesADescriptionAndSuccessClearsIt) {
    EXPECT_EQ(pos->AsyncCardInfo(), ole::E_NOTIMPL);
    // Planted so that the successful getter below has something to clear; without it the final
    // check could pass by accident.
    ole::SetErrorInfo(u"left over");
    BStr version;
    ASSERT_EQ(pos->get_PcPosDllVersion(version.Put()), ole::S_OK);
    EXPECT_EQ(version, u"1.0.0.0 (reference component)");
    EXPECT_FALSE(ole::GetErrorInfo().has_value()) << "a successful member left a stale description";

    // Through the adapter's rule: the description becomes the message.
    try {
        ole::OleCheck(pos->AsyncGetAccounts());
        // Reached only if OleCheck accepted the failing status without throwing.
        FAIL() << "expected a failure";
    } catch (const ole::EOleException& e) {
        EXPECT_EQ(e.ErrorCode(), ole::E_NOTIMPL);
        EXPECT_EQ(e.Message(), u"Account listing is not supported by the reference component");
    }
}

TEST_F(MembersTest, EveryUnofferedMemberFailsAtOnceAndNamesTheFeature) {
    // These three pointers hold a non-null address of the wrong type on purpose and must not be
    // dereferenced. They stand for the garbage an uninitialised caller would pass, so that the
    // null checks at the end prove the members overwrote them.
    _PcPosCardInfo* ci = reinterpret_cast<_PcPosCardInfo*>(this);
    _PcPosAccountsInfo* ai = reinterpret_cast<_PcPosAccountsInfo*>(this);
    _PcPosDeviceInfo* di = reinterpret_cast<_PcPosDeviceInfo*>(this);
    IPcPosActivex* p = pos.Get();
    struct Case {
        const char* member;
        // The lambdas capture by reference, so the Sync members write to the very pointers checked
        // after the loop.
        std::function<HRESULT()> call;
        const char* feature;
    };
    const Case cases[] = {
        {"AsyncCardInfo", [&] { return p->AsyncCardInfo(); }, "Card information"},
        {"SyncCardInfo", [&] { return p->SyncCardInfo(&ci); }, "Card information"},
        {"StartGettingCardInfo", [&] { return p->StartGettingCardInfo(); }, "Card information"},
        {"StopGettingCardInfo", [&] { return p->StopGettingCardInfo(); }, "Card information"},
        {"AsyncGetAccounts", [&] { return p->AsyncGetAccounts(); }, "Account listing"},
        {"SyncGetAccounts", [&] { return p->SyncGetAccounts(&ai); }, "Account listing"},
        {"AsyncGetPosDeviceInfo", [&] { return p->AsyncGetPosDeviceInfo(); }, "Device information"},
        {"SyncGetPosDeviceInfo", [&] { return p->SyncGetPosDeviceInfo(&di); }, "Device information"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        // Neighbouring rows expect the same text, so a description left by the row before could
        // otherwise pass for this one's.
        ole::ClearErrorInfo();
        EXPECT_EQ(c.call(), ole::E_NOTIMPL);
        EXPECT_EQ(Utf8(ole::GetErrorInfo().value_or(u"")),
                  std::string(c.feature) + " is not supported by the reference component");
    }
    // Output parameters never keep garbage a caller might release.
    EXPECT_EQ(ci, nullptr);
    EXPECT_EQ(ai, nullptr);
    EXPECT_EQ(di, nullptr);
    // The status alone can't show that an Async member started nothing, so the test also waits
    // briefly for an event that must not come.
    EXPECT_EQ(WaitForEvents(1, 100ms).size(), 0u) << "a refused member raised an event";
}

// Every setting is first moved off its default, otherwise a reset that skipped one would go
// unseen.
TEST_F(MembersTest, NewPcPosRestoresEveryDefault) {
    ole::PutPropertyByName(pos.Get(), u"Ip", u"10.1.2.3");
    ole::PutPropertyByName(pos.Get(), u"Amount", u"5000");
    ole::PutPropertyByName(pos.Get(), u"RetryTimeOut", u"1,1,1");
    ole::PutPropertyByName(pos.Get(), u"ResponseTimeout", u"1,1,1");
    ole::PutPropertyByName(pos.Get(), u"SerialNo", u"x");
    ole::PutPropertyByName(pos.Get(), u"ComPortName", u"/dev/ttyS1");
    ole::OleCheck(pos->put_Port(1));
    ole::OleCheck(pos->put_ConnectionType(1));

    ASSERT_EQ(pos->NewPcPos(), ole::S_OK);

    BStr ip, amount, retry, response, serial, com;
    // The default connection type is 0, so type starts at -1 to tell a delivered 0 from an output
    // left untouched. For port, 0 is already different from 8888.
    ole::LONG port = 0, type = -1;
    ole::OleCheck(pos->get_Ip(ip.Put()));
    ole::OleCheck(pos->get_Amount(amount.Put()));
    ole::OleCheck(pos->get_RetryTimeOut(retry.Put()));
    ole::OleCheck(pos->get_ResponseTimeout(response.Put()));
    ole::OleCheck(pos->get_SerialNo(serial.Put()));
    ole::OleCheck(pos->get_ComPortName(com.Put()));
    ole::OleCheck(pos->get_Port(&port));
    ole::OleCheck(pos->get_ConnectionType(&type));
    EXPECT_EQ(ip, u"127.0.0.1");
    EXPECT_EQ(port, 8888);
    EXPECT_EQ(amount, u"");
    EXPECT_EQ(retry, kDefaultRetryTimeOut);
    EXPECT_EQ(response, kDefaultResponseTimeout);
    EXPECT_EQ(serial, u"");
    EXPECT_EQ(com, u"");
    EXPECT_EQ(type, 0);
}

TEST_F(MembersTest, CreationNeedsAnInitialisedThread) {
    // The system's runtime refuses such a thread before it asks any factory,
    // so the factory's own refusal, with its description, is tried as well.
    struct Attempt {
        HRESULT hr = ole::S_OK;
        void* made = nullptr;
        std::optional<rtl::String> description;
    };
    Attempt byClass, byFactory;
    // A new thread starts without an initialised apartment. The error info belongs to the thread,
    // so each description has to be fetched here, right after its call; join then makes the
    // results ready to read outside.
    std::thread([&] {
        byClass.hr = ole::CoCreateInstance(CLASS_PcPosActivex, IID_IPcPosActivex, &byClass.made);
        byClass.description = ole::GetErrorInfo();
        byFactory.hr = CreateReferenceComponent(IID_IPcPosActivex, &byFactory.made);
        byFactory.description = ole::GetErrorInfo();
    }).join();
    for (const Attempt* a : {&byClass, &byFactory}) {
        // The factory must describe its refusal in either case. Creation by class id is held to
        // that only when the runtime is not the system's, which refuses before the component can
        // say anything.
        const bool described = a == &byFactory || !pcpos_test::RuntimeIsSystems();
        SCOPED_TRACE(a == &byClass ? "by class id" : "by the factory");
        EXPECT_EQ(a->hr, ole::CO_E_NOTINITIALIZED);
        EXPECT_EQ(a->made, nullptr);
        if (!described) continue;
        ASSERT_TRUE(a->description.has_value());
        EXPECT_NE(Utf8(*a->description).find("initialised apartment"), std::string::npos);
    }
}

TEST_F(MembersTest, AnswersForItsInterfacesAndItsOneConnectionPoint) {
    EXPECT_TRUE(pos.As<IDispatch>());
    EXPECT_TRUE(pos.As<ole::IUnknown>());
    // The log interface belongs to a different object, so asking the component for it must yield
    // an empty pointer.
    EXPECT_FALSE(pos.As<_PcPosLog>());
    auto container = pos.As<ole::IConnectionPointContainer>();
    ASSERT_TRUE(container);
    ComPtr<ole::IConnectionPoint> point;
    // The component implements this interface but does not raise events through it, so it has no
    // connection point. Only the events interface has one.
    EXPECT_EQ(container->FindConnectionPoint(IID_IPcPosActivex, point.Put()), ole::CONNECT_E_NOCONNECTION);
    ASSERT_EQ(container->FindConnectionPoint(DIID_IPcPosActivexEvents, point.Put()), ole::S_OK);
    ComPtr<ole::IConnectionPointContainer> back;
    ASSERT_EQ(point->GetConnectionPointContainer(back.Put()), ole::S_OK);
    // Interface pointers of one object may differ, and only IUnknown is guaranteed to be the same
    // each time. Comparing that shows the connection point leads back to the component itself.
    EXPECT_EQ(back.As<ole::IUnknown>(), pos.As<ole::IUnknown>()) << "one identity";
}

}  // namespace
}  // namespace pcpos::component::test
