// When the adapter activates the component, what a failed activation leaves
// behind, how it subscribes to events, and how it lets go.
#include <gtest/gtest.h>

#include "AdapterFixture.h"
#include "support/Runtime.h"

namespace ole = pcpos::ole;
namespace rtl = pcpos::rtl;

namespace {

using namespace adapter_tests;
using ole::ComPtr;
using ole::Variant;
using pcpos::fakes::FakeTransactionResult;

// The suffix is the same on both runtimes; just the text before it comes from the runtime. On the
// portable one the whole reads "Class not registered, ClassID: {24AF1275-...}".
const std::string kNotRegistered = pcpos_test::ExpectedStatusText(0x80040154u, "Class not registered") +
                                   ", ClassID: {24AF1275-4E31-4F79-AD99-80AD5945066A}";

// One generic lambda fits all seven handler signatures, since it takes any arguments and ignores
// them. It holds `calls` by reference, so the counter must live as long as events can still reach
// the adapter.
void AssignEveryHandler(TPcPosActivexControl* a, int& calls) {
    auto count = [&calls](auto...) { ++calls; };
    a->SetOnSaleResultEvent(pcpos::TPcPosActivexControlOnSaleResultEvent::FromCallable(count));
    a->SetOnBillPaymentResultEvent(pcpos::TPcPosActivexControlOnBillPaymentResultEvent::FromCallable(count));
    a->SetOnInquiriedIdentifiedResultEvent(
        pcpos::TPcPosActivexControlOnInquiriedIdentifiedResultEvent::FromCallable(count));
    a->SetOnGovernmentInquiriedIdentifiedResultEvent(
        pcpos::TPcPosActivexControlOnGovernmentInquiriedIdentifiedResultEvent::FromCallable(count));
    a->SetOnPosDiscoveryEvent(pcpos::TPcPosActivexControlOnPosDiscoveryEvent::FromCallable(count));
    a->SetOnLogResultEvent(pcpos::TPcPosActivexControlOnLogResultEvent::FromCallable(count));
    a->SetOnCardInfoResultEvent(pcpos::TPcPosActivexControlOnCardInfoResultEvent::FromCallable(count));
}

// --- activation on demand

TEST_F(Registered, CreatingAndAssigningHandlersActivateNothing) {
    auto* a = NewAdapter();
    int calls = 0;
    AssignEveryHandler(a, calls);
    // Zero factory calls is the point here: handlers are stored on the adapter's side, and no sink
    // is needed until a component exists. `Last()` is null for the same reason.
    EXPECT_EQ(cls->FactoryCalls(), 0);
    EXPECT_FALSE(a->IsConnected());
    EXPECT_EQ(Journal().Joined(), "");
    EXPECT_EQ(cls->Last(), nullptr);
}

// The journal fixes the order as well as the count: "Advise" comes before "get_Port", so the sink
// is already in place when the call that caused the activation reaches the component. An event
// raised by that first call is therefore not lost.
TEST_F(Registered, TheFirstUseActivatesOnceAndSubscribesOneSink) {
    auto* a = NewAdapter();
    cls->OnCreate([](FakePcPos& f) { f.SetInt("Port", 8888); });
    EXPECT_EQ(a->Port(), 8888);
    EXPECT_EQ(cls->FactoryCalls(), 1);
    EXPECT_TRUE(a->IsConnected());
    EXPECT_TRUE(a->EventsConnected());
    EXPECT_EQ(Journal().Joined(), "Advise|get_Port");
    EXPECT_EQ(Fake().SinkCount(), 1u);

    // Later calls find the stored interface, so neither the factory nor Advise is used a second
    // time.
    a->Ip();
    a->SetAmount(u"1000");
    EXPECT_EQ(cls->FactoryCalls(), 1);
    EXPECT_EQ(Journal().Count("Advise"), 1);
}

// This uses the fixture without a registered class, so activation fails in the runtime itself and
// not in a fake factory.
TEST_F(Unregistered, AFailedActivationLeavesNothingAndIsTriedAgain) {
    auto* a = NewAdapter();
    // Two rounds show that the failure is not remembered: the second call tries again and gives
    // the same full message, and between them the adapter reports neither a component nor a sink.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            a->Ip();
            ADD_FAILURE() << "activated with nothing registered";
        } catch (const ole::EOleSysError& e) {
            EXPECT_EQ(U8(e.Message()), kNotRegistered);
            EXPECT_EQ(e.ErrorCode(), ole::REGDB_E_CLASSNOTREG);
        }
        EXPECT_FALSE(a->IsConnected());
        EXPECT_FALSE(a->EventsConnected());
    }

    // The same adapter must succeed as soon as the class exists. This class is a local and hides
    // nothing in the fixture, because Unregistered has no `cls` of its own.
    FakePcPosClass cls;
    cls.OnCreate([](FakePcPos& f) { f.SetText("Ip", u"127.0.0.1"); });
    EXPECT_EQ(a->Ip(), u"127.0.0.1");
    EXPECT_EQ(cls.FactoryCalls(), 1);
    EXPECT_EQ(cls.Journal().Joined(), "Advise|get_Ip");
    // The local class goes at the end of this body, but `owned` would keep the adapter until the
    // fixture is destroyed. Deleting the adapter here lets it unsubscribe while the class is still
    // there.
    Destroy(a);
}

