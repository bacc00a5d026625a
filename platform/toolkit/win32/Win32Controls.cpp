// The form and its controls as the platform's own windows.
//
// Group boxes are not containers here: every control is a child of the form,
// placed at its group box's offset plus its own bounds. The z-order, which
// the dialog navigation of the message loop follows, is the tab order: the
// controls with a tab position first, in that order, then the rest, group
// boxes last (at the bottom, so they paint under what sits in them). Every
// control clips its siblings, so overlapping never paints one over another.
//
// Control IDs: 1000 + the control's row in the layout table (Win32Access.h).
//
// The layout is in pixels at 96 dots per inch. On a screen of more, the
// window, every control's place and size and the font grow by DPI / 96, as a
// form designed at 96 DPI is shown elsewhere; the program says in its
// manifest that it does this itself, so the system does not stretch it.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "Win32Access.h"
#include "Win32Native.h"
#include "toolkit/Application.h"
#include "toolkit/Backend.h"
#include "toolkit/Placement.h"

namespace pcpos::toolkit {

namespace {

constexpr wchar_t kImageClass[] = L"PcPosImage";
constexpr wchar_t kOriginalProcProperty[] = L"PcPosOriginalProc";

const wchar_t* W(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }
const wchar_t* W(const rtl::String& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

LONG_PTR Style(HWND window) { return GetWindowLongPtrW(window, GWL_STYLE); }

int Scaled(int pixelsAt96, int dpi) { return MulDiv(pixelsAt96, dpi, 96); }

// The screen's DPI as this window sees it: the system's own for a program
// that declared itself DPI aware, 96 for one that did not (the system then
// stretches it). GetDpiForWindow is looked up, since older systems lack it.
int DpiOf(HWND window) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow) {
        if (const UINT dpi = getDpiForWindow(window)) return static_cast<int>(dpi);
    }
    HDC dc = GetDC(window);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(window, dc);
    return dpi > 0 ? dpi : 96;
}

int RowOf(const TForm& form, const ControlSpec& spec) {
    const auto rows = form.Layout().controls;
    return static_cast<int>(&spec - rows.data());
}

TControl* ControlById(const TForm& form, int id) {
    const int row = id - win32::kFirstControlId;
    const auto& controls = form.Controls();
    if (row < 0 || row >= static_cast<int>(controls.size())) return nullptr;
    return controls[static_cast<std::size_t>(row)].get();
}

// The first control the Tab key reaches: the top of the z-order that takes
// the focus now.
HWND FirstTabStop(HWND form) {
    for (HWND child = GetWindow(form, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        const LONG_PTR style = Style(child);
        if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED)) return child;
    }
    return nullptr;
}

LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* form = reinterpret_cast<TForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!form) return DefWindowProcW(window, message, wParam, lParam);
    try {
        switch (message) {
            case WM_COMMAND: {
                const auto from = reinterpret_cast<HWND>(lParam);
                if (from && HIWORD(wParam) == BN_CLICKED) {
                    TControl* control = ControlById(*form, LOWORD(wParam));
                    // A disabled button never clicks, whoever sends the message.
                    if (control && control->Kind() == ControlKind::Button && control->NativeControl().window == from &&
                        IsWindowEnabled(from))
                        static_cast<TButton*>(control)->RaiseClick();
                }
                return 0;
            }
            case WM_CTLCOLORSTATIC: {
                // Read-only edits keep the window colour: they are still
                // boxes of text that can be selected and copied.
                const auto from = reinterpret_cast<HWND>(lParam);
                const TControl* control = ControlById(*form, GetDlgCtrlID(from));
                if (control && (control->Kind() == ControlKind::Edit || control->Kind() == ControlKind::Memo) &&
                    control->NativeControl().window == from) {
                    const auto dc = reinterpret_cast<HDC>(wParam);
                    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
                    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
                    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
                }
                break;
            }
            case WM_ACTIVATE: {
                auto& native = form->NativeForm();
                if (LOWORD(wParam) == WA_INACTIVE) {
                    const HWND focus = GetFocus();
                    if (focus && IsChild(window, focus)) native.lastFocus = focus;
                    return 0;
                }
                HWND target = native.lastFocus;
                if (!target || !IsWindow(target) || !IsWindowVisible(target) || !IsWindowEnabled(target))
                    target = FirstTabStop(window);
                if (target) {
                    ::SetFocus(target);
                    return 0;
                }
                break;
            }
            case WM_CLOSE:
                form->Close();
                return 0;
            case WM_DESTROY:
                // Destroyed by someone else while the loop runs: the loop
                // ends as if it had been closed. (The form's own teardown
                // unregisters it first.)
                if (win32::IsMainForm(window)) PostQuitMessage(0);
                break;
            default:
                break;
        }
    } catch (...) {
        win32::HandleInProcedure();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Memos: Tab and Esc belong to the window, as in a single-line edit. A
// multi-line edit asks for every key, and in a dialog-navigated window it
// even closes its parent on Esc.
LRESULT CALLBACK MemoProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto original = reinterpret_cast<WNDPROC>(GetPropW(window, kOriginalProcProperty));
    if (!original) return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        RemovePropW(window, kOriginalProcProperty);
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
        return CallWindowProcW(original, window, message, wParam, lParam);
    }
    LRESULT result = CallWindowProcW(original, window, message, wParam, lParam);
    if (message == WM_GETDLGCODE) {
        const auto* key = reinterpret_cast<const MSG*>(lParam);
        if (key && (key->message == WM_KEYDOWN || key->message == WM_CHAR) &&
            (key->wParam == VK_TAB || key->wParam == VK_ESCAPE))
            result &= ~static_cast<LRESULT>(DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_WANTMESSAGE);
    }
    return result;
}

void PaintPicture(HWND window, HDC dc, const TControl::Native& native) {
    RECT client{};
    GetClientRect(window, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    const Picture& picture = native.picture;
    if (!picture.pixels || picture.width <= 0 || picture.height <= 0) return;
    const bool stretch = native.spec && (native.spec->flags & kStretch);
    const int width = stretch ? client.right : picture.width;
    const int height = stretch ? client.bottom : picture.height;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = picture.width;
    info.bmiHeader.biHeight = -picture.height;  // rows top to bottom
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    if (!picture.hasAlpha) {
        SetStretchBltMode(dc, HALFTONE);
        SetBrushOrgEx(dc, 0, 0, nullptr);
        StretchDIBits(dc, 0, 0, width, height, 0, 0, picture.width, picture.height, picture.pixels, &info,
                      DIB_RGB_COLORS, SRCCOPY);
        return;
    }
    // Premultiplied pixels are what AlphaBlend takes as they are.
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap) return;
    std::copy_n(picture.pixels, static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height),
                static_cast<std::uint32_t*>(bits));
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, bitmap);
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc, 0, 0, width, height, source, 0, 0, picture.width, picture.height, blend);
    SelectObject(source, old);
    DeleteDC(source);
    DeleteObject(bitmap);
}

