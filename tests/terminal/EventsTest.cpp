// Events from the component to the console's handlers: which handler, which
// record, what the sender is, and what becomes of arguments that are wrong.
#include <gtest/gtest.h>

#include <set>

#include "AdapterFixture.h"
#include "support/Runtime.h"
#include "ResultFields.h"

namespace ole = pcpos::ole;
namespace rtl = pcpos::rtl;

namespace {

using namespace adapter_tests;
using namespace pcpos;
using ole::ComPtr;
using ole::Variant;
using pcpos::fakes::FakeCardInfo;
using pcpos::fakes::FakeLog;
using pcpos::fakes::FakeLogResult;
using pcpos::fakes::FakeTransactionResult;

// One handler call as it was received. `record` is kept as a bare address for comparison and holds
// no reference, so it must not be used to reach the object later. `text` is filled by the
// discovery handler alone.
struct Seen {
    int event;
    rtl::TObject* sender;
    const void* record;
    rtl::String text;
};

void Record(TPcPosActivexControl* a, std::vector<Seen>& seen) {
    auto record = [&seen](int event) {
        return [&seen, event](rtl::TObject* s, auto* r) { seen.push_back({event, s, r, {}}); };
    };
    a->SetOnSaleResultEvent(TPcPosActivexControlOnSaleResultEvent::FromCallable(record(16)));
    a->SetOnBillPaymentResultEvent(TPcPosActivexControlOnBillPaymentResultEvent::FromCallable(record(17)));
    a->SetOnInquiriedIdentifiedResultEvent(
        TPcPosActivexControlOnInquiriedIdentifiedResultEvent::FromCallable(record(18)));
    a->SetOnGovernmentInquiriedIdentifiedResultEvent(
        TPcPosActivexControlOnGovernmentInquiriedIdentifiedResultEvent::FromCallable(record(19)));
    a->SetOnPosDiscoveryEvent(
        TPcPosActivexControlOnPosDiscoveryEvent::FromCallable([&seen](rtl::TObject* s, const rtl::String& t) {
            seen.push_back({20, s, nullptr, t});
        }));
    a->SetOnLogResultEvent(TPcPosActivexControlOnLogResultEvent::FromCallable(record(21)));
    a->SetOnCardInfoResultEvent(TPcPosActivexControlOnCardInfoResultEvent::FromCallable(record(22)));
}

// 20 is left out because the discovery event carries text and not an object.
constexpr ole::DISPID kRecordEvents[] = {16, 17, 18, 19, 21, 22};

// An object of the kind each record event carries.
ComPtr<ole::IDispatch> RecordFor(ole::DISPID event) {
    switch (event) {
        case DISPID_LogResultEvent:
            return FakeLogResult::Make();
        case DISPID_CardInfoResultEvent:
            return ole::MakeObject<FakeCardInfo>();
        default:
            return FakeTransactionResult::Make();
    }
}

// The pointer a handler must receive: the object as the record interface.
const void* AsRecord(ole::DISPID event, ole::IDispatch* object) {
    // An object may have a different address for each interface it answers, so the handler's
    // pointer can't be compared with `object.Get()` directly. The reference from the query is
    // given back at once: the caller still holds the object, and the address serves for comparison
    // only.
    void* p = nullptr;
    const ole::Guid& iid = event == DISPID_LogResultEvent        ? _PcPosLogResult::iid
                           : event == DISPID_CardInfoResultEvent ? _PcPosCardInfo::iid
                                                                 : _PcPosTransactionResult::iid;
    if (ole::Succeeded(object->QueryInterface(iid, &p))) static_cast<ole::IUnknown*>(p)->Release();
    return p;
}

// Each case starts with a connected adapter, an empty journal and no handlers. The connection
// matters, since `Fake()` throws when nothing was activated. TearDown in the base deletes the
// adapter before `seen` goes, so handlers that refer to `seen` never outlive it.
class Events : public Registered {
protected:
    void SetUp() override {
        Registered::SetUp();
        a = Connected();
    }
    TPcPosActivexControl* a = nullptr;
    std::vector<Seen> seen;
};

TEST_F(Events, EachEventReachesItsOwnHandlerWithTheCastRecord) {
    Record(a, seen);
    for (ole::DISPID event : kRecordEvents) {
        auto object = RecordFor(event);
        Variant inner = Variant::Dispatch(object.Get());
        Variant innerUnknown = Variant::Unknown(object.Get());
        ole::IDispatch* dispatchSlot = object.Get();
        ole::IUnknown* unknownSlot = object.Get();
        // The same record as a dispatch value, as a plain object value, and
        // behind every kind of by-reference argument a component may use.
        const Variant forms[] = {Variant::Dispatch(object.Get()),     Variant::Unknown(object.Get()),
                                 Variant::RefVariant(inner.Ptr()),    Variant::RefVariant(innerUnknown.Ptr()),
                                 Variant::RefDispatch(&dispatchSlot), Variant::RefUnknown(&unknownSlot)};
        for (const Variant& arg : forms) {
            seen.clear();
            EXPECT_EQ(Fake().FireEvent(event, {arg}), ole::S_OK);
            ASSERT_EQ(seen.size(), 1u) << "event " << event << " vt " << arg.vt();
            EXPECT_EQ(seen[0].event, event);
            EXPECT_EQ(seen[0].sender, static_cast<rtl::TObject*>(a));
            EXPECT_EQ(seen[0].record, AsRecord(event, object.Get())) << "event " << event;
        }
    }
    EXPECT_TRUE(reported.empty()) << reported.front();
}

TEST_F(Events, PosDiscoveryHandsOverText) {
    Record(a, seen);
    struct Case {
        Variant arg;
        std::u16string text;
    };
    // A number is converted to its decimal text, so -1 arrives as "-1". An empty string still
    // calls the handler, with empty text, and characters outside ASCII come through unchanged.
    const Case cases[] = {
        {Variant::Str(u"127.0.0.1:8888"), u"127.0.0.1:8888"},
        {Variant::Int(3), u"3"},
        {Variant::Int(-1), u"-1"},
        {Variant::Str(u""), u""},
        {Variant::Str(u"\u067E\u0648\u0632 \u06F1"), u"\u067E\u0648\u0632 \u06F1"},
    };
    for (const auto& c : cases) {
        seen.clear();
        Fake().FireEvent(DISPID_PosDiscoveryEvent, {c.arg});
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].event, 20);
        EXPECT_EQ(seen[0].sender, static_cast<rtl::TObject*>(a));
        EXPECT_EQ(seen[0].text, c.text);
    }
    EXPECT_TRUE(reported.empty());

    // An object has no text form here, so the conversion fails before the handler is called. The
    // component still gets S_OK, and the error goes to the console's error handler.
    seen.clear();
    auto object = FakeTransactionResult::Make();
    EXPECT_EQ(Fake().FireEvent(DISPID_PosDiscoveryEvent, {Variant::Dispatch(object.Get())}), ole::S_OK);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(reported, std::vector<std::string>{pcpos_test::ExpectedStatusText(0x80020005u, "Type mismatch")});
}