TEST_F(Registered, AFactoryFailureKeepsItsStatusAndIsTriedAgain) {
    auto* a = NewAdapter();
    cls->FailActivation(ole::MakeStatus(0x80041234u));
    try {
        a->AsyncSaleTransaction();
        FAIL();
    } catch (const ole::EOleSysError& e) {
        // The status has no text of its own, so the message falls back to its hexadecimal digits.
        // That is why the expected text is written out here and not taken from the runtime.
        EXPECT_EQ(U8(e.Message()), "OLE error 80041234, ClassID: {24AF1275-4E31-4F79-AD99-80AD5945066A}");
        EXPECT_EQ(e.ErrorCode(), ole::MakeStatus(0x80041234u));
    }
    EXPECT_FALSE(a->IsConnected());

    // S_OK switches the arranged failure off. The factory count then reaches 2, as the refused
    // attempt counts too, while the journal shows a single Advise because the first attempt
    // produced no instance to subscribe to.
    cls->FailActivation(ole::S_OK);
    a->AsyncSaleTransaction();
    EXPECT_EQ(cls->FactoryCalls(), 2);
    EXPECT_EQ(Journal().Joined(), "Advise|AsyncSaleTransaction");
}

// The adapter looks for a registered running object before it asks the factory. The instance made
// here keeps its own journal, so calls landing there, with zero factory calls, prove which object
// was used.
TEST_F(Registered, ARunningComponentIsUsedBeforeANewOne) {
    auto running = FakePcPos::Make();
    ole::DWORD cookie = 0;
    const ole::HRESULT registered = ole::RegisterActiveObject(running->Unknown(), pcpos::CLASS_PcPosActivex, &cookie);
    // Wine serves the running object table from its RPC service; where the
    // test prefix cannot reach it, that is the machine's state, not ours.
    if (pcpos_test::RuntimeIsSystems() && registered == ole::MakeStatus(0x800706BAu))
        GTEST_SKIP() << "the running object table is out of reach in this prefix";
    ASSERT_EQ(registered, ole::S_OK);
    auto* a = NewAdapter();
    a->NewPcPos();
    EXPECT_EQ(cls->FactoryCalls(), 0);
    EXPECT_EQ(running->Journal().Joined(), "Advise|NewPcPos");
    // The adapter lets go before the table entry is revoked, and `running` drops the last local
    // reference when the body ends.
    Destroy(a);
    ole::RevokeActiveObject(cookie);
}

// --- components that do not play along

TEST_F(Registered, AComponentWithoutConnectionPointsStillServesCalls) {
    // Lack of connection points must cost just the events: the calls go through, and the journal
    // has no Advise before them. With no subscription made, destroying the adapter must not try to
    // cancel one.
    cls->OnCreate([](FakePcPos& f) { f.OfferConnectionPoints(false); });
    auto* a = NewAdapter();
    EXPECT_NO_THROW(a->AsyncSaleTransaction());
    EXPECT_NO_THROW(a->SetPort(8888));
    EXPECT_FALSE(a->EventsConnected());
    EXPECT_EQ(Journal().Joined(), "AsyncSaleTransaction|put_Port(8888)");
    Destroy(a);
    EXPECT_EQ(Journal().Count("Unadvise"), 0);
}

TEST_F(Registered, ARefusedSinkStillServesCalls) {
    // Unlike the case above, the component does offer a connection point, so the attempt shows up
    // as "Advise" in the journal. The sink count stays 0 because it was turned down.
    cls->OnCreate([](FakePcPos& f) { f.RefuseSink(true); });
    auto* a = NewAdapter();
    EXPECT_NO_THROW(a->AsyncSaleTransaction());
    EXPECT_FALSE(a->EventsConnected());
    EXPECT_EQ(Fake().SinkCount(), 0u);
    EXPECT_EQ(Journal().Joined(), "Advise|AsyncSaleTransaction");
    Destroy(a);
    EXPECT_EQ(Journal().Count("Unadvise"), 0) << "nothing was subscribed, so nothing to cancel";
}

