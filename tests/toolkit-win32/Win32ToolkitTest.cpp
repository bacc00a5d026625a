// The Win32 backend on real windows (under Wine in the cross-build's test
// run): a small form built from a table, read back through the platform's
// own calls, the same way an outside driver sees the console. The program
// carries the console's manifest (current common controls, DPI aware), and
// its cases hold at any screen DPI: the test run has them at 96 and at 144.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "automation/Apartment.h"
#include "rtl/Errors.h"
#include "toolkit/Application.h"
#include "toolkit/Controls.h"
#include "toolkit/win32/Win32Access.h"
#include "Unit1Layout.h"

namespace ole = pcpos::ole;
namespace rtl = pcpos::rtl;
namespace toolkit = pcpos::toolkit;

namespace {

using namespace toolkit;
using K = ControlKind;
using win32::WindowOf;

int ScreenDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

// A length of the layout (pixels at 96 DPI) on this screen.
int Px(int at96) { return MulDiv(at96, ScreenDpi(), 96); }

Bounds Px(const Bounds& b) { return {Px(b.left), Px(b.top), Px(b.width), Px(b.height)}; }

RECT RectInForm(HWND control) {
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

constexpr const char16_t* kItems[] = {u"one", u"two"};

// Rows in an order that differs from the tab order, a group box holding
// controls, a hidden tab stop, and a label whose caption holds an ampersand.
constexpr ControlSpec kRows[] = {
    {K::GroupBox, u"Box", nullptr, {5, 6, 200, 150}, u"Group", 0, -1},
    {K::Edit, u"edit", u"Box", {10, 20, 100, 21}, u"start", 0, 1},
    {K::Memo, u"memo", u"Box", {10, 50, 150, 80}, nullptr, kAlignRight, 0},
    {K::Button, u"button", nullptr, {220, 10, 80, 25}, u"Go", 0, 2},
    {K::Button, u"hidden", nullptr, {220, 40, 80, 25}, u"Hidden", kHidden, 3},
    {K::Label, u"label", nullptr, {220, 80, 60, 13}, u"a&b", 0, -1},
    {K::Edit, u"readOnly", nullptr, {220, 100, 80, 21}, nullptr, kReadOnly, 5},
    {K::ComboBox, u"list", nullptr, {220, 130, 80, 21}, nullptr, 0, 4, kItems},
};
constexpr FormSpec kProbe{u"Probe", 320, 200, {u"Tahoma", 8, 178}, kRows};

struct Shown {
    rtl::String caption;
    rtl::String text;
};

class Win32Toolkit : public ::testing::Test {
protected:
    Win32Toolkit() {
        app.SetTitle(u"Probe title");
        app.SetErrorPresenter([this](const rtl::String& caption, const rtl::String& text) {
            shown.push_back({caption, text});
        });
    }

    HWND Window(std::u16string_view name) const {
        for (const auto& c : form.Controls())
            if (c->Spec().name == name) return WindowOf(*c);
        return nullptr;
    }
    LONG_PTR Style(std::u16string_view name) const { return GetWindowLongPtrW(Window(name), GWL_STYLE); }

    int argc = 1;
    char arg0[8] = "test";
    char* argvStore[2] = {arg0, nullptr};
    char** argv = argvStore;
    TApplication app{argc, argv};
    TForm form{kProbe};
    std::vector<Shown> shown;
};

TEST_F(Win32Toolkit, WindowHasTheLayoutsClassClientSizeAndFixedFrame) {
    const HWND window = WindowOf(form);
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    EXPECT_EQ(std::wstring(className), L"TProbe");

    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, Px(320));
    EXPECT_EQ(client.bottom, Px(200));

    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));

    // Centred on the work area, frame included.
    form.Show();
    EXPECT_TRUE(form.Visible());
    RECT outer{};
    GetWindowRect(window, &outer);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
    EXPECT_NEAR(outer.left - monitor.rcWork.left, monitor.rcWork.right - outer.right, 1);
    EXPECT_NEAR(outer.top - monitor.rcWork.top, monitor.rcWork.bottom - outer.bottom, 1);

    form.SetCaption(u"تست - caption");
    EXPECT_EQ(form.Caption(), u"تست - caption");
}

