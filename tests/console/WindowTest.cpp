// The window as the operator meets it, on the real widgets offscreen.
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTest>
#include <QWindow>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <algorithm>
#include <limits>
#include <set>

#include "../toolkit/ModalBox.h"
#include "ConsoleFixture.h"
#include "toolkit/qt/QtAccess.h"

namespace rtl = pcpos::rtl;
namespace toolkit = pcpos::toolkit;

namespace console_test {
namespace {

// The Qt widget behind a control, as its own class.
template <class W = QWidget>
W* Q(const toolkit::TControl* control) {
    // A null lookup is reported with the control's name, and the pointer is returned as it came:
    // the fatal ASSERT macros cannot be used in a function that returns a value.
    W* widget = toolkit::qt::Widget<W>(*control);
    EXPECT_NE(widget, nullptr) << U8(control->Name());
    return widget;
}
QWidget& Window(const TForm1& f) { return *toolkit::qt::Window(f); }
using console_test::U8;
// Declared in this inner namespace, the overload for Qt strings would hide console_test::U8. The
// using-declaration above puts both into one overload set.
std::string U8(const QString& s) { return s.toStdString(); }

TEST_F(ConsoleTest, WindowHasItsFixedSizeTitleAndFlags) {
    TForm1& form = Form();
    form.Show();
    QWidget& f = Window(form);
    EXPECT_EQ(f.size(), QSize(734, 424));
    // Equal minimum and maximum sizes are what stops the operator from resizing the window.
    EXPECT_EQ(f.minimumSize(), QSize(734, 424));
    EXPECT_EQ(f.maximumSize(), QSize(734, 424));
    EXPECT_EQ(U8(f.windowTitle()), U8(kTitle));
    const Qt::WindowFlags flags = f.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(f.layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(f.backgroundRole(), QPalette::Button);
    // Centred, frame and all, on the work area of the screen it opened on.
    const QRect screen = f.screen()->availableGeometry();
    const QRect frame = f.frameGeometry();
    // QRect::center() halves whole numbers: a span of 734 pixels from 0 ends at 733 and gives 366,
    // not 366.5. One pixel of difference is therefore rounding, not a window off centre.
    EXPECT_LE(std::abs(frame.center().x() - screen.center().x()), 1) << frame.x();
    EXPECT_LE(std::abs(frame.center().y() - screen.center().y()), 1) << frame.y();
    const QMargins margins = f.windowHandle()->frameMargins();
    // geometry() leaves the frame out and frameGeometry() includes it, so the two corners must
    // differ by exactly the left and top margins. The native window behind windowHandle() exists
    // because the form was shown first.
    EXPECT_EQ(f.geometry().topLeft(), frame.topLeft() + QPoint(margins.left(), margins.top()));
}

TEST_F(ConsoleTest, GroupsFillTheClientAreaWithThreePixelMargins) {
    TForm1& f = Form();
    // The numbers add up across the 734 pixels: 3 + 201 ends at 204, the next group starts 6 later
    // at 210 and ends at 492, the third runs from 498 to 731 and leaves 3. Downwards, 3 + 418
    // leaves 3 of 424.
    EXPECT_EQ(Q(f.GroupBox1)->geometry(), QRect(3, 3, 201, 418));
    EXPECT_EQ(Q(f.GroupBox2)->geometry(), QRect(210, 3, 282, 418));
    EXPECT_EQ(Q(f.GroupBox3)->geometry(), QRect(498, 3, 233, 418));
    EXPECT_EQ(U8(f.GroupBox1->Caption()), "Request");
    EXPECT_EQ(U8(f.GroupBox2->Caption()), "Response");
    EXPECT_EQ(U8(f.GroupBox3->Caption()), "Logs");
}

TEST_F(ConsoleTest, ControlsHaveTheirDefaultsVisibilityAndReadOnlyState) {
    TForm1& f = Form();
    f.Show();
    EXPECT_EQ(U8(f.txtIP->Text()), "192.168.1.10");
    EXPECT_EQ(U8(f.txtPort->Text()), "8888");
    EXPECT_EQ(U8(f.txtAmount->Text()), "10000");
    EXPECT_EQ(U8(f.txtLogsCount->Text()), "10");
    EXPECT_EQ(U8(f.txtPortion->Text()), "1:9000,2:1000");
    EXPECT_TRUE(f.rbLan->Checked());
    EXPECT_EQ(f.cmbDevideType->ItemCount(), 4);
    EXPECT_EQ(U8(f.cmbDevideType->Item(3)), "4. Amount_New");
    // Four items but index -1: the list is filled and nothing is chosen yet.
    EXPECT_EQ(f.cmbDevideType->ItemIndex(), -1);
    for (const toolkit::TControl* hidden :
         std::initializer_list<const toolkit::TControl*>{f.rbSerial, f.lblPortName, f.cmbPorts, f.Label6,
                                                         f.cmbDevideType, f.lblPortion, f.txtPortion, f.lblFormat}) {
        EXPECT_FALSE(hidden->Visible()) << U8(hidden->Name());
        // Qt's isVisible() is also false while a parent is hidden, so this check says something
        // about the control itself only because the form was shown above.
        EXPECT_FALSE(Q(hidden)->isVisible()) << U8(hidden->Name());
    }
    for (const toolkit::TEdit* ro :
         {f.txtRrn, f.txtTransactionNo, f.txtOrderId, f.txtTerminalId, f.txtMerchantId, f.txtCardNo,
          f.txtProcessingCode, f.txtTransactionDateTime, f.txtResponseCode, f.txtResponseMsg, f.txtStatus})
        EXPECT_TRUE(ro->ReadOnly()) << U8(ro->Name());
    EXPECT_FALSE(f.txtVersion->ReadOnly());
    EXPECT_FALSE(Q<QPlainTextEdit>(f.txtDesc)->isReadOnly());
    EXPECT_FALSE(Q<QPlainTextEdit>(f.txtLogResult)->isReadOnly());
    // QLineEdit stops at 32767 characters by default, so the limit has to be lifted on each edit.
    // findChildren() searches the whole tree, including edits inside the group boxes.
    for (QLineEdit* edit : Window(f).findChildren<QLineEdit*>())
        EXPECT_EQ(edit->maxLength(), std::numeric_limits<int>::max()) << U8(edit->objectName());
    for (const toolkit::TMemo* m : {f.txtDesc, f.txtLogResult}) {
        auto* memo = Q<QPlainTextEdit>(m);
        EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    }
    // The alignment is a set of flags that may carry a vertical part too, so the right-hand bit is
    // tested alone.
    EXPECT_TRUE(Q<QPlainTextEdit>(f.txtLogResult)->document()->defaultTextOption().alignment() & Qt::AlignRight);
    EXPECT_FALSE(Q<QLabel>(f.Image1)->pixmap().isNull()) << "the logo is built in";
    EXPECT_TRUE(Q<QLabel>(f.Image1)->hasScaledContents());
}

TEST_F(ConsoleTest, CaptionsAreExactAndNoLabelIsClipped) {
    TForm1& f = Form();
    f.Show();
    const std::pair<const toolkit::TLabel*, const char*> captions[] = {
        {f.Label1, "DLL Version"},
        {f.Label2, "شماره مرجع"},
        {f.Label3, "شماره تراکنش"},
        {f.Label11, "شماره سفارش"},
        {f.Label12, "شماره ترمینال"},
        {f.Label13, "کد پذیرنده"},
        {f.Label14, "شماره کارت"},
        {f.Label15, "کد پردازش"},
        {f.Label4, "زمان تراکنش"},
        {f.Label7, "کد پاسخ"},
        {f.Label8, "متن پاسخ"},
        {f.Label10, "وضعیت تراکنش"},
        {f.Label5, "توضیحات"},
        {f.lblIP, "IP"},
        {f.lblPort, "Port"},
        {f.lblAmount, "Amount"},
        {f.Label9, "Logs Count"},
        {f.lblPortName, "Port Name"},
        {f.Label6, "DevideType"},
        {f.lblPortion, "Portion"},
        {f.lblFormat, "Portion format:"},
    };
    for (auto [control, text] : captions) {
        EXPECT_EQ(U8(control->Caption()), text);
        auto* label = Q<QLabel>(control);
        // Left to detect the format itself, a QLabel would draw a caption that looks like markup
        // as rich text.
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << text;
        // A wrapping label is measured at the width it has, so its width check cannot fail and the
        // height decides. A label on one line must hold its full size hint both ways.
        const QSize need =
            label->wordWrap() ? QSize(label->width(), label->heightForWidth(label->width())) : label->sizeHint();
        EXPECT_GE(label->width(), need.width()) << text;
        EXPECT_GE(label->height(), need.height()) << text;
    }
    // Labels grow from their designed top-left point.
    EXPECT_EQ(Q(f.Label2)->pos(), QPoint(190, 49));
    EXPECT_EQ(Q(f.lblIP)->pos(), QPoint(8, 40));
    EXPECT_EQ(U8(f.rbLan->Caption()), "LAN");
    EXPECT_EQ(U8(f.btnRequestLogs->Caption()), "Request Logs");
}

TEST_F(ConsoleTest, TabWalksRequestThenResponseThenLogsSkippingHiddenControls) {
    TForm1& form = Form();
    form.Show();
    QWidget& f = Window(form);
    QApplication::setActiveWindow(&f);
    // Keyboard focus needs an active window; without this wait focusWidget() could still be null
    // in the loop below.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    form.txtIP->SetFocus();
    std::vector<std::string> order;
    // 21 stops and one more, to see the walk come back to txtIP where it began.
    for (int i = 0; i < 22; ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        order.push_back(U8(focus->objectName()));
        // The name is recorded before the key is sent. A memo has to pass Tab on as well: one that
        // took it as text would keep the focus and appear again in the next round.
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    const std::vector<std::string> expected = {
        "txtIP",
        "txtPort",
        "Btn_Sale",
        "rbLan",
        "txtAmount",
        "txtVersion",
        "txtTransactionNo",
        "txtTransactionDateTime",
        "txtRrn",
        "txtDesc",
        "txtResponseCode",
        "txtResponseMsg",
        "txtStatus",
        "txtOrderId",
        "txtTerminalId",
        "txtMerchantId",
        "txtCardNo",
        "txtProcessingCode",
        "txtLogResult",
        "btnRequestLogs",
        "txtLogsCount",
        "txtIP",
    };
    EXPECT_EQ(order, expected);
}

// The window as drawn: every visible caption puts ink inside its label, the
// logo is a picture rather than a flat fill, and the space between controls
// is the button-face colour. With PCPOS_SCREENSHOT_DIR set to a folder the
// picture is also saved there (it refreshes the one in the README).
TEST_F(ConsoleTest, RendersEveryCaptionAndTheLogo) {
    TForm1& form = Form();
    form.Show();
    QWidget& f = Window(form);
    QApplication::processEvents();
    const QImage shot = f.grab().toImage();
    // The grab is in device pixels: 734 x 424 at ratio 1, 1468 x 848 at ratio 2. The pixel
    // positions computed below rely on this.
    ASSERT_EQ(shot.size(), QSize(734, 424) * f.devicePixelRatio());
    const qreal scale = f.devicePixelRatio();
    const QRgb face = f.palette().color(QPalette::Button).rgb();
    const QRgb ink = f.palette().color(QPalette::WindowText).rgb();
    auto pixels = [&](const QWidget* w) {
        // Label positions are relative to their parent, so they are mapped to the window before
        // scaling. A label at (8, 40) in a group box at (3, 3) starts at (11, 43), or at (22, 86)
        // with ratio 2.
        const QRect r(w->mapTo(&f, QPoint(0, 0)) * scale, w->size() * scale);
        std::vector<QRgb> out;
        // QRect's bottom and right are the last row and column inside it, hence the <= in both
        // loops.
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) out.push_back(shot.pixel(x, y));
        return out;
    };
    // Text is antialiased: count the pixels at least half-way to the ink.
    auto dark = [&](QRgb p) { return qGray(p) < (qGray(face) + qGray(ink)) / 2; };
    for (QLabel* label : f.findChildren<QLabel*>()) {
        if (label == Q(form.Image1) || !label->isVisible()) continue;
        const auto px = pixels(label);
        // The threshold grows with the caption: "Amount" has six letters and needs 18 dark pixels.
        const auto inked = std::count_if(px.begin(), px.end(), dark);
        // A caption draws a few pixels per letter at least.
        EXPECT_GE(inked, 3 * label->text().size()) << U8(label->text());
    }
    const auto logo = pixels(Q(form.Image1));
    // A flat fill would leave one colour in the set.
    std::set<QRgb> colours(logo.begin(), logo.end());
    EXPECT_GT(colours.size(), 16u) << "the logo is drawn";
    // Pixel (1, 1) lies in the three-pixel margin, outside the group boxes that start at (3, 3).
    EXPECT_EQ(shot.pixel(QPoint(1, 1) * scale), face);
    if (const char* dir = std::getenv("PCPOS_SCREENSHOT_DIR")) {
        // Saving does not create the folder, so a wrong path in the variable fails the test.
        EXPECT_TRUE(shot.save(QString::fromUtf8(dir) + QStringLiteral("/console-start.png")));
    }
}

// The real error box, not a recorder: the message of a port that looks like
// markup is shown character for character.
TEST_F(ConsoleTest, ErrorBoxShowsThePortAsTyped) {
    TForm1& f = Form();
    // With no presenter set, the toolkit opens its own message box.
    app_->SetErrorPresenter(nullptr);
    for (const char16_t* port : {u"<b>1", u"&lt;", u"<br>"}) {
        f.txtPort->SetText(port);
        // The box is modal and holds up Click() until it closes, so the click is handed over to
        // run while the helper reads the box.
        const auto box = toolkit_test::WhileBoxOpens([&] { f.Btn_Sale->Click(); });
        ASSERT_TRUE(box.shown) << U8(rtl::String(port));
        EXPECT_EQ(box.labelFormat, Qt::PlainText);
        // The quotes are two apostrophes on each side: "<b>1" gives ''<b>1'' is not a valid
        // integer value.
        EXPECT_EQ(U8(box.labelText), "''" + U8(rtl::String(port)) + "'' is not a valid integer value.");
        EXPECT_EQ(U8(box.title), U8(kTitle));
        // The conversion fails before a sale starts. The caption must stay as it was, or the click
        // for the next port would abort instead of trying a sale.
        EXPECT_EQ(U8(f.Btn_Sale->Caption()), "Sale Transaction");
    }
}

}  // namespace
}  // namespace console_test
