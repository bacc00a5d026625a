// The toolkit's promises: whatever leaves a handler becomes one error box
// with the application's title and the full-stop rule, the program goes on,
// and work posted to the apartment from any thread runs on the GUI thread in
// order between messages.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <atomic>
#include <thread>
#include <vector>

#include "automation/Apartment.h"
#include "automation/Errors.h"
#include "automation/OleServer.h"
#include "rtl/Errors.h"
#include "toolkit/Application.h"
#include "toolkit/QtText.h"

namespace {

struct Box {
    rtl::String caption;
    rtl::String text;
};

class ToolkitTest : public ::testing::Test {
protected:
    void SetUp() override {
        app_ = std::make_unique<toolkit::TApplication>(argc_, argv_);
        app_->SetTitle(u"تست تراکنش بانک تولوان - زومبار");
        app_->SetErrorPresenter([this](const rtl::String& c, const rtl::String& t) { boxes_.push_back({c, t}); });
    }
    void TearDown() override { app_.reset(); }

    bool ProcessUntil(const std::function<bool()>& done, int ms = 5000) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    int argc_ = 1;
    char arg0_[16] = "toolkit_tests";
    char* argv_[2] = {arg0_, nullptr};
    std::unique_ptr<toolkit::TApplication> app_;
    std::vector<Box> boxes_;
};

TEST_F(ToolkitTest, HandlerErrorsBecomeOneBoxWithTitleAndFullStopRule) {
    struct Case {
        std::function<void()> handler;
        rtl::String text;
    };
    const Case cases[] = {
        {[] { throw rtl::EConvertError(u"''8888 '' is not a valid integer value"); },
         u"''8888 '' is not a valid integer value."},
        {[] { throw rtl::Exception(u"Already ends."); }, u"Already ends."},
        {[] { throw rtl::Exception(u"Stop!"); }, u"Stop!"},
        {[] { throw ole::EOleSysError(ole::StatusText(ole::MakeStatus(0x8000ABCDu)), 0); }, u"OLE error 8000ABCD."},
        {[] { throw ole::EIntfCastError(); }, u"Interface not supported."},
        {[] { throw std::runtime_error("plain"); }, u"plain."},
        {[] { throw 42; }, u"Unknown error."},
    };
    for (const auto& c : cases) {
        boxes_.clear();
        toolkit::Guarded(c.handler);
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].caption, u"تست تراکنش بانک تولوان - زومبار");
        EXPECT_EQ(boxes_[0].text, c.text);
    }
    boxes_.clear();
    toolkit::Guarded([] {});
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(ToolkitTest, EventDeliveryErrorsReachTheBoxThroughTheRuntime) {
    ole::ReportEventError(std::make_exception_ptr(ole::EIntfCastError()));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, u"Interface not supported.");
}

TEST_F(ToolkitTest, PostedWorkRunsOnTheGuiThreadInOrderBetweenMessages) {
    auto apartment = ole::Apartment::Current();
    ASSERT_TRUE(apartment);
    const auto gui = std::this_thread::get_id();
    std::vector<int> seen;
    std::atomic<int> offThread{0};
    constexpr int kPerThread = 500;
    auto poster = [&](int base) {
        for (int i = 0; i < kPerThread; ++i)
            apartment->Post([&, v = base + i] {
                if (std::this_thread::get_id() != gui) ++offThread;
                seen.push_back(v);
            });
    };
    std::thread a(poster, 0), b(poster, 100000);
    a.join();
    b.join();
    EXPECT_TRUE(seen.empty()) << "posted work must wait for the event loop";
    ASSERT_TRUE(ProcessUntil([&] { return seen.size() == 2 * kPerThread; }));
    EXPECT_EQ(offThread.load(), 0);
    int lastA = -1, lastB = 99999;
    for (int v : seen) {
        int& last = v >= 100000 ? lastB : lastA;
        EXPECT_GT(v, last);
        last = v;
    }
}

TEST_F(ToolkitTest, FailingPostedWorkIsShownAndTheRestStillRuns) {
    auto apartment = ole::Apartment::Current();
    int ran = 0;
    apartment->Post([] { throw rtl::Exception(u"posted work failed"); });
    apartment->Post([&] { ++ran; });
    ASSERT_TRUE(ProcessUntil([&] { return ran == 1; }));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, u"posted work failed.");
}

TEST(QtText, MemoTextSpeaksCrLf) {
    int argc = 1;
    char name[] = "qt_text";
    char* argv[] = {name, nullptr};
    QApplication qt(argc, argv);
    QPlainTextEdit memo;
    const rtl::String cases[] = {u"", u"one\r\n", u"a\r\nb\r\n\r\nc", u"فارسی\r\nline"};
    for (const auto& text : cases) {
        toolkit::SetMemoText(&memo, text);
        EXPECT_EQ(toolkit::MemoText(&memo), text);
    }
}

}  // namespace
