// Every transaction and log operation beyond the sale, against the
// simulator: the event or record each answers with, the kind and inputs the
// terminal received, the checks of the Set... members, the refusals that
// send nothing, and the sale's fault outcomes for another kind.
#include "ComponentFixture.h"
#include "automation/Dispatch.h"
#include "automation/Errors.h"

namespace pcpos::component::test {
namespace {

namespace proto = pcpos::protocol;
using Kind = proto::TransactionKind;

// Starts from -100 so that a getter which succeeds without writing cannot be read as 0, the
// approved status.
ole::LONG StatusOf(_PcPosTransactionResult* r) {
    ole::LONG code = -100;
    ole::OleCheck(r->get_PcPosStatusCode(&code));
    return code;
}

using KindsTest = ComponentTest;

// ---- every transaction operation ------------------------------------------------------

struct Operation {
    // Shown in the trace of a failure, which is what tells the rows apart, as they all run inside
    // one test.
    const char* name;
    // Inputs the operation needs, set before it.
    std::function<void(IPcPosActivex*)> prepare;
    // Async: returns the call's status; Sync: also fills `result`.
    std::function<HRESULT(IPcPosActivex*, _PcPosTransactionResult** result)> call;
    // Decides where the result is looked for: in the event, or in the pointer the call filled.
    bool async;
    // Sync rows carry 0 here, and it is not compared for them.
    ole::DISPID event;  // for async
    Kind kind;
    const char* processingCode;
    const char* orderId;  // what the result and the journal show
    const char* inputs;   // what the journal recorded besides amount and order id
};

// SetBillInfo reports a malformed id as a failed call, so OleCheck is enough. The same two ids
// must turn up in the journal as "bill_id=1234567890123 payment_id=98765".
void BillInfo(IPcPosActivex* p) { ole::OleCheck(p->SetBillInfo(BStr(u"1234567890123").Get(), BStr(u"98765").Get())); }
// SetSaleId returns S_OK even when it refuses a value, so the flag has to be checked as well. The
// ASSERT leaves only this helper; the test is marked as failed but goes on.
void SaleId(IPcPosActivex* p) {
    VariantBool ok = 0;
    ole::OleCheck(p->SetSaleId(BStr(u"4455").Get(), &ok));
    ASSERT_EQ(ok, ole::VARIANT_TRUE);
}
void Nothing(IPcPosActivex*) {}

// Pairs each Async operation with its Sync form under the same kind and processing code, so the
// two forms are held to the same request. Fixed duty, food basket and food safety share the sale's
// event; the kind and the processing code tell them apart.
const Operation kOperations[] = {
    {"AsyncSaleTransaction", Nothing, [](auto* p, auto**) { return p->AsyncSaleTransaction(); }, true,
     DISPID_SaleResultEvent, Kind::sale, "000000", "O-1", ""},
    {"SyncSaleTransaction", Nothing, [](auto* p, auto** r) { return p->SyncSaleTransaction(r); }, false, 0, Kind::sale,
     "000000", "O-1", ""},
    {"AsyncBillPaymentTransaction", BillInfo, [](auto* p, auto**) { return p->AsyncBillPaymentTransaction(); }, true,
     DISPID_BillPaymentResultEvent, Kind::bill_payment, "500000", "O-1", "bill_id=1234567890123 payment_id=98765"},
    {"SyncBillPaymentTransaction", BillInfo, [](auto* p, auto** r) { return p->SyncBillPaymentTransaction(r); }, false,
     0, Kind::bill_payment, "500000", "O-1", "bill_id=1234567890123 payment_id=98765"},
    {"AsyncInquiriedIdentifiedTransaction", SaleId,
     [](auto* p, auto**) { return p->AsyncInquiriedIdentifiedTransaction(); }, true,
     DISPID_InquiriedIdentifiedResultEvent, Kind::identified_inquiry, "310000", "O-1", "sale_ids=4455"},
    {"SyncInquiriedIdentifiedTransaction", SaleId,
     [](auto* p, auto** r) { return p->SyncInquiriedIdentifiedTransaction(r); }, false, 0, Kind::identified_inquiry,
     "310000", "O-1", "sale_ids=4455"},
    {"AsyncGovernmentInquiriedIdentifiedTransaction", SaleId,
     [](auto* p, auto**) { return p->AsyncGovernmentInquiriedIdentifiedTransaction(); }, true,
     DISPID_GovernmentInquiriedIdentifiedResultEvent, Kind::government_inquiry, "320000", "O-1", "sale_ids=4455"},
    {"SyncGovernmentInquiriedIdentifiedTransaction", SaleId,
     [](auto* p, auto** r) { return p->SyncGovernmentInquiriedIdentifiedTransaction(r); }, false, 0,
     Kind::government_inquiry, "320000", "O-1", "sale_ids=4455"},
    // The _2 forms bring their own ids and order id, over what was set.
    {"AsyncGovernmentInquiriedIdentifiedTransaction_2", SaleId,
     [](auto* p, auto**) {
         // SaleId has already stored 4455, yet the journal must show 11,22, and G-2 must replace
         // the O-1 set by the loop. The temporary strings live until the call has returned.
         return p->AsyncGovernmentInquiriedIdentifiedTransaction_2(BStr(u"11,22").Get(), BStr(u"G-2").Get());
     },
     true, DISPID_GovernmentInquiriedIdentifiedResultEvent, Kind::government_inquiry, "320000", "G-2",
     "sale_ids=11,22"},
    {"SyncGovernmentInquiriedIdentifiedTransaction_2", Nothing,
     [](auto* p, auto** r) {
         // No preparation is needed, since both ids come with the call.
         return p->SyncGovernmentInquiriedIdentifiedTransaction_2(BStr(u"7").Get(), BStr(u"G-3").Get(), r);
     },
     false, 0, Kind::government_inquiry, "320000", "G-3", "sale_ids=7"},
    {"AsyncFixedDutyTransaction", Nothing, [](auto* p, auto**) { return p->AsyncFixedDutyTransaction(); }, true,
     DISPID_SaleResultEvent, Kind::fixed_duty, "510000", "O-1", ""},
    {"SyncFixedDutyTransaction", Nothing, [](auto* p, auto** r) { return p->SyncFixedDutyTransaction(r); }, false, 0,
     Kind::fixed_duty, "510000", "O-1", ""},
    {"AsyncFixedDutyTransaction_2", Nothing,
     [](auto* p, auto**) { return p->AsyncFixedDutyTransaction_2(12, 345, 2, BStr(u"D-1").Get()); }, true,
     DISPID_SaleResultEvent, Kind::fixed_duty, "510000", "D-1", "provider_id=12 service_code=345 count=2"},
    {"SyncFixedDutyTransaction_2", Nothing,
     [](auto* p, auto** r) { return p->SyncFixedDutyTransaction_2(1, 2, 99, BStr(u"D-2").Get(), r); }, false, 0,
     Kind::fixed_duty, "510000", "D-2", "provider_id=1 service_code=2 count=99"},
    {"AsyncFoodBasket", Nothing, [](auto* p, auto**) { return p->AsyncFoodBasket(); }, true, DISPID_SaleResultEvent,
     Kind::food_basket, "000001", "O-1", ""},
    {"SyncFoodBasket", Nothing, [](auto* p, auto** r) { return p->SyncFoodBasket(r); }, false, 0, Kind::food_basket,
     "000001", "O-1", ""},
    {"AsyncFoodSafety", Nothing, [](auto* p, auto**) { return p->AsyncFoodSafety(); }, true, DISPID_SaleResultEvent,
     Kind::food_safety, "000002", "O-1", ""},
    {"SyncFoodSafety", Nothing, [](auto* p, auto** r) { return p->SyncFoodSafety(r); }, false, 0, Kind::food_safety,
     "000002", "O-1", ""},
};

// All the rows use one component in turn, so each of them also shows that the operation before it
// left nothing pending.
TEST_F(KindsTest, EveryTransactionOperationReachesTheTerminalAsItsKindAndGivesOneResult) {
    for (const Operation& op : kOperations) {
        SCOPED_TRACE(op.name);
        // The events of the row before would otherwise be counted as this row's.
        sink->Clear();
        AimAtSimulator(u"1200");
        VariantBool ok = 0;
        ole::OleCheck(pos->SetOrderId(BStr(u"O-1").Get(), &ok));
        op.prepare(pos.Get());
        // The journal keeps growing over the rows, so the request is counted against the size just
        // before the call. After the first row the size is 1 and the second must bring it to 2.
        const std::size_t journalled = sim_->Journal().size();

        ComPtr<_PcPosTransactionResult> result;
        // The text of the last automation error goes into the failure message, because the status
        // alone rarely says which input was refused.
        ASSERT_EQ(op.call(pos.Get(), result.Put()), ole::S_OK) << Utf8(ole::GetErrorInfo().value_or(u""));
        // An Async row returns soon after its event. A Sync row has to wait for an event that must
        // not come, so its limit is short: 100 ms, plus the 150 ms WaitForEvents adds.
        const auto events = WaitForEvents(1, op.async ? 5s : 100ms);
        if (op.async) {
            ASSERT_EQ(events.size(), 1u) << "exactly one result event";
            EXPECT_EQ(events[0].dispId, op.event);
            // The ComPtr takes its own reference to the borrowed pointer. From here on both forms
            // are checked by the same lines.
            result = ComPtr<_PcPosTransactionResult>(AsTransaction(events[0]));
        } else {
            EXPECT_EQ(events.size(), 0u) << "a Sync call raises no event";
        }
        ASSERT_TRUE(result);

        const ResultFields f = ReadFields(result.Get());
        EXPECT_EQ(f.statusCode, 0) << Utf8(f.optionalField);
        EXPECT_EQ(f.responseCode, u"00");
        EXPECT_EQ(Utf8(f.processingCode), op.processingCode);
        EXPECT_EQ(Utf8(f.orderId), op.orderId);
        EXPECT_FALSE(f.rrn.empty());
        EXPECT_TRUE(proto::IsMaskedCardNumber(Utf8(f.cardNo)));

        const auto journal = sim_->Journal();
        ASSERT_EQ(journal.size(), journalled + 1) << "one request reached the terminal";
        // The newest request is at the front of the journal.
        EXPECT_EQ(journal.front().kind, op.kind);
        EXPECT_EQ(journal.front().amount, "1200");
        EXPECT_EQ(journal.front().order_id, op.orderId);
        // Compared as a whole text, so an input that was sent without being set fails the row as
        // much as a missing one.
        EXPECT_EQ(journal.front().inputs, op.inputs);
    }
}

// ---- Set... members ------------------------------------------------------------------------

struct SetCase {
    // Names the row in a failure; the test itself does not use it.
    const char* what;
    std::function<HRESULT(IPcPosActivex*, VariantBool*)> call;
    // What the flag must say. The call itself is expected to return S_OK in both cases.
    bool accepted;
};

// Most refused rows differ from a well-formed value in one respect, so a failure points at one
// check. The order id has 65 characters where 64 are allowed, and the percentages 60 and 30 add up
// to 90 where 60 and 40 pass.
const SetCase kSetCases[] = {
    {"order id", [](auto* p, auto* ok) { return p->SetOrderId(BStr(u"سفارش-7").Get(), ok); }, true},
    {"empty order id", [](auto* p, auto* ok) { return p->SetOrderId(BStr(u"").Get(), ok); }, true},
    {"order id of 65 characters",
     [](auto* p, auto* ok) { return p->SetOrderId(BStr(std::u16string(65, u'x')).Get(), ok); }, false},
    {"order id with a line break", [](auto* p, auto* ok) { return p->SetOrderId(BStr(u"A\n1").Get(), ok); }, false},
    {"sale id", [](auto* p, auto* ok) { return p->SetSaleId(BStr(u"0012").Get(), ok); }, true},
    {"empty sale id", [](auto* p, auto* ok) { return p->SetSaleId(BStr(u"").Get(), ok); }, false},
    {"sale id with a letter", [](auto* p, auto* ok) { return p->SetSaleId(BStr(u"12a").Get(), ok); }, false},
    {"sale id in Persian digits", [](auto* p, auto* ok) { return p->SetSaleId(BStr(u"۱۲").Get(), ok); }, false},
    {"merchant amounts",
     [](auto* p, auto* ok) { return p->SetMultiMerchantsData(BStr(u"110000123456:7000,220:3000").Get(), 0, ok); },
     true},
    {"merchant percentages",
     [](auto* p, auto* ok) { return p->SetMultiMerchantsData(BStr(u"1:60,2:40").Get(), 1, ok); }, true},
    {"percentages short of 100",
     [](auto* p, auto* ok) { return p->SetMultiMerchantsData(BStr(u"1:60,2:30").Get(), 1, ok); }, false},
    {"unknown mode", [](auto* p, auto* ok) { return p->SetMultiMerchantsData(BStr(u"1:60,2:40").Get(), 2, ok); },
     false},
    {"share without value", [](auto* p, auto* ok) { return p->SetMultiMerchantsData(BStr(u"1").Get(), 0, ok); }, false},
    {"zero share", [](auto* p, auto* ok) { return p->SetMultiMerchantsData(BStr(u"1:0").Get(), 0, ok); }, false},
    {"merchant twice", [](auto* p, auto* ok) { return p->SetMultiMerchantsData(BStr(u"1:5,1:6").Get(), 0, ok); },
     false},
    {"IBAN shares",
     [](auto* p, auto* ok) {
         // The well-formed call; the two rows after it each spoil a single argument.
         return p->SetMultiMerchantsDataWithIban(BStr(u"98760001").Get(), BStr(u"110000123456").Get(),
                                                 BStr(u"IR120000000000000000000001:5000").Get(), 0, ok);
     },
     true},
    {"IBAN one digit short",
     [](auto* p, auto* ok) {
         // The same arguments with one zero less in the IBAN.
         return p->SetMultiMerchantsDataWithIban(BStr(u"98760001").Get(), BStr(u"110000123456").Get(),
                                                 BStr(u"IR12000000000000000000001:5000").Get(), 0, ok);
     },
     false},
    {"IBAN shares, terminal id not digits",
     [](auto* p, auto* ok) {
         // Only the terminal id changes here, to one with a letter and a dash.
         return p->SetMultiMerchantsDataWithIban(BStr(u"T-1").Get(), BStr(u"110000123456").Get(),
                                                 BStr(u"IR120000000000000000000001:5000").Get(), 0, ok);
     },
     false},
    {"masked card", [](auto* p, auto* ok) { return p->SetCardInfo(BStr(u"610433******9876").Get(), ok); }, true},
    {"full card number", [](auto* p, auto* ok) { return p->SetCardInfo(BStr(u"6104331234569876").Get(), ok); }, false},
    {"search by kind and date",
     [](auto* p, auto* ok) { return p->SetSearchParam(BStr(u"kind=bill_payment,date=1403/09/24").Get(), ok); }, true},
    {"search by unknown code", [](auto* p, auto* ok) { return p->SetSearchParam(BStr(u"colour=red").Get(), ok); },
     false},
    {"search for an unknown kind", [](auto* p, auto* ok) { return p->SetSearchParam(BStr(u"kind=refund").Get(), ok); },
     false},
    {"empty search", [](auto* p, auto* ok) { return p->SetSearchParam(BStr(u"").Get(), ok); }, false},
};

TEST_F(KindsTest, SetMembersAcceptWellFormedValuesOnly) {
    for (const SetCase& c : kSetCases) {
        SCOPED_TRACE(c.what);
        // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a member that forgets to write
        // the flag fails whichever way the row expects it.
        VariantBool ok = 7;
        // A refused value is not an error of the call: the answer is in the flag alone.
        EXPECT_EQ(c.call(pos.Get(), &ok), ole::S_OK);
        EXPECT_EQ(ok, c.accepted ? ole::VARIANT_TRUE : ole::VARIANT_FALSE);
    }

    // SetBillInfo has no result: a malformed id is a failure with a reason.
    EXPECT_EQ(pos->SetBillInfo(BStr(u"1").Get(), BStr(u"2").Get()), ole::S_OK);
    // Each pair has one bad side: the bill id in the first and third, the payment id in the
    // second. A check that looked at only one of the arguments would let a pair through.
    for (const auto& [bill, pay] : {std::pair{u"", u"2"}, std::pair{u"1", u"2x"}, std::pair{u"1 2", u"3"}}) {
        EXPECT_EQ(pos->SetBillInfo(BStr(bill).Get(), BStr(pay).Get()), ole::E_INVALIDARG);
        EXPECT_EQ(Utf8(ole::GetErrorInfo().value_or(u"")),
                  "SetBillInfo takes a bill id and a payment id of 1 to 64 digits each");
    }
}

// The values are all stored first and the operations run afterwards, so the order of the calls
// below matters: each journal line shows what went along and, by what it lacks, what was kept for
// later.
TEST_F(KindsTest, SetValuesGoWithTheNextRequestOfTheirKindOnly) {
    AimAtSimulator(u"10000");
    VariantBool ok = 0;
    // The shares add up to the amount above: 6000 + 4000 = 10000.
    ole::OleCheck(pos->SetMultiMerchantsData(BStr(u"110000123456:6000,220:4000").Get(), 0, &ok));
    ole::OleCheck(pos->SetCardInfo(BStr(u"610433******9876").Get(), &ok));
    ole::OleCheck(pos->SetSaleId(BStr(u"31").Get(), &ok));
    ole::OleCheck(pos->SetSaleId(BStr(u"bad").Get(), &ok));  // refused: 31 stays
    ole::OleCheck(pos->SetBillInfo(BStr(u"111").Get(), BStr(u"222").Get()));
    ASSERT_EQ(pos->SetBillInfo(BStr(u"x").Get(), BStr(u"222").Get()), ole::E_INVALIDARG);  // 111 stays

    ComPtr<_PcPosTransactionResult> r;
    // Food basket takes only the card along. Shares, sale id and bill must stay behind, although
    // all of them are stored by now.
    ole::OleCheck(pos->SyncFoodBasket(r.Put()));
    EXPECT_EQ(ReadFields(r.Get()).cardNo, u"610433******9876") << "the card goes with the next transaction";
    EXPECT_EQ(sim_->Journal().front().inputs, "card=610433******9876");

    ole::OleCheck(pos->SyncSaleTransaction(r.Put()));
    // The card is missing here because the food basket used it; the shares had waited for a sale.
    EXPECT_EQ(sim_->Journal().front().inputs, "shares=110000123456:6000,220:4000 share_mode=0");
    EXPECT_NE(ReadFields(r.Get()).cardNo, u"610433******9876") << "the card was used up";

    ole::OleCheck(pos->SyncInquiriedIdentifiedTransaction(r.Put()));
    // 31 has survived the refused "bad" as well as two operations of other kinds.
    EXPECT_EQ(sim_->Journal().front().inputs, "sale_ids=31");
    ole::OleCheck(pos->SyncBillPaymentTransaction(r.Put()));
    // The refused call with "x" changed neither id, not even the payment id, which was well formed
    // in it.
    EXPECT_EQ(sim_->Journal().front().inputs, "bill_id=111 payment_id=222");

    // Each used up by its own kind: the next ones go without.
    ole::OleCheck(pos->SyncSaleTransaction(r.Put()));
    EXPECT_EQ(sim_->Journal().front().inputs, "");
    ole::OleCheck(pos->SyncInquiriedIdentifiedTransaction(r.Put()));
    // An inquiry without a sale id is still sent, just without the input. A bill payment has
    // nothing to pay without its ids, so the next call is refused.
    EXPECT_EQ(sim_->Journal().front().inputs, "");
    EXPECT_EQ(pos->SyncBillPaymentTransaction(r.Put()), E_PCPOS_MISSING_INPUT) << "a bill is paid once";

    // NewPcPos forgets what was kept as well as the settings.
    ole::OleCheck(pos->SetBillInfo(BStr(u"111").Get(), BStr(u"222").Get()));
    // Stored so that the search below can show it is gone. A search parameter is otherwise kept
    // from one search to the next.
    ole::OleCheck(pos->SetSearchParam(BStr(u"kind=sale").Get(), &ok));
    // The settings written by AimAtSimulator go too, but both calls below are refused before they
    // would need a connection.
    ole::OleCheck(pos->NewPcPos());
    EXPECT_EQ(pos->SyncBillPaymentTransaction(r.Put()), E_PCPOS_MISSING_INPUT);
    ComPtr<_PcPosLogResult> log;
    EXPECT_EQ(pos->SyncSearch(log.Put()), E_PCPOS_MISSING_INPUT);
}

// ---- refusals: nothing sent, no event --------------------------------------------------------

TEST_F(KindsTest, OperationsMissingTheirInputsOrGivenMalformedOnesAreRefusedAndSendNothing) {
    // The component is given a working address, so an empty journal at the end means that it
    // refused, not that it could not connect.
    AimAtSimulator(u"1200");
    // A value that is not null and is never followed. The Sync calls must overwrite it with null
    // even when they refuse, and the check after the loop shows whether they did.
    _PcPosTransactionResult* tr = reinterpret_cast<_PcPosTransactionResult*>(this);
    _PcPosLogResult* lr = reinterpret_cast<_PcPosLogResult*>(this);
    IPcPosActivex* p = pos.Get();
    struct Case {
        const char* member;
        std::function<HRESULT()> call;
        HRESULT status;
        const char* description;
    };
    // One character over the limit of 64. It is a local of the test because the last row's lambda
    // refers to it when it runs.
    const std::u16string longOrder(65, u'o');
    // The bill and search rows rely on a fresh component: SetBillInfo and SetSearchParam have not
    // been called in this test. The other rows bring their inputs along, each with one that is out
    // of range or malformed, such as a count of 0 where 1-99 is allowed.
    const Case cases[] = {
        {"AsyncBillPaymentTransaction", [&] { return p->AsyncBillPaymentTransaction(); }, E_PCPOS_MISSING_INPUT,
         "Bill payment needs SetBillInfo(billId, payId) first; nothing was sent"},
        {"SyncBillPaymentTransaction", [&] { return p->SyncBillPaymentTransaction(&tr); }, E_PCPOS_MISSING_INPUT,
         "Bill payment needs SetBillInfo(billId, payId) first; nothing was sent"},
        {"AsyncSearch", [&] { return p->AsyncSearch(); }, E_PCPOS_MISSING_INPUT,
         "Transaction search needs SetSearchParam first; nothing was sent"},
        {"SyncSearch", [&] { return p->SyncSearch(&lr); }, E_PCPOS_MISSING_INPUT,
         "Transaction search needs SetSearchParam first; nothing was sent"},
        {"AsyncGovernmentInquiriedIdentifiedTransaction_2",
         [&] { return p->AsyncGovernmentInquiriedIdentifiedTransaction_2(BStr(u"12,x").Get(), BStr(u"").Get()); },
         ole::E_INVALIDARG, "Government identified inquiry: the sale ids must be ids of digits separated by commas"},
        {"SyncGovernmentInquiriedIdentifiedTransaction_2",
         [&] { return p->SyncGovernmentInquiriedIdentifiedTransaction_2(BStr(u"").Get(), BStr(u"").Get(), &tr); },
         ole::E_INVALIDARG, "Government identified inquiry: the sale ids must be ids of digits separated by commas"},
        {"AsyncFixedDutyTransaction_2", [&] { return p->AsyncFixedDutyTransaction_2(1, 2, 0, BStr(u"").Get()); },
         ole::E_INVALIDARG, "Fixed duty payment: the count is not 1-99"},
        {"SyncFixedDutyTransaction_2", [&] { return p->SyncFixedDutyTransaction_2(0, 2, 1, BStr(u"").Get(), &tr); },
         ole::E_INVALIDARG, "Fixed duty payment: the provider id is below 1"},
        {"AsyncFixedDutyTransaction_2 with a long order id",
         [&] { return p->AsyncFixedDutyTransaction_2(1, 2, 1, BStr(longOrder).Get()); }, ole::E_INVALIDARG,
         "Fixed duty payment: the order id must be at most 64 printable characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        // Several rows in a row expect the same text. Without this, a call that set no description
        // would pass on the one left by the row before.
        ole::ClearErrorInfo();
        EXPECT_EQ(c.call(), c.status);
        EXPECT_EQ(Utf8(ole::GetErrorInfo().value_or(u"")), c.description);
    }
    EXPECT_EQ(tr, nullptr);
    EXPECT_EQ(lr, nullptr);
    // One wait covers all the rows, since an event raised by any of them would still be in the
    // sink.
    EXPECT_EQ(WaitForEvents(1, 100ms).size(), 0u) << "a refused operation raised an event";
    EXPECT_TRUE(sim_->Journal().empty());
    // The journal and the trace are separate records, so a request that arrived without being
    // journalled would show up here.
    EXPECT_FALSE(SimulatorSawSale());

    // Nor did a refusal leave the component busy.
    ComPtr<_PcPosTransactionResult> r;
    // Food safety needs no input of its own, so a failure here comes from the refusals and not
    // from something left unset.
    ole::OleCheck(pos->SyncFoodSafety(r.Put()));
    EXPECT_EQ(StatusOf(r.Get()), 0);
}

// ---- the sale's fault outcomes, for another kind ----------------------------------------------

TEST_F(KindsTest, FaultOutcomesOfABillPaymentGiveExactlyOneResultThenTheNextOneRuns) {
    // A shorter form of the fault matrix: the amount steers the simulator, and the one held row is
    // ended by an abort.
    struct Case {
        const char* what;
        const char16_t* amount;
        bool abortWhenHeld;
        ResultStatus status;
        const char* responseCode;
    };
    const Case cases[] = {
        {"declined", u"1051", false, ResultStatus::Declined, "51"},
        {"held, then aborted", u"3000", true, ResultStatus::Aborted, "17"},
        {"connection dropped", u"4000", false, ResultStatus::ConnectionLost, ""},
        {"garbage answer", u"5000", false, ResultStatus::ProtocolError, ""},
        {"oversized answer", u"6000", false, ResultStatus::ProtocolError, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sink->Clear();
        {
            // SimulatorSawSale searches every line kept so far. Without clearing, the line of the
            // "declined" row would end the wait of the held row at once, and the abort could come
            // before its request had arrived.
            std::lock_guard lock(traceMutex_);
            trace_.clear();
        }
        AimAtSimulator(c.amount);
        // Stored again for every row, because a bill payment uses up its ids even when it fails.
        ole::OleCheck(pos->SetBillInfo(BStr(u"1").Get(), BStr(u"2").Get()));
        ole::OleCheck(pos->AsyncBillPaymentTransaction());
        if (c.abortWhenHeld) {
            ASSERT_TRUE(WaitUntilSimulatorHoldsSale());
            // The request must still be open, or the two calls below would test nothing.
            ASSERT_EQ(sink->Count(), 0u);
            // One operation at a time holds for every kind.
            EXPECT_EQ(pos->AsyncFoodBasket(), E_PCPOS_BUSY);
            ole::OleCheck(pos->AbortOperation());
        }
        const auto events = WaitForEvents(1);
        ASSERT_EQ(events.size(), 1u) << "exactly one answer per request";
        EXPECT_EQ(events[0].dispId, DISPID_BillPaymentResultEvent);
        const ResultFields f = ReadFields(AsTransaction(events[0]));
        EXPECT_EQ(f.statusCode, static_cast<ole::LONG>(c.status)) << Utf8(f.optionalField);
        EXPECT_EQ(Utf8(f.responseCode), c.responseCode);
        // The simulator journals the request whatever became of it, so the kind can be checked for
        // the dropped and garbled answers too.
        EXPECT_EQ(sim_->Journal().front().kind, Kind::bill_payment);
    }
    sink->Clear();
    AimAtSimulator(u"1200");
    // Ends with a different kind that needs no input, which shows that the faults block neither
    // the connection nor the other operations.
    ole::OleCheck(pos->AsyncFoodBasket());
    const auto next = WaitForEvents(1);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(StatusOf(AsTransaction(next[0])), 0);
}

// ---- logs and searches -------------------------------------------------------------------------

TEST_F(KindsTest, ListingsAndSearchesReturnEveryKind) {
    AimAtSimulator(u"1200");
    ComPtr<_PcPosTransactionResult> r;
    ole::OleCheck(pos->SyncSaleTransaction(r.Put()));
    ole::OleCheck(pos->SetBillInfo(BStr(u"1").Get(), BStr(u"2").Get()));
    // Changes only the amount; address and timeouts stay as AimAtSimulator wrote them.
    ole::PutPropertyByName(pos.Get(), u"Amount", u"2500");
    ole::OleCheck(pos->SyncBillPaymentTransaction(r.Put()));
    // 1055 is an amount the simulator declines, which gives the search by outcome one entry to
    // find.
    ole::PutPropertyByName(pos.Get(), u"Amount", u"1055");
    ole::OleCheck(pos->SyncFoodBasket(r.Put()));

    // The three operations have different amounts, so a list of amounts is enough to tell which
    // entries came back and in what order.
    const auto amounts = [](const LogView& v) {
        std::vector<std::string> out;
        for (const auto& e : v.entries) {
            BStr amount;
            ole::OleCheck(e->get_Amount(amount.Put()));
            out.push_back(Utf8(amount));
        }
        return out;
    };
    using Amounts = std::vector<std::string>;

    ComPtr<_PcPosLogResult> log;
    // Ten are asked for and three exist. All three must come back, the newest first, the declined
    // one included.
    ole::OleCheck(pos->SyncLastTransactionsV2(10, 1, log.Put()));
    EXPECT_EQ(amounts(Read(log.Get())), (Amounts{"1055", "2500", "1200"}));

    struct Case {
        const char16_t* query;
        Amounts found;
    };
    // The conditions of a query must all hold: 2500 was paid as a bill, so "kind=sale,amount=2500"
    // finds nothing although the amount exists.
    const Case cases[] = {
        {u"kind=bill_payment", {"2500"}}, {u"outcome=declined", {"1055"}}, {u"kind=sale,amount=1200", {"1200"}},
        {u"kind=sale,amount=2500", {}},   {u"kind=fixed_duty", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.query));
        VariantBool ok = 0;
        ole::OleCheck(pos->SetSearchParam(BStr(c.query).Get(), &ok));
        // Checked for each query, because a refused one would leave the parameter of the row
        // before in place and the search would run with that.
        ASSERT_EQ(ok, ole::VARIANT_TRUE);
        ole::OleCheck(pos->SyncSearch(log.Put()));
        const LogView v = Read(log.Get());
        // A search that finds nothing is still a success with an empty list.
        EXPECT_EQ(v.status, 0);
        EXPECT_EQ(amounts(v), c.found);
    }

    // The parameter stays for the next search; the Async form answers with event 21.
    ole::OleCheck(pos->AsyncSearch());
    const auto events = WaitForEvents(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].dispId, DISPID_LogResultEvent);
    // The last query in the table was "kind=fixed_duty", which matches none of the three, so the
    // event arrives with no entries. It also shows that SyncSearch did not use the parameter up.
    EXPECT_EQ(Read(AsLog(events[0])).entries.size(), 0u);
    sink->Clear();
    // Asks for two of the three entries, so the oldest, 1200, must be missing from the list.
    ole::OleCheck(pos->AsyncLastTransactionsV2(2, 1));
    const auto listed = WaitForEvents(1);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].dispId, DISPID_LogResultEvent);
    EXPECT_EQ(amounts(Read(AsLog(listed[0]))), (Amounts{"1055", "2500"}));
}

}  // namespace
}  // namespace pcpos::component::test
