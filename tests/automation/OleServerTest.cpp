// The server wrapper's event sink: what it answers, how arguments reach
// DispatchEvent and come back, and what happens to failures and late events.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Probes.h"
#include "support/Runtime.h"
#include "TestServer.h"
#include "automation/ConnectionPoints.h"
#include "automation/Errors.h"

namespace ole = pcpos::ole;
namespace rtl = pcpos::rtl;

namespace {

using ole::ComPtr;
using ole::Guid;
using ole::HRESULT;
using ole::Variant;
using probes::Refs;
using probes::TestServer;
using probes::U8;

// Each test gets a fresh fixture whose handler turns exceptions escaping from event code into text
// in `reported`, so a test can assert both that a failure was reported and that none was. The
// handler is installed through a free function and captures this fixture, so SetUp and TearDown
// must stay paired.
class EventSink : public ::testing::Test {
protected:
    void SetUp() override {
        ole::SetEventErrorHandler([this](std::exception_ptr e) {
            try {
                // An exception_ptr cannot be inspected directly; rethrowing it here lets the catch
                // clauses sort it by type, and nothing leaves the handler itself.
                std::rethrow_exception(e);
            } catch (const std::exception& ex) {
                reported.push_back(ex.what());
            } catch (...) {
                reported.push_back("(not a std::exception)");
            }
        });
    }
    // The installed lambda holds a pointer to this fixture, which is destroyed after the test;
    // left in place, it would write into a dead `reported` when a later event fails.
    void TearDown() override { ole::SetEventErrorHandler(nullptr); }

    // Invokes with arguments given first-to-last, the way they travel.
    static HRESULT Raise(ole::IDispatch* sink, ole::DISPID id, std::vector<Variant> firstToLast) {
        // Automation passes arguments last-to-first, so {"first", 2, false} becomes rgvarg[0] =
        // false, rgvarg[1] = 2, rgvarg[2] = "first". By-reference Variants are copied as
        // references, so write-backs still reach the test's own variables after this vector is
        // gone.
        std::vector<Variant> rgvarg(firstToLast.rbegin(), firstToLast.rend());
        // A Variant is its VARIANT, so the vector is the argument array.
        ole::DISPPARAMS p{rgvarg.empty() ? nullptr : rgvarg.front().Ptr(), nullptr,
                          static_cast<ole::UINT>(rgvarg.size()), 0};
        // No result, exception info or argument-error slot is supplied, so every call made through
        // here also exercises the sink with those outputs null.
        return sink->Invoke(id, ole::GUID_NULL, ole::LOCALE_USER_DEFAULT, ole::DISPATCH_METHOD, &p, nullptr, nullptr,
                            nullptr);
    }

