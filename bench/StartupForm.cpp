// Start-up floor for the console's own cost: the same window as plain Qt.
// The controls come from the same Unit1.ui (through uic), with the same
// texts, the same Tahoma file and font, the same size, flags, title and
// background, centred and shown the same way. What it leaves out is what the
// console adds on top of Qt: the automation runtime and its apartment, the
// payment component, FormCreate, the label fitting, the logo and the icon.
// So the console against this program is the console's own start-up cost.
#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include "ShownStamp.h"
#include "ui_Unit1.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString title = QStringLiteral("تست تراکنش بانک تولوان - زومبار");
    QApplication::setApplicationDisplayName(title);

    const QString tahoma = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");
    if (QFile::exists(tahoma)) QFontDatabase::addApplicationFont(tahoma);
    QFont font(QStringLiteral("Tahoma"));
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans Arabic"),
                      QStringLiteral("Nazli")});
    font.setPixelSize(11);

    QWidget window;
    window.setFont(font);
    Ui_TForm1 ui;
    ui.setupUi(&window);
    window.setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    window.setFixedSize(734, 424);
    window.setBackgroundRole(QPalette::Button);
    window.setAutoFillBackground(true);
    window.setWindowTitle(title);
    // The texts the console shows at its first paint.
    ui.cmbPorts->setCurrentIndex(-1);
    ui.cmbDevideType->setCurrentIndex(-1);
    ui.txtVersion->setText(QStringLiteral("1.0.0.0 (reference component)"));
    ui.txtVersion->setCursorPosition(0);
    if (QScreen* s = QGuiApplication::primaryScreen())
        window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window.size(), s->availableGeometry()));

    new bench::ShownStamp(&window);
    window.show();
    return QApplication::exec();
}
