// Drives pcpos-console.exe the way an operator would, from outside, through
// window messages only: it types into the edits, clicks the buttons, reads
// the boxes and the error box, and checks what a sale, a decline, an abort, a
// mistyped port and two log requests leave on the window. The console is
// the real program with whatever component is registered; the terminal is
// the simulator on loopback.
//
//   pcpos-console-driver <pcpos-console.exe> <port of the simulator on 127.0.0.1>
//   pcpos-console-driver <pcpos-console.exe> --standin <style>
//   pcpos-console-driver <pcpos-console.exe> --unregistered
//
// With --standin the registered component is the stand-in of tests/standin,
// created with PCPOS_STANDIN_STYLE=<style> in the console's environment (the
// caller sets it; the console inherits it); the cases are the ones that
// style can serve (kStyleCases). With --unregistered nothing is registered
// under the class id and activation must fail.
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
#include <utility>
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
    explicit Console(const std::wstring& exe, bool expectStartupBox = false) {
        STARTUPINFOW si{};
        si.cb = sizeof si;
        std::wstring command = L"\"" + exe + L"\"";
        if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_))
            throw std::runtime_error("cannot start the console (error " + std::to_string(GetLastError()) + ")");
        WaitForInputIdle(pi_.hProcess, 20000);
        // An error at start-up opens its box before the window shows.
        if (!WaitFor([&] { return !WindowsOf(pi_.dwProcessId, L"TForm1").empty() || !NoErrorBox(); }, 30000))
            throw std::runtime_error("the console's window did not appear");
        if (!NoErrorBox()) {
            if (!expectStartupBox) {
                std::string caption, text;
                ErrorBox(caption, text, 0);
                throw std::runtime_error("the console opened an error box at start-up: " + text);
            }
            return;
        }
        AwaitWindow();
    }
    // After the start-up error box has been read and closed.
    void AwaitWindow() {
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
            if (std::u16string_view(rows[i].name) == name) return GetDlgItem(form_, static_cast<int>(1000 + i));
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
    // Sent, for a click that opens no box: it returns once the click's
    // handler has run, so what the handler did (or did not do) can be read.
    bool ClickAndWait(const char16_t* name) const {
        DWORD_PTR result = 0;
        return SendMessageTimeoutW(Control(name), BM_CLICK, 0, 0, SMTO_NORMAL, 15000, &result) != 0;
    }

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
    // An error box ends the wait as well: no result is coming after it.
    return WaitFor([&] { return (!c.Text(u"txtStatus").empty() && c.Text(u"Btn_Sale") == kSale) || !c.NoErrorBox(); },
                   ms) &&
           c.NoErrorBox();
}

