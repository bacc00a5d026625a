// The toolkit's promises: whatever leaves a handler becomes one error box
// with the application's title and the full-stop rule, the program goes on,
// and work posted to the apartment from any thread runs on the GUI thread in
// order between messages.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <atomic>
#include <climits>
#include <thread>
#include <vector>

#include "ModalBox.h"

#include "automation/Apartment.h"
#include "automation/Errors.h"
#include "automation/OleServer.h"
#include "rtl/Errors.h"
#include "toolkit/Application.h"
#include "toolkit/qt/QtText.h"

namespace ole = pcpos::ole;
namespace rtl = pcpos::rtl;
namespace toolkit = pcpos::toolkit;

// Points in failure messages as coordinates.
inline void PrintTo(const QPoint& p, std::ostream* os) { *os << "(" << p.x() << ", " << p.y() << ")"; }

namespace {

// Runs failing handlers, posted work and memo text through the toolkit on a Qt event loop and
// checks what comes out. The fixture's presenter stores each caption and text, so most error tests
// open no window; the default box test removes it and lets a timer read and close the real box.
// Posted work refers to locals of the test, so those tests pump events until it has run. The memo
// tests call the text functions directly on a QPlainTextEdit.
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
    // Qt allows one application object at a time, so this one must be gone before the next test,
    // or the plain test at the end, makes its own.
    void TearDown() override { app_.reset(); }

    // Pumps events on the calling thread until the condition holds or the time is up. The
    // condition is asked once more at the end, so work finished by the last pass still counts, and
    // if it holds from the start no event is processed.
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
    // A text gets a full stop unless it already ends in a mark such as "." or "!". The status
    // 0x8000ABCD becomes "OLE error 8000ABCD" and then gains its stop, while a thrown int carries
    // no text and gets a fixed one.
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
        // Cleared for each case, so a size of one means one box from this handler alone.
        boxes_.clear();
        toolkit::RunShowingErrors(c.handler);
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].caption, u"تست تراکنش بانک تولوان - زومبار");
        EXPECT_EQ(boxes_[0].text, c.text);
    }
    boxes_.clear();
    toolkit::RunShowingErrors([] {});
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(ToolkitTest, EventDeliveryErrorsReachTheBoxThroughTheRuntime) {
    // The error arrives as a stored exception pointer with no throw in progress, and the box is
    // expected at once, without pumping events.
    ole::ReportEventError(std::make_exception_ptr(ole::EIntfCastError()));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, u"Interface not supported.");
}

TEST_F(ToolkitTest, PostedWorkRunsOnTheGuiThreadInOrderBetweenMessages) {
    // Taken on the GUI thread; the workers post through this handle and do not ask for their own.
    auto apartment = ole::Apartment::Current();
    ASSERT_TRUE(apartment);
    const auto gui = std::this_thread::get_id();
    std::vector<int> seen;
    // Atomic because it would be raised on a wrong thread. The plain vector beside it relies on
    // the posted work running on the GUI thread only.
    std::atomic<int> offThread{0};
    constexpr int kPerThread = 500;
    // The base tells the two threads apart: one posts 0 to 499, the other 100000 to 100499. Each
    // lambda takes its value by copy, since i has moved on by the time it runs.
    auto poster = [&](int base) {
        for (int i = 0; i < kPerThread; ++i)
            apartment->Post([&, v = base + i] {
                if (std::this_thread::get_id() != gui) ++offThread;
                seen.push_back(v);
            });
    };
    std::thread a(poster, 0), b(poster, 100000);
    // Both threads finish before any event is pumped, so the check for an empty list is not a
    // race.
    a.join();
    b.join();
    EXPECT_TRUE(seen.empty()) << "posted work must wait for the event loop";
    ASSERT_TRUE(ProcessUntil([&] { return seen.size() == 2 * kPerThread; }));
    EXPECT_EQ(offThread.load(), 0);
    // Each starts one below its thread's first value. Order between the threads is free, but each
    // thread's values must rise strictly; with 1,000 seen in total, that also means none was lost
    // or run twice.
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
    // The counter is raised by the second item, so reaching 1 shows that the failure before it did
    // not stop the queue.
    ASSERT_TRUE(ProcessUntil([&] { return ran == 1; }));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, u"posted work failed.");
}

TEST_F(ToolkitTest, DefaultBoxShowsTheMessageCharacterForCharacter) {
    app_->SetErrorPresenter(nullptr);
    // Texts that Qt would take for markup, and one it would not.
    const char16_t* const messages[] = {
        u"''<b>1'' is not a valid integer value",
        u"&lt; is not &amp; a number",
        u"<i>Terminal</i> said: <br>no",
        u"<html>component fault</html>",
        u"plain words",
    };
    for (const char16_t* message : messages) {
        // The box runs its own event loop inside the handler call; the watcher's timer fires
        // there, reads the box and closes it, which lets the call return.
        const auto box =
            toolkit_test::WhileBoxOpens([&] { toolkit::RunShowingErrors([&] { throw rtl::Exception(message); }); });
        ASSERT_TRUE(box.shown) << rtl::ToUtf8(message);
        EXPECT_EQ(toolkit::FromQ(box.title), u"تست تراکنش بانک تولوان - زومبار");
        EXPECT_EQ(box.icon, QMessageBox::Critical);
        EXPECT_EQ(box.buttons, 1);
        EXPECT_EQ(box.boxFormat, Qt::PlainText);
        // The label is checked apart from the box, because it is what draws the message.
        EXPECT_EQ(box.labelFormat, Qt::PlainText) << rtl::ToUtf8(message);
        EXPECT_EQ(toolkit::FromQ(box.labelText), rtl::String(message) + u".");
    }
}