TEST_F(Win32Toolkit, ControlsHaveTheirRowsIdsAndSitInTheirGroupBox) {
    const HWND window = WindowOf(form);
    const auto& controls = form.Controls();
    ASSERT_EQ(controls.size(), std::size(kRows));
    for (std::size_t row = 0; row < controls.size(); ++row) {
        SCOPED_TRACE(row);
        const HWND control = WindowOf(*controls[row]);
        EXPECT_EQ(GetDlgItem(window, win32::kFirstControlId + static_cast<int>(row)), control);
        // Every control is the form's own child, whatever its group box.
        EXPECT_EQ(GetParent(control), window);
        if (controls[row]->Kind() != K::ComboBox) {  // its closed height comes from the font
            EXPECT_EQ(controls[row]->BoundsRect(), Px(kRows[row].bounds));
        }
    }
    const RECT edit = RectInForm(Window(u"edit"));
    EXPECT_EQ(edit.left, Px(5) + Px(10));
    EXPECT_EQ(edit.top, Px(6) + Px(20));
}

TEST_F(Win32Toolkit, ControlsUseTheLayoutsFontAndShowTextsExactly) {
    for (const auto& c : form.Controls()) {
        SCOPED_TRACE(rtl::ToUtf8(c->Name()));
        LOGFONTW font{};
        const auto handle = reinterpret_cast<HFONT>(SendMessageW(WindowOf(*c), WM_GETFONT, 0, 0));
        ASSERT_NE(handle, nullptr);
        GetObjectW(handle, sizeof font, &font);
        EXPECT_EQ(std::wstring(font.lfFaceName), L"Tahoma");
        EXPECT_EQ(font.lfHeight, -MulDiv(8, ScreenDpi(), 72));  // 8 points: -11 at 96 DPI
        EXPECT_EQ(font.lfCharSet, 178);
    }
    EXPECT_TRUE(Style(u"label") & SS_NOPREFIX);
    EXPECT_EQ(form.Find<TLabel>(u"label").Caption(), u"a&b");
    EXPECT_EQ(form.Find<TGroupBox>(u"Box").Caption(), u"Group");
    EXPECT_EQ(form.Find<TButton>(u"button").Caption(), u"Go");
}

TEST_F(Win32Toolkit, EditAndMemoStylesFollowTheirFlags) {
    EXPECT_TRUE(Style(u"edit") & ES_AUTOHSCROLL);
    EXPECT_FALSE(form.Find<TEdit>(u"edit").ReadOnly());
    EXPECT_TRUE(form.Find<TEdit>(u"readOnly").ReadOnly());
    EXPECT_TRUE(GetWindowLongPtrW(Window(u"edit"), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);

    const LONG_PTR memo = Style(u"memo");
    EXPECT_TRUE(memo & ES_MULTILINE);
    EXPECT_TRUE(memo & ES_RIGHT);
    EXPECT_FALSE(memo & (ES_AUTOHSCROLL | WS_HSCROLL | WS_VSCROLL));  // wraps, no scroll bars
    for (const char16_t* name : {u"edit", u"memo"})
        EXPECT_GE(static_cast<DWORD>(SendMessageW(Window(name), EM_GETLIMITTEXT, 0, 0)), 0x7FFFFFFEu)
            << rtl::ToUtf8(name);

    EXPECT_EQ(Style(u"list") & 3, CBS_DROPDOWNLIST);
    EXPECT_FALSE(form.Find<TButton>(u"hidden").Visible());
}

TEST_F(Win32Toolkit, TextsRoundTripThroughEditAndMemo) {
    const rtl::String longWord(100000, u'x');
    rtl::String longLines;
    while (longLines.size() < 100000) longLines += u"0123456789 طول\r\n";
    // Wine's edit control wraps a line without spaces in time quadratic in
    // its length (minutes for 100000 characters), so the memo takes its long
    // text in lines, as the console gives it.
    struct Case {
        const char* what;
        rtl::String text;
        bool edit;
        bool memo;
    };
    const Case cases[] = {
        {"empty", u"", true, true},
        {"markup and ampersands", u"<b>a & b</b> &x", true, true},
        {"Persian", u"شماره مرجع ۱۲۳", true, true},
        {"CR LF lines", u"line 1\r\nline 2\r\n", false, true},
        {"100000 characters, one word", longWord, true, false},
        {"100000 characters in lines", longLines, true, true},
    };
    auto& edit = form.Find<TEdit>(u"edit");
    auto& memo = form.Find<TMemo>(u"memo");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.edit) {
            edit.SetText(c.text);
            EXPECT_EQ(edit.Text(), c.text);
        }
        if (c.memo) {
            memo.SetText(c.text);
            EXPECT_EQ(memo.Text(), c.text);
            // Shown from its start.
            EXPECT_EQ(SendMessageW(Window(u"memo"), EM_GETFIRSTVISIBLELINE, 0, 0), 0);
        }
    }
    memo.SetText(u"line 1\r\nline 2\r\n");
    EXPECT_EQ(SendMessageW(Window(u"memo"), EM_GETLINECOUNT, 0, 0), 3);
}

