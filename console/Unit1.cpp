/*
 * Runs the main window: it ties the form's controls to their members, creates the payment adapter
 * and turns button clicks into requests whose outcomes arrive later as events. A click copies the
 * request controls into the adapter, assigns the event handler, starts the asynchronous call and
 * returns. The matching OnPcPos handler then reads the result record through its getters and fills
 * the boxes. The sale button's caption is the only record of whether a sale is running, so the
 * click and result handlers must keep it in step.
 */
#include "Unit1.h"

#include <string>

#include "ConsoleImages.h"
#include "LogWalk.h"
#include "RequestSettings.h"
#include "ResultFields.h"
#include "Unit1Layout.h"
#include "rtl/SysUtils.h"
#include "toolkit/Application.h"

namespace ole = pcpos::ole;
namespace rtl = pcpos::rtl;
namespace toolkit = pcpos::toolkit;

using pcpos::Decimal;
using pcpos::ReadInt;
using pcpos::ReadText;

rtl::String SerialPortText;
std::unique_ptr<rtl::TStringList> SerialPortList;

namespace {
// Doubles as state: Btn_SaleClick compares the button's caption with this text to choose between
// starting and aborting, so the button must get its caption from these constants.
const rtl::String kSaleCaption = u"Sale Transaction";
const rtl::String kAbortCaption = u"Abort Transaction";
const rtl::String kLogSeparator = u"\r\n=====================\r\n";

// Control is deduced from the member's declared type, so changing that type in the header also
// changes the type Find is asked for. The name must match the one the layout gives the control.
template <class Control>
void Bind(const toolkit::TForm* form, Control*& member, const char16_t* name) {
    member = &form->Find<Control>(name);
}

// Collects an answer's lines and adds them to the memo's end in one edit
// when it goes, whatever happens: the lines produced before a failing read
// are in the memo as if each had been written at once. What the memo held
// before, typed text included, is not read back and stays exactly as it was.
class MemoAppender {
public:
    explicit MemoAppender(toolkit::TMemo* memo) : memo_(memo) {}
    ~MemoAppender() {
        // An answer that produced no lines leaves both the memo's text and its scroll position
        // alone.
        if (text_.empty()) return;
        memo_->Append(text_);
        // Setting a memo's text shows it from its start; so does an answer.
        memo_->ShowStart();
    }
    MemoAppender(const MemoAppender&) = delete;
    MemoAppender& operator=(const MemoAppender&) = delete;
    void Append(const rtl::String& crlfText) { text_ += crlfText; }

private:
    toolkit::TMemo* memo_;
    rtl::String text_;
};
}  // namespace

// The form base is built from the layout first, so the controls exist by the time the body looks
// them up.
TForm1::TForm1() : toolkit::TForm(Form1Layout()), rtl::TComponent(nullptr) {
    Bind(this, GroupBox1, u"GroupBox1");
    Bind(this, rbLan, u"rbLan");
    Bind(this, lblIP, u"lblIP");
    Bind(this, txtIP, u"txtIP");
    Bind(this, lblPort, u"lblPort");
    Bind(this, txtPort, u"txtPort");
    Bind(this, rbSerial, u"rbSerial");
    Bind(this, lblPortName, u"lblPortName");
    Bind(this, cmbPorts, u"cmbPorts");
    Bind(this, lblAmount, u"lblAmount");
    Bind(this, txtAmount, u"txtAmount");
    Bind(this, Label6, u"Label6");
    Bind(this, cmbDevideType, u"cmbDevideType");
    Bind(this, lblPortion, u"lblPortion");
    Bind(this, txtPortion, u"txtPortion");
    Bind(this, lblFormat, u"lblFormat");
    Bind(this, Btn_Sale, u"Btn_Sale");
    Bind(this, Image1, u"Image1");
    Bind(this, GroupBox2, u"GroupBox2");
    Bind(this, Label1, u"Label1");
    Bind(this, txtVersion, u"txtVersion");
    Bind(this, Label2, u"Label2");
    Bind(this, txtRrn, u"txtRrn");
    Bind(this, Label3, u"Label3");
    Bind(this, txtTransactionNo, u"txtTransactionNo");
    Bind(this, Label11, u"Label11");
    Bind(this, txtOrderId, u"txtOrderId");
    Bind(this, Label12, u"Label12");
    Bind(this, txtTerminalId, u"txtTerminalId");
    Bind(this, Label13, u"Label13");
    Bind(this, txtMerchantId, u"txtMerchantId");
    Bind(this, Label14, u"Label14");
    Bind(this, txtCardNo, u"txtCardNo");
    Bind(this, Label15, u"Label15");
    Bind(this, txtProcessingCode, u"txtProcessingCode");
    Bind(this, Label4, u"Label4");
    Bind(this, txtTransactionDateTime, u"txtTransactionDateTime");
    Bind(this, Label7, u"Label7");
    Bind(this, txtResponseCode, u"txtResponseCode");
    Bind(this, Label8, u"Label8");
    Bind(this, txtResponseMsg, u"txtResponseMsg");
    Bind(this, Label10, u"Label10");
    Bind(this, txtStatus, u"txtStatus");
    Bind(this, Label5, u"Label5");
    Bind(this, txtDesc, u"txtDesc");
    Bind(this, GroupBox3, u"GroupBox3");
    Bind(this, btnRequestLogs, u"btnRequestLogs");
    Bind(this, Label9, u"Label9");
    Bind(this, txtLogsCount, u"txtLogsCount");
    Bind(this, txtLogResult, u"txtLogResult");
    if (auto* app = toolkit::Application()) SetCaption(app->Title());
    SetIcon(pcpos::images::Icon());
    Image1->SetPicture(pcpos::images::Logo());
    Btn_Sale->SetOnClick([this] { Btn_SaleClick(this); });
    btnRequestLogs->SetOnClick([this] { btnRequestLogsClick(this); });
    // Runs last because FormCreate writes to the controls bound above. The guard shows an error
    // raised there in a box instead of letting it leave the constructor, so the window still comes
    // up.
    toolkit::RunShowingErrors([this] { FormCreate(this); });
}