// A memo reads back exactly what was put into it, and an append leaves what
// was there (including what was typed) untouched.
TEST_F(ToolkitTest, MemoReadsBackEveryCharacterAsPutIn) {
    QPlainTextEdit memo_;
    struct Case {
        const char* name;
        rtl::String text;
        int lines;  // paragraphs of the document: only CR LF starts one
    };
    // The block count is the number of CR LF pairs plus one. In "a\r\r\nb" the first CR stands
    // alone and only the pair after it splits, giving 2. The NUL case passes its length of 5,
    // since a literal read up to its terminator would stop after "a".
    const Case cases[] = {
        {"empty", u"", 1},
        {"crlf", u"a\r\nb\r\n\r\nc", 4},
        {"trailingCrlf", u"one\r\n", 2},
        {"persian", u"فارسی\r\nline", 2},
        {"noBreakSpace", u"1\u00A0000", 1},
        {"loneCr", u"a\rb", 1},
        {"loneLf", u"a\nb", 1},
        {"crCrLf", u"a\r\r\nb", 2},
        {"lineSeparator", u"a\u2028b", 1},
        {"paragraphSeparator", u"a\u2029b", 1},
        {"frameMarks", u"a\uFDD0b\uFDD1c", 1},
        {"standInsThemselves", u"\u240D\u240A\u00B6\u2424\uFFFD", 1},
        {"mixedRun", u"x\r\ry\n\u2029\u2029z\r\n", 2},
        {"nulAndObject", rtl::String(u"a\0b\uFFFCc", 5), 1},
    };
    for (const Case& c : cases) {
        toolkit::SetMemoText(&memo_, c.text);
        EXPECT_EQ(toolkit::MemoText(&memo_), c.text) << c.name;
        EXPECT_EQ(memo_.document()->blockCount(), c.lines) << c.name;
        EXPECT_EQ(memo_.textCursor().position(), 0) << c.name;
    }
}

TEST_F(ToolkitTest, MemoAppendLeavesTypedTextAndTheCaretAlone) {
    QPlainTextEdit memo_;
    // Qt's toRawText keeps characters such as the no-break space that toPlainText would turn into
    // ordinary ones, so a change to the typed part shows up.
    const auto Raw = [&] { return memo_.document()->toRawText(); };
    // What the operator typed: a no-break space and Shift+Enter's separator.
    memo_.insertPlainText(QString::fromUtf16(u"typed\u00A0by\u2028hand"));
    QTextCursor caret = memo_.textCursor();
    // A place inside the typed text, so any move of the caret by the append is noticed.
    caret.setPosition(3);
    memo_.setTextCursor(caret);
    const QString typed = Raw();
    const rtl::String before = toolkit::MemoText(&memo_);
    ASSERT_EQ(before, u"typed\u00A0by\u2028hand");

    toolkit::AppendMemoText(&memo_, u"\r\nvalue\u00A0a\rb\u2029c\r\n");
    EXPECT_TRUE(Raw().startsWith(typed));
    EXPECT_EQ(toolkit::MemoText(&memo_), before + u"\r\nvalue\u00A0a\rb\u2029c\r\n");
    // One block of typed text plus one for each of the two CR LF pairs; the lone CR and U+2029
    // start none.
    EXPECT_EQ(memo_.document()->blockCount(), 3);
    EXPECT_EQ(memo_.textCursor().position(), 3);

    // Text typed right after a stand-in takes its format, and is still read
    // as typed.
    QTextCursor afterStandIn = memo_.textCursor();
    // End lands in the empty last block, the next two moves reach the end of the "value" line, and
    // Left steps back over "c", just behind the place of U+2029.
    afterStandIn.movePosition(QTextCursor::End);
    afterStandIn.movePosition(QTextCursor::PreviousBlock);
    afterStandIn.movePosition(QTextCursor::EndOfBlock);
    afterStandIn.movePosition(QTextCursor::Left);
    memo_.setTextCursor(afterStandIn);
    memo_.insertPlainText(QStringLiteral("!"));
    EXPECT_EQ(toolkit::MemoText(&memo_), before + u"\r\nvalue\u00A0a\rb\u2029!c\r\n");

    // A caret at the end stays there rather than moving with the text.
    memo_.moveCursor(QTextCursor::End);
    const int endBefore = memo_.textCursor().position();
    toolkit::AppendMemoText(&memo_, u"more");
    // Qt moves a cursor standing at the point of insertion along with the new text unless it is
    // told to keep its position.
    EXPECT_EQ(memo_.textCursor().position(), endBefore);
}

TEST(QtText, MemoTextSpeaksCrLf) {
    int argc = 1;
    char name[] = "qt_text";
    char* argv[] = {name, nullptr};
    // Widgets need an application object. It is declared before the memo, so it is destroyed after
    // it.
    QApplication qt(argc, argv);
    QPlainTextEdit memo;
    const rtl::String cases[] = {u"", u"one\r\n", u"a\r\nb\r\n\r\nc", u"فارسی\r\nline"};
    for (const auto& text : cases) {
        toolkit::SetMemoText(&memo, text);
        EXPECT_EQ(toolkit::MemoText(&memo), text);
    }
}

}  // namespace
