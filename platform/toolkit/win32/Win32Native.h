#pragma once
// The Win32 backend's halves of the form and control classes, and what its
// two source files share. Backend code only.
#include <windows.h>

#include <string>

#include "toolkit/Controls.h"

struct pcpos::toolkit::TForm::Native {
    HWND window = nullptr;
    // The screen's dots per inch where the window opened; the layout's
    // 96-DPI pixels are multiplied by dpi / 96.
    int dpi = 96;
    HFONT font = nullptr;
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
    // The control that had the focus when the window was last deactivated;
    // it gets the focus back when the window is activated again.
    HWND lastFocus = nullptr;

    Native() = default;
    Native(const Native&) = delete;
    Native& operator=(const Native&) = delete;
    ~Native();
};

struct pcpos::toolkit::TControl::Native {
    HWND window = nullptr;
    const ControlSpec* spec = nullptr;
    Picture picture;  // TImage: what it paints

    Native() = default;
    Native(const Native&) = delete;
    Native& operator=(const Native&) = delete;
    ~Native();
};

namespace pcpos::toolkit::win32 {

// The module our code is linked into; window classes are registered there.
HINSTANCE ThisModule() noexcept;

// Top-level windows of our forms, for the message loop's dialog-key
// handling. The first form made while no other exists is the main form:
// closing it ends the application's loop.
void AddForm(HWND window);
void RemoveForm(HWND window) noexcept;
bool IsMainForm(HWND window) noexcept;
// The loop's dialog navigation (Tab, arrows, Enter) for a message aimed at
// one of our forms; true when it was handled there.
bool DialogMessage(MSG& message);

// Text of a window as UTF-16.
rtl::String WindowText(HWND window);
void SetWindowText(HWND window, const rtl::String& text);

// What a window procedure does with an exception: the application's
// presenter gets it, never the caller of the procedure.
void HandleInProcedure() noexcept;

}  // namespace pcpos::toolkit::win32
