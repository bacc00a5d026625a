#include "Unit1.h"

#include <QCoreApplication>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTextDocument>
#include <QTextOption>
#include <QWindow>
#include <limits>
#include <string>

#include "ConsoleImages.h"
#include "ResultFields.h"
#include "rtl/SysUtils.h"
#include "toolkit/Application.h"
#include "toolkit/Placement.h"
#include "toolkit/QtText.h"

using pcpos::ReadInt;
using pcpos::ReadText;
using toolkit::FromQ;
using toolkit::ToQ;

rtl::String SerialPortText;
std::unique_ptr<rtl::TStringList> SerialPortList;

namespace {
const rtl::String kSaleCaption = u"Sale Transaction";
const rtl::String kAbortCaption = u"Abort Transaction";
const rtl::String kLogSeparator = u"\r\n=====================\r\n";

rtl::String Text(const QLineEdit* edit) { return FromQ(edit->text()); }

// Replaces a box's whole text and shows it from its start, as the operator
// reads it (Qt would otherwise scroll long texts to their end).
void Show(QLineEdit* edit, const rtl::String& text) {
    edit->setText(ToQ(text));
    edit->setCursorPosition(0);
}
rtl::String Decimal(std::int32_t value) { return rtl::FromUtf8(std::to_string(value)); }

// The look of the window's font: Tahoma where it exists (Debian's fonts-wine
// ships a free one with the same metrics and Persian letters, outside the
// system's font folders), else faces that join Persian letters correctly.
QFont WindowFont() {
    // Application fonts live as long as the application object, so the mark
    // sits on that object. Asking the font database instead would make it
    // enumerate every installed family, a large share of start-up.
    static constexpr char kLoaded[] = "pcpos.tahomaLoaded";
    if (QCoreApplication* app = QCoreApplication::instance(); app && !app->property(kLoaded).toBool()) {
        app->setProperty(kLoaded, true);
        const QString file = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");
        if (QFile::exists(file)) QFontDatabase::addApplicationFont(file);
    }
    QFont font(QStringLiteral("Tahoma"));
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans Arabic"),
                      QStringLiteral("Nazli")});
    font.setPixelSize(11);  // 8 points at 96 pixels per inch
    return font;
}

// Collects an answer's lines and adds them to the memo's end in one edit
// when it goes, whatever happens: the lines produced before a failing read
// are in the memo as if each had been written at once. What the memo held
// before, typed text included, is not read back and stays exactly as it was.
class MemoAppender {
public:
    explicit MemoAppender(QPlainTextEdit* memo) : memo_(memo) {}
    ~MemoAppender() {
        if (text_.empty()) return;
        toolkit::AppendMemoText(memo_, text_);
        // Setting a memo's text shows it from its start; so does an answer.
        memo_->moveCursor(QTextCursor::Start);
    }
    MemoAppender(const MemoAppender&) = delete;
    MemoAppender& operator=(const MemoAppender&) = delete;
    void Append(const rtl::String& crlfText) { text_ += crlfText; }

private:
    QPlainTextEdit* memo_;
    rtl::String text_;
};
}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent), rtl::TComponent(nullptr) {
    // The font first: controls made after it lay out their text once.
    setFont(WindowFont());
    setupUi(this);
    ApplyWindowSettings();
    connect(Btn_Sale, &QPushButton::clicked, this, [this] { toolkit::Guarded([this] { Btn_SaleClick(this); }); });
    connect(btnRequestLogs, &QPushButton::clicked, this,
            [this] { toolkit::Guarded([this] { btnRequestLogsClick(this); }); });
    toolkit::Guarded([this] { FormCreate(this); });
}

TForm1::~TForm1() {
    // The adapter (and the entry it may still hold) goes before the controls
    // its handlers write to.
    _log.Reset();
    DestroyComponents();
    PcPos = nullptr;
}

void TForm1::ApplyWindowSettings() {
    setObjectName(QStringLiteral("Form1"));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(734, 424);
    setLayoutDirection(Qt::LeftToRight);
    // The system's button-face colour behind every control.
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    if (auto* app = toolkit::Application()) setWindowTitle(ToQ(app->Title()));

    // Decoded at build time (ConsoleImages.h): nothing to decode here.
    Image1->setPixmap(QPixmap::fromImage(pcpos::images::Logo()));
    Image1->setScaledContents(true);

    for (auto* combo : {cmbPorts, cmbDevideType}) combo->setCurrentIndex(-1);
    // An edit holds whatever the component sends or the operator pastes;
    // Qt would otherwise cut it at 32,767 characters.
    for (QLineEdit* edit : findChildren<QLineEdit*>()) edit->setMaxLength(std::numeric_limits<int>::max());

    QTextOption rightAligned = txtLogResult->document()->defaultTextOption();
    rightAligned.setAlignment(Qt::AlignRight);
    txtLogResult->document()->setDefaultTextOption(rightAligned);
    txtLogResult->setLayoutDirection(Qt::LeftToRight);

    FitLabels();
    SetTabOrder();
}

