// Start-up floor for the console's own cost: the same window as plain Qt.
// The widgets come from the same layout table, made directly with Qt's
// classes, with the same texts, the same Tahoma file and font, the same
// size, flags, title and background, centred and shown the same way. What it
// leaves out is what the console adds on top of Qt: the toolkit's control
// classes, the automation runtime and its apartment, the payment component,
// FormCreate, the label fitting, the logo and the icon. So the console
// against this program is the console's own start-up cost.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include "ShownStamp.h"
#include "Unit1Layout.h"

namespace toolkit = pcpos::toolkit;

namespace {

// What uic would write for the same design: one Qt widget a row.
void BuildFromLayout(QWidget& window) {
    using toolkit::ControlKind;
    QMap<QString, QWidget*> byName;
    for (const toolkit::ControlSpec& spec : Form1Layout().controls) {
        QWidget* parent = spec.parent ? byName.value(QString::fromStdU16String(spec.parent)) : &window;
        const QString caption = spec.caption ? QString::fromStdU16String(spec.caption) : QString();
        QWidget* w = nullptr;
        switch (spec.kind) {
            case ControlKind::GroupBox:
                w = new QGroupBox(caption, parent);
                break;
            case ControlKind::Label: {
                auto* label = new QLabel(caption, parent);
                label->setTextFormat(Qt::PlainText);
                label->setWordWrap((spec.flags & toolkit::kWordWrap) != 0);
                w = label;
                break;
            }
            case ControlKind::Edit: {
                auto* edit = new QLineEdit(caption, parent);
                edit->setReadOnly((spec.flags & toolkit::kReadOnly) != 0);
                w = edit;
                break;
            }
            case ControlKind::Memo: {
                auto* memo = new QPlainTextEdit(parent);
                memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                memo->setTabChangesFocus(true);
                w = memo;
                break;
            }
            case ControlKind::Button:
                w = new QPushButton(caption, parent);
                break;
            case ControlKind::RadioButton: {
                auto* radio = new QRadioButton(caption, parent);
                radio->setChecked((spec.flags & toolkit::kChecked) != 0);
                w = radio;
                break;
            }
            case ControlKind::ComboBox: {
                auto* combo = new QComboBox(parent);
                for (const char16_t* item : spec.items) combo->addItem(QString::fromStdU16String(item));
                combo->setCurrentIndex(-1);
                w = combo;
                break;
            }
            case ControlKind::Image:
                w = new QLabel(parent);
                break;
        }
        w->setObjectName(QString::fromStdU16String(spec.name));
        w->setGeometry(spec.bounds.left, spec.bounds.top, spec.bounds.width, spec.bounds.height);
        if (spec.flags & toolkit::kHidden) w->setVisible(false);
        byName.insert(w->objectName(), w);
    }
    // The texts the console shows at its first paint.
    if (auto* version = qobject_cast<QLineEdit*>(byName.value(QStringLiteral("txtVersion")))) {
        version->setText(QStringLiteral("1.0.0.0 (reference component)"));
        version->setCursorPosition(0);
    }
}

}  // namespace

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
    BuildFromLayout(window);
    window.setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    window.setFixedSize(734, 424);
    window.setBackgroundRole(QPalette::Button);
    window.setAutoFillBackground(true);
    window.setWindowTitle(title);
    if (QScreen* s = QGuiApplication::primaryScreen())
        window.setGeometry(
            QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window.size(), s->availableGeometry()));

    new bench::ShownStamp(&window);
    window.show();
    return QApplication::exec();
}