TEST_F(Win32Toolkit, AppendKeepsTheTextAndTheOperatorsSelection) {
    auto& memo = form.Find<TMemo>(u"memo");
    const HWND window = Window(u"memo");
    memo.SetText(u"typed by hand");
    SendMessageW(window, EM_SETSEL, 2, 5);
    memo.Append(u"first\r\n");
    memo.Append(u"second\r\n");
    EXPECT_EQ(memo.Text(), u"typed by handfirst\r\nsecond\r\n");
    DWORD start = 0, end = 0;
    SendMessageW(window, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 2u);
    EXPECT_EQ(end, 5u);

    // Wherever the operator scrolled to and left the caret, ShowStart goes
    // back to the first line with the caret.
    rtl::String block;
    for (int i = 0; i < 40; ++i) block += u"Amount: 10000\r\n";
    memo.Append(block);
    SendMessageW(window, EM_SETSEL, 40, 44);
    SendMessageW(window, WM_VSCROLL, SB_BOTTOM, 0);
    ASSERT_GT(SendMessageW(window, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    memo.ShowStart();
    EXPECT_EQ(SendMessageW(window, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    SendMessageW(window, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 0u);
}

TEST_F(Win32Toolkit, ClicksFromClickAndFromBmClickRunTheHandlerUnlessDisabled) {
    auto& button = form.Find<TButton>(u"button");
    int clicks = 0;
    button.SetOnClick([&] { ++clicks; });

    button.Click();
    EXPECT_EQ(clicks, 1);
    SendMessageW(Window(u"button"), BM_CLICK, 0, 0);
    EXPECT_EQ(clicks, 2);

    button.SetEnabled(false);
    EXPECT_FALSE(button.Enabled());
    button.Click();
    SendMessageW(Window(u"button"), BM_CLICK, 0, 0);
    // Even a forged notification from a disabled button is ignored.
    SendMessageW(WindowOf(form), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(Window(u"button")), BN_CLICKED),
                 reinterpret_cast<LPARAM>(Window(u"button")));
    EXPECT_EQ(clicks, 2);

    button.SetEnabled(true);
    button.Click();
    EXPECT_EQ(clicks, 3);
    EXPECT_TRUE(shown.empty());
}

TEST_F(Win32Toolkit, HandlerErrorsReachThePresenterAndTheProgramGoesOn) {
    auto& button = form.Find<TButton>(u"button");
    int clicks = 0;
    button.SetOnClick([&] {
        ++clicks;
        throw rtl::Exception(u"Terminal <b>busy</b> & gone");
    });
    button.Click();
    SendMessageW(Window(u"button"), BM_CLICK, 0, 0);
    EXPECT_EQ(clicks, 2);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].caption, u"Probe title");
    EXPECT_EQ(shown[0].text, u"Terminal <b>busy</b> & gone.");

    // An event of the apartment that fails is shown the same way, from the
    // loop that dispatched it.
    ASSERT_TRUE(app.ApartmentInitialised());
    auto apartment = ole::Apartment::Current();
    ASSERT_TRUE(apartment);
    bool ran = false;
    apartment->Post([&] {
        ran = true;
        throw std::runtime_error("event failed");
    });
    app.ProcessMessages();
    EXPECT_TRUE(ran);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[2].text, u"event failed.");
}

TEST_F(Win32Toolkit, TabWalksTheTabOrderSkippingHiddenControls) {
    form.Show();
    const HWND window = WindowOf(form);
    std::vector<HWND> walked;
    HWND at = Window(u"memo");  // tab position 0
    for (int i = 0; i < 5; ++i) {
        at = GetNextDlgTabItem(window, at, FALSE);
        walked.push_back(at);
    }
    const std::vector<HWND> expected = {Window(u"edit"), Window(u"button"), Window(u"list"), Window(u"readOnly"),
                                        Window(u"memo")};
    EXPECT_EQ(walked, expected);
    for (const auto& c : form.Controls())
        EXPECT_EQ((GetWindowLongPtrW(WindowOf(*c), GWL_STYLE) & WS_TABSTOP) != 0, c->Spec().tabOrder >= 0)
            << rtl::ToUtf8(c->Name());
}