void TForm1::FitLabels() {
    // Labels grow from their top-left point to fit their caption, so no font
    // that the fallback picks can clip one. A word-wrapping label stays on one
    // line while that line fits in its group (the designed width was measured
    // with the original face, a fallback may be a few pixels wider); only
    // then does it wrap at its width and grow downwards.
    for (QLabel* label : findChildren<QLabel*>()) {
        if (label == Image1) continue;
        const QSize oneLine = label->fontMetrics().size(Qt::TextSingleLine, label->text());
        const int room = label->parentWidget()->width() - label->x() - 3;
        if (label->wordWrap() && oneLine.width() > room) {
            label->resize(label->width(), std::max(label->height(), label->heightForWidth(label->width())));
        } else {
            label->resize(label->sizeHint().expandedTo(QSize(label->width(), label->height())));
        }
    }
}

void TForm1::SetTabOrder() {
    // Request, then Response, then Logs; within each group the designed order.
    // Hidden controls stay in the chain, as Qt skips them itself.
    const QList<QWidget*> order = {
        txtIP, txtPort, Btn_Sale, rbSerial, rbLan, cmbPorts, txtAmount, cmbDevideType, txtPortion,
        txtVersion, txtTransactionNo, txtTransactionDateTime, txtRrn, txtDesc, txtResponseCode, txtResponseMsg,
        txtStatus, txtOrderId, txtTerminalId, txtMerchantId, txtCardNo, txtProcessingCode,
        txtLogResult, btnRequestLogs, txtLogsCount,
    };
    for (qsizetype i = 0; i + 1 < order.size(); ++i) QWidget::setTabOrder(order[i], order[i + 1]);
}

void TForm1::showEvent(QShowEvent* event) {
    if (!centred_) {
        centred_ = true;
        // The icon waits until there is a window to carry it.
        setWindowIcon(QIcon(QPixmap::fromImage(pcpos::images::Icon())));
        Centre();
    }
    QWidget::showEvent(event);
}

void TForm1::moveEvent(QMoveEvent* event) {
    // A window manager frames the window only once it is mapped, after the
    // first placement; when the frame turns out other than assumed, the
    // window is centred again, once.
    if (centred_ && !frameSettled_ && windowHandle()) {
        const QMargins frame = windowHandle()->frameMargins();
        if (!frame.isNull()) {
            frameSettled_ = true;
            if (frame != centredFrame_) Centre();
        }
    }
    QWidget::moveEvent(event);
}

void TForm1::Centre() {
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s) return;
    centredFrame_ = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const QSize frame = size().grownBy(centredFrame_);
    const QPoint offset(centredFrame_.left(), centredFrame_.top());
    setGeometry(QRect(toolkit::CentredClientTopLeft(frame, offset, s->availableGeometry()), size()));
}

void TForm1::FormCreate(TObject*) {
    Btn_Sale->setText(ToQ(kSaleCaption));
    PcPos = pcpos::TPcPosActivexControl::Create(this);
    Show(txtVersion, PcPos->PcPosDllVersion());
    PcPos->NewPcPos();
    SerialPortText = PcPos->GetSerialPort();
    SerialPortList = std::make_unique<rtl::TStringList>();
    SerialPortList->SetCommaText(SerialPortText);
    for (const rtl::String& entry : SerialPortList->Items()) cmbPorts->addItem(ToQ(rtl::Trim(entry)));
    cmbPorts->setCurrentIndex(-1);
}

void TForm1::ApplyRequestSettings() {
    if (rbLan->isChecked()) {
        PcPos->SetConnectionType(0);
        PcPos->SetIp(Text(txtIP));
        PcPos->SetPort(rtl::StrToInt(Text(txtPort)));
    } else {
        PcPos->SetConnectionType(1);
        PcPos->SetComPortName(FromQ(cmbPorts->currentText()));
    }
    PcPos->SetRetryTimeOut(u"5000,4000,5000");
    PcPos->SetResponseTimeout(u"120000,5000,5000");
    PcPos->SetAmount(Text(txtAmount));
}

void TForm1::Btn_SaleClick(TObject*) {
    if (FromQ(Btn_Sale->text()) != kSaleCaption) {
        PcPos->AbortOperation();
        return;
    }
    ApplyRequestSettings();
    PcPos->SetOnSaleResultEvent(pcpos::TPcPosActivexControlOnSaleResultEvent(this, &TForm1::OnPcPosResult));
    PcPos->AsyncSaleTransaction();
    Btn_Sale->setText(ToQ(kAbortCaption));
}

