// Operations beyond a single sale: one at a time, blocking variants, the
// terminal's journal, and what happens when the host goes away mid-sale.
#include "ComponentFixture.h"
#include "automation/Dispatch.h"
#include "automation/Errors.h"

namespace pcpos::component::test {
namespace {

using OperationsTest = ComponentTest;

// Starts from -100, not 0, so a getter that succeeds without writing cannot pass for the 0 that
// successful results carry.
ole::LONG StatusOf(_PcPosTransactionResult* r) {
    ole::LONG code = -100;
    ole::OleCheck(r->get_PcPosStatusCode(&code));
    return code;
}

TEST_F(OperationsTest, SecondOperationIsRefusedWhileOneRunsAndTheFirstIsUnaffected) {
    AimAtSimulator(u"3000");  // held until aborted
    ole::OleCheck(pos->AsyncSaleTransaction());
    // The sale has to be with the simulator before the other calls are made. It stays held there
    // until AbortOperation, so none of the five can be let through merely because the first one
    // had already ended.
    ASSERT_TRUE(WaitUntilSimulatorHoldsSale());

    // Both start null and are checked again after the loop: a refused blocking call must leave its
    // out pointer alone and not hand back a result object.
    _PcPosTransactionResult* sync = nullptr;
    _PcPosLogResult* log = nullptr;
    struct Case {
        const char* what;
        // Wrapped in a function so that each call runs inside the loop, directly before its error
        // description is read, and not while the table is being built.
        std::function<HRESULT()> call;
        const char* description;
    };
    const Case cases[] = {
        {"AsyncSaleTransaction", [&] { return pos->AsyncSaleTransaction(); }, "Another operation is in progress"},
        {"SyncSaleTransaction", [&] { return pos->SyncSaleTransaction(&sync); }, "Another operation is in progress"},
        {"AsyncLastTransactions", [&] { return pos->AsyncLastTransactions(5, 1); }, "Another operation is in progress"},
        {"SyncLastTransactions", [&] { return pos->SyncLastTransactions(5, 1, &log); },
         "Another operation is in progress"},
        {"NewPcPos", [&] { return pos->NewPcPos(); },
         "NewPcPos cannot reset the component while an operation is in progress; abort it and wait for its "
         "result first"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), E_PCPOS_BUSY);
        // Read straight after the call it belongs to, since any later call on this thread could
        // replace the error information.
        EXPECT_EQ(Utf8(ole::GetErrorInfo().value_or(u"")), c.description);
    }
    EXPECT_EQ(sync, nullptr);
    EXPECT_EQ(log, nullptr);