LRESULT CALLBACK ImageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        switch (message) {
            case WM_ERASEBKGND:
                return 1;  // WM_PAINT covers every pixel
            case WM_PAINT: {
                PAINTSTRUCT paint;
                HDC dc = BeginPaint(window, &paint);
                if (const auto* native =
                        reinterpret_cast<const TControl::Native*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
                    PaintPicture(window, dc, *native);
                EndPaint(window, &paint);
                return 0;
            }
            default:
                break;
        }
    } catch (...) {
        win32::HandleInProcedure();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void RegisterClassOnce(const std::wstring& name, WNDPROC procedure, HBRUSH background) {
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    if (GetClassInfoExW(win32::ThisModule(), name.c_str(), &existing)) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = procedure;
    wc.hInstance = win32::ThisModule();
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = background;
    wc.lpszClassName = name.c_str();
    if (!RegisterClassExW(&wc)) throw std::runtime_error("cannot register a window class");
}

// A picture scaled by averaging the source pixels each target pixel covers,
// alpha premultiplied as it came.
std::vector<std::uint32_t> Scaled(const Picture& picture, int width, int height) {
    std::vector<std::uint32_t> out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const int y0 = y * picture.height / height;
        const int y1 = std::max(y0 + 1, (y + 1) * picture.height / height);
        for (int x = 0; x < width; ++x) {
            const int x0 = x * picture.width / width;
            const int x1 = std::max(x0 + 1, (x + 1) * picture.width / width);
            std::uint64_t sum[4] = {};
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx) {
                    const std::uint32_t p = picture.pixels[static_cast<std::size_t>(sy) * picture.width + sx];
                    for (int c = 0; c < 4; ++c) sum[c] += (p >> (8 * c)) & 0xFF;
                }
            const auto count = static_cast<std::uint64_t>((y1 - y0) * (x1 - x0));
            std::uint32_t q = 0;
            for (int c = 0; c < 4; ++c) q |= static_cast<std::uint32_t>((sum[c] + count / 2) / count) << (8 * c);
            out[static_cast<std::size_t>(y) * width + x] = q;
        }
    }
    return out;
}

