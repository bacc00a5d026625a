#pragma once
// The window's controls, shaped after the classic desktop toolkit's: a form
// that owns every control it was built with, edits with their text, buttons
// with a caption and a click handler, a memo, labels, group boxes, radio
// buttons, drop-down lists and an image. The console speaks only to these;
// each backend (Qt widgets on Linux, the platform's own controls on Windows)
// implements them in its own folder. All of it lives on the window's thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "Layout.h"
#include "rtl/Text.h"

namespace pcpos::toolkit {

// Pixels decoded at build time: 32 bits a pixel in the byte order B, G, R, A,
// alpha premultiplied, rows top to bottom. The memory is never freed.
struct Picture {
    int width = 0;
    int height = 0;
    const std::uint32_t* pixels = nullptr;
    bool hasAlpha = false;
};

class TForm;

class TControl {
public:
    virtual ~TControl() = default;
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;

    ControlKind Kind() const noexcept { return spec_.kind; }
    rtl::String Name() const { return spec_.name; }
    const ControlSpec& Spec() const noexcept { return spec_; }
    TForm& Form() const noexcept { return form_; }

    bool Visible() const;
    void SetVisible(bool visible);
    bool Enabled() const;
    void SetEnabled(bool enabled);
    bool Focused() const;
    void SetFocus();
    // Where the control is now, relative to its parent's client area.
    Bounds BoundsRect() const;

    // The backend's own control; only backend code knows its type, and the
    // backend defines how it goes.
    struct Native;
    struct NativeDeleter {
        void operator()(Native* native) const noexcept;
    };
    using NativePtr = std::unique_ptr<Native, NativeDeleter>;
    Native& NativeControl() const noexcept { return *native_; }

    // Forms make their controls from their layout; nothing else does.
    TControl(TForm& form, const ControlSpec& spec, NativePtr native);

private:
    TForm& form_;
    const ControlSpec& spec_;
    NativePtr native_;
};

class TLabel : public TControl {
public:
    using TControl::TControl;
    rtl::String Caption() const;
    void SetCaption(const rtl::String& caption);
};

class TGroupBox : public TControl {
public:
    using TControl::TControl;
    rtl::String Caption() const;
};

class TEdit : public TControl {
public:
    using TControl::TControl;
    rtl::String Text() const;
    // Replaces the whole text and shows it from its start, as the operator
    // reads it.
    void SetText(const rtl::String& text);
    bool ReadOnly() const;
};

// A multi-line edit. Its text speaks in CR LF line breaks; every other
// character reads back as it was put in.
class TMemo : public TControl {
public:
    using TControl::TControl;
    rtl::String Text() const;
    // Replaces the whole text and shows it from its start.
    void SetText(const rtl::String& text);
    // Adds a text at the end as one edit, in time proportional to the text
    // added; what the memo already holds, typed text included, stays as it is.
    void Append(const rtl::String& crlfText);
    // Puts the caret at the start and shows the text from there.
    void ShowStart();
};

class TButton : public TControl {
public:
    using TControl::TControl;
    rtl::String Caption() const;
    void SetCaption(const rtl::String& caption);
    // The handler runs inside the application's guard whenever the button is
    // clicked, by the operator or by Click().
    void SetOnClick(std::function<void()> handler);
    // Clicks the button as the operator would: nothing happens while it is
    // disabled.
    void Click();

    // Backend use: runs the click handler under the guard.
    void RaiseClick() noexcept;

private:
    std::function<void()> onClick_;
};

class TRadioButton : public TControl {
public:
    using TControl::TControl;
    rtl::String Caption() const;
    bool Checked() const;
    void SetChecked(bool checked);
};

// A drop-down list the operator picks from (no typing).
class TComboBox : public TControl {
public:
    using TControl::TControl;
    void AddItem(const rtl::String& item);
    void Clear();
    int ItemCount() const;
    rtl::String Item(int index) const;
    int ItemIndex() const;  // -1: nothing chosen
    void SetItemIndex(int index);
    // The chosen item's text; empty when nothing is chosen.
    rtl::String Text() const;
};

class TImage : public TControl {
public:
    using TControl::TControl;
    void SetPicture(const Picture& picture);
};

// A fixed-size top-level window built from a layout. The form and its
// controls are created hidden; Show() centres the window (frame included) on
// its screen's work area and shows it.
class TForm {
public:
    explicit TForm(const FormSpec& layout);
    virtual ~TForm();
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    const FormSpec& Layout() const noexcept { return layout_; }
    rtl::String Caption() const;
    void SetCaption(const rtl::String& caption);
    void SetIcon(const Picture& icon);
    void Show();
    bool Visible() const;
    // Closes the window; the application's loop ends when its main form closes.
    void Close();

    // The control of that name and kind; throws when there is none.
    template <class T>
    T& Find(std::u16string_view name) const {
        return static_cast<T&>(FindControl(name, KindOf<T>()));
    }
    TControl& FindControl(std::u16string_view name, ControlKind kind) const;
    const std::vector<std::unique_ptr<TControl>>& Controls() const noexcept { return controls_; }

    // The backend's own window.
    struct Native;
    struct NativeDeleter {
        void operator()(Native* native) const noexcept;
    };
    using NativePtr = std::unique_ptr<Native, NativeDeleter>;
    Native& NativeForm() const noexcept { return *native_; }

private:
    template <class T>
    static constexpr ControlKind KindOf();

    const FormSpec& layout_;
    NativePtr native_;
    std::vector<std::unique_ptr<TControl>> controls_;
};

template <>
constexpr ControlKind TForm::KindOf<TLabel>() {
    return ControlKind::Label;
}
template <>
constexpr ControlKind TForm::KindOf<TGroupBox>() {
    return ControlKind::GroupBox;
}
template <>
constexpr ControlKind TForm::KindOf<TEdit>() {
    return ControlKind::Edit;
}
template <>
constexpr ControlKind TForm::KindOf<TMemo>() {
    return ControlKind::Memo;
}
template <>
constexpr ControlKind TForm::KindOf<TButton>() {
    return ControlKind::Button;
}
template <>
constexpr ControlKind TForm::KindOf<TRadioButton>() {
    return ControlKind::RadioButton;
}
template <>
constexpr ControlKind TForm::KindOf<TComboBox>() {
    return ControlKind::ComboBox;
}
template <>
constexpr ControlKind TForm::KindOf<TImage>() {
    return ControlKind::Image;
}

}  // namespace pcpos::toolkit
