/*
 * Runs the sale and log commands in-process on the test thread against a fake component, with
 * output caught in strings. SetUp starts the apartment and registers the fake class with a hook
 * that scripts each component as it is created. A test first fills the table of answers, then runs
 * a command. The command's call into the fake looks up its journal entry in that table and posts
 * the listed events, which the command's own wait then pumps. Adapter, journal, interrupts and
 * output buffers last for the whole test, so several commands in one test share them.
 */
#pragma once
// pcpos-cli's commands against the scripted component, registered under the
// component's class so the adapter activates it as it would the real one.
// The test thread owns the apartment the commands pump.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Commands.h"
#include "automation/Apartment.h"
#include "support/FakePcPos.h"
#include "support/FakeRecords.h"

namespace cli_test {

using pcpos::fakes::FakeLog;
using pcpos::fakes::FakeLogResult;
using pcpos::fakes::FakePcPos;
using pcpos::fakes::FakeTransactionResult;
using pcpos::fakes::LogField;
using pcpos::fakes::TxField;

// Takes the list by value, so a shared constant such as kLanSettings is left unchanged.
inline std::vector<std::string> Then(std::vector<std::string> calls, const std::string& last) {
    calls.push_back(last);
    return calls;
}

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pcpos::ole::Succeeded(pcpos::ole::CoInitialize()));
        pcpos::ole::ClearErrorInfo();
        component_.emplace();
        // The hook runs at activation, so ports_ must be set before the first use that activates
        // the component. Answers are looked up at each call and may change between commands.
        component_->OnCreate([this](FakePcPos& fake) {
            fake.SetText("PcPosDllVersion", u"7.3.1.0");
            fake.SetText("GetSerialPort", ports_);
            fake.OnCall([this, &fake](const std::string& entry) {
                // The key must equal the journal entry with its arguments, such as
                // "AsyncLastTransactions(10,1)". A call without a match gets no event, which is
                // how a silent component is simulated.
                auto it = answers_.find(entry);
                if (it == answers_.end()) return;
                // Events come later, between the apartment's messages, as the
                // real component raises them.
                for (const Event& event : it->second)
                    pcpos::ole::Apartment::Current()->Post(
                        [&fake, event] { fake.FireEvent(event.dispId, event.args); });
            });
        });
    }

    // The adapter goes before the class it was activated from, and both before CoUninitialize,
    // since they need the apartment.
    void TearDown() override {
        pcPos_.reset();
        component_.reset();
        pcpos::ole::ClearErrorInfo();
        pcpos::ole::CoUninitialize();
    }

    // Created on first use, so a test can still arrange the class beforehand.
    pcpos::TPcPosActivexControl& Adapter() {
        if (!pcPos_) pcPos_.reset(pcpos::TPcPosActivexControl::Create(nullptr));
        return *pcPos_;
    }
    FakePcPos& Fake() { return *component_->Last(); }
    pcpos::fakes::CallJournal& Journal() { return component_->Journal(); }
    // The streams are passed on, not copied, so text from successive commands adds up until a test
    // empties it.
    pcpos::cli::Output Io() { return {out_, err_}; }

    // After the member named by `entry` is called, the component raises
    // `dispId` with `result` as its argument.
    void AnswerWith(const std::string& entry, pcpos::ole::DISPID dispId,
                    pcpos::ole::ComPtr<pcpos::ole::IDispatch> result) {
        // Replaces an earlier answer for the same entry. A null result still raises the event,
        // with an empty object as its argument.
        answers_[entry] = {Event{dispId, {pcpos::ole::Variant::Dispatch(result.Get())}}};
    }
    // Several events in turn, each with the arguments given.
    struct Event {
        pcpos::ole::DISPID dispId = 0;
        std::vector<pcpos::ole::Variant> args;
    };
    void AnswerWithEvents(const std::string& entry, std::vector<Event> events) { answers_[entry] = std::move(events); }
    void AnswerSale(pcpos::ole::ComPtr<FakeTransactionResult> result) {
        AnswerWith("AsyncSaleTransaction", pcpos::DISPID_SaleResultEvent,
                   pcpos::ole::ComPtr<pcpos::ole::IDispatch>(result.Get()));
    }

    int Sale(const pcpos::cli::SaleOptions& options) {
        return pcpos::cli::RunSale(Adapter(), options, Io(), interrupts_);
    }
    int Logs(const pcpos::cli::LogsOptions& options) {
        return pcpos::cli::RunLogs(Adapter(), options, Io(), interrupts_);
    }

    std::map<std::string, std::vector<Event>> answers_;
    // Optional, because it may be built only after CoInitialize and must be gone before
    // CoUninitialize.
    std::optional<pcpos::fakes::FakePcPosClass> component_;
    std::unique_ptr<pcpos::TPcPosActivexControl> pcPos_;
    pcpos::cli::Interrupts interrupts_;
    std::ostringstream out_, err_;
    pcpos::rtl::String ports_ = u"COM1, COM2";
};

// A result the simulator could have sent: every field set.
inline pcpos::ole::ComPtr<FakeTransactionResult> SaleResult(std::int32_t status, const char16_t* responseCode) {
    // Only the status and response code vary, as those two decide the exit status; the fixed rest
    // lets tests compare whole output texts.
    auto r = FakeTransactionResult::Make();
    r->Set(TxField::TransactionNo, u"000042")
        .Set(TxField::OrderId, u"ord-7")
        .Set(TxField::TerminalId, u"98760001")
        .Set(TxField::MerchantId, u"110000123456")
        .Set(TxField::CardNo, u"603799******4242")
        .Set(TxField::Rrn, u"100000000042")
        .Set(TxField::ProcessingCode, u"000000")
        .Set(TxField::TransactionDate, u"1403/09/24")
        .Set(TxField::TransactionTime, u"12:00:01")
        .Set(TxField::ResponseCode, responseCode)
        .Set(TxField::ResponseMsg, u"پاسخ")
        .Set(TxField::PcPosStatus, u"status text")
        .Set(TxField::OptionalField, u"opt")
        .SetStatusCode(status);
    return r;
}

// The Rrn is derived from the transaction number, so 000003 gives "rrn-000003" and a mixed-up
// entry shows in the output.
inline pcpos::ole::ComPtr<FakeLog> LogEntry(const char16_t* amount, const char16_t* txn, const char16_t* code) {
    auto l = FakeLog::Make();
    l->Set(LogField::Amount, amount)
        .Set(LogField::CardNo, u"603799******1234")
        .Set(LogField::TransactionNo, txn)
        .Set(LogField::Rrn, u"rrn-" + pcpos::rtl::String(txn))
        .Set(LogField::TransactionDate, u"1403/09/24")
        .Set(LogField::TransactionTime, u"12:00:01")
        .Set(LogField::ResponseCode, code);
    return l;
}

}  // namespace cli_test
