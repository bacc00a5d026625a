// The real window, offscreen, with the reference component and the terminal
// simulator on a loopback port: what an operator sees for each outcome.
// Every test points the window at the simulator before it clicks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <asio.hpp>
#include <memory>
#include <regex>
#include <string>

#include "RequestSettings.h"
#include "Unit1.h"
#include "component/ReferenceComponent.h"
#include "simulator/Simulator.h"
#include "support/RefusingPort.h"
#include "toolkit/Application.h"
#include "toolkit/qt/QtAccess.h"

namespace ole = pcpos::ole;
namespace rtl = pcpos::rtl;
namespace toolkit = pcpos::toolkit;

namespace {

std::string U8(const rtl::String& s) { return rtl::ToUtf8(s); }

// Gives each test its own application, component registration, simulator and window. Results
// arrive while events are being processed, so the tests wait by running the event loop on this
// thread, and they read the end of a sale from the button's caption.
class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // Widgets need the application object first, and the component must be registered before
        // the form that uses it is built.
        app_ = std::make_unique<toolkit::TApplication>(argc_, argv_);
        app_->SetTitle(u"تست تراکنش بانک تولوان - زومبار");
        // Errors are recorded here instead of opening a modal box, which would halt the test until
        // somebody closed it.
        app_->SetErrorPresenter(
            [this](const rtl::String&, const rtl::String& text) { boxes_.push_back(rtl::ToUtf8(text)); });
        registration_ = std::make_unique<pcpos::component::ReferenceComponentRegistration>();
        pcpos::simulator::Options options;
        // Port 0 lets the system pick a free port; Start() returns the one it got.
        options.port = 0;
        options.quiet = true;
        options.late_ms = 400;
        simulator_ = std::make_unique<pcpos::simulator::Simulator>(options);
        port_ = simulator_->Start();
        form_ = std::make_unique<TForm1>();
        form_->Show();
        PointAt(port_);
    }

    void TearDown() override {
        // The form goes first, while the registration and the simulator it depends on still exist,
        // and the application goes last. The worker threads are counted after that.
        form_.reset();
        registration_.reset();
        simulator_.reset();
        app_.reset();
        EXPECT_EQ(pcpos::component::LiveWorkerThreads(), 0);
    }

    void PointAt(std::uint16_t port) {
        form_->txtIP->SetText(u"127.0.0.1");
        form_->txtPort->SetText(rtl::FromUtf8(std::to_string(port)));
    }

    // Counts the results the window receives, on top of its own handler.
    void CountResults() {
        // Wraps whichever handler is installed at this moment, so the window's own must be in
        // place before the call. A second call with no fresh handler in between would wrap the
        // wrapper and count one result twice.
        auto original = form_->PcPos->OnSaleResultEvent();
        form_->PcPos->SetOnSaleResultEvent(pcpos::TPcPosActivexControlOnSaleResultEvent::FromCallable(
            [this, original](rtl::TObject* sender, pcpos::_PcPosTransactionResult* r) {
                ++results_;
                original(sender, r);
            }));
    }

    bool WaitUntil(const std::function<bool()>& done, int ms) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
        // The condition is asked once more, so one met in the last round before the deadline still
        // counts.
        return done();
    }
    void Settle(int ms) {
        // The condition is never met, so events are processed for the full time.
        WaitUntil([] { return false; }, ms);
    }
    bool Idle() const { return U8(form_->Btn_Sale->Caption()) == "Sale Transaction"; }

    // A sale through the button, waited for until the button is idle again.
    void Sale(const char* amount, int waitMs = 10000) {
        form_->txtAmount->SetText(rtl::FromUtf8(amount));
        form_->Btn_Sale->Click();
        // The caption changes within the click itself. When it did not, the last recorded error is
        // printed as the likely reason.
        ASSERT_EQ(U8(form_->Btn_Sale->Caption()), "Abort Transaction") << (boxes_.empty() ? "" : boxes_.back());
        // After the click and before any event is processed, so that even a quick answer passes
        // through the counter.
        CountResults();
        ASSERT_TRUE(WaitUntil([this] { return Idle(); }, waitMs));
        Settle(150);  // a second result would arrive here
    }

    // Members rather than locals: Qt keeps using argc and argv for as long as the application
    // object lives. They are declared before app_ and so outlive it.
    int argc_ = 1;
    char arg0_[16] = "e2e_tests";
    char* argv_[2] = {arg0_, nullptr};
    std::unique_ptr<toolkit::TApplication> app_;
    std::unique_ptr<pcpos::component::ReferenceComponentRegistration> registration_;
    std::unique_ptr<pcpos::simulator::Simulator> simulator_;
    std::uint16_t port_ = 0;
    std::unique_ptr<TForm1> form_;
    std::vector<std::string> boxes_;
    // Adds up over a whole test and is not reset between sales.
    int results_ = 0;
};

