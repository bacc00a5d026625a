// The log memo on Qt: what the operator typed (through Qt's own editing, line
// separator included) stays in the document untouched, and every answer adds
// exactly its own lines to it.
#include <QPlainTextEdit>
#include <QTextDocument>

#include "LogsFixture.h"
#include "toolkit/qt/QtAccess.h"
#include "toolkit/qt/QtText.h"

namespace rtl = pcpos::rtl;
namespace toolkit = pcpos::toolkit;

namespace console_test {
namespace {

// What the memo holds, typed text included, goes through an answer untouched,
// and every value reads back exactly: only the CR LF of each line breaks it.
TEST_F(LogsTest, QtMemoKeepsTypedTextAndAddsOnlyTheAnswersLines) {
    TForm1& f = Form();
    QPlainTextEdit* memo = toolkit::qt::Widget<QPlainTextEdit>(*f.txtLogResult);
    // Typed by the operator: a no-break space, and Shift+Enter's line separator.
    const rtl::String before = u"typed\u00A0by\u2028hand";
    memo->insertPlainText(toolkit::ToQ(before));
    const QString typed = memo->document()->toRawText();
    EXPECT_EQ(U8(toolkit::MemoText(memo)), U8(before));

    rtl::String expected = before;
    int lines = 1;
    for (const MemoValue& v : kMemoValues) {
        expected += DeliverCardNo(v.cardNo);
        lines += v.cardNo.find(u"\r\n") == rtl::String::npos ? 7 : 8;
        EXPECT_TRUE(memo->document()->toRawText().startsWith(typed)) << v.name;
        EXPECT_EQ(U8(toolkit::MemoText(memo)), U8(expected)) << v.name;
        EXPECT_EQ(memo->document()->blockCount(), lines) << v.name;
    }
    EXPECT_TRUE(boxes_.empty());
}

}  // namespace
}  // namespace console_test
