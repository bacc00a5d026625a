// Reference counting: QueryInterface tables, the owning pointer, the live
// object count and counting under several threads.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Probes.h"
#include "automation/ConnectionPoints.h"

namespace ole = pcpos::ole;

namespace {

using ole::ComPtr;
using ole::Guid;
using ole::HRESULT;
using probes::Counted;
using probes::Refs;

// A derived interface, so the table must walk Base links.
struct ITerminalProbe : ole::IDispatch {
    // Queries name an interface by this id, and Base links it to the parent whose id must be
    // answered too.
    static constexpr Guid iid{0x6B1F4A10, 0x2C3D, 0x4E5F, {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8}};
    using Base = ole::IDispatch;
    virtual int Answer() = 0;

protected:
    // Protected, so a delete through an ITerminalProbe pointer does not compile and callers have
    // to end the object with Release.
    ~ITerminalProbe() = default;
};

// Two unrelated interfaces: the second one sits at another address, so a
// table that hands out the wrong base pointer calls the wrong function.
class TwoFaced final : public ole::ComObject<ITerminalProbe, ole::IConnectionPointContainer> {
public:
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(ole::UINT*) override { return ole::E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(ole::UINT, ole::LCID, ole::ITypeInfo**) override { return ole::E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, ole::LPOLESTR*, ole::UINT, ole::LCID, ole::DISPID*) override {
        return ole::E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(ole::DISPID, REFIID, ole::LCID, ole::WORD, ole::DISPPARAMS*, ole::VARIANT*,
                                     ole::EXCEPINFO*, ole::UINT*) override {
        return ole::E_NOTIMPL;
    }
    int Answer() override { return 42; }
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(ole::IEnumConnectionPoints**) override { return ole::E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(const Guid&, ole::IConnectionPoint** pp) override {
        *pp = nullptr;
        return ole::MakeStatus(0x80041111u);  // recognisable
    }
};

// Asks for each id in turn, compares the returned address with the one the compiler computes, and
// reads the count before and after. Later steps call through the answered pointers and compare
// identities.
TEST(ComObject, QueryInterfaceAnswersEveryListedInterfaceAndItsBases) {
    auto object = ole::MakeObject<TwoFaced>();
    ITerminalProbe* probe = object.Get();
    ole::IConnectionPointContainer* container = object.Get();

    struct Case {
        Guid iid;
        void* expected;
    };
    // IUnknown is reached through probe because the object has two IUnknown bases, one on each
    // side, and a direct cast from TwoFaced would be ambiguous. The table thus fixes the
    // ITerminalProbe side as the identity.
    const Case cases[] = {
        {ole::IID_IUnknown, static_cast<ole::IUnknown*>(probe)},
        {ole::IID_IDispatch, static_cast<ole::IDispatch*>(probe)},
        {ITerminalProbe::iid, probe},
        {ole::IID_IConnectionPointContainer, container},
    };
    for (const auto& c : cases) {
        void* got = nullptr;
        // Refs adds a reference and drops it again, so reading leaves the count as it was. Here
        // only object holds the probe: before is 1, and 2 is expected after the query.
        const std::uint32_t before = Refs(probe);
        ASSERT_EQ(object->QueryInterface(c.iid, &got), ole::S_OK) << probes::U8(ole::GuidToString(c.iid));
        EXPECT_EQ(got, c.expected) << probes::U8(ole::GuidToString(c.iid));
        EXPECT_EQ(Refs(probe), before + 1) << "an answered interface carries its own reference";
        // Pays back the reference the query added, so the next case starts from 1 again. Without
        // it the final count in this test would be too high.
        static_cast<ole::IUnknown*>(got)->Release();
    }

    // Calls through the answered pointers reach the right functions.
    ComPtr<ole::IConnectionPointContainer> viaQuery =
        ComPtr<ITerminalProbe>(probe).As<ole::IConnectionPointContainer>();
    ASSERT_TRUE(viaQuery);
    ole::IConnectionPoint* point = nullptr;
    EXPECT_EQ(viaQuery->FindConnectionPoint(ole::GUID_NULL, &point), ole::MakeStatus(0x80041111u));
    // The temporary pointer from As lives to the end of the statement, so Answer runs on a held
    // object and the extra reference is gone afterwards.
    EXPECT_EQ(viaQuery.As<ITerminalProbe>()->Answer(), 42);

    // One identity, whichever interface is asked.
    void* unkFromProbe = nullptr;
    void* unkFromContainer = nullptr;
    probe->QueryInterface(ole::IID_IUnknown, &unkFromProbe);
    container->QueryInterface(ole::IID_IUnknown, &unkFromContainer);
    // Both sides must return the same address. An object that answered with whichever IUnknown
    // base it was asked through would give two different ones here.
    EXPECT_EQ(unkFromProbe, unkFromContainer);
    static_cast<ole::IUnknown*>(unkFromProbe)->Release();
    static_cast<ole::IUnknown*>(unkFromContainer)->Release();
    // viaQuery still owns a reference; once it is dropped, object is the sole owner and the count
    // must be 1.
    viaQuery.Reset();
    EXPECT_EQ(Refs(probe), 1u);
}

TEST(ComObject, AnUnknownInterfaceIsRefusedWithANullPointer) {
    auto object = ole::MakeObject<Counted>();
    const Guid unknown[] = {ITerminalProbe::iid,
                            ole::IID_IConnectionPoint,
                            ole::GUID_NULL,
                            {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x47}}};  // one bit off IDispatch
    for (const Guid& iid : unknown) {
        void* got = reinterpret_cast<void*>(0x1);  // stale output must be cleared
        EXPECT_EQ(object->QueryInterface(iid, &got), ole::E_NOINTERFACE);
        EXPECT_EQ(got, nullptr);
    }
    EXPECT_EQ(object->QueryInterface(ole::IID_IUnknown, nullptr), ole::E_POINTER);
    EXPECT_EQ(Refs(object.Get()), 1u);

    HRESULT status = ole::S_OK;
    EXPECT_FALSE(object.As<ITerminalProbe>(&status));
    EXPECT_EQ(status, ole::E_NOINTERFACE);
    EXPECT_FALSE(ComPtr<ole::IDispatch>().As<ole::IUnknown>(&status));
    EXPECT_EQ(status, ole::E_POINTER);
}

TEST(ComPtr, CopyMoveAdoptDetachAndPutBalance) {
    // Later checks compare against this value, so objects already alive when the test starts do
    // not disturb them.
    const long baseline = ole::LiveObjectCount();
    std::atomic<int> destroyed{0};
    {
        ComPtr<Counted> a = ole::MakeObject<Counted>(&destroyed);
        // A borrowed pointer that adds no reference. It is valid only while one of the owners
        // below holds the object.
        Counted* raw = a.Get();
        EXPECT_EQ(ole::LiveObjectCount(), baseline + 1);
        EXPECT_EQ(Refs(raw), 1u);

        ComPtr<Counted> copy = a;  // AddRef
        EXPECT_EQ(Refs(raw), 2u);
        ComPtr<Counted> moved = std::move(copy);  // no count change, source emptied
        EXPECT_EQ(Refs(raw), 2u);
        EXPECT_FALSE(copy);
        ComPtr<ole::IDispatch> widened = moved;  // converting copy
        EXPECT_EQ(Refs(raw), 3u);

        moved = a;  // assigning the same object keeps the count right
        EXPECT_EQ(Refs(raw), 3u);
        const ComPtr<Counted>& same = moved;
        // An assignment to itself through an alias. The three owners are a, moved and widened, so
        // the count must stay 3.
        moved = same;
        EXPECT_EQ(Refs(raw), 3u);
        moved = nullptr;
        EXPECT_EQ(Refs(raw), 2u);
        widened.Reset();
        EXPECT_EQ(Refs(raw), 1u);

        // Detach hands the reference out; Adopt takes it back without a new one.
        Counted* detached = a.Detach();
        EXPECT_FALSE(a);
        // No ComPtr owns the object now. The one remaining reference belongs to the raw pointer,
        // and the object would leak if Adopt did not take it.
        EXPECT_EQ(Refs(detached), 1u);
        ComPtr<Counted> adopted = ComPtr<Counted>::Adopt(detached);
        EXPECT_EQ(Refs(raw), 1u);

        // Put releases what it held before the callee fills it.
        ComPtr<ole::IDispatch> out = adopted;
        EXPECT_EQ(Refs(raw), 2u);
        // The count falls from 2 to 1 as out lets go, and the slot is null, so a callee can store
        // its own reference there without losing an old one.
        ole::IDispatch** slot = out.Put();
        EXPECT_EQ(Refs(raw), 1u);
        EXPECT_EQ(*slot, nullptr);
        *slot = ole::MakeObject<Counted>(&destroyed).Detach();
        // Two objects live here: the first held by adopted, the second by out, which now owns the
        // reference stored through the slot.
        EXPECT_EQ(ole::LiveObjectCount(), baseline + 2);
        EXPECT_EQ(destroyed, 0);
    }
    // Both owners went out of scope at the brace, so each destructor must have run once. A leak
    // would give less than 2, a double release possibly more.
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(ole::LiveObjectCount(), baseline);
}

// Four threads each make 100000 balanced pairs on one object. The reference held by object keeps
// the count above zero throughout, so a lost update shows as a wrong final count or an early
// destruction.
TEST(ComObject, CountingIsExactUnderConcurrentAddRefAndRelease) {
    const long baseline = ole::LiveObjectCount();
    std::atomic<int> destroyed{0};
    constexpr int kThreads = 4;
    constexpr int kRounds = 100000;
    {
        ComPtr<Counted> object = ole::MakeObject<Counted>(&destroyed);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([p = object.Get()] {
                for (int i = 0; i < kRounds; ++i) {
                    p->AddRef();
                    p->Release();
                }
            });
        // The count is compared only after every thread has ended, since a running one could hold
        // a reference for a moment.
        for (auto& t : threads) t.join();
        EXPECT_EQ(Refs(object.Get()), 1u);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);

    // The last release may come from any thread: exactly one of them deletes.
    for (int round = 0; round < 50; ++round) {
        // Declared before the object because the destructor writes to it; it must outlive the last
        // release.
        std::atomic<int> gone{0};
        Counted* p = ole::MakeObject<Counted>(&gone).Detach();
        // Starts at 1 because the detached pointer already carries one reference: 1 + 3 gives
        // four, one for each thread.
        for (int t = 1; t < kThreads; ++t) p->AddRef();
        // Holds the threads back until all are started, so that their releases overlap as closely
        // as possible.
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&] {
                while (!go.load()) std::this_thread::yield();
                // Gives up this thread's reference, so p must not be touched here afterwards.
                p->Release();
            });
        go = true;
        for (auto& t : threads) t.join();
        // An assertion that ends the test at the first bad round, since later rounds would add
        // nothing.
        ASSERT_EQ(gone, 1) << "round " << round;
    }
    EXPECT_EQ(ole::LiveObjectCount(), baseline);
}

}  // namespace