TForm1::~TForm1() {
    // The adapter (and the entry it may still hold) goes before the controls
    // its handlers write to.
    _log.Reset();
    // PcPos only points at the adapter, which was created with this form as its owner and goes
    // here, so the pointer is cleared afterwards.
    DestroyComponents();
    PcPos = nullptr;
}

void TForm1::FormCreate(TObject*) {
    Btn_Sale->SetCaption(kSaleCaption);
    PcPos = pcpos::TPcPosActivexControl::Create(this);
    txtVersion->SetText(PcPos->PcPosDllVersion());
    PcPos->NewPcPos();
    SerialPortText = PcPos->GetSerialPort();
    SerialPortList = std::make_unique<rtl::TStringList>();
    // Splits the list at its commas: "COM1,COM3" becomes two entries, each trimmed before it goes
    // into the combo box.
    SerialPortList->SetCommaText(SerialPortText);
    for (const rtl::String& entry : SerialPortList->Items()) cmbPorts->AddItem(rtl::Trim(entry));
    // No port is preselected; the user has to pick one.
    cmbPorts->SetItemIndex(-1);
}

// Reads the controls afresh for each request, sale or log. Only the chosen channel's fields are
// filled in; the other channel's keep their defaults. rbLan alone decides, so anything but a
// checked rbLan means serial.
void TForm1::ApplyRequestSettings() {
    pcpos::RequestSettings settings;
    settings.serial = !rbLan->Checked();
    if (!settings.serial) {
        settings.ip = txtIP->Text();
        settings.port = txtPort->Text();
    } else {
        settings.comPortName = cmbPorts->Text();
    }
    settings.amount = txtAmount->Text();
    // The qualification is needed: inside the class the bare name finds this member, which takes
    // no arguments.
    pcpos::ApplyRequestSettings(*PcPos, settings);
}

void TForm1::Btn_SaleClick(TObject*) {
    if (Btn_Sale->Caption() != kSaleCaption) {
        // The caption is left as it is: only OnPcPosResult puts the sale caption back, so further
        // clicks before the result arrives ask for an abort again.
        PcPos->AbortOperation();
        return;
    }
    ApplyRequestSettings();
    PcPos->SetOnSaleResultEvent(pcpos::TPcPosActivexControlOnSaleResultEvent(this, &TForm1::OnPcPosResult));
    PcPos->AsyncSaleTransaction();
    // Reached only when the steps above did not throw, so a sale that fails to start leaves the
    // button ready for another try.
    Btn_Sale->SetCaption(kAbortCaption);
}