    // Texts in the order the failures were reported; a test that expects no failure checks that it
    // is empty.
    std::vector<std::string> reported;
};

// The accepted interfaces must all yield the sink's own pointer, and the refused ones must clear
// the output. The type information calls then show a sink that offers no type info and resolves no
// names, so events are raised by number alone.
TEST_F(EventSink, AnswersOnlyIUnknownIDispatchAndTheEventInterface) {
    TestServer server;
    ole::IDispatch* sink = server.EventDispatch();
    ASSERT_NE(sink, nullptr);
    for (const Guid& iid : {ole::IID_IUnknown, ole::IID_IDispatch, probes::kServerEvents}) {
        void* got = nullptr;
        EXPECT_EQ(sink->QueryInterface(iid, &got), ole::S_OK) << U8(ole::GuidToString(iid));
        EXPECT_EQ(got, static_cast<void*>(sink));
        // A successful QueryInterface hands over a counted reference; without this release the
        // sink would outlive the server.
        if (got) static_cast<ole::IUnknown*>(got)->Release();
    }
    for (const Guid& iid : {probes::kServerIntf, probes::kServerClass, ole::IID_IConnectionPoint, ole::GUID_NULL}) {
        // A non-null starting value makes the later null check meaningful: it passes only if the
        // refusing call itself cleared the pointer.
        void* got = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(sink->QueryInterface(iid, &got), ole::E_NOINTERFACE) << U8(ole::GuidToString(iid));
        EXPECT_EQ(got, nullptr);
    }

    // Starts away from the expected answer, so the zero below has to come from the sink.
    std::uint32_t count = 99;
    EXPECT_EQ(sink->GetTypeInfoCount(&count), ole::S_OK);
    EXPECT_EQ(count, 0u);
    ole::ITypeInfo* info = reinterpret_cast<ole::ITypeInfo*>(0x1);
    EXPECT_EQ(sink->GetTypeInfo(0, 0, &info), ole::E_NOTIMPL);
    EXPECT_EQ(info, nullptr);
    char16_t name[] = u"SaleResultEvent";
    ole::LPOLESTR names[] = {ole::OleStr(name)};
    ole::DISPID id = 0;
    EXPECT_EQ(sink->GetIDsOfNames(ole::GUID_NULL, names, 1, 0, &id), ole::E_NOTIMPL);
}

// Raise reverses the list and the sink must reverse it back, so the handler's index 0 is the first
// declared parameter. An empty list travels as a null array with a count of zero.
TEST_F(EventSink, ArgumentsArriveInDeclarationOrder) {
    TestServer server;
    ASSERT_EQ(Raise(server.EventDispatch(), 16, {Variant::Str(u"first"), Variant::Int(2), Variant::Bool(false)}),
              ole::S_OK);
    ASSERT_EQ(server.events, 1);
    EXPECT_EQ(server.lastId, 16);
    ASSERT_EQ(server.lastParams.size(), 3u);
    EXPECT_EQ(server.lastParams[0].bstrView(), u"first");
    EXPECT_EQ(server.lastParams[1].lVal(), 2);
    EXPECT_EQ(server.lastParams[2].vt(), ole::VT_BOOL);

    ASSERT_EQ(Raise(server.EventDispatch(), 20, {}), ole::S_OK);
    EXPECT_TRUE(server.lastParams.empty());
    // No parameter block at all is an event without arguments too.
    EXPECT_EQ(
        server.EventDispatch()->Invoke(21, ole::GUID_NULL, 0, ole::DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr),
        ole::S_OK);
    // The id moves from 20 to 21, which shows that the call with a null parameter block was
    // delivered and not merely answered with S_OK.
    EXPECT_EQ(server.lastId, 21);
}

// Covers the round trip: the sink reads through each reference into a value, runs the handler,
// then stores changed values back through the original pointers. Index 3 is left alone by the
// handler and index 4 has no storage to write to, so neither may disturb the caller.
TEST_F(EventSink, ByReferenceArgumentsAreReadAndWhatTheHandlerChangesGoesBack) {
    TestServer server;
    ole::LONG code = 5;
    ole::BSTR text = ole::SysAllocString(ole::OleStr(u"before"));  // the caller's: replaced by the handler's text
    ole::VariantBool flag = ole::VARIANT_FALSE;
    ole::LONG untouched = 9;
    Variant anything = Variant::Str(u"was text");
    std::vector<Variant> seen;
    server.onEvent = [&](ole::DISPID, std::vector<Variant>& params) {
        // Taken before the assignments below, since those overwrite the same vector and would hide
        // what the sink first delivered.
        seen = params;
        params[0] = Variant::Int(6);
        params[1] = Variant::Str(u"after");
        params[2] = Variant::Bool(true);
        params[4] = Variant::Str(u"by value: nowhere to go");
        params[5] = Variant::Int(12);  // a variant by reference takes any type
    };
    ASSERT_EQ(Raise(server.EventDispatch(), 16,
                    {Variant::RefInt(&code), Variant::RefStr(&text), Variant::RefBool(&flag),
                     Variant::RefInt(&untouched), Variant::Str(u"plain"), Variant::RefVariant(anything.Ptr())}),
              ole::S_OK);

    ASSERT_EQ(seen.size(), 6u);
    // The handler sees values, never references into the caller's storage.
    EXPECT_EQ(seen[0].vt(), ole::VT_I4);
    EXPECT_EQ(seen[0].lVal(), 5);
    EXPECT_EQ(seen[1].vt(), ole::VT_BSTR);
    EXPECT_EQ(seen[1].bstrView(), u"before");
    EXPECT_EQ(seen[2].vt(), ole::VT_BOOL);
    EXPECT_EQ(seen[3].lVal(), 9);
    EXPECT_EQ(seen[5].vt(), ole::VT_BSTR);
    EXPECT_EQ(seen[5].bstrView(), u"was text");

    EXPECT_EQ(code, 6);
    EXPECT_EQ(ole::BstrView(text), u"after");
    // The slot now holds the string written back by the sink, and it belongs to the caller, so the
    // test frees that one and not the string it allocated.
    ole::SysFreeString(text);
    EXPECT_EQ(flag, ole::VARIANT_TRUE);
    EXPECT_EQ(untouched, 9);
    // The variant held a string before the event; a VT_VARIANT reference lets the type change
    // along with the value, here from VT_BSTR to VT_I4.
    EXPECT_EQ(anything.vt(), ole::VT_I4);
    EXPECT_EQ(anything.lVal(), 12);
}

// Each row passes one reference and expects the type it points at, with no VT_BYREF left. Objects
// must come with a counted reference and arrays as a separate copy, so that the handler's values
// do not depend on the caller's storage.
TEST_F(EventSink, EveryByReferenceTypeIsReadThroughToAValueOfItsOwn) {
    TestServer server;
    auto object = ole::MakeObject<probes::Counted>();
    // The two slots are plain pointers that add no reference; `object` keeps the target alive for
    // the whole test.
    ole::IDispatch* dispatchSlot = object.Get();
    ole::IUnknown* unknownSlot = object.Get();
    Variant unknownInVariant = Variant::Unknown(object.Get());
    ole::SHORT shortValue = -12;
    ole::SCODE errorValue = ole::E_ABORT;
    ole::BYTE byteValue = 200;
    // Detach passes ownership of the array to this function, which destroys it at the end; the
    // by-reference argument never frees it.
    ole::SAFEARRAY* arraySlot = ole::SafeArrayPtr::Vector(ole::VT_I4, 1, 2).Detach();
    // Builds references for types without a factory used here. For the array row the flags combine
    // to VT_BYREF | VT_ARRAY | VT_I4, and byref holds the address of the slot, not the array
    // pointer itself.
    auto reference = [](ole::VARTYPE vt, void* p) {
        ole::VARIANT v{};
        v.vt = static_cast<ole::VARTYPE>(ole::VT_BYREF | vt);
        v.byref = p;
        return Variant::Attach(v);  // a reference owns nothing: clearing it frees nothing
    };
    struct Case {
        const char* name;
        Variant arg;
        ole::VARTYPE vt;
    };
    const Case cases[] = {
        {"dispatch", Variant::RefDispatch(&dispatchSlot), ole::VT_DISPATCH},
        {"unknown", Variant::RefUnknown(&unknownSlot), ole::VT_UNKNOWN},
        {"variant holding an unknown", Variant::RefVariant(unknownInVariant.Ptr()), ole::VT_UNKNOWN},
        {"short", reference(ole::VT_I2, &shortValue), ole::VT_I2},
        {"error", reference(ole::VT_ERROR, &errorValue), ole::VT_ERROR},
        {"byte", reference(ole::VT_UI1, &byteValue), ole::VT_UI1},
        {"array", reference(ole::VT_ARRAY | ole::VT_I4, &arraySlot), ole::VT_ARRAY | ole::VT_I4},
    };
    // Measured after every holder above exists, so references those hold are part of the baseline
    // and only the ones added by an event show up as a difference.
    const std::uint32_t refsBefore = Refs(object.Get());
    for (const Case& c : cases) {
        std::uint32_t refsDuring = 0;
        server.onEvent = [&](ole::DISPID, std::vector<Variant>& params) {
            // Counted inside the handler because the sink's temporary copy is gone once Invoke
            // returns. Rows without an object leave refsDuring at zero, and the switch does not
            // look at it for them.
            if (params.at(0).ObjectReference()) refsDuring = Refs(params[0].ObjectReference());
        };
        ASSERT_EQ(Raise(server.EventDispatch(), 16, {c.arg}), ole::S_OK) << c.name;
        ASSERT_EQ(server.lastParams.size(), 1u) << c.name;
        const Variant& got = server.lastParams[0];
        EXPECT_EQ(got.vt(), c.vt) << c.name;
        switch (c.vt) {
            case ole::VT_DISPATCH:
            case ole::VT_UNKNOWN:
                EXPECT_EQ(got.ObjectReference(), static_cast<ole::IUnknown*>(object.Get())) << c.name;
                // The handler's copy held a reference of its own while it ran.
                EXPECT_EQ(refsDuring, refsBefore + 2) << c.name << " (the copy and the recorded one)";
                break;
            case ole::VT_I2:
                EXPECT_EQ(got.Raw().iVal, -12);
                break;
            case ole::VT_ERROR:
                EXPECT_EQ(got.scode(), ole::E_ABORT);
                break;
            case ole::VT_UI1:
                EXPECT_EQ(got.Raw().bVal, 200);
                break;
            default:
                ASSERT_NE(got.parray(), nullptr);
                EXPECT_NE(got.parray(), arraySlot) << "the array is the caller's: the handler gets a copy";
                break;
        }
        // The recorded parameters still hold a reference to the object; they must be dropped
        // before the count can return to the baseline checked next.
        server.lastParams.clear();
        EXPECT_EQ(Refs(object.Get()), refsBefore) << c.name;
    }
    // Calling front() on an empty vector would be undefined, but gtest evaluates the streamed
    // message only when the check fails, and then there is an element.
    EXPECT_TRUE(reported.empty()) << reported.front();
    ole::SafeArrayDestroy(arraySlot);
}

// Arguments the sink cannot hand on: a record (no event takes one, and
// copying it would call into the component), or a type the runtime refuses.
// The component hears a status and the argument's position; nothing is
// thrown through its call, and no handler runs.
TEST_F(EventSink, AnArgumentThatCannotBeCopiedIsAnsweredWithAStatus) {
    TestServer server;
    int recordData = 0;
    struct Case {
        const char* name;
        ole::VARTYPE vt;
        void* byref;
        HRESULT status;
    };
    // Both record rows expect a type mismatch whether or not they are by reference, while the
    // unknown type 0x0FFF gets a status that depends, by reference, on which runtime is in use.
    const Case cases[] = {
        {"record", ole::VT_RECORD, nullptr, ole::DISP_E_TYPEMISMATCH},
        {"record by reference", ole::VT_BYREF | ole::VT_RECORD, &recordData, ole::DISP_E_TYPEMISMATCH},
        {"no automation type", 0x0FFF, nullptr, ole::DISP_E_BADVARTYPE},
        // The system's copy calls a reference to no type an invalid argument.
        {"reference to no automation type", ole::VT_BYREF | 0x0FFF, &recordData,
         pcpos_test::RuntimeIsSystems() ? ole::E_INVALIDARG : ole::DISP_E_BADVARTYPE},
    };
    for (const Case& c : cases) {
        // The event's first argument cannot be copied, its second can: the
        // position named is the first's place in the array (the last).
        ole::VARIANTARG rgvarg[2]{};
        // The raw argument structs own nothing, so this BStr keeps the string alive through the
        // call and frees it afterwards. The array is built by hand because Raise takes Variants
        // and passes no slot for the argument position.
        ole::BStr second = u"second";
        rgvarg[0].vt = ole::VT_BSTR;
        rgvarg[0].bstrVal = second.Get();
        rgvarg[1].vt = c.vt;
        rgvarg[1].byref = c.byref;
        ole::DISPPARAMS p{rgvarg, nullptr, 2, 0};
        // 99 is no valid index into two arguments, so the expected 1 can only have been stored by
        // the sink.
        ole::UINT argErr = 99;
        HRESULT hr = ole::S_OK;
        EXPECT_NO_THROW(hr = server.EventDispatch()->Invoke(16, ole::GUID_NULL, ole::LOCALE_USER_DEFAULT,
                                                            ole::DISPATCH_METHOD, &p, nullptr, nullptr, &argErr))
            << c.name;
        EXPECT_EQ(hr, c.status) << c.name;
        EXPECT_EQ(argErr, 1u) << c.name;
        EXPECT_EQ(rgvarg[1].vt, c.vt) << c.name << ": the caller's argument is left alone";
        EXPECT_EQ(ole::BstrView(rgvarg[0].bstrVal), u"second") << c.name;
    }
    // One server serves all the rows, so a zero here covers every one of them: even the copyable
    // second argument did not cause a partial delivery.
    EXPECT_EQ(server.events, 0);
    EXPECT_TRUE(reported.empty()) << reported.front();
}

TEST_F(EventSink, NamedArgumentsAreRefused) {
    TestServer server;
    Variant arg = Variant::Int(1);
    ole::DISPID named = 0;
    // One argument that is also counted as named; the refusal must come before any delivery, as
    // the event count shows.
    ole::DISPPARAMS p{arg.Ptr(), &named, 1, 1};
    EXPECT_EQ(
        server.EventDispatch()->Invoke(16, ole::GUID_NULL, 0, ole::DISPATCH_METHOD, &p, nullptr, nullptr, nullptr),
        ole::DISP_E_NONAMEDARGS);
    EXPECT_EQ(server.events, 0);
}

// Both a library exception and a bare int are thrown, because a sink that caught only
// std::exception would let the second escape through the component's call. The component still
// gets S_OK, and the failures surface through the handler in the order raised.
TEST_F(EventSink, AFailingHandlerIsReportedAndNeverReachesTheComponent) {
    TestServer server;
    server.onEvent = [](ole::DISPID id, std::vector<Variant>&) {
        if (id == 16) throw rtl::Exception(u"handler failed");
        if (id == 17) throw 42;
    };
    EXPECT_EQ(Raise(server.EventDispatch(), 16, {Variant::Int(1)}), ole::S_OK);
    EXPECT_EQ(Raise(server.EventDispatch(), 17, {}), ole::S_OK);
    EXPECT_EQ(reported, (std::vector<std::string>{"handler failed", "(not a std::exception)"}));
}

TEST_F(EventSink, ALateEventAfterTheServerIsGoneDoesNothing) {
    // Allocated on the heap so that the test can end the server's life while `held` keeps the sink
    // alive.
    auto* server = new TestServer();
    server->onEvent = [](ole::DISPID, std::vector<Variant>&) { ADD_FAILURE() << "delivered to a dead server"; };
    ComPtr<ole::IDispatch> held(server->EventDispatch());  // as a component still holding it would
    // One reference belongs to the server and one to `held`; deleting the server must remove
    // exactly the first.
    EXPECT_EQ(Refs(held.Get()), 2u);
    delete server;
    EXPECT_EQ(Refs(held.Get()), 1u) << "the server let go of its sink";

    // The counter is static, so it can still be read after the server is deleted, when its own
    // `events` member no longer exists.
    const int before = TestServer::deliveredAnywhere;
    ole::LONG byRef = 3;
    EXPECT_EQ(Raise(held.Get(), 16, {Variant::RefInt(&byRef)}), ole::S_OK);
    EXPECT_EQ(TestServer::deliveredAnywhere, before);
    // A late event must not write back either: the referenced variable keeps its value although
    // the call succeeds.
    EXPECT_EQ(byRef, 3);
    EXPECT_TRUE(reported.empty());
}

// A component with one connection point for the test server's events.
class EventSource final : public ole::ComObject<ole::IConnectionPointContainer> {
public:
    EventSource() : point(ole::MakeObject<ole::ConnectionPoint>(probes::kServerEvents, this)) {}
    // The point is counted separately and was given `this`, so a client holding it could outlive
    // the source; detaching keeps it from using a destroyed container.
    ~EventSource() override { point->DetachContainer(); }

    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(ole::IEnumConnectionPoints**) override { return ole::E_NOTIMPL; }
    // The output is cleared before the identifier is compared, so a refused request leaves null
    // behind rather than whatever the caller had there.
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(const Guid& iid, ole::IConnectionPoint** pp) override {
        *pp = nullptr;
        if (iid != probes::kServerEvents) return ole::CONNECT_E_NOCONNECTION;
        *pp = ComPtr<ole::IConnectionPoint>(point.Get()).Detach();
        return ole::S_OK;
    }

