// The application on the platform's own message loop. The automation
// apartment of the main thread is OleInitialize plus a message-only window
// (platform/automation/windows), so the component's events arrive as
// messages that this loop, a message box's loop or any other modal loop
// dispatches; nothing else has to be pumped.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "Win32Native.h"
#include "automation/Apartment.h"
#include "automation/OleServer.h"
#include "toolkit/Application.h"
#include "toolkit/Backend.h"

namespace pcpos::toolkit {

namespace {
std::vector<HWND> g_forms;
HWND g_mainForm = nullptr;
}  // namespace

namespace win32 {

HINSTANCE ThisModule() noexcept {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

void AddForm(HWND window) {
    if (g_forms.empty()) g_mainForm = window;
    g_forms.push_back(window);
}

void RemoveForm(HWND window) noexcept {
    std::erase(g_forms, window);
    if (g_mainForm == window) g_mainForm = nullptr;
}

bool IsMainForm(HWND window) noexcept { return window && window == g_mainForm; }

bool DialogMessage(MSG& message) {
    if (!message.hwnd) return false;
    const HWND root = GetAncestor(message.hwnd, GA_ROOT);
    if (std::find(g_forms.begin(), g_forms.end(), root) == g_forms.end()) return false;
    return IsDialogMessageW(root, &message) != FALSE;
}

rtl::String WindowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    if (length <= 0) return {};
    rtl::String text(static_cast<std::size_t>(length) + 1, u'\0');
    const int copied = GetWindowTextW(window, reinterpret_cast<wchar_t*>(text.data()), length + 1);
    text.resize(static_cast<std::size_t>(std::max(copied, 0)));
    return text;
}

void SetWindowText(HWND window, const rtl::String& text) {
    SetWindowTextW(window, reinterpret_cast<const wchar_t*>(text.c_str()));
}

void HandleInProcedure() noexcept {
    if (TApplication* application = Application()) {
        application->HandleException(std::current_exception());
    } else {
        const std::exception_ptr error = std::current_exception();
        RunShowingErrors([error] { std::rethrow_exception(error); });
    }
}

}  // namespace win32

struct TApplication::Native {};

TApplication::TApplication(int& /*argc*/, char** /*argv*/) : native_(std::make_unique<Native>()) {
    SetErrorPresenter(nullptr);
    backend::SetCurrentApplication(this);
    // A program whose manifest asks for the current common controls gets
    // their themed buttons, edits and group boxes once the library is in.
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    // The main thread becomes a single-threaded apartment, so the
    // component's events come back through this thread's messages.
    apartmentInitialised_ = ole::Succeeded(ole::CoInitialize());
    ole::SetEventErrorHandler([this](std::exception_ptr e) { HandleException(e); });
}

TApplication::~TApplication() {
    ole::SetEventErrorHandler(nullptr);
    if (apartmentInitialised_) ole::CoUninitialize();
    if (Application() == this) backend::SetCurrentApplication(nullptr);
}

void TApplication::SetTitle(rtl::String title) { title_ = std::move(title); }

// The executable carries its identity in its version resource.
void TApplication::SetIdentity(const char*, const char*, const char*) {}

int TApplication::Run() {
    MSG message;
    for (;;) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) return static_cast<int>(message.wParam);
        if (got == -1) return 1;
        if (win32::DialogMessage(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void TApplication::ProcessMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Left for Run, which ends on it.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        if (win32::DialogMessage(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

bool DisplayAvailable() noexcept { return true; }

namespace backend {

void DefaultErrorBox(const rtl::String& caption, const rtl::String& text) {
    // The box belongs to the window the operator is working in, so it stays
    // in front of it and that window waits for it.
    MessageBoxW(GetActiveWindow(), reinterpret_cast<const wchar_t*>(text.c_str()),
                reinterpret_cast<const wchar_t*>(caption.c_str()), MB_OK | MB_ICONERROR);
}

}  // namespace backend

}  // namespace pcpos::toolkit