TEST_F(Win32Toolkit, TabAndEscInAMemoBelongToTheWindow) {
    form.Show();
    auto& memo = form.Find<TMemo>(u"memo");
    memo.SetText(u"kept");
    memo.SetFocus();
    ASSERT_TRUE(memo.Focused());
    // Esc must not close the window (a multi-line edit in a dialog-navigated
    // window would), Tab moves on instead of typing a tab.
    PostMessageW(Window(u"memo"), WM_KEYDOWN, VK_ESCAPE, 0);
    PostMessageW(Window(u"memo"), WM_KEYDOWN, VK_TAB, 0);
    app.ProcessMessages();
    MSG quit;
    EXPECT_FALSE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    app.ProcessMessages();
    EXPECT_TRUE(form.Visible());
    EXPECT_EQ(memo.Text(), u"kept");
    EXPECT_TRUE(form.Find<TEdit>(u"edit").Focused());
}

TEST_F(Win32Toolkit, ComboBoxListsItsItemsAndPicksOne) {
    auto& list = form.Find<TComboBox>(u"list");
    EXPECT_EQ(list.ItemCount(), 2);
    EXPECT_EQ(list.ItemIndex(), -1);
    EXPECT_EQ(list.Text(), u"");
    list.AddItem(u"سه");
    list.SetItemIndex(2);
    EXPECT_EQ(list.Text(), u"سه");
    list.Clear();
    EXPECT_EQ(list.ItemCount(), 0);
    EXPECT_EQ(list.ItemIndex(), -1);
}

TEST_F(Win32Toolkit, ClosingTheMainFormEndsTheLoop) {
    form.Show();
    PostMessageW(WindowOf(form), WM_CLOSE, 0, 0);
    EXPECT_EQ(app.Run(), 0);
    EXPECT_FALSE(form.Visible());
}

// The console's own table on this screen: the window and every control grow
// by DPI / 96 around the same design, and every label still shows its whole
// caption inside its group box (the Persian ones are the widest).
TEST_F(Win32Toolkit, TheConsolesLayoutScalesWithTheScreenAndClipsNoLabel) {
    const FormSpec& layout = Form1Layout();
    TForm console{layout};
    const HWND window = WindowOf(console);
    const int dpi = ScreenDpi();
    std::printf("screen: %d DPI\n", dpi);

    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, Px(layout.clientWidth));
    EXPECT_EQ(client.bottom, Px(layout.clientHeight));
    if (dpi == 144) {
        EXPECT_EQ(client.right, 1101);
        EXPECT_EQ(client.bottom, 636);
    }

    for (const auto& c : console.Controls()) {
        const ControlSpec& spec = c->Spec();
        SCOPED_TRACE(rtl::ToUtf8(spec.name));
        const RECT rect = RectInForm(WindowOf(*c));
        Bounds group{0, 0, layout.clientWidth, layout.clientHeight};
        if (spec.parent) group = console.FindControl(spec.parent, K::GroupBox).Spec().bounds;
        const int groupLeft = spec.parent ? Px(group.left) : 0;
        const int groupTop = spec.parent ? Px(group.top) : 0;
        EXPECT_EQ(rect.left, groupLeft + Px(spec.bounds.left));
        EXPECT_EQ(rect.top, groupTop + Px(spec.bounds.top));
        if (c->Kind() == K::Label) {
            // Labels grow to fit their caption, never shrink.
            EXPECT_GE(rect.right - rect.left, Px(spec.bounds.width));
            EXPECT_GE(rect.bottom - rect.top, Px(spec.bounds.height));
        } else if (c->Kind() != K::ComboBox) {  // its closed height comes from the font
            EXPECT_EQ(rect.right - rect.left, Px(spec.bounds.width));
            EXPECT_EQ(rect.bottom - rect.top, Px(spec.bounds.height));
        }
        if (c->Kind() != K::Label || !c->Visible()) continue;

        // The caption as the static control draws it, with its own font.
        const HWND label = WindowOf(*c);
        const rtl::String text = static_cast<const TLabel&>(*c).Caption();
        HDC dc = GetDC(label);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
        RECT needed{0, 0, rect.right - rect.left, 0};
        const UINT wrap = (spec.flags & kWordWrap) ? DT_WORDBREAK : DT_SINGLELINE;
        DrawTextW(dc, reinterpret_cast<const wchar_t*>(text.c_str()), static_cast<int>(text.size()), &needed,
                  DT_CALCRECT | DT_NOPREFIX | wrap);
        SelectObject(dc, old);
        ReleaseDC(label, dc);
        EXPECT_LE(needed.right, rect.right - rect.left);
        EXPECT_LE(needed.bottom, rect.bottom - rect.top);
        // And the label stays inside its group box.
        EXPECT_LE(rect.right, groupLeft + Px(group.width));
        EXPECT_LE(rect.bottom, groupTop + Px(group.height));
    }
}

}  // namespace