    ASSERT_EQ(pos->AbortOperation(), ole::S_OK);
    // Five calls were refused and one sale aborted, so exactly one event is due, and its status
    // has to be that of the aborted sale.
    const auto events = WaitForEvents(1);
    ASSERT_EQ(events.size(), 1u) << "the refused calls must not raise results of their own";
    EXPECT_EQ(StatusOf(AsTransaction(events[0])), static_cast<ole::LONG>(ResultStatus::Aborted));
    BStr amount;
    ole::OleCheck(pos->get_Amount(amount.Put()));
    EXPECT_EQ(amount, u"3000") << "the refused NewPcPos must not have reset anything";
}

TEST_F(OperationsTest, HandlerOfOneSaleCanStartTheNext) {
    AimAtSimulator();
    // Begins as a failure, so a handler that never ran cannot satisfy the S_OK check below.
    HRESULT second = ole::E_FAIL;
    sink->onEvent = [&](const RecordedEvent&) {
        // The event being handled is already counted here, so the count is 1 only for the first
        // sale's result. Without the condition the second result would start a third sale, and so
        // on without end.
        if (sink->Count() == 1) second = pos->AsyncSaleTransaction();
    };
    ole::OleCheck(pos->AsyncSaleTransaction());
    const auto events = WaitForEvents(2);
    EXPECT_EQ(second, ole::S_OK) << Utf8(ole::GetErrorInfo().value_or(u""));
    ASSERT_EQ(events.size(), 2u);
    for (const auto& e : events) EXPECT_EQ(StatusOf(AsTransaction(e)), 0);
}

// Aborts once before any sale has run and once after one has ended. Both calls have to succeed,
// leave no error information and add no event.
TEST_F(OperationsTest, AbortWithNothingRunningIsHarmless) {
    EXPECT_EQ(pos->AbortOperation(), ole::S_OK);
    EXPECT_FALSE(ole::GetErrorInfo().has_value());
    AimAtSimulator();
    ole::OleCheck(pos->AsyncSaleTransaction());
    ASSERT_EQ(WaitForEvents(1).size(), 1u);
    EXPECT_EQ(pos->AbortOperation(), ole::S_OK) << "after the sale ended";
    // Asks for a second event that must not come: the wait runs out after 100 ms and returns just
    // the sale's own event.
    EXPECT_EQ(WaitForEvents(2, 100ms).size(), 1u);
}

TEST_F(OperationsTest, SyncSaleReturnsTheResultAndRaisesNoEvent) {
    // The simulator declines the amount 1051 with response code 51. The call still returns S_OK,
    // because the HRESULT tells only whether the call was carried out and the sale's outcome is in
    // the result's status.
    AimAtSimulator(u"1051");
    ComPtr<_PcPosTransactionResult> result;
    ASSERT_EQ(pos->SyncSaleTransaction(result.Put()), ole::S_OK);
    ASSERT_TRUE(result);
    EXPECT_EQ(StatusOf(result.Get()), static_cast<ole::LONG>(ResultStatus::Declined));
    BStr code;
    ole::OleCheck(result->get_ResponseCode(code.Put()));
    EXPECT_EQ(code, u"51");
    EXPECT_EQ(WaitForEvents(1, 100ms).size(), 0u);

    // A failure is a result too, not a failing call.
    ole::OleCheck(pos->put_ConnectionType(1));
    ASSERT_EQ(pos->SyncSaleTransaction(result.Put()), ole::S_OK);
    EXPECT_EQ(StatusOf(result.Get()), static_cast<ole::LONG>(ResultStatus::ConnectionFailed));
}

TEST_F(OperationsTest, SyncSaleCanBeAbortedFromAnotherThread) {
    AimAtSimulator(u"3000");
    std::thread aborter([&] {
        // Polls for up to 500 x 10 ms = 5 s until the sale has reached the simulator. An abort
        // sent before the sale had started would succeed without ending anything, and the blocking
        // call would then sit on a sale held until aborted.
        for (int i = 0; i < 500 && !SimulatorSawSale(); ++i) std::this_thread::sleep_for(10ms);
        pos->AbortOperation();
    });
    ComPtr<_PcPosTransactionResult> result;
    const HRESULT hr = pos->SyncSaleTransaction(result.Put());
    // Joined before the ASSERT below, which returns from the test when it fails: destroying a
    // thread that is still joinable ends the whole process.
    aborter.join();
    ASSERT_EQ(hr, ole::S_OK);
    EXPECT_EQ(StatusOf(result.Get()), static_cast<ole::LONG>(ResultStatus::Aborted));
}

TEST_F(OperationsTest, UnframeableAmountFailsAsAResultWithoutTouchingTheTerminal) {
    // An amount of 70000 digits is too long to be framed. The call itself still succeeds, the
    // failure arrives as the single event, and the simulator's empty journal shows that no sale
    // was recorded there.
    AimAtSimulator(std::u16string(70000, u'1'));
    ole::OleCheck(pos->AsyncSaleTransaction());
    const auto events = WaitForEvents(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(StatusOf(AsTransaction(events[0])), static_cast<ole::LONG>(ResultStatus::ProtocolError));
    EXPECT_TRUE(sim_->Journal().empty());
}

TEST_F(OperationsTest, SettingsThatRuleOutASaleStillGiveOneResult) {
    struct Case {
        const char* what;
        BStr ip;
        ole::LONG port;
        const char* detail;
    };
    // Two blanks count as no address, a host name is turned down for not being an IP address, and
    // port 0 means unset.
    const Case cases[] = {
        {"empty address", u"  ", 8888, "no terminal address is set"},
        {"host name", u"terminal.local", 8888, "'terminal.local' is not an IP address"},
        {"port unset", u"127.0.0.1", 0, "no terminal port is set (Port is 0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sink->Clear();
        // Comes before the case's own address and port are put, so that those are the values the
        // sale starts with.
        AimAtSimulator();
        ole::PutPropertyByName(pos.Get(), u"Ip", c.ip);
        ole::OleCheck(pos->put_Port(c.port));
        ASSERT_EQ(pos->AsyncSaleTransaction(), ole::S_OK);
        EXPECT_EQ(sink->Count(), 0u) << "events are raised after the call, never inside it";
        const auto events = WaitForEvents(1);
        ASSERT_EQ(events.size(), 1u);
        auto* r = AsTransaction(events[0]);
        EXPECT_EQ(StatusOf(r), static_cast<ole::LONG>(ResultStatus::ConnectionFailed));
        BStr detail;
        ole::OleCheck(r->get_OptionalField(detail.Put()));
        // Searches for the text instead of comparing the whole field, so other wording around it
        // does not matter.
        EXPECT_NE(Utf8(detail).find(c.detail), std::string::npos) << Utf8(detail);
    }
}

TEST_F(OperationsTest, ConnectingIsRetriedUntilTheTerminalAppears) {
    // The terminal starts listening only after the first attempts were refused.
    const std::uint16_t port = sim_->Port();
    sim_->Stop();
    AimAt(port);
    ole::PutPropertyByName(pos.Get(), u"RetryTimeOut", u"500,50,5000");
    ole::OleCheck(pos->AsyncSaleTransaction());
    std::this_thread::sleep_for(200ms);
    simulator::Options options;
    options.port = port;
    options.quiet = true;
    simulator::Simulator later(options);
    later.Start();
    const auto events = WaitForEvents(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(StatusOf(AsTransaction(events[0])), 0);
    // Only connecting may be repeated. A sale sent more than once would show here as more than one
    // journal entry.
    EXPECT_EQ(later.Journal().size(), 1u) << "the sale went out exactly once";
}

// ---- the terminal's journal ----------------------------------------------------------------

TEST_F(OperationsTest, LastTransactionsListsTheTerminalsJournalNewestFirst) {
    AimAtSimulator(u"1200");
    ole::OleCheck(pos->AsyncSaleTransaction());
    ASSERT_EQ(WaitForEvents(1).size(), 1u);
    ole::PutPropertyByName(pos.Get(), u"Amount", u"1051");
    ole::OleCheck(pos->AsyncSaleTransaction());
    ASSERT_EQ(WaitForEvents(2).size(), 2u);
    // Drops the two sale events, so that the next wait for one event can only be met by the
    // journal's result.
    sink->Clear();

    ASSERT_EQ(pos->AsyncLastTransactions(10, 1), ole::S_OK);
    const auto events = WaitForEvents(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].dispId, DISPID_LogResultEvent);
    // The handler ran on the thread that made the call, not on a worker.
    EXPECT_EQ(events[0].thread, std::this_thread::get_id());
    _PcPosLogResult* result = AsLog(events[0]);
    ASSERT_NE(result, nullptr);

    const LogView v = Read(result);
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.text, u"OK");
    EXPECT_EQ(v.lower, 1);
    EXPECT_EQ(v.upper, 2);
    ASSERT_EQ(v.entries.size(), 2u);
    struct Expected {
        const char16_t* amount;
        const char16_t* responseCode;
    };
    // The reverse of the order of the sales: 1051, declined with 51, was made last and so comes
    // first. The declined sale is listed as well.
    const Expected expected[] = {{u"1051", u"51"}, {u"1200", u"00"}};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        BStr amount, code, card, no, date, time, rrn;
        ole::OleCheck(v.entries[i]->get_Amount(amount.Put()));
        ole::OleCheck(v.entries[i]->get_ResponseCode(code.Put()));
        ole::OleCheck(v.entries[i]->get_CardNo(card.Put()));
        ole::OleCheck(v.entries[i]->get_TransactionNo(no.Put()));
        ole::OleCheck(v.entries[i]->get_TransactionDate(date.Put()));
        ole::OleCheck(v.entries[i]->get_TransactionTime(time.Put()));
        ole::OleCheck(v.entries[i]->get_Rrn(rrn.Put()));
        EXPECT_EQ(amount, expected[i].amount);
        EXPECT_EQ(code, expected[i].responseCode);
        EXPECT_TRUE(protocol::IsMaskedCardNumber(Utf8(card))) << Utf8(card);
        EXPECT_FALSE(card.empty());
        EXPECT_FALSE(no.empty());
        EXPECT_FALSE(date.empty());
        EXPECT_FALSE(time.empty());
    }

    // Every read hands out a new array of the same entries.
    const LogView again = Read(result);
    ASSERT_EQ(again.entries.size(), 2u);
    // Compares the interface pointers, so both reads must hand out the same entry object, not an
    // equal copy.
    EXPECT_EQ(again.entries[0].Get(), v.entries[0].Get());
    ole::SafeArrayPtr a, b;
    ole::OleCheck(result->get_Logs(a.Put()));
    ole::OleCheck(result->get_Logs(b.Put()));
    EXPECT_NE(a.Get(), b.Get());

    // Count and Item reach the same entries with the same numbering, for
    // hosts that cannot read an array of references.
    ole::LONG count = -1;
    ole::OleCheck(result->get_Count(&count));
    EXPECT_EQ(count, 2);
    for (ole::LONG i = v.lower; i <= v.upper; ++i) {
        ComPtr<_PcPosLog> item;
        ASSERT_EQ(result->Item(i, item.Put()), ole::S_OK) << i;
        // Item counts from 1 and the vector from 0: with a lower bound of 1, Item(1) is entries[0]
        // and Item(2) is entries[1].
        EXPECT_EQ(item.Get(), v.entries[static_cast<std::size_t>(i - v.lower)].Get()) << i;
    }
    // With bounds 1 and 2 these are 0 and 3, the nearest index on either side.
    for (ole::LONG outside : {v.lower - 1, v.upper + 1}) {
        ComPtr<_PcPosLog> item;
        EXPECT_EQ(result->Item(outside, item.Put()), ole::DISP_E_BADINDEX) << outside;
        EXPECT_EQ(item.Get(), nullptr);
        const auto description = ole::GetErrorInfo();
        ASSERT_TRUE(description.has_value());
        EXPECT_NE(description->find(u"numbered from 1 to Count"), rtl::String::npos);
    }
    EXPECT_EQ(result->Item(1, nullptr), ole::E_POINTER);

    // Count by name too, where the record answers from its own name table.
    ole::DISPID id = 0;
    // Lower case on purpose: the name must be found whatever the case of its letters.
    rtl::String name(u"count");
    ole::LPOLESTR names[] = {ole::OleStr(name.data())};
    ASSERT_EQ(result->GetIDsOfNames(ole::GUID_NULL, names, 1, ole::LOCALE_USER_DEFAULT, &id), ole::S_OK);
    ole::DISPPARAMS none{};
    ole::Variant value;
    ASSERT_EQ(result->Invoke(id, ole::GUID_NULL, ole::LOCALE_USER_DEFAULT, ole::DISPATCH_PROPERTYGET, &none,
                             value.Ptr(), nullptr, nullptr),
              ole::S_OK);
    EXPECT_EQ(value.lVal(), 2);
}

TEST_F(OperationsTest, LastTransactionsAnswersWithoutTheTerminalWhenItNeedNotAsk) {
    struct Case {
        const char* what;
        ole::LONG count;
        ole::LONG type;
        ole::LONG status;
        const char* text;
    };
    const Case cases[] = {
        {"nothing asked for", 0, 1, 0, "OK"},
        {"negative count", -3, 1, 0, "OK"},
        {"unknown type", 5, 2, static_cast<ole::LONG>(ResultStatus::InvalidRequest),
         "invalid request: log type 2 is not supported by the reference component (1 = all sales)"},
    };
    // With the simulator stopped, a request that did try to reach it would end as ConnectionFailed
    // and miss the status expected of its case.
    sim_->Stop();  // nothing may reach the terminal
    AimAtSimulator();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sink->Clear();
        ASSERT_EQ(pos->AsyncLastTransactions(c.count, c.type), ole::S_OK);
        const auto events = WaitForEvents(1);
        ASSERT_EQ(events.size(), 1u);
        const LogView v = Read(AsLog(events[0]));
        EXPECT_EQ(v.status, c.status);
        EXPECT_EQ(Utf8(v.text), c.text);
        EXPECT_EQ(v.lower, 1);
        // Bounds of 1 and 0 give 0 - 1 + 1 = 0 elements, so a host looping from lower to upper
        // does not enter the loop.
        EXPECT_EQ(v.upper, 0) << "an empty list has its upper bound below its lower one";
        EXPECT_TRUE(v.entries.empty());
    }
}

