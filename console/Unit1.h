#pragma once
// The console's main window: the request settings, the sale button that also
// aborts, the outcome of the last sale and the terminal's transaction log.
#include <QWidget>
#include <memory>

#include "PcPosActivex_TLB.h"
#include "rtl/Classes.h"
#include "rtl/Component.h"
#include "ui_Unit1.h"

// The component's serial port list, as one text and split into entries.
// Set once by FormCreate; the text is cleared at exit.
extern rtl::String SerialPortText;
extern std::unique_ptr<rtl::TStringList> SerialPortList;

class TForm1 : public QWidget, public rtl::TComponent, public Ui::TForm1 {
public:
    // Builds every control, then runs FormCreate under the application's guard.
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Handlers. Errors leave them; the guard that runs them shows the box.
    void FormCreate(TObject* Sender);
    void Btn_SaleClick(TObject* Sender);
    void OnPcPosResult(TObject* Sender, pcpos::_PcPosTransactionResult* pResult);
    void btnRequestLogsClick(TObject* Sender);
    void OnPcPosLogResult(TObject* Sender, pcpos::_PcPosLogResult* pResult);

    pcpos::TPcPosActivexControl* PcPos = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void ApplyRequestSettings();
    void ApplyWindowSettings();
    void FitLabels();
    void SetTabOrder();
    // Centres the window, frame included, on its screen's work area.
    void Centre();

    std::int32_t LBound = 0;
    std::int32_t UBound = 0;
    ole::ComPtr<pcpos::_PcPosLog> _log;
    bool centred_ = false;
    bool frameSettled_ = false;
    QMargins centredFrame_;  // the frame that the last centring assumed
};