void TForm1::OnPcPosResult(TObject*, pcpos::_PcPosTransactionResult* pResult) {
    using R = pcpos::_PcPosTransactionResult;
    Btn_Sale->setText(ToQ(kSaleCaption));
    if (!pResult) throw rtl::Exception(u"The payment component sent no result for the sale");

    Show(txtTransactionNo, ReadText(pResult, &R::get_TransactionNo));
    Show(txtOrderId, ReadText(pResult, &R::get_OrderId));
    Show(txtTerminalId, ReadText(pResult, &R::get_TerminalId));
    Show(txtMerchantId, ReadText(pResult, &R::get_MerchantId));
    Show(txtCardNo, ReadText(pResult, &R::get_CardNo));
    Show(txtRrn, ReadText(pResult, &R::get_Rrn));
    Show(txtProcessingCode, ReadText(pResult, &R::get_ProcessingCode));
    {
        rtl::String text = u"[ TransactionDate ] \u00BB " + ReadText(pResult, &R::get_TransactionDate);
        text += u" [ TransactionTime ] \u00BB " + ReadText(pResult, &R::get_TransactionTime);
        Show(txtTransactionDateTime, text);
    }
    Show(txtResponseCode, ReadText(pResult, &R::get_ResponseCode));
    Show(txtResponseMsg, ReadText(pResult, &R::get_ResponseMsg));
    {
        rtl::String text = u"[ PcPosStatusCode ] \u00BB " + Decimal(ReadInt(pResult, &R::get_PcPosStatusCode));
        text += u" - [ PcPosStatus ] \u00BB " + ReadText(pResult, &R::get_PcPosStatus);
        Show(txtStatus, text);
    }
    {
        rtl::String text = u"[ OptionalField ] \u00BB " + ReadText(pResult, &R::get_OptionalField);
        text += u" - [ PcPosStatus ] \u00BB " + ReadText(pResult, &R::get_PcPosStatus);
        text += u" - [ ResponseCode ] \u00BB " + ReadText(pResult, &R::get_ResponseCode);
        toolkit::SetMemoText(txtDesc, text);
    }
}

void TForm1::btnRequestLogsClick(TObject*) {
    ApplyRequestSettings();
    PcPos->SetOnLogResultEvent(pcpos::TPcPosActivexControlOnLogResultEvent(this, &TForm1::OnPcPosLogResult));
    const std::int32_t count = rtl::StrToInt(Text(txtLogsCount));
    PcPos->AsyncLastTransactions(count, 1);
}

void TForm1::OnPcPosLogResult(TObject*, pcpos::_PcPosLogResult* pResult) {
    using R = pcpos::_PcPosLogResult;
    using L = pcpos::_PcPosLog;
    if (!pResult) throw rtl::Exception(u"The payment component sent no result for the log request");

    ole::SafeArrayPtr logs;  // the caller's copy
    ole::OleCheck(pResult->get_Logs(logs.Put()));
    if (!logs) throw rtl::Exception(u"The payment component's log result holds no list of transactions");
    ole::LONG lower = 0, upper = 0;
    if (ole::HRESULT hr = ole::SafeArrayGetLBound(logs.Get(), 1, &lower); ole::Failed(hr))
        throw ole::EOleSysError(u"The bounds of the transaction list cannot be read: " + ole::StatusText(hr), hr);
    if (ole::HRESULT hr = ole::SafeArrayGetUBound(logs.Get(), 1, &upper); ole::Failed(hr))
        throw ole::EOleSysError(u"The bounds of the transaction list cannot be read: " + ole::StatusText(hr), hr);
    LBound = lower;
    UBound = upper;

    if (UBound >= LBound) {
        // Elements are fetched as object references; anything else in the
        // array would be written over a pointer.
        if (logs.ElementType() != ole::VT_DISPATCH && logs.ElementType() != ole::VT_UNKNOWN)
            throw rtl::Exception(u"The transaction list does not hold log entries");
        struct Line {
            const char16_t* label;
            ole::HRESULT (STDMETHODCALLTYPE L::*getter)(ole::BSTR*);
        };
        static constexpr Line kBlock[] = {
            {u"Amount: ", &L::get_Amount},
            {u"Card No: ", &L::get_CardNo},
            {u"TransactionNo: ", &L::get_TransactionNo},
            {u"Rrn: ", &L::get_Rrn},
            {u"TransactionDate: ", &L::get_TransactionDate},
            {u"TransactionTime: ", &L::get_TransactionTime},
            {u"ResponseCode: ", &L::get_ResponseCode},
        };
        MemoAppender memo(txtLogResult);
        for (std::int64_t index = LBound; index <= UBound; ++index) {
            _log.Reset();
            auto i = static_cast<ole::LONG>(index);
            ole::IUnknown* element = nullptr;
            if (ole::HRESULT hr = ole::SafeArrayGetElement(logs.Get(), &i, &element); ole::Failed(hr))
                throw ole::EOleSysError(u"Transaction " + Decimal(i) + u" of the list cannot be fetched: " +
                                            ole::StatusText(hr),
                                        hr);
            if (!element) throw rtl::Exception(u"Transaction " + Decimal(i) + u" of the list is empty");
            // Elements are the entries' own interface pointers.
            _log = ole::ComPtr<L>::Adopt(static_cast<L*>(static_cast<ole::IDispatch*>(element)));
            for (const Line& line : kBlock) memo.Append(line.label + ReadText(_log.Get(), line.getter) + u"\r\n");
            if (i != UBound) memo.Append(kLogSeparator);
        }
    }

    Show(txtResponseCode, ReadText(pResult, &R::get_StatusText));
    rtl::String status = Decimal(ReadInt(pResult, &R::get_StatusCode));
    status += u" - " + ReadText(pResult, &R::get_StatusText);
    Show(txtStatus, status);
}