TEST_F(EndToEnd, ApprovedSaleFillsEveryResponseBox) {
    EXPECT_FALSE(form_->txtVersion->Text().empty());
    Sale("10000");
    EXPECT_TRUE(boxes_.empty()) << boxes_.front();
    EXPECT_EQ(results_, 1);
    const TForm1& f = *form_;
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // text begins with this prefix.
    EXPECT_EQ(U8(f.txtStatus->Text()).rfind("[ PcPosStatusCode ] \u00BB 0 - [ PcPosStatus ] \u00BB ", 0), 0u)
        << U8(f.txtStatus->Text());
    EXPECT_EQ(U8(f.txtResponseCode->Text()), "00");
    EXPECT_TRUE(std::regex_match(U8(f.txtRrn->Text()), std::regex("[0-9]{12}"))) << U8(f.txtRrn->Text());
    // The card number must arrive masked: six digits, at least one asterisk, then the last four.
    EXPECT_TRUE(std::regex_match(U8(f.txtCardNo->Text()), std::regex("[0-9]{6}\\*+[0-9]{4}")))
        << U8(f.txtCardNo->Text());
    for (const toolkit::TEdit* box :
         {f.txtTransactionNo, f.txtTerminalId, f.txtMerchantId, f.txtProcessingCode, f.txtResponseMsg})
        EXPECT_FALSE(box->Text().empty()) << U8(box->Name());
    EXPECT_TRUE(std::regex_search(U8(f.txtTransactionDateTime->Text()),
                                  std::regex("TransactionDate \\] \u00BB [0-9]{4}/[0-9]{2}/[0-9]{2} "
                                             "\\[ TransactionTime \\] \u00BB [0-9]{2}:[0-9]{2}:[0-9]{2}")))
        << U8(f.txtTransactionDateTime->Text());
    const auto journal = simulator_->Journal();
    // One click must reach the terminal as one sale.
    ASSERT_EQ(journal.size(), 1u);
    if (const char* dir = std::getenv("PCPOS_SCREENSHOT_DIR")) {
        EXPECT_TRUE(
            toolkit::qt::Window(*form_)->grab().save(QString::fromUtf8(dir) + QStringLiteral("/console-sale.png")));
    }
}

TEST_F(EndToEnd, DeclinedSaleShowsTheTerminalsCode) {
    // The declined amounts used in these tests end in the code that comes back: 1051 gives 51 and
    // 1055 gives 55.
    Sale("1051");
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(results_, 1);
    EXPECT_EQ(U8(form_->txtResponseCode->Text()), "51");
    EXPECT_EQ(U8(form_->txtStatus->Text()).rfind("[ PcPosStatusCode ] \u00BB 1 - ", 0), 0u)
        << U8(form_->txtStatus->Text());
}

TEST_F(EndToEnd, AbortWhileTheTerminalHoldsTheSaleGivesOneResultAndAnIdleButton) {
    form_->txtAmount->SetText(u"3000");
    // Clicked directly, since Sale() would wait for an idle button and 3000 is not answered.
    form_->Btn_Sale->Click();
    CountResults();
    Settle(400);  // the terminal now holds the sale
    // If the sale had already ended, the next click would start another one instead of aborting.
    ASSERT_FALSE(Idle());
    form_->Btn_Sale->Click();  // abort
    ASSERT_TRUE(WaitUntil([this] { return Idle(); }, 10000));
    Settle(300);
    // Checked before the next sale adds its own result to the count.
    EXPECT_EQ(results_, 1);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(U8(form_->txtStatus->Text()).rfind("[ PcPosStatusCode ] \u00BB -3 - ", 0), 0u)
        << U8(form_->txtStatus->Text());
    // The next sale works.
    Sale("10000");
    EXPECT_EQ(U8(form_->txtResponseCode->Text()), "00");
}

TEST_F(EndToEnd, NoAnswerGivesTheTimeoutResult) {
    // The window asks for two minutes of patience; the test shortens it by
    // putting its own response timeout between the window's settings and
    // the start, exactly where the window would.
    form_->txtAmount->SetText(u"3000");
    // The button is not used here, so the test installs the window's handler itself.
    // CountResults() then has it to wrap, and the boxes are still filled.
    form_->PcPos->SetOnSaleResultEvent(
        pcpos::TPcPosActivexControlOnSaleResultEvent(form_.get(), &TForm1::OnPcPosResult));
    CountResults();
    form_->PcPos->SetConnectionType(0);
    form_->PcPos->SetIp(u"127.0.0.1");
    form_->PcPos->SetPort(port_);
    form_->PcPos->SetRetryTimeOut(pcpos::kRetryTimeOutText);
    // Has to be set before the start of the sale to apply to it.
    form_->PcPos->SetResponseTimeout(u"500,200,200");
    form_->PcPos->SetAmount(u"3000");
    form_->PcPos->AsyncSaleTransaction();
    // Without this the button would still read "Sale Transaction", Idle() would be true at once,
    // and the wait would end before the result came. The window's handler turns it back.
    form_->Btn_Sale->SetCaption(u"Abort Transaction");
    ASSERT_TRUE(WaitUntil([this] { return Idle(); }, 10000));
    Settle(200);
    EXPECT_EQ(results_, 1);
    EXPECT_EQ(U8(form_->txtStatus->Text()).rfind("[ PcPosStatusCode ] \u00BB -2 - ", 0), 0u)
        << U8(form_->txtStatus->Text());
}