// The console against our own DLL, which talks to the simulator on loopback.
int AgainstSimulator(const std::wstring& exe, const std::string& port) {
    Console c(exe);
    Check("console window opens with its title and version", !c.Title().empty() && !c.Text(u"txtVersion").empty(),
          "version '" + c.Text(u"txtVersion") + "'");
    // Never the default terminal address: the simulator on loopback only.
    c.SetText(u"txtIP", "127.0.0.1");
    c.SetText(u"txtPort", port);

    bool done = Sale(c, "10000");
    Check("console sale approved",
          done && c.Text(u"txtResponseCode") == "00" &&
              StartsWith(c.Text(u"txtStatus"), "[ PcPosStatusCode ] " + kArrow + " 0 - "),
          "code '" + c.Text(u"txtResponseCode") + "', " + c.Text(u"txtStatus"));

    done = Sale(c, "1051");
    Check("console sale declined (1051)",
          done && c.Text(u"txtResponseCode") == "51" &&
              StartsWith(c.Text(u"txtStatus"), "[ PcPosStatusCode ] " + kArrow + " 1 - "),
          "code '" + c.Text(u"txtResponseCode") + "', " + c.Text(u"txtStatus"));

    // A held sale, aborted with the same button: exactly one result.
    c.SetText(u"txtAmount", "3000");
    c.Click(u"Btn_Sale");
    bool started = WaitFor([&] { return c.Text(u"Btn_Sale") == kAbort; }, 5000);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    c.Click(u"Btn_Sale");
    done = started && WaitFor([&] { return c.Text(u"Btn_Sale") == kSale; }, 30000);
    Check("console sale held, then aborted",
          done && StartsWith(c.Text(u"txtStatus"), "[ PcPosStatusCode ] " + kArrow + " -3 - ") && c.NoErrorBox(),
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
    return failed == 0 ? 0 : 1;
}

// ---- against the stand-in component (tests/standin) ----------------------
// It answers from what it was given, with a value of its own in every field,
// so each field is checked where the window shows it.

const std::string kStandinPort = "4321";

struct SaleFields {
    std::string amount, code, message, statusCode, status;
};

// Every box of the "Response" group after a sale of the stand-in.
void CheckSaleFields(Console& c, const std::string& name, bool done, const SaleFields& f) {
    const std::string optional = "127.0.0.1:" + kStandinPort + " type 0 retry 5000,4000,5000 response 120000,5000,5000";
    const std::pair<const char16_t*, std::string> want[] = {
        {u"Btn_Sale", kSale},
        {u"txtTransactionNo", "TN-" + f.amount},
        {u"txtOrderId", "ORDER-" + f.amount},
        {u"txtTerminalId", "TERM-31"},
        {u"txtMerchantId", "MERCH-41"},
        {u"txtCardNo", "603799******1234"},
        {u"txtRrn", "RRN-" + f.amount},
        {u"txtProcessingCode", "000000"},
        {u"txtTransactionDateTime",
         "[ TransactionDate ] " + kArrow + " 1403/09/24 [ TransactionTime ] " + kArrow + " 20:15:30"},
        {u"txtResponseCode", f.code},
        {u"txtResponseMsg", f.message},
        {u"txtStatus",
         "[ PcPosStatusCode ] " + kArrow + " " + f.statusCode + " - [ PcPosStatus ] " + kArrow + " " + f.status},
        {u"txtDesc", "[ OptionalField ] " + kArrow + " " + optional + " - [ PcPosStatus ] " + kArrow + " " + f.status +
                         " - [ ResponseCode ] " + kArrow + " " + f.code},
    };
    std::string wrong;
    for (const auto& [control, text] : want)
        if (c.Text(control) != text)
            wrong += (wrong.empty() ? "" : "; ") + Narrow(reinterpret_cast<const wchar_t*>(control)) + " '" +
                     c.Text(control) + "'";
    const bool quiet = c.NoErrorBox();
    std::string detail = !done           ? "no result (" + c.Text(u"txtStatus") + ")"
                         : !quiet        ? "error box"
                         : wrong.empty() ? "all fields"
                                         : wrong;
    if (!quiet) {
        std::string caption, text;
        c.ErrorBox(caption, text, 0);
        detail += ": '" + text + "'";
    }
    Check(name, done && wrong.empty() && quiet, detail);
}

// The memo after the stand-in listed entries 1..n: the entries' own values,
// blocks in index order, separators between them only.
std::string LogBlocks(int n) {
    std::string memo;
    for (int k = 1; k <= n; ++k) {
        const std::string i = std::to_string(k);
        memo += "Amount: " + i + "00\r\nCard No: card-" + i + "\r\nTransactionNo: tn-" + i + "\r\nRrn: rrn-" + i +
                "\r\nTransactionDate: date-" + i + "\r\nTransactionTime: time-" + i + "\r\nResponseCode: rc-" + i +
                "\r\n";
        if (k != n) memo += "\r\n=====================\r\n";
    }
    return memo;
}

// Asks for n entries and checks the memo and the two status boxes. The memo
// starts with a line of the operator's, which must stay in front.
void CheckLogs(Console& c, const std::string& name, int asked, int listed) {
    const std::string typed = "operator's line\r\n";
    c.SetText(u"txtLogResult", typed);
    c.SetText(u"txtResponseCode", "");
    c.SetText(u"txtStatus", "");
    c.SetText(u"txtLogsCount", std::to_string(asked));
    c.Click(u"btnRequestLogs");
    const bool answered = WaitFor([&] { return !c.Text(u"txtStatus").empty() || !c.NoErrorBox(); }, 30000) &&
                          !c.Text(u"txtStatus").empty();
    const std::string text = "Listed " + std::to_string(listed) + " of type 1";
    const std::string memo = c.Text(u"txtLogResult");
    const bool memoOk = memo == typed + LogBlocks(listed);
    const bool boxesOk =
        c.Text(u"txtResponseCode") == text && c.Text(u"txtStatus") == std::to_string(70 + listed) + " - " + text;
    const bool quiet = c.NoErrorBox();
    std::string detail = !answered  ? "no answer"
                         : !quiet   ? "error box"
                         : !boxesOk ? "status '" + c.Text(u"txtStatus") + "'"
                         : !memoOk  ? std::to_string(Count(memo, "Amount: ")) + " entries, memo differs"
                                    : std::to_string(listed) + " entries";
    if (!quiet) {
        std::string caption, boxText;
        c.ErrorBox(caption, boxText, 0);
        detail += ": '" + boxText + "'";
    }
    Check(name, answered && memoOk && boxesOk && quiet, detail);
}

// What each style is expected to get through to the window.
struct StyleCases {
    const char* style;
    bool sales;    // approve, decline, abort of a held sale
    int logs;      // entries the answer to a request for 3 lists; -1: no log case
    bool answers;  // false: the component never raises an event
    bool putRaises;
};

const StyleCases kStyleCases[] = {
    {"post", true, 3, true, false},
    // Wine 8 marshals no interface elements of an array between apartments.
    {"worker", true, -1, true, false},
    {"unknown", true, 3, true, false},
    {"byref-dispatch", true, 3, true, false},
    {"byref-variant", true, 3, true, false},
    {"extra-argument", true, 3, true, false},
    {"logs-lbound1", false, 3, true, false},
    {"logs-untyped-dispatch", false, 3, true, false},
    {"logs-untyped-unknown", false, 3, true, false},
    {"logs-empty", false, 0, true, false},
    {"silent", false, -1, false, false},
    {"no-events", false, -1, false, false},
    {"put-raises", false, -1, true, true},
};

int AgainstStandin(const std::wstring& exe, const std::string& style) {
    const StyleCases* cases = nullptr;
    for (const auto& s : kStyleCases)
        if (style == s.style) cases = &s;
    if (!cases) {
        std::fprintf(stderr, "pcpos-console-driver: no cases for the style '%s'\n", style.c_str());
        return 2;
    }
    const std::string tag = "standin " + style + ": ";
    Console c(exe);
    Check(tag + "window opens with the component's version", c.Text(u"txtVersion") == "Stand-in 4.2.0.7",
          "version '" + c.Text(u"txtVersion") + "'");
    c.SetText(u"txtIP", "127.0.0.1");
    c.SetText(u"txtPort", kStandinPort);

    if (cases->sales) {
        bool done = Sale(c, "10000");
        CheckSaleFields(c, tag + "sale approved, every field shown", done,
                        {"10000", "00", "Approved", "0", "Succeeded"});
        done = Sale(c, "1051");
        CheckSaleFields(c, tag + "sale declined (1051)", done, {"1051", "51", "Insufficient funds", "1", "Declined"});
        // Held until the abort, which ends it with the sale's one result.
        c.SetText(u"txtAmount", "3000");
        c.SetText(u"txtStatus", "");
        const bool started = c.ClickAndWait(u"Btn_Sale") && c.Text(u"Btn_Sale") == kAbort;
        const bool held = started && c.Text(u"txtStatus").empty();
        c.Click(u"Btn_Sale");
        done =
            held &&
            WaitFor([&] { return (c.Text(u"Btn_Sale") == kSale && !c.Text(u"txtStatus").empty()) || !c.NoErrorBox(); },
                    30000) &&
            c.NoErrorBox();
        CheckSaleFields(c, tag + "held sale (3000) ended by its abort", done,
                        {"3000", "", "", "-3", "Aborted by the operator"});
    }
    if (cases->logs >= 0) CheckLogs(c, tag + "logs of 3 requested", 3, cases->logs);
    if (!cases->answers) {
        // Nothing ever comes back: the sale stays abortable, the abort and a
        // log request go out without an error, and the window still closes.
        c.SetText(u"txtAmount", "10000");
        c.SetText(u"txtLogResult", "");
        const bool started = c.ClickAndWait(u"Btn_Sale") && c.Text(u"Btn_Sale") == kAbort;
        const bool aborted = started && c.ClickAndWait(u"Btn_Sale") && c.Text(u"Btn_Sale") == kAbort;
        const bool asked = aborted && c.ClickAndWait(u"btnRequestLogs");
        Check(tag + "sale, abort and logs without an answer",
              asked && c.NoErrorBox() && c.Text(u"txtStatus").empty() && c.Text(u"txtLogResult").empty(),
              "button '" + c.Text(u"Btn_Sale") + "', status '" + c.Text(u"txtStatus") + "'");
    }
    if (cases->putRaises) {
        c.SetText(u"txtAmount", "10000");
        c.Click(u"Btn_Sale");
        std::string caption, text;
        const bool boxed = c.ErrorBox(caption, text, 10000);
        // The component's description, without its closing full stop; the
        // box adds none after a quote.
        Check(tag + "put by name raising: its description in the error box",
              boxed && text == "The stand-in refuses the amount '10000'" && caption == c.Title() &&
                  c.Text(u"Btn_Sale") == kSale,
              boxed ? "'" + text + "', button '" + c.Text(u"Btn_Sale") + "'" : "no box");
    }
    const DWORD code = c.Close();
    Check(tag + "window closes cleanly", code == 0, "exit " + std::to_string(code));
    return failed == 0 ? 0 : 1;
}

// Nothing registered under the class id: the first use fails activation, and
// the window opens all the same.
std::string SystemText(HRESULT hr) {
    wchar_t* buffer = nullptr;
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = n ? std::wstring(buffer, n) : std::wstring();
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() <= L' ' || text.back() == L'.')) text.pop_back();
    if (text.empty()) {
        char code[32];
        std::snprintf(code, sizeof code, "OLE error %.8lX", static_cast<unsigned long>(hr));
        return code;
    }
    return Narrow(text);
}

