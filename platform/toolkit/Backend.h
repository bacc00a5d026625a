#pragma once
// What each toolkit backend provides to the shared half of the toolkit: the
// native window and controls, and the default error box. Backend code only.
#include <memory>

#include "Application.h"
#include "Controls.h"

namespace pcpos::toolkit::backend {

TForm::NativePtr CreateForm(TForm& form);
// `parent` is nullptr for a control placed on the form itself.
TControl::NativePtr CreateControl(TForm& form, const ControlSpec& spec, TControl* parent);
// Runs once every control exists: the tab chain, fitting texts.
void FormBuilt(TForm& form);

// The application that Application() returns; the backend's TApplication
// sets and clears it.
void SetCurrentApplication(TApplication* application) noexcept;

// The system's box for a message that left a handler.
void DefaultErrorBox(const rtl::String& caption, const rtl::String& text);

}  // namespace pcpos::toolkit::backend