TEST_F(OperationsTest, LastTransactionsFailuresAreResultsToo) {
    AimAtSimulator();
    sim_->Stop();
    ComPtr<_PcPosLogResult> result;
    ASSERT_EQ(pos->SyncLastTransactions(5, 1, result.Put()), ole::S_OK);
    const LogView v = Read(result.Get());
    EXPECT_EQ(v.status, static_cast<ole::LONG>(ResultStatus::ConnectionFailed));
    // rfind from position 0 matches only at the start of the text. The port and what follows it
    // are left out of the comparison.
    EXPECT_EQ(Utf8(v.text).rfind("connection failed: no connection to 127.0.0.1:", 0), 0u) << Utf8(v.text);
    EXPECT_TRUE(v.entries.empty());
    EXPECT_EQ(WaitForEvents(1, 100ms).size(), 0u) << "the blocking variant raises nothing";
}

// ---- the host goes away ------------------------------------------------------------------------

TEST_F(OperationsTest, ReleasingTheComponentMidSaleEndsItQuietly) {
    AimAtSimulator(u"3000");
    ole::OleCheck(pos->AsyncSaleTransaction());
    // Without this wait the release could come before the sale is under way, and the test would no
    // longer cover a release in mid-sale.
    ASSERT_TRUE(WaitUntilSimulatorHoldsSale());
    ReleaseComponent();  // joins the worker; the fixture checks nothing is left
    EXPECT_EQ(LiveWorkerThreads(), 0);
    EXPECT_EQ(WaitForEvents(1, 200ms).size(), 0u) << "a released component raised an event";
}

