// Drives pcpos-console.exe the way an operator would, from outside, through
// window messages only: it types into the edits, clicks the buttons, reads
// the boxes and the error box, and checks what a sale, a decline, an abort, a
// mistyped port and two log requests leave on the window. The console is
// the real program with whatever component is registered; the terminal is
// the simulator on loopback.
//
//   pcpos-console-driver <pcpos-console.exe> <port of the simulator on 127.0.0.1>
//
// Prints one line a case ("  pass  name  detail" or "  FAIL ...") and exits 1
// when a case failed, 2 when the console could not be driven at all.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Unit1Layout.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Narrow(const std::wstring& w) {
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring Wide(const std::string& s) {
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
    return out;
}

bool WaitFor(const std::function<bool()>& done, int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The top-level windows of a process, of one window class.
struct WindowSearch {
    DWORD process;
    const wchar_t* className;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectWindow(HWND hwnd, LPARAM lp) {
    auto* s = reinterpret_cast<WindowSearch*>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    if (pid == s->process && std::wstring(name) == s->className && IsWindowVisible(hwnd)) s->found.push_back(hwnd);
    return TRUE;
}

std::vector<HWND> WindowsOf(DWORD process, const wchar_t* className) {
    WindowSearch search{process, className, {}};
    // A function of the system's calling convention: a lambda cannot be one on 32-bit.
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

class Console {
public:
    explicit Console(const std::wstring& exe) {
        STARTUPINFOW si{};
        si.cb = sizeof si;
        std::wstring command = L"\"" + exe + L"\"";
        if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_))
            throw std::runtime_error("cannot start the console (error " + std::to_string(GetLastError()) + ")");
        WaitForInputIdle(pi_.hProcess, 20000);
        if (!WaitFor([&] { return !WindowsOf(pi_.dwProcessId, L"TForm1").empty(); }, 30000))
            throw std::runtime_error("the console's window did not appear");
        form_ = WindowsOf(pi_.dwProcessId, L"TForm1").front();
    }
    ~Console() {
        if (pi_.hProcess) {
            if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi_.hProcess, 99);
            CloseHandle(pi_.hThread);
            CloseHandle(pi_.hProcess);
        }
    }
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // A control by its name in the window's layout: its id is 1000 plus its row.
    HWND Control(const char16_t* name) const {
        const auto& rows = Form1Layout().controls;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (std::u16string_view(rows[i].name) == name)
                return GetDlgItem(form_, static_cast<int>(1000 + i));
        throw std::runtime_error("no control " + Narrow(reinterpret_cast<const wchar_t*>(name)) + " in the layout");
    }

    std::string Text(const char16_t* name) const { return TextOf(Control(name)); }
    void SetText(const char16_t* name, const std::string& text) const {
        const std::wstring w = Wide(text);
        SendMessageW(Control(name), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(w.c_str()));
    }
    // Posted, not sent: a click may open a modal box, and the driver must be
    // free to read and close it.
    void Click(const char16_t* name) const { PostMessageW(Control(name), BM_CLICK, 0, 0); }

    // The error box the console opened, if any: its caption and its text.
    bool ErrorBox(std::string& caption, std::string& text, int ms) {
        HWND box = nullptr;
        if (!WaitFor(
                [&] {
                    auto boxes = WindowsOf(pi_.dwProcessId, L"#32770");
                    box = boxes.empty() ? nullptr : boxes.front();
                    return box != nullptr;
                },
                ms))
            return false;
        caption = TextOf(box);
        text = TextOf(GetDlgItem(box, 0xFFFF));  // the message box's text
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        WaitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); }, 5000);
        return true;
    }
    bool NoErrorBox() const { return WindowsOf(pi_.dwProcessId, L"#32770").empty(); }

    // Closes the window as the operator would and waits for the program to end.
    DWORD Close() {
        PostMessageW(form_, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(pi_.hProcess, 15000) != WAIT_OBJECT_0) return 0xFFFFFFFF;
        DWORD code = 0;
        GetExitCodeProcess(pi_.hProcess, &code);
        return code;
    }

    std::string Title() const { return TextOf(form_); }

private:
    static std::string TextOf(HWND hwnd) {
        const auto length = SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0);
        std::wstring w(static_cast<std::size_t>(length) + 1, L'\0');
        const auto got = SendMessageW(hwnd, WM_GETTEXT, w.size(), reinterpret_cast<LPARAM>(w.data()));
        w.resize(static_cast<std::size_t>(got));
        return Narrow(w);
    }

    PROCESS_INFORMATION pi_{};
    HWND form_ = nullptr;
};