    ComPtr<ole::ConnectionPoint> point;
};

// Runs a full cycle of connect, fire, disconnect and repeated disconnect. The inner scope destroys
// the server and then the source before live objects are counted, so a reference left by either
// side of the connection shows up as a difference from the baseline.
TEST_F(EventSink, TheServerSubscribesAndUnsubscribesItsSink) {
    const long baseline = ole::LiveObjectCount();
    {
        auto source = ole::MakeObject<EventSource>();
        TestServer server;
        server.ConnectEvents(source.Get());
        EXPECT_TRUE(server.EventsConnected());
        EXPECT_EQ(source->point->SinkCount(), 1u);

        EXPECT_EQ(source->point->Fire(18, {Variant::Str(u"a"), Variant::Int(1)}), ole::S_OK);
        ASSERT_EQ(server.events, 1);
        EXPECT_EQ(server.lastParams.at(0).bstrView(), u"a");

        server.DisconnectEvents(source.Get());
        EXPECT_FALSE(server.EventsConnected());
        EXPECT_EQ(source->point->SinkCount(), 0u);
        server.DisconnectEvents(source.Get());  // twice: nothing left to do
    }
    EXPECT_EQ(ole::LiveObjectCount(), baseline);
}

// Two ways to have no events, an object without a connection point container and no object at all,
// must both leave the server unconnected without throwing.
TEST_F(EventSink, AServerWithoutEventsIsNotAnError) {
    TestServer server;
    auto plain = ole::MakeObject<probes::Counted>();  // no connection point container
    EXPECT_NO_THROW(server.ConnectEvents(plain.Get()));
    EXPECT_FALSE(server.EventsConnected());
    EXPECT_NO_THROW(server.ConnectEvents(nullptr));
    EXPECT_FALSE(server.EventsConnected());
}

// The server is never deleted here: leaving the scope destroys the owner, which destroys its
// components. `held` is declared outside so the sink survives and can be raised once more, to show
// it no longer delivers.
TEST_F(EventSink, TheOwnerTakesTheServerWithIt) {
    ComPtr<ole::IDispatch> held;
    {
        rtl::TComponent owner(nullptr);
        auto* server = new TestServer(&owner);
        held = ComPtr<ole::IDispatch>(server->EventDispatch());
        EXPECT_EQ(owner.ComponentCount(), 1);
    }
    EXPECT_EQ(Refs(held.Get()), 1u);
    const int before = TestServer::deliveredAnywhere;
    EXPECT_EQ(Raise(held.Get(), 16, {}), ole::S_OK);
    EXPECT_EQ(TestServer::deliveredAnywhere, before);
}

}  // namespace