// An argument that is there but holds nothing is valid and arrives as a null record, so a handler
// has to expect null. An argument that is absent altogether is an error, as the next case shows.
TEST_F(Events, AnEmptyReferenceGivesTheHandlerNull) {
    Record(a, seen);
    // These slots are themselves null, while the references made from them are not: the adapter
    // has to follow the reference to find that there is no object.
    ole::IDispatch* noDispatch = nullptr;
    ole::IUnknown* noUnknown = nullptr;
    for (ole::DISPID event : kRecordEvents)
        for (const Variant& arg : {Variant(), Variant::Dispatch(nullptr), Variant::Unknown(nullptr),
                                   Variant::RefDispatch(&noDispatch), Variant::RefUnknown(&noUnknown)}) {
            seen.clear();
            Fake().FireEvent(event, {arg});
            ASSERT_EQ(seen.size(), 1u) << event;
            EXPECT_EQ(seen[0].record, nullptr);
        }
    EXPECT_TRUE(reported.empty());
}

TEST_F(Events, AnAssignedHandlerWithoutItsArgumentIsReported) {
    Record(a, seen);
    for (ole::DISPID event : {16, 17, 18, 19, 20, 21, 22}) {
        // Cleared for each event, so the comparison below also proves that one failure is reported
        // exactly once. For 16 the text is "The payment component raised event 16 without its
        // argument".
        reported.clear();
        EXPECT_EQ(Fake().FireEvent(event, {}), ole::S_OK) << "the failure must stay on the console's side";
        EXPECT_EQ(reported, std::vector<std::string>{"The payment component raised event " + std::to_string(event) +
                                                     " without its argument"});
    }
    EXPECT_TRUE(seen.empty());
}