int passed = 0, failed = 0;
void Check(const std::string& name, bool ok, const std::string& detail) {
    (ok ? passed : failed)++;
    std::printf("  %s  %-58s %s\n", ok ? "pass" : "FAIL", name.c_str(), detail.c_str());
    std::fflush(stdout);
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }
std::size_t Count(const std::string& s, const std::string& what) {
    std::size_t n = 0;
    for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at + what.size())) ++n;
    return n;
}

const std::string kSale = "Sale Transaction";
const std::string kAbort = "Abort Transaction";
const std::string kArrow = "\xC2\xBB";  // »

// Clicks Sale and waits for the result event: it fills the status box and
// turns the button back. A quick answer may do both before a poll could see
// "Abort Transaction", so the cleared status box is what tells it came.
bool Sale(Console& c, const std::string& amount, int ms = 30000) {
    c.SetText(u"txtAmount", amount);
    c.SetText(u"txtResponseCode", "");
    c.SetText(u"txtStatus", "");
    c.Click(u"Btn_Sale");
    return WaitFor([&] { return !c.Text(u"txtStatus").empty() && c.Text(u"Btn_Sale") == kSale; }, ms);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: pcpos-console-driver <pcpos-console.exe> <simulator port on 127.0.0.1>\n");
        return 2;
    }
    const std::string port = argv[2];
    try {
        Console c(Wide(argv[1]));
        Check("console window opens with its title and version", !c.Title().empty() && !c.Text(u"txtVersion").empty(),
              "version '" + c.Text(u"txtVersion") + "'");
        // Never the default terminal address: the simulator on loopback only.
        c.SetText(u"txtIP", "127.0.0.1");
        c.SetText(u"txtPort", port);

        bool done = Sale(c, "10000");
        Check("console sale approved", done && c.Text(u"txtResponseCode") == "00" &&
                                           StartsWith(c.Text(u"txtStatus"), "[ PcPosStatusCode ] " + kArrow + " 0 - "),
              "code '" + c.Text(u"txtResponseCode") + "', " + c.Text(u"txtStatus"));

        done = Sale(c, "1051");
        Check("console sale declined (1051)", done && c.Text(u"txtResponseCode") == "51" &&
                                                  StartsWith(c.Text(u"txtStatus"), "[ PcPosStatusCode ] " + kArrow + " 1 - "),
              "code '" + c.Text(u"txtResponseCode") + "', " + c.Text(u"txtStatus"));

        // A held sale, aborted with the same button: exactly one result.
        c.SetText(u"txtAmount", "3000");
        c.Click(u"Btn_Sale");
        bool started = WaitFor([&] { return c.Text(u"Btn_Sale") == kAbort; }, 5000);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        c.Click(u"Btn_Sale");
        done = started && WaitFor([&] { return c.Text(u"Btn_Sale") == kSale; }, 30000);
        Check("console sale held, then aborted", done && StartsWith(c.Text(u"txtStatus"), "[ PcPosStatusCode ] " + kArrow + " -3 - ") &&
                                                     c.NoErrorBox(),
              c.Text(u"txtStatus"));

        // The port as typed, trailing blank included, goes through the integer
        // conversion and fails before anything starts.
        c.SetText(u"txtPort", port + " ");
        c.SetText(u"txtAmount", "10000");
        c.Click(u"Btn_Sale");
        std::string caption, text;
        const bool boxed = c.ErrorBox(caption, text, 10000);
        const std::string want = "''" + port + " '' is not a valid integer value.";
        Check("console port with a trailing blank: error box", boxed && text == want && caption == c.Title(),
              boxed ? "'" + text + "'" : "no box");
        Check("console port with a trailing blank: nothing started", c.Text(u"Btn_Sale") == kSale,
              "button '" + c.Text(u"Btn_Sale") + "'");
        c.SetText(u"txtPort", port);

        // Two log requests: the second answer is appended below the first.
        c.SetText(u"txtLogsCount", "2");
        c.Click(u"btnRequestLogs");
        const bool first = WaitFor([&] { return Count(c.Text(u"txtLogResult"), "Amount: ") == 2; }, 30000);
        c.Click(u"btnRequestLogs");
        const bool second = WaitFor([&] { return Count(c.Text(u"txtLogResult"), "Amount: ") == 4; }, 30000);
        const std::string memo = c.Text(u"txtLogResult");
        Check("console Request Logs twice: two answers in the memo",
              first && second && Count(memo, "=====================") == 2 && c.NoErrorBox(),
              std::to_string(Count(memo, "Amount: ")) + " entries, status '" + c.Text(u"txtStatus") + "'");

        const DWORD code = c.Close();
        Check("console closes cleanly", code == 0, "exit " + std::to_string(code));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pcpos-console-driver: %s\n", e.what());
        return 2;
    }
    return failed == 0 ? 0 : 1;
}