TEST_F(Registered, AServerRefusingTheInterfaceIsACastErrorAndLeavesNoSinkBehind) {
    // One running instance for every attempt, so a leftover subscription from
    // the first attempt would still be there at the second.
    auto refusing = FakePcPos::Make();
    refusing->RefuseInterface(true);
    // The class registered by SetUp is removed first, then one that hands out the refusing
    // instance takes its place. From here on `Journal()` reads the new class.
    cls.reset();
    cls.emplace(refusing);
    auto* a = NewAdapter();
    for (int attempt = 1; attempt <= 2; ++attempt) {
        try {
            a->Ip();
            ADD_FAILURE() << "connected to an object without the interface";
        } catch (const ole::EIntfCastError& e) {
            EXPECT_EQ(U8(e.Message()), "Interface not supported");
        }
        EXPECT_FALSE(a->IsConnected());
        EXPECT_FALSE(a->EventsConnected());
        EXPECT_EQ(refusing->SinkCount(), 0u) << "attempt " << attempt;
    }
    // The adapter subscribes before it asks for the component's own interface, so a refusal comes
    // when a sink is already attached. Each failed attempt must take its sink off again, which
    // gives one Advise and Unadvise pair per round.
    EXPECT_EQ(Journal().Joined(), "Advise|Unadvise|Advise|Unadvise");

    // Once the interface is granted, the adapter recovers by itself, and exactly one sink is
    // attached: the two earlier rounds added none.
    refusing->RefuseInterface(false);
    EXPECT_NO_THROW(a->Ip());
    EXPECT_EQ(refusing->SinkCount(), 1u);
    Destroy(a);
    EXPECT_EQ(refusing->SinkCount(), 0u);
}

TEST_F(Registered, ARefusedInstanceIsNotKeptAlive) {
    cls->OnCreate([](FakePcPos& f) { f.RefuseInterface(true); });
    auto* a = NewAdapter();
    EXPECT_THROW(a->Ip(), ole::EIntfCastError);
    // This releases the references the class holds. "Destroyed" can follow at once only if the
    // adapter kept none from the failed attempt; a leaked one would leave the journal at
    // "Unadvise".
    cls->DropInstances();
    EXPECT_EQ(Journal().Joined(), "Advise|Unadvise|Destroyed");
    Destroy(a);
    EXPECT_EQ(ole::LiveObjectCount(), baseline);
}

// --- a Connect that leaves nothing behind

class NeverConnects : public TPcPosActivexControl {
public:
    // Overriding Connect with an empty body makes the connect-on-demand step return normally with
    // no interface stored. That is the one way these cases reach the assertion rather than an
    // activation error.
    NeverConnects() : TPcPosActivexControl(nullptr) {}
    void Connect() override {}
};

TEST_F(Registered, UsingAnAdapterThatDidNotConnectIsAnAssertion) {
    NeverConnects a;
    const std::string prefix =
        "DefaultInterface is NULL. Component is not connected to Server. You must call \"Connect\" or "
        "\"ConnectTo\" before this operation (PcPosActivex_TLB.cpp, line ";
    auto check = [&](auto&& use) {
        try {
            use();
            ADD_FAILURE() << "no assertion";
        } catch (const rtl::EAssertionFailed& e) {
            const std::string m = U8(e.Message());
            EXPECT_EQ(m.substr(0, prefix.size()), prefix) << m;
            // At least one digit and the bracket must follow the prefix. The assertion leaves the
            // lambda early, since `substr` would throw on a message shorter than the prefix; the
            // next `check` still runs.
            ASSERT_GT(m.size(), prefix.size() + 1);
            EXPECT_EQ(m.back(), ')');
            const std::string line = m.substr(prefix.size(), m.size() - prefix.size() - 1);
            EXPECT_FALSE(line.empty());
            EXPECT_EQ(line.find_first_not_of("0123456789"), std::string::npos) << m;
        }
    };
    check([&] { a.DefaultInterface(); });
    check([&] { a.Ip(); });
    check([&] { a.SetIp(u"127.0.0.1"); });
    check([&] { a.SyncSaleTransaction(); });
    EXPECT_EQ(cls->FactoryCalls(), 0);
}

// --- attaching to a given interface

TEST_F(Registered, ConnectToUsesTheGivenComponentAndSubscribes) {
    auto given = FakePcPos::Make();
    auto* a = NewAdapter();
    a->ConnectTo(ComPtr<pcpos::IPcPosActivex>(given.Get()));
    EXPECT_TRUE(a->EventsConnected());
    a->AbortOperation();
    // The class is registered here as well, so zero factory calls shows that ConnectTo takes the
    // object as given and does not activate another.
    EXPECT_EQ(cls->FactoryCalls(), 0);
    EXPECT_EQ(given->Journal().Joined(), "Advise|AbortOperation");
    a->Disconnect();
    EXPECT_FALSE(a->IsConnected());
    EXPECT_EQ(given->Journal().Joined(), "Advise|AbortOperation|Unadvise");
    EXPECT_EQ(given->SinkCount(), 0u);
    Destroy(a);
}