TEST_F(Events, WithoutAHandlerAnEventIsDroppedUnread) {
    // Not even a wrong argument matters when nobody listens.
    auto wrongKind = FakeLog::Make();
    // None of the three forms would pass with a handler assigned: no argument, an object of the
    // wrong kind, and a number. Silence for all of them shows that the handler is looked up before
    // the argument is read.
    for (ole::DISPID event : {16, 17, 18, 19, 20, 21, 22}) {
        EXPECT_EQ(Fake().FireEvent(event, {}), ole::S_OK);
        EXPECT_EQ(Fake().FireEvent(event, {Variant::Dispatch(wrongKind.Get())}), ole::S_OK);
        EXPECT_EQ(Fake().FireEvent(event, {Variant::Int(7)}), ole::S_OK);
    }
    EXPECT_TRUE(reported.empty()) << reported.front();
    // Seven events carried this object, and its count is back to the test's own reference.
    EXPECT_EQ(wrongKind->RefCount(), 1u);
}

TEST_F(Events, DispIdsOutsideTheEventRangeAreIgnored) {
    Record(a, seen);
    auto object = FakeTransactionResult::Make();
    // 15 and 23 lie just outside the handled range of 16 to 22; the others are far from it or not
    // positive. Firing without an argument must stay silent too, so the id is checked before the
    // argument.
    for (ole::DISPID event : {15, 23, 0, -1, 1, 1000}) {
        EXPECT_EQ(Fake().FireEvent(event, {Variant::Dispatch(object.Get())}), ole::S_OK);
        EXPECT_EQ(Fake().FireEvent(event, {}), ole::S_OK);
    }
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(reported.empty());
}

TEST_F(Events, ReassigningAHandlerReplacesIt) {
    int first = 0, second = 0;
    a->SetOnSaleResultEvent(
        TPcPosActivexControlOnSaleResultEvent::FromCallable([&](rtl::TObject*, _PcPosTransactionResult*) { ++first; }));
    a->SetOnSaleResultEvent(TPcPosActivexControlOnSaleResultEvent::FromCallable(
        [&](rtl::TObject*, _PcPosTransactionResult*) { ++second; }));
    Fake().FireEvent(DISPID_SaleResultEvent, {Variant()});
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    a->SetOnSaleResultEvent({});  // unassigned again: dropped
    Fake().FireEvent(DISPID_SaleResultEvent, {});
    EXPECT_EQ(second, 1);
    EXPECT_TRUE(reported.empty());
}

// Where each copy of a handler's captured state lives, so a test can ask
// whether the closure that is running still exists.
struct Sentinel {
    // Holds the address of each existing copy. The declared copy constructor also serves where a
    // closure is moved, as there is no move constructor, so a copy made while the handler is
    // stored or called registers itself as well.
    static inline std::set<const Sentinel*> live;
    Sentinel() { live.insert(this); }
    Sentinel(const Sentinel&) { live.insert(this); }
    ~Sentinel() { live.erase(this); }
};

TEST_F(Events, AHandlerMayReplaceItselfWhileItRuns) {
    // A one-shot handler unassigns itself; the closure that is running must
    // survive that until it returns (its captures are still in use).
    static bool capturesAlive = false;
    static int runs = 0;
    // Statics keep their values when the test is repeated in one process, so both are reset here.
    // Being static, they need no capture and can be written whatever happens to the closure.
    capturesAlive = false;
    runs = 0;
    a->SetOnSaleResultEvent(TPcPosActivexControlOnSaleResultEvent::FromCallable(
        [guard = Sentinel(), self = a](rtl::TObject*, _PcPosTransactionResult*) {
            ++runs;
            // Unassigning drops the adapter's stored handler while this body is still running. If
            // that were the last copy of the closure, its `guard` would have left the live set,
            // and the lookup on the next line would find nothing.
            self->SetOnSaleResultEvent({});
            capturesAlive = Sentinel::live.count(&guard) == 1;
        }));
    a->SetOnPosDiscoveryEvent(TPcPosActivexControlOnPosDiscoveryEvent::FromCallable(
        [guard = Sentinel(), self = a](rtl::TObject*, const rtl::String&) {
            ++runs;
            self->SetOnPosDiscoveryEvent({});
            // Combined with the earlier result, so a failure in the sale handler is not hidden by
            // a success here.
            capturesAlive = capturesAlive && Sentinel::live.count(&guard) == 1;
        }));
    Fake().FireEvent(DISPID_SaleResultEvent, {Variant()});
    Fake().FireEvent(DISPID_PosDiscoveryEvent, {Variant::Str(u"x")});
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(capturesAlive) << "a handler's closure was destroyed while it ran";
    EXPECT_FALSE(a->OnSaleResultEvent().Assigned());
    EXPECT_FALSE(a->OnPosDiscoveryEvent().Assigned());
    // Both handlers removed themselves, so this third event is dropped and the count stays at 2.
    Fake().FireEvent(DISPID_SaleResultEvent, {Variant()});
    EXPECT_EQ(runs, 2);
}

