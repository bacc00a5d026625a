#pragma once
// The console's main window: the request settings, the sale button that also
// aborts, the outcome of the last sale and the terminal's transaction log.
#include <memory>

#include "PcPosActivex_TLB.h"
#include "rtl/Classes.h"
#include "rtl/Component.h"
#include "toolkit/Controls.h"

// The component's serial port list, as one text and split into entries.
// Set once by FormCreate; the text is cleared at exit.
extern rtl::String SerialPortText;
extern std::unique_ptr<rtl::TStringList> SerialPortList;

class TForm1 : public toolkit::TForm, public rtl::TComponent {
public:
    // Builds every control from the window's layout, then runs FormCreate
    // under the application's guard.
    TForm1();
    ~TForm1() override;

    // The designed controls; the form owns them.
    toolkit::TGroupBox* GroupBox1 = nullptr;
    toolkit::TRadioButton* rbLan = nullptr;
    toolkit::TLabel* lblIP = nullptr;
    toolkit::TEdit* txtIP = nullptr;
    toolkit::TLabel* lblPort = nullptr;
    toolkit::TEdit* txtPort = nullptr;
    toolkit::TRadioButton* rbSerial = nullptr;
    toolkit::TLabel* lblPortName = nullptr;
    toolkit::TComboBox* cmbPorts = nullptr;
    toolkit::TLabel* lblAmount = nullptr;
    toolkit::TEdit* txtAmount = nullptr;
    toolkit::TLabel* Label6 = nullptr;
    toolkit::TComboBox* cmbDevideType = nullptr;
    toolkit::TLabel* lblPortion = nullptr;
    toolkit::TEdit* txtPortion = nullptr;
    toolkit::TLabel* lblFormat = nullptr;
    toolkit::TButton* Btn_Sale = nullptr;
    toolkit::TImage* Image1 = nullptr;
    toolkit::TGroupBox* GroupBox2 = nullptr;
    toolkit::TLabel* Label1 = nullptr;
    toolkit::TEdit* txtVersion = nullptr;
    toolkit::TLabel* Label2 = nullptr;
    toolkit::TEdit* txtRrn = nullptr;
    toolkit::TLabel* Label3 = nullptr;
    toolkit::TEdit* txtTransactionNo = nullptr;
    toolkit::TLabel* Label11 = nullptr;
    toolkit::TEdit* txtOrderId = nullptr;
    toolkit::TLabel* Label12 = nullptr;
    toolkit::TEdit* txtTerminalId = nullptr;
    toolkit::TLabel* Label13 = nullptr;
    toolkit::TEdit* txtMerchantId = nullptr;
    toolkit::TLabel* Label14 = nullptr;
    toolkit::TEdit* txtCardNo = nullptr;
    toolkit::TLabel* Label15 = nullptr;
    toolkit::TEdit* txtProcessingCode = nullptr;
    toolkit::TLabel* Label4 = nullptr;
    toolkit::TEdit* txtTransactionDateTime = nullptr;
    toolkit::TLabel* Label7 = nullptr;
    toolkit::TEdit* txtResponseCode = nullptr;
    toolkit::TLabel* Label8 = nullptr;
    toolkit::TEdit* txtResponseMsg = nullptr;
    toolkit::TLabel* Label10 = nullptr;
    toolkit::TEdit* txtStatus = nullptr;
    toolkit::TLabel* Label5 = nullptr;
    toolkit::TMemo* txtDesc = nullptr;
    toolkit::TGroupBox* GroupBox3 = nullptr;
    toolkit::TButton* btnRequestLogs = nullptr;
    toolkit::TLabel* Label9 = nullptr;
    toolkit::TEdit* txtLogsCount = nullptr;
    toolkit::TMemo* txtLogResult = nullptr;

    // Handlers. Errors leave them; the guard that runs them shows the box.
    void FormCreate(TObject* Sender);
    void Btn_SaleClick(TObject* Sender);
    void OnPcPosResult(TObject* Sender, pcpos::_PcPosTransactionResult* pResult);
    void btnRequestLogsClick(TObject* Sender);
    void OnPcPosLogResult(TObject* Sender, pcpos::_PcPosLogResult* pResult);

    pcpos::TPcPosActivexControl* PcPos = nullptr;

private:
    void ApplyRequestSettings();

    std::int32_t LBound = 0;
    std::int32_t UBound = 0;
    ole::ComPtr<pcpos::_PcPosLog> _log;
};