TEST_F(OperationsTest, EventForAClosedApartmentIsDroppedQuietly) {
    // A second host thread with its own apartment closes it while its sale runs.
    HRESULT started = ole::E_FAIL;
    std::thread host([&] {
        ole::CoInitialize();
        // The system's class table is per apartment; ours ignores the repeat.
        RegisterReferenceComponent();
        ComPtr<IPcPosActivex> other;
        ole::OleCheck(ole::CoCreateInstance(CLASS_PcPosActivex, IID_IPcPosActivex, other.PutVoid()));
        ole::OleCheck(other->put_Port(simPort_));
        ole::PutPropertyByName(other.Get(), u"Amount", u"2000");  // approved after a short delay
        started = other->AsyncSaleTransaction();
        // Closes the apartment while `other` still holds the component. Moving the Reset above
        // this line would test releasing a running component instead, which the previous test
        // already does.
        ole::CoUninitialize();
        // The result arrives with nobody to run it; the component still ends cleanly.
        std::this_thread::sleep_for(400ms);
        other.Reset();
    });
    // `started` is written on the host thread and may be read only after the join.
    host.join();
    EXPECT_EQ(started, ole::S_OK);
    // Tear-down proves the rest: no object and no worker outlived the host.
}

}  // namespace
}  // namespace pcpos::component::test