TEST_F(EndToEnd, RefusedConnectionGivesAFailureResult) {
    // Kept until the end of the test, so the port stays in its hands during the whole sale.
    const pcpos::test::RefusingPort refusing;
    PointAt(refusing.Port());
    Sale("10000", 20000);
    EXPECT_EQ(results_, 1);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(U8(form_->txtStatus->Text()).rfind("[ PcPosStatusCode ] \u00BB -1 - ", 0), 0u)
        << U8(form_->txtStatus->Text());
    // The simulator was running all along; an empty journal shows that the sale did not go there.
    EXPECT_TRUE(simulator_->Journal().empty());
}

TEST_F(EndToEnd, RequestLogsListsTheJournalNewestFirst) {
    Sale("10000");
    Sale("1055");
    // Taken after both sales, so a difference from it can come from the log request alone.
    const auto before = form_->txtLogResult->Text();
    form_->btnRequestLogs->Click();
    ASSERT_TRUE(WaitUntil([&] { return form_->txtLogResult->Text() != before; }, 10000));
    Settle(100);
    EXPECT_TRUE(boxes_.empty()) << boxes_.front();
    const std::string memo = rtl::ToUtf8(form_->txtLogResult->Text());
    const auto declined = memo.find("ResponseCode: 55");
    const auto approved = memo.find("ResponseCode: 00");
    ASSERT_NE(declined, std::string::npos) << memo;
    ASSERT_NE(approved, std::string::npos) << memo;
    // The declined sale was made second, so it has to stand above the approved one.
    EXPECT_LT(declined, approved) << "newest first";
    EXPECT_NE(memo.find("\r\n=====================\r\n"), std::string::npos);
    // Thirteen digits in a row is the limit because the twelve-digit reference number may appear
    // in full.
    EXPECT_FALSE(std::regex_search(memo, std::regex("[0-9]{13,}"))) << "no full card number";
    EXPECT_FALSE(form_->txtStatus->Text().empty());
    if (const char* dir = std::getenv("PCPOS_SCREENSHOT_DIR")) {
        EXPECT_TRUE(
            toolkit::qt::Window(*form_)->grab().save(QString::fromUtf8(dir) + QStringLiteral("/console-logs.png")));
    }
}

// Start-up, a sale, a log listing and shut-down: afterwards every
// automation object is gone and no worker thread is left.
TEST(EndToEndLifetime, EveryAutomationObjectIsReleasedAtShutDown) {
    // Taken before anything is created; the last check compares with this rather than with zero.
    const long baseline = ole::LiveObjectCount();
    {
        int argc = 1;
        char name[] = "e2e_lifetime";
        char* argv[] = {name, nullptr};
        toolkit::TApplication app(argc, argv);
        std::vector<std::string> boxes;
        app.SetErrorPresenter([&](const rtl::String&, const rtl::String& t) { boxes.push_back(rtl::ToUtf8(t)); });
        pcpos::component::ReferenceComponentRegistration registration;
        pcpos::simulator::Options options;
        options.port = 0;
        options.quiet = true;
        pcpos::simulator::Simulator simulator(options);
        const auto port = simulator.Start();
        {
            // The inner block destroys the form while the registration, simulator and application
            // are still alive, so the thread count after it shows what closing the window alone
            // leaves behind.
            TForm1 form;
            form.Show();
            EXPECT_GT(ole::LiveObjectCount(), baseline) << "the component is alive while the window is";
            form.txtIP->SetText(u"127.0.0.1");
            form.txtPort->SetText(rtl::FromUtf8(std::to_string(port)));
            auto wait = [](const std::function<bool()>& done) {
                QElapsedTimer t;
                t.start();
                while (!done() && t.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 20);
                return done();
            };
            form.Btn_Sale->Click();
            // An error box would leave the caption unchanged and end this wait at once; the check
            // of the boxes below catches that case.
            ASSERT_TRUE(wait([&] { return form.Btn_Sale->Caption() == u"Sale Transaction"; }));
            form.btnRequestLogs->Click();
            ASSERT_TRUE(wait([&] { return !form.txtLogResult->Text().empty(); }));
            EXPECT_TRUE(boxes.empty()) << boxes.front();
        }
        EXPECT_EQ(pcpos::component::LiveWorkerThreads(), 0);
    }
    // The outer block has ended, so the simulator, the registration and the application are gone
    // too, in that order.
    EXPECT_EQ(ole::LiveObjectCount(), baseline);
}

}  // namespace
