// The form and its controls on Qt Widgets: one widget a control, built from
// the layout table, with the look of the classic desktop toolkit (Tahoma,
// button-face background, a fixed-size window centred on its screen).
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFontDatabase>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTextDocument>
#include <QTextOption>
#include <QWindow>
#include <algorithm>
#include <limits>
#include <vector>

#include "QtAccess.h"
#include "QtText.h"
#include "toolkit/Application.h"
#include "toolkit/Backend.h"
#include "toolkit/Placement.h"

namespace pcpos::toolkit {

namespace {

template <class W>
W* As(const TControl& control) {
    return static_cast<W*>(control.NativeControl().widget);
}

// The look of the window's font: the layout's face where it exists
// (Debian's fonts-wine ships a free Tahoma with the same metrics and Persian
// letters, outside the system's font folders), else faces that join Persian
// letters correctly.
QFont WindowFont(const FontSpec& spec) {
    // Application fonts live as long as the application object, so the mark
    // sits on that object. Asking the font database instead would make it
    // enumerate every installed family, a large share of start-up.
    static constexpr char kLoaded[] = "pcpos.tahomaLoaded";
    const QString face = QString::fromStdU16String(spec.face);
    if (QCoreApplication* app = QCoreApplication::instance();
        app && face == QStringLiteral("Tahoma") && !app->property(kLoaded).toBool()) {
        app->setProperty(kLoaded, true);
        const QString file = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");
        if (QFile::exists(file)) QFontDatabase::addApplicationFont(file);
    }
    QFont font(face);
    font.setFamilies(
        {face, QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans Arabic"), QStringLiteral("Nazli")});
    // Points at 96 pixels per inch, rounded as the classic toolkit does.
    font.setPixelSize((spec.points * 96 + 36) / 72);
    return font;
}

QImage ImageOf(const Picture& picture) {
    // Shares the constant pixels; nothing is decoded or copied here.
    return QImage(reinterpret_cast<const uchar*>(picture.pixels), picture.width, picture.height, picture.width * 4,
                  picture.hasAlpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

// The top-level window. It centres itself, frame included, when first shown,
// and once more if the window manager's frame turns out other than assumed.
class FormWindow : public QWidget {
public:
    QIcon icon;

protected:
    void showEvent(QShowEvent* event) override {
        if (!centred_) {
            centred_ = true;
            // The icon waits until there is a window to carry it.
            if (!icon.isNull()) setWindowIcon(icon);
            Centre();
        }
        QWidget::showEvent(event);
    }

    void moveEvent(QMoveEvent* event) override {
        // A window manager frames the window only once it is mapped, after
        // the first placement.
        if (centred_ && !frameSettled_ && windowHandle()) {
            const QMargins frame = windowHandle()->frameMargins();
            if (!frame.isNull()) {
                frameSettled_ = true;
                if (frame != centredFrame_) Centre();
            }
        }
        QWidget::moveEvent(event);
    }

private:
    void Centre() {
        QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
        if (!s) return;
        centredFrame_ = windowHandle() ? windowHandle()->frameMargins() : QMargins();
        const QSize frame = size().grownBy(centredFrame_);
        const QRect area = s->availableGeometry();
        const Point topLeft =
            CentredClientTopLeft({frame.width(), frame.height()}, {centredFrame_.left(), centredFrame_.top()},
                                 {area.x(), area.y(), area.width(), area.height()});
        setGeometry(QRect(QPoint(topLeft.x, topLeft.y), size()));
    }

    bool centred_ = false;
    bool frameSettled_ = false;
    QMargins centredFrame_;  // the frame that the last centring assumed
};

QWidget* MakeWidget(TForm& form, const ControlSpec& spec, QWidget* parent) {
    const QString caption = spec.caption ? QString::fromStdU16String(spec.caption) : QString();
    switch (spec.kind) {
        case ControlKind::GroupBox:
            return new QGroupBox(caption, parent);
        case ControlKind::Label: {
            auto* label = new QLabel(caption, parent);
            // Captions show character for character, never as markup.
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap((spec.flags & kWordWrap) != 0);
            return label;
        }
        case ControlKind::Edit: {
            auto* edit = new QLineEdit(caption, parent);
            // An edit holds whatever the component sends or the operator
            // pastes; Qt would otherwise cut it at 32,767 characters.
            edit->setMaxLength(std::numeric_limits<int>::max());
            edit->setReadOnly((spec.flags & kReadOnly) != 0);
            edit->setCursorPosition(0);
            return edit;
        }
        case ControlKind::Memo: {
            // The classic memo: wraps at its width, no scroll bars, Tab moves on.
            auto* memo = new QPlainTextEdit(parent);
            memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
            memo->setTabChangesFocus(true);
            memo->setReadOnly((spec.flags & kReadOnly) != 0);
            if (spec.flags & kAlignRight) {
                QTextOption option = memo->document()->defaultTextOption();
                option.setAlignment(Qt::AlignRight);
                memo->document()->setDefaultTextOption(option);
                memo->setLayoutDirection(Qt::LeftToRight);
            }
            if (spec.caption) SetMemoText(memo, spec.caption);
            return memo;
        }
        case ControlKind::Button: {
            auto* button = new QPushButton(caption, parent);
            QObject::connect(button, &QPushButton::clicked, button,
                             [&form, name = spec.name] { form.Find<TButton>(name).RaiseClick(); });
            return button;
        }
        case ControlKind::RadioButton: {
            auto* radio = new QRadioButton(caption, parent);
            radio->setChecked((spec.flags & kChecked) != 0);
            return radio;
        }
        case ControlKind::ComboBox: {
            auto* combo = new QComboBox(parent);
            combo->setEditable(false);
            for (const char16_t* item : spec.items) combo->addItem(QString::fromStdU16String(item));
            combo->setCurrentIndex(-1);
            return combo;
        }
        case ControlKind::Image: {
            auto* image = new QLabel(parent);
            image->setScaledContents((spec.flags & kStretch) != 0);
            return image;
        }
    }
    return new QWidget(parent);
}

}  // namespace

namespace backend {

TForm::NativePtr CreateForm(TForm& form) {
    const FormSpec& layout = form.Layout();
    auto window = std::make_unique<FormWindow>();
    // The font first: controls made after it lay out their text once.
    window->setFont(WindowFont(layout.font));
    window->setObjectName(QString::fromStdU16String(layout.name));
    window->setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    window->setFixedSize(layout.clientWidth, layout.clientHeight);
    window->setLayoutDirection(Qt::LeftToRight);
    // The system's button-face colour behind every control.
    window->setBackgroundRole(QPalette::Button);
    window->setAutoFillBackground(true);
    if (auto* app = Application()) window->setWindowTitle(ToQ(app->Title()));
    TForm::NativePtr native(new TForm::Native);
    native->window = std::move(window);
    return native;
}

TControl::NativePtr CreateControl(TForm& form, const ControlSpec& spec, TControl* parent) {
    QWidget* parentWidget = parent ? parent->NativeControl().widget : qt::Window(form);
    QWidget* widget = MakeWidget(form, spec, parentWidget);
    widget->setObjectName(QString::fromStdU16String(spec.name));
    widget->setGeometry(spec.bounds.left, spec.bounds.top, spec.bounds.width, spec.bounds.height);
    if (spec.flags & kHidden) widget->setVisible(false);
    TControl::NativePtr native(new TControl::Native);
    native->widget = widget;
    return native;
}

void FormBuilt(TForm& form) {
    std::vector<const TControl*> chain;
    for (const auto& control : form.Controls()) {
        // Labels grow from their top-left point to fit their caption, so no
        // font that the fallback picks can clip one. A word-wrapping label
        // stays on one line while that line fits in its group (the designed
        // width was measured with the original face, a fallback may be a few
        // pixels wider); only then does it wrap at its width and grow
        // downwards.
        if (control->Kind() == ControlKind::Label) {
            auto* label = As<QLabel>(*control);
            const QSize oneLine = label->fontMetrics().size(Qt::TextSingleLine, label->text());
            const int room = label->parentWidget()->width() - label->x() - 3;
            if (label->wordWrap() && oneLine.width() > room) {
                label->resize(label->width(), std::max(label->height(), label->heightForWidth(label->width())));
            } else {
                label->resize(label->sizeHint().expandedTo(QSize(label->width(), label->height())));
            }
        }
        if (control->Spec().tabOrder >= 0) chain.push_back(control.get());
    }
    // Hidden controls stay in the chain, as Qt skips them itself.
    std::stable_sort(chain.begin(), chain.end(),
                     [](const TControl* a, const TControl* b) { return a->Spec().tabOrder < b->Spec().tabOrder; });
    for (std::size_t i = 0; i + 1 < chain.size(); ++i)
        QWidget::setTabOrder(chain[i]->NativeControl().widget, chain[i + 1]->NativeControl().widget);
}

}  // namespace backend

// --- controls ---

void TControl::NativeDeleter::operator()(Native* native) const noexcept {
    delete native->widget;
    delete native;
}
void TForm::NativeDeleter::operator()(Native* native) const noexcept { delete native; }

bool TControl::Visible() const { return !native_->widget->isHidden(); }
void TControl::SetVisible(bool visible) { native_->widget->setVisible(visible); }
bool TControl::Enabled() const { return native_->widget->isEnabled(); }
void TControl::SetEnabled(bool enabled) { native_->widget->setEnabled(enabled); }
bool TControl::Focused() const { return native_->widget->hasFocus(); }
void TControl::SetFocus() { native_->widget->setFocus(Qt::OtherFocusReason); }
Bounds TControl::BoundsRect() const {
    const QRect r = native_->widget->geometry();
    return {r.x(), r.y(), r.width(), r.height()};
}

rtl::String TLabel::Caption() const { return FromQ(As<QLabel>(*this)->text()); }
void TLabel::SetCaption(const rtl::String& caption) { As<QLabel>(*this)->setText(ToQ(caption)); }

rtl::String TGroupBox::Caption() const { return FromQ(As<QGroupBox>(*this)->title()); }

rtl::String TEdit::Text() const { return FromQ(As<QLineEdit>(*this)->text()); }
void TEdit::SetText(const rtl::String& text) {
    auto* edit = As<QLineEdit>(*this);
    edit->setText(ToQ(text));
    // Qt would otherwise scroll a long text to its end.
    edit->setCursorPosition(0);
}
bool TEdit::ReadOnly() const { return As<QLineEdit>(*this)->isReadOnly(); }

rtl::String TMemo::Text() const { return MemoText(As<QPlainTextEdit>(*this)); }
void TMemo::SetText(const rtl::String& text) { SetMemoText(As<QPlainTextEdit>(*this), text); }
void TMemo::Append(const rtl::String& crlfText) { AppendMemoText(As<QPlainTextEdit>(*this), crlfText); }
void TMemo::ShowStart() { As<QPlainTextEdit>(*this)->moveCursor(QTextCursor::Start); }

rtl::String TButton::Caption() const { return FromQ(As<QPushButton>(*this)->text()); }
void TButton::SetCaption(const rtl::String& caption) { As<QPushButton>(*this)->setText(ToQ(caption)); }
void TButton::Click() { As<QPushButton>(*this)->click(); }

rtl::String TRadioButton::Caption() const { return FromQ(As<QRadioButton>(*this)->text()); }
bool TRadioButton::Checked() const { return As<QRadioButton>(*this)->isChecked(); }
void TRadioButton::SetChecked(bool checked) { As<QRadioButton>(*this)->setChecked(checked); }

void TComboBox::AddItem(const rtl::String& item) { As<QComboBox>(*this)->addItem(ToQ(item)); }
void TComboBox::Clear() { As<QComboBox>(*this)->clear(); }
int TComboBox::ItemCount() const { return As<QComboBox>(*this)->count(); }
rtl::String TComboBox::Item(int index) const { return FromQ(As<QComboBox>(*this)->itemText(index)); }
int TComboBox::ItemIndex() const { return As<QComboBox>(*this)->currentIndex(); }
void TComboBox::SetItemIndex(int index) { As<QComboBox>(*this)->setCurrentIndex(index); }
rtl::String TComboBox::Text() const { return FromQ(As<QComboBox>(*this)->currentText()); }

void TImage::SetPicture(const Picture& picture) { As<QLabel>(*this)->setPixmap(QPixmap::fromImage(ImageOf(picture))); }

// --- the form ---

rtl::String TForm::Caption() const { return FromQ(native_->window->windowTitle()); }
void TForm::SetCaption(const rtl::String& caption) { native_->window->setWindowTitle(ToQ(caption)); }
void TForm::SetIcon(const Picture& icon) {
    auto* window = static_cast<FormWindow*>(native_->window.get());
    window->icon = QIcon(QPixmap::fromImage(ImageOf(icon)));
    if (window->isVisible()) window->setWindowIcon(window->icon);
}
void TForm::Show() { native_->window->show(); }
bool TForm::Visible() const { return native_->window->isVisible(); }
void TForm::Close() { native_->window->close(); }

}  // namespace pcpos::toolkit