int Unregistered(const std::wstring& exe) {
    Console c(exe, true);
    std::string caption, text;
    const bool boxed = c.ErrorBox(caption, text, 10000);
    // The box closes a message that ends in a brace with a full stop.
    const std::string want = SystemText(REGDB_E_CLASSNOTREG) + ", ClassID: {24AF1275-4E31-4F79-AD99-80AD5945066A}.";
    Check("nothing registered: activation error at start-up", boxed && text == want,
          boxed ? "'" + text + "'" : "no box");
    c.AwaitWindow();
    Check("nothing registered: the window opens without a version",
          c.Text(u"txtVersion").empty() && c.Text(u"Btn_Sale") == kSale, "version '" + c.Text(u"txtVersion") + "'");
    const DWORD code = c.Close();
    Check("nothing registered: window closes cleanly", code == 0, "exit " + std::to_string(code));
    return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc >= 3 ? argv[2] : "";
    if (!((argc == 3 && mode != "--standin") || (argc == 4 && mode == "--standin"))) {
        std::fprintf(stderr,
                     "usage: pcpos-console-driver <pcpos-console.exe> <simulator port on 127.0.0.1>\n"
                     "       pcpos-console-driver <pcpos-console.exe> --standin <style>\n"
                     "       pcpos-console-driver <pcpos-console.exe> --unregistered\n");
        return 2;
    }
    try {
        const std::wstring exe = Wide(argv[1]);
        if (mode == "--standin") return AgainstStandin(exe, argv[3]);
        if (mode == "--unregistered") return Unregistered(exe);
        return AgainstSimulator(exe, mode);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pcpos-console-driver: %s\n", e.what());
        return 2;
    }
}
