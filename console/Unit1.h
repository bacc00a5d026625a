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
extern pcpos::rtl::String SerialPortText;
extern std::unique_ptr<pcpos::rtl::TStringList> SerialPortList;

class TForm1 : public pcpos::toolkit::TForm, public pcpos::rtl::TComponent {
public:
    // Builds every control from the window's layout, then runs FormCreate
    // under the application's guard.
    TForm1();
    ~TForm1() override;

    // The designed controls; the form owns them.
    pcpos::toolkit::TGroupBox* GroupBox1 = nullptr;
    pcpos::toolkit::TRadioButton* rbLan = nullptr;
    pcpos::toolkit::TLabel* lblIP = nullptr;
    pcpos::toolkit::TEdit* txtIP = nullptr;
    pcpos::toolkit::TLabel* lblPort = nullptr;
    pcpos::toolkit::TEdit* txtPort = nullptr;
    pcpos::toolkit::TRadioButton* rbSerial = nullptr;
    pcpos::toolkit::TLabel* lblPortName = nullptr;
    pcpos::toolkit::TComboBox* cmbPorts = nullptr;
    pcpos::toolkit::TLabel* lblAmount = nullptr;
    pcpos::toolkit::TEdit* txtAmount = nullptr;
    pcpos::toolkit::TLabel* Label6 = nullptr;
    pcpos::toolkit::TComboBox* cmbDevideType = nullptr;
    pcpos::toolkit::TLabel* lblPortion = nullptr;
    pcpos::toolkit::TEdit* txtPortion = nullptr;
    pcpos::toolkit::TLabel* lblFormat = nullptr;
    pcpos::toolkit::TButton* Btn_Sale = nullptr;
    pcpos::toolkit::TImage* Image1 = nullptr;
    pcpos::toolkit::TGroupBox* GroupBox2 = nullptr;
    pcpos::toolkit::TLabel* Label1 = nullptr;
    pcpos::toolkit::TEdit* txtVersion = nullptr;
    pcpos::toolkit::TLabel* Label2 = nullptr;
    pcpos::toolkit::TEdit* txtRrn = nullptr;
    pcpos::toolkit::TLabel* Label3 = nullptr;
    pcpos::toolkit::TEdit* txtTransactionNo = nullptr;
    pcpos::toolkit::TLabel* Label11 = nullptr;
    pcpos::toolkit::TEdit* txtOrderId = nullptr;
    pcpos::toolkit::TLabel* Label12 = nullptr;
    pcpos::toolkit::TEdit* txtTerminalId = nullptr;
    pcpos::toolkit::TLabel* Label13 = nullptr;
    pcpos::toolkit::TEdit* txtMerchantId = nullptr;
    pcpos::toolkit::TLabel* Label14 = nullptr;
    pcpos::toolkit::TEdit* txtCardNo = nullptr;
    pcpos::toolkit::TLabel* Label15 = nullptr;
    pcpos::toolkit::TEdit* txtProcessingCode = nullptr;
    pcpos::toolkit::TLabel* Label4 = nullptr;
    pcpos::toolkit::TEdit* txtTransactionDateTime = nullptr;
    pcpos::toolkit::TLabel* Label7 = nullptr;
    pcpos::toolkit::TEdit* txtResponseCode = nullptr;
    pcpos::toolkit::TLabel* Label8 = nullptr;
    pcpos::toolkit::TEdit* txtResponseMsg = nullptr;
    pcpos::toolkit::TLabel* Label10 = nullptr;
    pcpos::toolkit::TEdit* txtStatus = nullptr;
    pcpos::toolkit::TLabel* Label5 = nullptr;
    pcpos::toolkit::TMemo* txtDesc = nullptr;
    pcpos::toolkit::TGroupBox* GroupBox3 = nullptr;
    pcpos::toolkit::TButton* btnRequestLogs = nullptr;
    pcpos::toolkit::TLabel* Label9 = nullptr;
    pcpos::toolkit::TEdit* txtLogsCount = nullptr;
    pcpos::toolkit::TMemo* txtLogResult = nullptr;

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
    pcpos::ole::ComPtr<pcpos::_PcPosLog> _log;
};
