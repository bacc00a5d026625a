#pragma once
// The native windows behind the toolkit's form and controls, for code that
// knows it runs on the Win32 backend (its own tests, an end-to-end driver's
// helpers). The console never includes this.
//
// Control IDs: every control of a form gets the ID 1000 + its row index in
// the form's layout table (FormSpec::controls), so a program outside the
// process finds a control with GetDlgItem(form, 1000 + row). The table's
// order is therefore part of the window's outside interface.
#include <windows.h>

#include "toolkit/Controls.h"

namespace pcpos::toolkit::win32 {

inline constexpr int kFirstControlId = 1000;

HWND WindowOf(const TForm& form) noexcept;
HWND WindowOf(const TControl& control) noexcept;

}  // namespace pcpos::toolkit::win32
