// Connection points: who may advise, cookies, and how events travel.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

#include "Probes.h"
#include "automation/ConnectionPoints.h"

namespace ole = pcpos::ole;

namespace {

using ole::ComPtr;
using ole::Guid;
using ole::HRESULT;
using ole::Variant;
using probes::Refs;

constexpr Guid kEvents{0x3F0A1B2C, 0x4D5E, 0x4F60, {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0x01}};

// A sink that records what each Invoke received, exactly as it arrived.
class RecordingSink final : public ole::ComObject<ole::IDispatch> {
public:
    // With false the object is still an IDispatch but denies the event interface, which gives the
    // tests a sink that Advise has to refuse.
    explicit RecordingSink(bool answersEvents = true) : answers_(answersEvents) {}
    ~RecordingSink() override { ++destroyed; }
    // Outside any instance, so it can be read after one is gone.
    static inline int destroyed = 0;

    struct Call {
        ole::DISPID id;
        std::uint16_t flags;
        std::vector<Variant> rgvarg;  // in rgvarg order
        std::uint32_t cNamedArgs;
    };
    std::vector<Call> calls;
    // Left empty, Invoke answers S_OK. A test sets it to return a failure or to act on the
    // connection point in the middle of a delivery.
    std::function<HRESULT()> onInvoke;

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(ole::UINT*) override { return ole::E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(ole::UINT, ole::LCID, ole::ITypeInfo**) override { return ole::E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, ole::LPOLESTR*, ole::UINT, ole::LCID, ole::DISPID*) override {
        return ole::E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(ole::DISPID id, REFIID, ole::LCID, ole::WORD flags, ole::DISPPARAMS* p,
                                     ole::VARIANT*, ole::EXCEPINFO*, ole::UINT*) override {
        Call c{id, flags, {}, p ? p->cNamedArgs : 0};
        if (p)
            for (std::uint32_t i = 0; i < p->cArgs; ++i) c.rgvarg.push_back(Variant(p->rgvarg[i]));
        calls.push_back(std::move(c));
        return onInvoke ? onInvoke() : ole::S_OK;
    }

protected:
    // Answers the event interface with the sink's own IDispatch, since events are delivered
    // through Invoke. Null means the interface is not supported, and Advise then ends in
    // CONNECT_E_CANNOTCONNECT.
    void* QueryInterfaceExtra(REFIID iid) override {
        return answers_ && iid == kEvents ? static_cast<ole::IDispatch*>(this) : nullptr;
    }

private:
    bool answers_;
};

ComPtr<ole::ConnectionPoint> MakePoint() { return ole::MakeObject<ole::ConnectionPoint>(kEvents, nullptr); }

TEST(ConnectionPoint, AdviseNeedsASinkThatAnswersTheEventInterface) {
    auto point = MakePoint();
    auto stranger = ole::MakeObject<RecordingSink>(false);
    // Starts at a non-zero value so that the 0 checked below can only come from Advise clearing it
    // on refusal.
    ole::DWORD cookie = 99;
    EXPECT_EQ(point->Advise(stranger.Get(), &cookie), ole::CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(point->SinkCount(), 0u);
    EXPECT_EQ(Refs(stranger.Get()), 1u) << "a refused sink must not stay referenced";
    EXPECT_EQ(point->Advise(nullptr, &cookie), ole::E_POINTER);

    auto sink = ole::MakeObject<RecordingSink>();
    ASSERT_EQ(point->Advise(sink.Get(), &cookie), ole::S_OK);
    EXPECT_NE(cookie, 0u);
    // One reference is the local pointer and the other belongs to the connection; Unadvise must
    // give that one back.
    EXPECT_EQ(Refs(sink.Get()), 2u);
    ASSERT_EQ(point->Unadvise(cookie), ole::S_OK);
    EXPECT_EQ(Refs(sink.Get()), 1u);

    Guid iid;
    EXPECT_EQ(point->GetConnectionInterface(&iid), ole::S_OK);
    EXPECT_EQ(iid, kEvents);
}

TEST(ConnectionPoint, CookiesAreUniqueAndUnknownOnesAreRefused) {
    auto point = MakePoint();
    auto sink = ole::MakeObject<RecordingSink>();
    // seen collects every cookie ever handed out, including revoked ones, while live keeps the
    // first five by position so that one can be picked for removal.
    std::set<std::uint32_t> seen;
    std::vector<std::uint32_t> live;
    for (int i = 0; i < 5; ++i) {
        ole::DWORD cookie = 0;
        ASSERT_EQ(point->Advise(sink.Get(), &cookie), ole::S_OK);  // the same sink twice is two connections
        EXPECT_TRUE(seen.insert(cookie).second) << "cookie " << cookie << " handed out twice";
        live.push_back(cookie);
    }
    ASSERT_EQ(point->Unadvise(live[2]), ole::S_OK);
    ole::DWORD again = 0;
    ASSERT_EQ(point->Advise(sink.Get(), &again), ole::S_OK);
    // insert reports false for a value already in the set. Reusing a cookie would let a client
    // with a stale one cut off somebody else's connection.
    EXPECT_TRUE(seen.insert(again).second) << "a freed cookie was reused";

    EXPECT_EQ(point->Unadvise(live[2]), ole::CONNECT_E_NOCONNECTION);  // twice
    // Zero is what a refused Advise leaves behind, so it must never match a connection.
    EXPECT_EQ(point->Unadvise(0), ole::CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point->Unadvise(12345), ole::CONNECT_E_NOCONNECTION);
    // Five connections, less one, plus one makes five: the refused Unadvise calls removed nothing.
    EXPECT_EQ(point->SinkCount(), 5u);
}

TEST(ConnectionPoint, FirePassesArgumentsLastFirst) {
    auto point = MakePoint();
    auto sink = ole::MakeObject<RecordingSink>();
    ole::DWORD cookie = 0;
    ASSERT_EQ(point->Advise(sink.Get(), &cookie), ole::S_OK);

    // The caller lists arguments in reading order and Fire reverses them for DISPPARAMS: of these
    // three, index 0 lands at rgvarg[2], 1 stays at 1, and 2 lands at rgvarg[0].
    ASSERT_EQ(point->Fire(16, {Variant::Str(u"first"), Variant::Int(2), Variant::Bool(true)}), ole::S_OK);
    ASSERT_EQ(sink->calls.size(), 1u);
    const auto& call = sink->calls[0];
    EXPECT_EQ(call.id, 16);
    EXPECT_EQ(call.flags, ole::DISPATCH_METHOD);
    EXPECT_EQ(call.cNamedArgs, 0u);
    ASSERT_EQ(call.rgvarg.size(), 3u);
    EXPECT_EQ(call.rgvarg[2].bstrView(), u"first");  // first argument = rgvarg[cArgs-1]
    EXPECT_EQ(call.rgvarg[1].lVal(), 2);
    EXPECT_EQ(call.rgvarg[0].vt(), ole::VT_BOOL);  // last argument = rgvarg[0]

    // An event without arguments must still reach the sink, as a second call with an empty list.
    ASSERT_EQ(point->Fire(17, {}), ole::S_OK);
    EXPECT_TRUE(sink->calls.at(1).rgvarg.empty());
}

TEST(ConnectionPoint, FireReachesEverySinkAndReportsTheFirstFailure) {
    auto point = MakePoint();
    auto failing = ole::MakeObject<RecordingSink>();
    auto alsoFailing = ole::MakeObject<RecordingSink>();
    auto fine = ole::MakeObject<RecordingSink>();
    // The two failures carry different codes so that the result of Fire shows which one was kept.
    failing->onInvoke = [] { return ole::MakeStatus(0x80041001u); };
    alsoFailing->onInvoke = [] { return ole::MakeStatus(0x80041002u); };
    ole::DWORD c1, c2, c3;
    point->Advise(failing.Get(), &c1);
    point->Advise(alsoFailing.Get(), &c2);
    point->Advise(fine.Get(), &c3);
    // The status of the first sink to fail is kept, not overwritten by 0x80041002 or by the later
    // S_OK, and a failure does not stop delivery to the others.
    EXPECT_EQ(point->Fire(1, {Variant::Int(1)}), ole::MakeStatus(0x80041001u));
    EXPECT_EQ(failing->calls.size(), 1u);
    EXPECT_EQ(alsoFailing->calls.size(), 1u);
    EXPECT_EQ(fine->calls.size(), 1u);
}

TEST(ConnectionPoint, ASinkMayUnadviseItselfWhileAnEventIsDelivered) {
    // Taken before any object exists here. The inner block releases every local pointer before the
    // final comparison, so a reference leaked during delivery would show as a higher count.
    const long baseline = ole::LiveObjectCount();
    {
        auto point = MakePoint();
        auto later = ole::MakeObject<RecordingSink>();
        ole::DWORD selfCookie = 0, laterCookie = 0;
        {
            // Only the point holds this sink: unadvising drops the point's
            // reference while the sink's own Invoke is still running.
            auto self = ole::MakeObject<RecordingSink>();
            // A plain pointer adds no reference. Once self leaves its block, the connection alone
            // keeps the sink alive.
            RecordingSink* raw = self.Get();
            raw->onInvoke = [&point, &selfCookie] {
                // Kept in a local, so the comparison after Unadvise does not need the captures.
                const int before = RecordingSink::destroyed;
                EXPECT_EQ(point->Unadvise(selfCookie), ole::S_OK);
                // Only statics from here on: the captures would be gone with the sink.
                EXPECT_EQ(RecordingSink::destroyed, before) << "the sink was freed inside its own Invoke";
                return ole::S_OK;
            };
            // The hook captured selfCookie by reference, so it sees the value written here
            // although it was set up earlier.
            ASSERT_EQ(point->Advise(raw, &selfCookie), ole::S_OK);
        }
        ASSERT_EQ(point->Advise(later.Get(), &laterCookie), ole::S_OK);

        const int destroyedBefore = RecordingSink::destroyed;
        // For this to hold, the sink being called needs a reference that lasts through its Invoke
        // even after Unadvise, and removing it must not make the delivery skip the second sink.
        EXPECT_EQ(point->Fire(5, {Variant::Int(1)}), ole::S_OK);
        EXPECT_EQ(RecordingSink::destroyed, destroyedBefore + 1) << "released once the event is over";
        EXPECT_EQ(point->SinkCount(), 1u);
        EXPECT_EQ(later->calls.size(), 1u) << "the other sink still gets this event";
        EXPECT_EQ(point->Fire(6, {}), ole::S_OK);
        EXPECT_EQ(later->calls.size(), 2u);
    }
    EXPECT_EQ(ole::LiveObjectCount(), baseline);
}

class Container final : public ole::ComObject<ole::IConnectionPointContainer> {
public:
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(ole::IEnumConnectionPoints**) override { return ole::E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(const Guid&, ole::IConnectionPoint**) override {
        return ole::E_NOTIMPL;
    }
};

TEST(ConnectionPoint, AnswersItsContainerUntilDetached) {
    auto container = ole::MakeObject<Container>();
    auto point = ole::MakeObject<ole::ConnectionPoint>(kEvents, container.Get());
    ole::IConnectionPointContainer* got = nullptr;
    ASSERT_EQ(point->GetConnectionPointContainer(&got), ole::S_OK);
    EXPECT_EQ(got, container.Get());
    // The local pointer and got account for both references. The point itself holds none, which
    // avoids a cycle with its container but means it must be detached before the container goes.
    EXPECT_EQ(Refs(container.Get()), 2u);
    // The returned pointer carries a reference that the caller has to release.
    got->Release();

    // A server that is going detaches first: no answer may point at it.
    point->DetachContainer();
    // A non-null dummy, never dereferenced, proves that the failing call writes null instead of
    // leaving the output alone.
    got = reinterpret_cast<ole::IConnectionPointContainer*>(0x1);
    EXPECT_EQ(point->GetConnectionPointContainer(&got), ole::E_UNEXPECTED);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(Refs(container.Get()), 1u);
}

}  // namespace