HICON MakeIcon(const Picture& picture, int size) {
    std::vector<std::uint32_t> pixels = Scaled(picture, size, size);
    if (!picture.hasAlpha) {
        for (auto& p : pixels) p |= 0xFF000000u;
    } else {
        // Icons take straight alpha.
        for (auto& p : pixels) {
            const std::uint32_t a = p >> 24;
            if (a == 0 || a == 255) continue;
            std::uint32_t q = a << 24;
            for (int c = 0; c < 3; ++c)
                q |= std::min<std::uint32_t>(255, (((p >> (8 * c)) & 0xFF) * 255 + a / 2) / a) << (8 * c);
            p = q;
        }
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size;
    info.bmiHeader.biHeight = -size;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP color = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (!color) return nullptr;
    std::copy(pixels.begin(), pixels.end(), static_cast<std::uint32_t*>(bits));
    std::vector<std::uint8_t> zeros(static_cast<std::size_t>((size + 15) / 16 * 2) * static_cast<std::size_t>(size));
    HBITMAP mask = CreateBitmap(size, size, 1, 1, zeros.data());
    ICONINFO icon{TRUE, 0, 0, mask, color};
    HICON result = CreateIconIndirect(&icon);
    DeleteObject(mask);
    DeleteObject(color);
    return result;
}

struct ClassAndStyle {
    const wchar_t* windowClass;
    DWORD style;
    DWORD exStyle;
};

ClassAndStyle NativeKind(const ControlSpec& spec) {
    const bool readOnly = spec.flags & kReadOnly;
    switch (spec.kind) {
        case ControlKind::GroupBox:
            return {L"BUTTON", BS_GROUPBOX, 0};
        // Captions show exactly as written: no & mnemonics.
        case ControlKind::Label:
            return {L"STATIC",
                    static_cast<DWORD>(SS_NOPREFIX | ((spec.flags & kWordWrap) ? SS_LEFT : SS_LEFTNOWORDWRAP)), 0};
        case ControlKind::Edit:
            return {L"EDIT", static_cast<DWORD>(ES_AUTOHSCROLL | (readOnly ? ES_READONLY : 0)), WS_EX_CLIENTEDGE};
        // Long lines wrap at the width (no ES_AUTOHSCROLL), and no scroll bars.
        case ControlKind::Memo:
            return {
                L"EDIT",
                static_cast<DWORD>(ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | ES_NOHIDESEL |
                                   ((spec.flags & kAlignRight) ? ES_RIGHT : ES_LEFT) | (readOnly ? ES_READONLY : 0)),
                WS_EX_CLIENTEDGE};
        case ControlKind::Button:
            return {L"BUTTON", BS_PUSHBUTTON, 0};
        case ControlKind::RadioButton:
            return {L"BUTTON", BS_AUTORADIOBUTTON, 0};
        case ControlKind::ComboBox:
            return {L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL, 0};
        case ControlKind::Image:
            return {kImageClass, 0, 0};
    }
    throw std::logic_error("unknown control kind");
}

// Where a control's window sits, in the form's client coordinates.
RECT RectInForm(HWND control) {
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Labels show their whole caption, as the classic toolkit's self-sizing
// labels do: they grow from their top-left point to fit it. A word-wrapping
// label stays on one line while that line fits in its group (the designed
// width was measured with the original face; a substitute may be a few
// pixels wider); only then does it wrap at its width and grow downward.
// `room` is the width from the label's left edge to its group's inner edge.
void FitLabel(HWND label, HFONT font, int room) {
    const rtl::String text = win32::WindowText(label);
    if (text.empty()) return;
    const RECT rect = RectInForm(label);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    HDC dc = GetDC(label);
    HGDIOBJ old = SelectObject(dc, font);
    RECT oneLine{0, 0, 0, 0};
    DrawTextW(dc, W(text), static_cast<int>(text.size()), &oneLine, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
    RECT wrapped{0, 0, width, 0};
    DrawTextW(dc, W(text), static_cast<int>(text.size()), &wrapped, DT_CALCRECT | DT_NOPREFIX | DT_WORDBREAK);
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    const bool wraps = (Style(label) & SS_TYPEMASK) == SS_LEFT;
    // A pixel to spare: the static control's own wrapping may break a line
    // that is exactly as wide as the measure says.
    int newWidth = std::max<int>(width, oneLine.right + (wraps ? 1 : 0));
    int newHeight = std::max<int>(height, oneLine.bottom);
    if (wraps && oneLine.right > room) {
        newWidth = width;
        newHeight = std::max<int>(height, wrapped.bottom);
    }
    if (newWidth != width || newHeight != height)
        SetWindowPos(label, nullptr, 0, 0, newWidth, newHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

TForm::Native::~Native() {
    if (window) {
        win32::RemoveForm(window);
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        if (IsWindow(window)) DestroyWindow(window);
    }
    if (font) DeleteObject(font);
    if (bigIcon) DestroyIcon(bigIcon);
    if (smallIcon) DestroyIcon(smallIcon);
}

TControl::Native::~Native() {
    if (window && IsWindow(window)) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
    }
}

void TControl::NativeDeleter::operator()(Native* native) const noexcept { delete native; }
void TForm::NativeDeleter::operator()(Native* native) const noexcept { delete native; }

namespace win32 {
HWND WindowOf(const TForm& form) noexcept { return form.NativeForm().window; }
HWND WindowOf(const TControl& control) noexcept { return control.NativeControl().window; }
}  // namespace win32

namespace backend {

TForm::NativePtr CreateForm(TForm& form) {
    const FormSpec& layout = form.Layout();
    const std::wstring className = L"T" + std::wstring(W(layout.name));
    RegisterClassOnce(className, FormProc, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1)));

    // A fixed single border with the system menu only: no minimise, no
    // maximise, no sizing.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    RECT frame{0, 0, layout.clientWidth, layout.clientHeight};
    AdjustWindowRectEx(&frame, style, FALSE, 0);

    TForm::NativePtr native(new TForm::Native);
    native->window =
        CreateWindowExW(0, className.c_str(), L"", style, CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                        frame.bottom - frame.top, nullptr, nullptr, win32::ThisModule(), &form);
    if (!native->window) throw std::runtime_error("cannot create the window");
    // Only now is the window's screen known, and with it the scale.
    native->dpi = DpiOf(native->window);
    if (native->dpi != 96) {
        frame = {0, 0, Scaled(layout.clientWidth, native->dpi), Scaled(layout.clientHeight, native->dpi)};
        AdjustWindowRectEx(&frame, style, FALSE, 0);
        SetWindowPos(native->window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    native->font = CreateFontW(-MulDiv(layout.font.points, native->dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                               layout.font.charset, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                               DEFAULT_PITCH | FF_DONTCARE, W(layout.font.face));
    SendMessageW(native->window, WM_SETFONT, reinterpret_cast<WPARAM>(native->font), FALSE);
    win32::AddForm(native->window);
    return native;
}

TControl::NativePtr CreateControl(TForm& form, const ControlSpec& spec, TControl* parent) {
    static const bool imageClass = [] {
        RegisterClassOnce(kImageClass, ImageProc, nullptr);
        return true;
    }();
    (void)imageClass;

    const HWND formWindow = form.NativeForm().window;
    const int dpi = form.NativeForm().dpi;
    int left = Scaled(spec.bounds.left, dpi);
    int top = Scaled(spec.bounds.top, dpi);
    if (parent) {
        const RECT origin = RectInForm(parent->NativeControl().window);
        left += origin.left;
        top += origin.top;
    }
    const int width = Scaled(spec.bounds.width, dpi);
    int height = Scaled(spec.bounds.height, dpi);
    // A drop-down list's window includes its list; the closed box takes its
    // height from the font.
    if (spec.kind == ControlKind::ComboBox) height += Scaled(8 * 16, dpi);

    const ClassAndStyle kind = NativeKind(spec);
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS | kind.style;
    if (!(spec.flags & kHidden)) style |= WS_VISIBLE;
    if (spec.tabOrder >= 0) style |= WS_TABSTOP;
    const bool textControl = spec.kind == ControlKind::Edit || spec.kind == ControlKind::Memo;
    const wchar_t* caption = (spec.caption && !textControl) ? W(spec.caption) : L"";

    TControl::NativePtr native(new TControl::Native);
    native->spec = &spec;
    native->window =
        CreateWindowExW(kind.exStyle, kind.windowClass, caption, style, left, top, width, height, formWindow,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(win32::kFirstControlId + RowOf(form, spec))),
                        win32::ThisModule(), nullptr);
    if (!native->window) throw std::runtime_error("cannot create a control");
    const HWND window = native->window;
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(form.NativeForm().font), FALSE);
    switch (spec.kind) {
        case ControlKind::Memo:
            SetPropW(window, kOriginalProcProperty,
                     reinterpret_cast<HANDLE>(
                         SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(MemoProc))));
            [[fallthrough]];
        case ControlKind::Edit:
            SendMessageW(window, EM_SETLIMITTEXT, 0, 0);  // the largest text the control takes
            if (spec.caption) SetWindowTextW(window, W(spec.caption));
            break;
        case ControlKind::RadioButton:
            if (spec.flags & kChecked) SendMessageW(window, BM_SETCHECK, BST_CHECKED, 0);
            break;
        case ControlKind::ComboBox:
            for (const char16_t* item : spec.items)
                SendMessageW(window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(item)));
            break;
        case ControlKind::Image:
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(native.get()));
            break;
        default:
            break;
    }
    return native;
}

void FormBuilt(TForm& form) {
    std::vector<TControl*> order;
    for (const auto& control : form.Controls()) order.push_back(control.get());
    auto rank = [](const TControl* c) {
        if (c->Spec().tabOrder >= 0) return 0;
        return c->Kind() == ControlKind::GroupBox ? 2 : 1;
    };
    std::stable_sort(order.begin(), order.end(), [&](const TControl* a, const TControl* b) {
        if (rank(a) != rank(b)) return rank(a) < rank(b);
        return rank(a) == 0 && a->Spec().tabOrder < b->Spec().tabOrder;
    });
    // Each one goes to the bottom in turn, so the list reads top to bottom.
    const TControl* previous = nullptr;
    for (TControl* control : order) {
        const HWND window = control->NativeControl().window;
        SetWindowPos(window, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        // Radio buttons next to each other in the tab order form one group
        // (the arrow keys move among them, a click unchecks the others).
        LONG_PTR style = Style(window);
        const bool continuesRadios =
            control->Kind() == ControlKind::RadioButton && previous && previous->Kind() == ControlKind::RadioButton;
        style = continuesRadios ? (style & ~static_cast<LONG_PTR>(WS_GROUP)) : (style | WS_GROUP);
        SetWindowLongPtrW(window, GWL_STYLE, style);
        previous = control;
    }
    for (const auto& control : form.Controls()) {
        if (control->Kind() != ControlKind::Label) continue;
        const ControlSpec& spec = control->Spec();
        const int groupWidth = spec.parent ? form.FindControl(spec.parent, ControlKind::GroupBox).Spec().bounds.width
                                           : form.Layout().clientWidth;
        FitLabel(control->NativeControl().window, form.NativeForm().font,
                 Scaled(groupWidth - spec.bounds.left - 3, form.NativeForm().dpi));
    }
}

}  // namespace backend

// ---- the form

rtl::String TForm::Caption() const { return win32::WindowText(native_->window); }
void TForm::SetCaption(const rtl::String& caption) { win32::SetWindowText(native_->window, caption); }

void TForm::SetIcon(const Picture& icon) {
    if (!icon.pixels || icon.width <= 0 || icon.height <= 0) return;
    HICON big = MakeIcon(icon, GetSystemMetrics(SM_CXICON));
    HICON small = MakeIcon(icon, GetSystemMetrics(SM_CXSMICON));
    SendMessageW(native_->window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    SendMessageW(native_->window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    if (native_->bigIcon) DestroyIcon(native_->bigIcon);
    if (native_->smallIcon) DestroyIcon(native_->smallIcon);
    native_->bigIcon = big;
    native_->smallIcon = small;
}

void TForm::Show() {
    const HWND window = native_->window;
    RECT outer{};
    GetWindowRect(window, &outer);
    POINT client{0, 0};
    ClientToScreen(window, &client);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& work = monitor.rcWork;
    const Point clientOffset{client.x - outer.left, client.y - outer.top};
    const Point at = CentredClientTopLeft({outer.right - outer.left, outer.bottom - outer.top}, clientOffset,
                                          {work.left, work.top, work.right - work.left, work.bottom - work.top});
    SetWindowPos(window, nullptr, at.x - clientOffset.x, at.y - clientOffset.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
}

bool TForm::Visible() const { return IsWindowVisible(native_->window) != FALSE; }

void TForm::Close() {
    ShowWindow(native_->window, SW_HIDE);
    if (win32::IsMainForm(native_->window)) PostQuitMessage(0);
}

// ---- every control

bool TControl::Visible() const { return (Style(native_->window) & WS_VISIBLE) != 0; }

void TControl::SetVisible(bool visible) { ShowWindow(native_->window, visible ? SW_SHOWNA : SW_HIDE); }

bool TControl::Enabled() const { return IsWindowEnabled(native_->window) != FALSE; }

void TControl::SetEnabled(bool enabled) {
    const HWND window = native_->window;
    // The focus moves on rather than staying on a control that takes no keys.
    if (!enabled && GetFocus() == window) {
        const HWND next = GetNextDlgTabItem(form_.NativeForm().window, window, FALSE);
        if (next && next != window) ::SetFocus(next);
    }
    EnableWindow(window, enabled);
}

bool TControl::Focused() const { return GetFocus() == native_->window; }

void TControl::SetFocus() { ::SetFocus(native_->window); }

Bounds TControl::BoundsRect() const {
    RECT rect = RectInForm(native_->window);
    if (spec_.parent) {
        const RECT origin = RectInForm(form_.FindControl(spec_.parent, ControlKind::GroupBox).NativeControl().window);
        OffsetRect(&rect, -origin.left, -origin.top);
    }
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

// ---- texts

rtl::String TLabel::Caption() const { return win32::WindowText(NativeControl().window); }
void TLabel::SetCaption(const rtl::String& caption) { win32::SetWindowText(NativeControl().window, caption); }

rtl::String TGroupBox::Caption() const { return win32::WindowText(NativeControl().window); }

rtl::String TEdit::Text() const { return win32::WindowText(NativeControl().window); }

void TEdit::SetText(const rtl::String& text) {
    const HWND window = NativeControl().window;
    win32::SetWindowText(window, text);
    SendMessageW(window, EM_SETSEL, 0, 0);
    SendMessageW(window, EM_SCROLLCARET, 0, 0);
}

bool TEdit::ReadOnly() const { return (Style(NativeControl().window) & ES_READONLY) != 0; }

rtl::String TMemo::Text() const { return win32::WindowText(NativeControl().window); }

void TMemo::SetText(const rtl::String& text) {
    win32::SetWindowText(NativeControl().window, text);
    ShowStart();
}

void TMemo::Append(const rtl::String& crlfText) {
    const HWND window = NativeControl().window;
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(window, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    const int length = GetWindowTextLengthW(window);
    SendMessageW(window, EM_SETSEL, static_cast<WPARAM>(length), static_cast<LPARAM>(length));
    SendMessageW(window, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(W(crlfText)));
    // The operator's caret and selection stay where they were.
    SendMessageW(window, EM_SETSEL, start, end);
}

void TMemo::ShowStart() {
    const HWND window = NativeControl().window;
    SendMessageW(window, EM_SETSEL, 0, 0);
    SendMessageW(window, WM_VSCROLL, SB_TOP, 0);
    SendMessageW(window, EM_SCROLLCARET, 0, 0);
}

// ---- buttons

rtl::String TButton::Caption() const { return win32::WindowText(NativeControl().window); }
void TButton::SetCaption(const rtl::String& caption) { win32::SetWindowText(NativeControl().window, caption); }

void TButton::Click() {
    const HWND window = NativeControl().window;
    // The operator's click: a disabled button takes none.
    if (!IsWindowEnabled(window)) return;
    SendMessageW(window, BM_CLICK, 0, 0);
}

rtl::String TRadioButton::Caption() const { return win32::WindowText(NativeControl().window); }

bool TRadioButton::Checked() const { return SendMessageW(NativeControl().window, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void TRadioButton::SetChecked(bool checked) {
    SendMessageW(NativeControl().window, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    if (!checked) return;
    // One choice per group box, as a click makes it.
    for (const auto& other : Form().Controls()) {
        if (other.get() == this || other->Kind() != ControlKind::RadioButton) continue;
        const char16_t* a = other->Spec().parent;
        const char16_t* b = Spec().parent;
        if ((a == nullptr) != (b == nullptr) || (a && rtl::String(a) != b)) continue;
        SendMessageW(other->NativeControl().window, BM_SETCHECK, BST_UNCHECKED, 0);
    }
}

// ---- drop-down lists

void TComboBox::AddItem(const rtl::String& item) {
    SendMessageW(NativeControl().window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(item)));
}

void TComboBox::Clear() { SendMessageW(NativeControl().window, CB_RESETCONTENT, 0, 0); }

int TComboBox::ItemCount() const { return static_cast<int>(SendMessageW(NativeControl().window, CB_GETCOUNT, 0, 0)); }

rtl::String TComboBox::Item(int index) const {
    const HWND window = NativeControl().window;
    const LRESULT length = SendMessageW(window, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == CB_ERR) throw std::out_of_range("drop-down list index out of range");
    rtl::String text(static_cast<std::size_t>(length) + 1, u'\0');
    const LRESULT copied =
        SendMessageW(window, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(copied == CB_ERR ? 0 : static_cast<std::size_t>(copied));
    return text;
}

int TComboBox::ItemIndex() const {
    const LRESULT index = SendMessageW(NativeControl().window, CB_GETCURSEL, 0, 0);
    return index == CB_ERR ? -1 : static_cast<int>(index);
}

void TComboBox::SetItemIndex(int index) {
    SendMessageW(NativeControl().window, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

rtl::String TComboBox::Text() const {
    const int index = ItemIndex();
    return index < 0 ? rtl::String() : Item(index);
}

// ---- pictures

void TImage::SetPicture(const Picture& picture) {
    NativeControl().picture = picture;
    InvalidateRect(NativeControl().window, nullptr, TRUE);
}

}  // namespace pcpos::toolkit