// --- going away

TEST_F(Registered, DestroyingDisconnectsFirstAndDetachesTheSink) {
    auto* a = NewAdapter();
    bool delivered = false;
    // The handler stays assigned to the end, so a late event that still reached the adapter would
    // set `delivered`.
    a->SetOnSaleResultEvent(pcpos::TPcPosActivexControlOnSaleResultEvent::FromCallable(
        [&](rtl::TObject*, pcpos::_PcPosTransactionResult*) { delivered = true; }));
    a->AsyncSaleTransaction();
    ComPtr<ole::IDispatch> heldSink = Fake().LastSink();  // as a misbehaving component might keep it
    ASSERT_TRUE(heldSink);
    cls->DropInstances();  // the adapter now holds the component's last reference

    Destroy(a);
    // Unadvise has to come before the last reference is released. In the other order there would
    // be no component left to unsubscribe from.
    EXPECT_EQ(Journal().Joined(), "Advise|AsyncSaleTransaction|Unadvise|Destroyed");

    // A late event through the kept sink reaches nobody and fails nothing.
    auto record = FakeTransactionResult::Make();
    Variant arg = Variant::Dispatch(record.Get());
    // One positional argument and no named ones. The sink is called directly, because the
    // component that would normally raise the event is already destroyed.
    ole::DISPPARAMS p{arg.Ptr(), nullptr, 1, 0};
    EXPECT_EQ(heldSink->Invoke(pcpos::DISPID_SaleResultEvent, ole::GUID_NULL, 0, ole::DISPATCH_METHOD, &p, nullptr,
                               nullptr, nullptr),
              ole::S_OK);
    EXPECT_FALSE(delivered);
    EXPECT_TRUE(reported.empty());
}

TEST_F(Registered, TheOwnerDestroysTheAdapterWithIt) {
    {
        rtl::TComponent owner(nullptr);
        // This adapter is made without NewAdapter: the owner deletes it at the end of the block,
        // and an entry in `owned` would delete it a second time.
        auto* a = TPcPosActivexControl::Create(&owner);
        EXPECT_EQ(a->Owner(), &owner);
        EXPECT_EQ(owner.ComponentCount(), 1);
        a->AsyncCardInfo();
        // With the class's references gone, the adapter holds the last one, so "Destroyed" in the
        // journal proves that the owner's destruction reached it.
        cls->DropInstances();
    }
    EXPECT_EQ(Journal().Joined(), "Advise|AsyncCardInfo|Unadvise|Destroyed");
    EXPECT_EQ(ole::LiveObjectCount(), baseline);
}

TEST_F(Registered, EveryReferenceIsGivenBack) {
    auto record = FakeTransactionResult::Make();
    {
        auto* a = NewAdapter();
        int handled = 0;
        AssignEveryHandler(a, handled);
        // The setup runs for each new instance, so the component made by the reconnect below gets
        // the same result object.
        cls->OnCreate([&](FakePcPos& f) { f.SetObjectResult("SyncSaleTransaction", record.Get()); });
        a->SetIp(u"127.0.0.1");
        a->SetPort(8888);
        EXPECT_EQ(a->SyncSaleTransaction().Get(), record.Get());
        a->AsyncSaleTransaction();
        Fake().FireEvent(pcpos::DISPID_SaleResultEvent, {Variant::Dispatch(record.Get())});
        Fake().FireEvent(pcpos::DISPID_PosDiscoveryEvent, {Variant::Str(u"127.0.0.1")});
        Fake().FireEvent(pcpos::DISPID_LogResultEvent, {});  // reported, not thrown
        // Sale and discovery reach their handlers. The log event has no argument, so it adds one
        // entry to `reported` and does not count as handled.
        EXPECT_EQ(handled, 2);
        EXPECT_EQ(reported.size(), 1u);
        a->Disconnect();
        a->Ip();  // reconnects
        // The adapter can be used again after Disconnect: the next call activates a second
        // instance. That is why two "Destroyed" entries are expected below.
        EXPECT_EQ(cls->FactoryCalls(), 2);
        Destroy(a);
        cls->DropInstances();
    }
    // The test's own reference counts as a live object too, so it must go before the total is
    // compared with the baseline.
    record.Reset();
    EXPECT_EQ(Journal().Count("Destroyed"), 2);
    EXPECT_EQ(ole::LiveObjectCount(), baseline);
}

}  // namespace