TEST_F(Events, AnArgumentOfTheWrongKindIsReportedNotThrown) {
    Record(a, seen);
    auto log = FakeLog::Make();
    auto tx = FakeTransactionResult::Make();
    auto logResult = FakeLogResult::Make();
    struct Case {
        ole::DISPID event;
        Variant arg;
        std::string message;
    };
    const Case cases[] = {
        {DISPID_SaleResultEvent, Variant::Dispatch(log.Get()), "Interface not supported"},
        {DISPID_BillPaymentResultEvent, Variant::Dispatch(logResult.Get()), "Interface not supported"},
        {DISPID_LogResultEvent, Variant::Dispatch(tx.Get()), "Interface not supported"},
        {DISPID_CardInfoResultEvent, Variant::Dispatch(tx.Get()), "Interface not supported"},
        {DISPID_SaleResultEvent, Variant::Int(5), pcpos_test::ExpectedStatusText(0x80020005u, "Type mismatch")},
        {DISPID_GovernmentInquiriedIdentifiedResultEvent, Variant::Str(u"record"),
         pcpos_test::ExpectedStatusText(0x80020005u, "Type mismatch")},
    };
    for (const auto& c : cases) {
        reported.clear();
        EXPECT_EQ(Fake().FireEvent(c.event, {c.arg}), ole::S_OK);
        EXPECT_EQ(reported, std::vector<std::string>{c.message}) << "event " << c.event;
    }
    EXPECT_TRUE(seen.empty());
    // Nothing the failed casts took was kept.
    EXPECT_EQ(log->RefCount(), 2u);  // ours and its case's argument
    EXPECT_EQ(tx->RefCount(), 3u);   // ours and its two cases' arguments
}

TEST_F(Events, TheRecordIsHeldWhileTheHandlerRunsAndReleasedAfter) {
    auto record = FakeTransactionResult::Make();
    std::uint32_t during = 0;
    a->SetOnSaleResultEvent(
        TPcPosActivexControlOnSaleResultEvent::FromCallable([&](rtl::TObject*, _PcPosTransactionResult* r) {
            r->AddRef();
            during = r->Release();
        }));
    const std::uint32_t before = record->RefCount();
    { Fake().FireEvent(DISPID_SaleResultEvent, {Variant::Dispatch(record.Get())}); }
    EXPECT_GT(during, before) << "the handler's record must be held for it";
    EXPECT_EQ(record->RefCount(), before);
}

TEST_F(Events, HandlersMayReadTheRecordTheyAreGiven) {
    auto record = FakeTransactionResult::Make();
    record->Set(pcpos::fakes::TxField::Rrn, u"123456789012").SetStatusCode(0);
    rtl::String rrn;
    a->SetOnSaleResultEvent(
        TPcPosActivexControlOnSaleResultEvent::FromCallable([&](rtl::TObject*, _PcPosTransactionResult* r) {
            rrn = pcpos::ReadText(r, &_PcPosTransactionResult::get_Rrn);
        }));
    Fake().FireEvent(DISPID_SaleResultEvent, {Variant::Dispatch(record.Get())});
    EXPECT_EQ(rrn, u"123456789012");
    EXPECT_EQ(record->Reads(pcpos::fakes::TxField::Rrn), 1);

    // A failing read inside a handler is the handler's error: reported, not thrown.
    record->Fail(pcpos::fakes::TxField::Rrn, ole::E_FAIL, u"Record is gone.");
    Fake().FireEvent(DISPID_SaleResultEvent, {Variant::Dispatch(record.Get())});
    EXPECT_EQ(reported, std::vector<std::string>{"Record is gone"});
}

}  // namespace