void TForm1::OnPcPosResult(TObject*, pcpos::_PcPosTransactionResult* pResult) {
    using R = pcpos::_PcPosTransactionResult;
    // Comes before anything that can throw, so a missing result or a failing getter cannot leave
    // the button stuck on abort.
    Btn_Sale->SetCaption(kSaleCaption);
    if (!pResult) throw rtl::Exception(u"The payment component sent no result for the sale");

    // A failing read ends the handler: boxes already set show this sale, later ones keep what they
    // held.
    txtTransactionNo->SetText(ReadText(pResult, &R::get_TransactionNo));
    txtOrderId->SetText(ReadText(pResult, &R::get_OrderId));
    txtTerminalId->SetText(ReadText(pResult, &R::get_TerminalId));
    txtMerchantId->SetText(ReadText(pResult, &R::get_MerchantId));
    txtCardNo->SetText(ReadText(pResult, &R::get_CardNo));
    txtRrn->SetText(ReadText(pResult, &R::get_Rrn));
    txtProcessingCode->SetText(ReadText(pResult, &R::get_ProcessingCode));
    {
        rtl::String text = u"[ TransactionDate ] \u00BB " + ReadText(pResult, &R::get_TransactionDate);
        text += u" [ TransactionTime ] \u00BB " + ReadText(pResult, &R::get_TransactionTime);
        txtTransactionDateTime->SetText(text);
    }
    txtResponseCode->SetText(ReadText(pResult, &R::get_ResponseCode));
    txtResponseMsg->SetText(ReadText(pResult, &R::get_ResponseMsg));
    {
        // Joined in a local first, so a failing second read leaves the box untouched rather than
        // half filled. Code 0 with status OK gives "[ PcPosStatusCode ] » 0 - [ PcPosStatus ] »
        // OK".
        rtl::String text = u"[ PcPosStatusCode ] \u00BB " + Decimal(ReadInt(pResult, &R::get_PcPosStatusCode));
        text += u" - [ PcPosStatus ] \u00BB " + ReadText(pResult, &R::get_PcPosStatus);
        txtStatus->SetText(text);
    }
    {
        rtl::String text = u"[ OptionalField ] \u00BB " + ReadText(pResult, &R::get_OptionalField);
        text += u" - [ PcPosStatus ] \u00BB " + ReadText(pResult, &R::get_PcPosStatus);
        text += u" - [ ResponseCode ] \u00BB " + ReadText(pResult, &R::get_ResponseCode);
        txtDesc->SetText(text);
    }
}

void TForm1::btnRequestLogsClick(TObject*) {
    ApplyRequestSettings();
    PcPos->SetOnLogResultEvent(pcpos::TPcPosActivexControlOnLogResultEvent(this, &TForm1::OnPcPosLogResult));
    // Converted before the request goes out, so a count that fails to convert sends nothing,
    // though the settings and handler are already in place.
    const std::int32_t count = rtl::StrToInt(txtLogsCount->Text());
    PcPos->AsyncLastTransactions(count, 1);
}

void TForm1::OnPcPosLogResult(TObject*, pcpos::_PcPosLogResult* pResult) {
    using R = pcpos::_PcPosLogResult;
    using L = pcpos::_PcPosLog;
    if (!pResult) throw rtl::Exception(u"The payment component sent no result for the log request");

    const pcpos::LogWalk walk(pResult);
    LBound = walk.Lower();
    UBound = walk.Upper();

    struct Line {
        const char16_t* label;
        ole::HRESULT (STDMETHODCALLTYPE L::*getter)(ole::BSTR*);
    };
    // The order here is the order of the lines in the memo; a new line needs only a label and a
    // getter of the same signature.
    static constexpr Line kBlock[] = {
        {u"Amount: ", &L::get_Amount},
        {u"Card No: ", &L::get_CardNo},
        {u"TransactionNo: ", &L::get_TransactionNo},
        {u"Rrn: ", &L::get_Rrn},
        {u"TransactionDate: ", &L::get_TransactionDate},
        {u"TransactionTime: ", &L::get_TransactionTime},
        {u"ResponseCode: ", &L::get_ResponseCode},
    };
    {
        // The enclosing block ends before the status is read, so the entries reach the memo even
        // if a status getter then fails.
        MemoAppender memo(txtLogResult);
        // The window keeps the last entry it showed until an answer with
        // entries replaces it.
        walk.Visit(_log, [&](L* log, ole::LONG i) {
            for (const Line& line : kBlock) memo.Append(line.label + ReadText(log, line.getter) + u"\r\n");
            // UBound is the last index itself, not a count: with bounds 0 to 2 the separator
            // follows entries 0 and 1 but not 2.
            if (i != UBound) memo.Append(kLogSeparator);
        });
    }

    // The log answer reuses two of the sale's boxes, with the status text going into
    // txtResponseCode; the remaining boxes still show the last sale.
    txtResponseCode->SetText(ReadText(pResult, &R::get_StatusText));
    rtl::String status = Decimal(ReadInt(pResult, &R::get_StatusCode));
    status += u" - " + ReadText(pResult, &R::get_StatusText);
    txtStatus->SetText(status);
}
