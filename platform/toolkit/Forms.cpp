#include <stdexcept>

#include "Application.h"
#include "Backend.h"
#include "Controls.h"
#include "rtl/Errors.h"

namespace pcpos::toolkit {

namespace {
std::unique_ptr<TControl> MakeControl(TForm& form, const ControlSpec& spec, TControl::NativePtr n) {
    switch (spec.kind) {
        case ControlKind::GroupBox:
            return std::make_unique<TGroupBox>(form, spec, std::move(n));
        case ControlKind::Label:
            return std::make_unique<TLabel>(form, spec, std::move(n));
        case ControlKind::Edit:
            return std::make_unique<TEdit>(form, spec, std::move(n));
        case ControlKind::Memo:
            return std::make_unique<TMemo>(form, spec, std::move(n));
        case ControlKind::Button:
            return std::make_unique<TButton>(form, spec, std::move(n));
        case ControlKind::RadioButton:
            return std::make_unique<TRadioButton>(form, spec, std::move(n));
        case ControlKind::ComboBox:
            return std::make_unique<TComboBox>(form, spec, std::move(n));
        case ControlKind::Image:
            return std::make_unique<TImage>(form, spec, std::move(n));
    }
    throw std::logic_error("unknown control kind");
}
}  // namespace

TControl::TControl(TForm& form, const ControlSpec& spec, NativePtr native)
    : form_(form), spec_(spec), native_(std::move(native)) {}

TForm::TForm(const FormSpec& layout) : layout_(layout), native_(backend::CreateForm(*this)) {
    for (const ControlSpec& spec : layout.controls) {
        TControl* parent = nullptr;
        if (spec.parent) {
            // Searches only the controls built so far, so a child listed before its group box
            // throws here.
            parent = &FindControl(spec.parent, ControlKind::GroupBox);
        }
        controls_.push_back(MakeControl(*this, spec, backend::CreateControl(*this, spec, parent)));
    }
    // Waits until the list is complete, because the tab order links controls across the whole
    // form.
    backend::FormBuilt(*this);
}

TForm::~TForm() {
    // Children before their parents, then the window itself.
    while (!controls_.empty()) controls_.pop_back();
    // Deleting a Qt window deletes its child widgets too, so going first would leave the controls'
    // natives to delete them again.
    native_.reset();
}

TControl& TForm::FindControl(std::u16string_view name, ControlKind kind) const {
    for (const auto& control : controls_) {
        if (control->Spec().name == name) {
            if (control->Kind() != kind) throw rtl::Exception(u"Control " + rtl::String(name) + u" is of another kind");
            return *control;
        }
    }
    throw rtl::Exception(u"Component " + rtl::String(name) + u" not found");
}

void TButton::SetOnClick(std::function<void()> handler) { onClick_ = std::move(handler); }

void TButton::RaiseClick() noexcept {
    if (!onClick_) return;
    // A copy: the handler may replace itself.
    const auto handler = onClick_;
    RunShowingErrors(handler);
}

}  // namespace pcpos::toolkit
