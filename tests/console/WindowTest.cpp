// The window as the operator meets it, on the real widgets offscreen.
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <set>

#include "../toolkit/ModalBox.h"
#include "ConsoleFixture.h"

namespace console_test {
namespace {

TEST_F(ConsoleTest, WindowHasItsFixedSizeTitleAndFlags) {
    TForm1& f = Form();
    f.show();
    EXPECT_EQ(f.size(), QSize(734, 424));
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
    EXPECT_LE(std::abs(frame.center().x() - screen.center().x()), 1) << frame.x();
    EXPECT_LE(std::abs(frame.center().y() - screen.center().y()), 1) << frame.y();
    const QMargins margins = f.windowHandle()->frameMargins();
    EXPECT_EQ(f.geometry().topLeft(), frame.topLeft() + QPoint(margins.left(), margins.top()));
}

TEST_F(ConsoleTest, GroupsFillTheClientAreaWithThreePixelMargins) {
    TForm1& f = Form();
    EXPECT_EQ(f.GroupBox1->geometry(), QRect(3, 3, 201, 418));
    EXPECT_EQ(f.GroupBox2->geometry(), QRect(210, 3, 282, 418));
    EXPECT_EQ(f.GroupBox3->geometry(), QRect(498, 3, 233, 418));
    EXPECT_EQ(U8(f.GroupBox1->title()), "Request");
    EXPECT_EQ(U8(f.GroupBox2->title()), "Response");
    EXPECT_EQ(U8(f.GroupBox3->title()), "Logs");
}

TEST_F(ConsoleTest, ControlsHaveTheirDefaultsVisibilityAndReadOnlyState) {
    TForm1& f = Form();
    f.show();
    EXPECT_EQ(U8(f.txtIP->text()), "192.168.1.10");
    EXPECT_EQ(U8(f.txtPort->text()), "8888");
    EXPECT_EQ(U8(f.txtAmount->text()), "10000");
    EXPECT_EQ(U8(f.txtLogsCount->text()), "10");
    EXPECT_EQ(U8(f.txtPortion->text()), "1:9000,2:1000");
    EXPECT_TRUE(f.rbLan->isChecked());
    EXPECT_EQ(f.cmbDevideType->count(), 4);
    EXPECT_EQ(U8(f.cmbDevideType->itemText(3)), "4. Amount_New");
    EXPECT_EQ(f.cmbDevideType->currentIndex(), -1);
    for (QWidget* hidden : std::initializer_list<QWidget*>{f.rbSerial, f.lblPortName, f.cmbPorts, f.Label6,
                                                           f.cmbDevideType, f.lblPortion, f.txtPortion, f.lblFormat})
        EXPECT_FALSE(hidden->isVisible()) << U8(hidden->objectName());
    for (QLineEdit* ro : {f.txtRrn, f.txtTransactionNo, f.txtOrderId, f.txtTerminalId, f.txtMerchantId, f.txtCardNo,
                          f.txtProcessingCode, f.txtTransactionDateTime, f.txtResponseCode, f.txtResponseMsg,
                          f.txtStatus})
        EXPECT_TRUE(ro->isReadOnly()) << U8(ro->objectName());
    EXPECT_FALSE(f.txtVersion->isReadOnly());
    EXPECT_FALSE(f.txtDesc->isReadOnly());
    EXPECT_FALSE(f.txtLogResult->isReadOnly());
    for (QPlainTextEdit* memo : {f.txtDesc, f.txtLogResult}) {
        EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    }
    EXPECT_TRUE(f.txtLogResult->document()->defaultTextOption().alignment() & Qt::AlignRight);
    EXPECT_FALSE(f.Image1->pixmap().isNull()) << "the logo is built in";
    EXPECT_TRUE(f.Image1->hasScaledContents());
}

TEST_F(ConsoleTest, CaptionsAreExactAndNoLabelIsClipped) {
    TForm1& f = Form();
    f.show();
    const std::pair<QLabel*, const char*> captions[] = {
        {f.Label1, "DLL Version"},    {f.Label2, "شماره مرجع"},   {f.Label3, "شماره تراکنش"},
        {f.Label11, "شماره سفارش"},   {f.Label12, "شماره ترمینال"}, {f.Label13, "کد پذیرنده"},
        {f.Label14, "شماره کارت"},    {f.Label15, "کد پردازش"},    {f.Label4, "زمان تراکنش"},
        {f.Label7, "کد پاسخ"},         {f.Label8, "متن پاسخ"},       {f.Label10, "وضعیت تراکنش"},
        {f.Label5, "توضیحات"},         {f.lblIP, "IP"},              {f.lblPort, "Port"},
        {f.lblAmount, "Amount"},       {f.Label9, "Logs Count"},     {f.lblPortName, "Port Name"},
        {f.Label6, "DevideType"},      {f.lblPortion, "Portion"},    {f.lblFormat, "Portion format:"},
    };
    for (auto [label, text] : captions) {
        EXPECT_EQ(U8(label->text()), text);
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << text;
        const QSize need = label->wordWrap() ? QSize(label->width(), label->heightForWidth(label->width()))
                                             : label->sizeHint();
        EXPECT_GE(label->width(), need.width()) << text;
        EXPECT_GE(label->height(), need.height()) << text;
    }
    // Labels grow from their designed top-left point.
    EXPECT_EQ(f.Label2->pos(), QPoint(190, 49));
    EXPECT_EQ(f.lblIP->pos(), QPoint(8, 40));
    EXPECT_EQ(U8(f.rbLan->text()), "LAN");
    EXPECT_EQ(U8(f.btnRequestLogs->text()), "Request Logs");
}

TEST_F(ConsoleTest, TabWalksRequestThenResponseThenLogsSkippingHiddenControls) {
    TForm1& f = Form();
    f.show();
    QApplication::setActiveWindow(&f);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    f.txtIP->setFocus();
    std::vector<std::string> order;
    for (int i = 0; i < 22; ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        order.push_back(U8(focus->objectName()));
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    const std::vector<std::string> expected = {
        "txtIP", "txtPort", "Btn_Sale", "rbLan", "txtAmount",
        "txtVersion", "txtTransactionNo", "txtTransactionDateTime", "txtRrn", "txtDesc", "txtResponseCode",
        "txtResponseMsg", "txtStatus", "txtOrderId", "txtTerminalId", "txtMerchantId", "txtCardNo",
        "txtProcessingCode",
        "txtLogResult", "btnRequestLogs", "txtLogsCount",
        "txtIP",
    };
    EXPECT_EQ(order, expected);
}

// The window as drawn: every visible caption puts ink inside its label, the
// logo is a picture rather than a flat fill, and the space between controls
// is the button-face colour. With PCPOS_SCREENSHOT_DIR set to a folder the
// picture is also saved there (it refreshes the one in the README).
TEST_F(ConsoleTest, RendersEveryCaptionAndTheLogo) {
    TForm1& f = Form();
    f.show();
    QApplication::processEvents();
    const QImage shot = f.grab().toImage();
    ASSERT_EQ(shot.size(), QSize(734, 424) * f.devicePixelRatio());
    const qreal scale = f.devicePixelRatio();
    const QRgb face = f.palette().color(QPalette::Button).rgb();
    const QRgb ink = f.palette().color(QPalette::WindowText).rgb();
    auto pixels = [&](const QWidget* w) {
        const QRect r(w->mapTo(&f, QPoint(0, 0)) * scale, w->size() * scale);
        std::vector<QRgb> out;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) out.push_back(shot.pixel(x, y));
        return out;
    };
    // Text is antialiased: count the pixels at least half-way to the ink.
    auto dark = [&](QRgb p) { return qGray(p) < (qGray(face) + qGray(ink)) / 2; };
    for (QLabel* label : f.findChildren<QLabel*>()) {
        if (label == f.Image1 || !label->isVisible()) continue;
        const auto px = pixels(label);
        const auto inked = std::count_if(px.begin(), px.end(), dark);
        // A caption draws a few pixels per letter at least.
        EXPECT_GE(inked, 3 * label->text().size()) << U8(label->text());
    }
    const auto logo = pixels(f.Image1);
    std::set<QRgb> colours(logo.begin(), logo.end());
    EXPECT_GT(colours.size(), 16u) << "the logo is drawn";
    EXPECT_EQ(shot.pixel(QPoint(1, 1) * scale), face);
    if (const char* dir = std::getenv("PCPOS_SCREENSHOT_DIR")) {
        EXPECT_TRUE(shot.save(QString::fromUtf8(dir) + QStringLiteral("/console-start.png")));
    }
}

// The real error box, not a recorder: the message of a port that looks like
// markup is shown character for character.
TEST_F(ConsoleTest, ErrorBoxShowsThePortAsTyped) {
    TForm1& f = Form();
    app_->SetErrorPresenter(nullptr);
    for (const char16_t* port : {u"<b>1", u"&lt;", u"<br>"}) {
        f.txtPort->setText(toolkit::ToQ(port));
        const auto box = toolkit_test::WhileBoxOpens([&] { f.Btn_Sale->click(); });
        ASSERT_TRUE(box.shown) << U8(rtl::String(port));
        EXPECT_EQ(box.labelFormat, Qt::PlainText);
        EXPECT_EQ(U8(box.labelText), "''" + U8(rtl::String(port)) + "'' is not a valid integer value.");
        EXPECT_EQ(U8(box.title), U8(kTitle));
        EXPECT_EQ(U8(f.Btn_Sale->text()), "Sale Transaction");
    }
}

}  // namespace
}  // namespace console_test
