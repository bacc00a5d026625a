// pcpos-cli.exe as a user meets it: arguments typed in any script reach the
// component unchanged, a console shows the program's text as text, and a
// pipe gets UTF-8. Each console case gives the program a console of the
// test's own and reads its screen back.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

namespace {

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

// Quoted the way the runtime's command-line parser splits it back.
std::wstring Quoted(const std::wstring& arg) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

struct Started {
    HANDLE process = nullptr;
    ~Started() {
        if (process != nullptr) {
            ::TerminateProcess(process, 1);
            ::WaitForSingleObject(process, INFINITE);
            ::CloseHandle(process);
        }
    }
    DWORD Wait() {
        EXPECT_EQ(::WaitForSingleObject(process, 60000), WAIT_OBJECT_0) << "the program did not end";
        DWORD status = 0;
        ::GetExitCodeProcess(process, &status);
        return status;
    }
};

/// Starts `exe` with UTF-8 arguments, its standard handles as given (inheritable).
void Start(Started& started, const std::string& exe, const std::vector<std::string>& args, HANDLE in, HANDLE out,
           HANDLE err) {
    std::wstring command_line = Quoted(Wide(exe));
    for (const auto& a : args) command_line += L" " + Quoted(Wide(a));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(Wide(exe).c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                          &info)) {
        throw std::runtime_error("CreateProcess " + exe + " failed: " + std::to_string(::GetLastError()));
    }
    ::CloseHandle(info.hThread);
    started.process = info.hProcess;
}

struct PipeRun {
    DWORD status = 0;
    std::string out;
};

/// The program with its output to a pipe (standard error to another), to the end.
PipeRun RunToPipe(const std::vector<std::string>& args) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!::CreatePipe(&read_end, &write_end, &inherit, 0)) throw std::runtime_error("CreatePipe");
    ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    const HANDLE null = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      &inherit, OPEN_EXISTING, 0, nullptr);
    PipeRun run;
    {
        Started started;
        Start(started, PCPOS_CLI_EXE, args, null, write_end, null);
        ::CloseHandle(write_end);
        char chunk[4096];
        DWORD got = 0;
        while (::ReadFile(read_end, chunk, sizeof chunk, &got, nullptr) && got > 0) run.out.append(chunk, got);
        // Lines end in CR LF in the C runtime's text mode; the bytes between are
        // what is checked.
        for (std::size_t at; (at = run.out.find("\r\n")) != std::string::npos;) run.out.erase(at, 1);
        run.status = started.Wait();
    }
    ::CloseHandle(read_end);
    ::CloseHandle(null);
    return run;
}

const std::string kPersian =
    "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85-\xD9\xBE\xD8\xB1\xD8\xAF\xD8\xA7\xD8\xAE\xD8\xAA-"
    "\xDB\xB1\xDB\xB2\xDB\xB7";  // سلام-پرداخت-۱۲۷
const std::wstring kPersianWide = L"\u0633\u0644\u0627\u0645-\u067E\u0631\u062F\u0627\u062E\u062A-\u06F1\u06F2\u06F7";

struct TextCase {
    const char* name;
    std::string text;
};

class ArgumentsReachTheComponent : public ::testing::TestWithParam<TextCase> {};

// The property is set from the command line and read back through the
// component, so the text crossed the command line, the program and the
// component's string type, and came out on a pipe as UTF-8.
TEST_P(ArgumentsReachTheComponent, AndComeBackExactly) {
    const std::string& text = GetParam().text;
    const PipeRun run = RunToPipe({"--reference", "call", "Ip", "--set", "Ip=" + text, "--json"});
    EXPECT_EQ(run.status, 0u);
    std::string json_text;  // the text as JSON writes it: quotes and backslashes escaped
    for (const char c : text) {
        if (c == '"' || c == '\\') json_text += '\\';
        json_text += c;
    }
    EXPECT_EQ(run.out, "{\"member\":\"Ip\",\"result\":\"" + json_text + "\"}\n");
}

INSTANTIATE_TEST_SUITE_P(Table, ArgumentsReachTheComponent,
                         ::testing::Values(
                             // Persian letters and digits: not in cp1252, and the digits not in cp1256 either.
                             TextCase{"persian_with_persian_digits", kPersian},
                             TextCase{"arabic_indic_digits", "\xD9\xA1\xD9\xA2\xD9\xA7.\xD9\xA0"},
                             // Latin letters a Persian code page lacks.
                             TextCase{"latin_outside_cp1256",
                                      "\xC3\x85r\xC3\xB8-\xC5\x81\xC3\xB3"
                                      "d\xC5\xBA"},
                             // Quotes and spaces inside an argument, as the command line carries them.
                             TextCase{"quotes_and_spaces", "\xD9\xBE \"\xDB\xB1\" \\x"},
                             TextCase{"outside_the_bmp", "\xF0\x9F\x92\xB3 card"}),
                         [](const auto& info) { return std::string(info.param.name); });

/// A console of the test's own, large enough that no line wraps.
class OnAConsole : public ::testing::Test {
protected:
    void SetUp() override {
        ::FreeConsole();
        ASSERT_TRUE(::AllocConsole()) << ::GetLastError();
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        out_ = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
        in_ = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                            OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(out_, INVALID_HANDLE_VALUE);
        ASSERT_NE(in_, INVALID_HANDLE_VALUE);
        ASSERT_TRUE(::SetConsoleScreenBufferSize(out_, COORD{300, 200})) << ::GetLastError();
    }
    void TearDown() override {
        if (out_ != INVALID_HANDLE_VALUE) ::CloseHandle(out_);
        if (in_ != INVALID_HANDLE_VALUE) ::CloseHandle(in_);
        ::FreeConsole();
    }

    DWORD Run(const std::vector<std::string>& args) {
        Started started;
        Start(started, PCPOS_CLI_EXE, args, in_, out_, out_);
        return started.Wait();
    }

    /// The screen's text, each row without its trailing blanks.
    std::wstring Screen() {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        EXPECT_TRUE(::GetConsoleScreenBufferInfo(out_, &info));
        std::wstring screen;
        std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
        for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
            DWORD got = 0;
            ::ReadConsoleOutputCharacterW(out_, row.data(), static_cast<DWORD>(row.size()), COORD{0, y}, &got);
            std::wstring line = row.substr(0, got);
            line.erase(line.find_last_not_of(L' ') + 1);
            screen += line + L"\n";
        }
        return screen;
    }

    HANDLE out_ = INVALID_HANDLE_VALUE;
    HANDLE in_ = INVALID_HANDLE_VALUE;
};

std::string Narrow(const std::wstring& text) {
    std::string out;
    for (const wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out + "  (non-ASCII shown as ?)";
}

TEST_F(OnAConsole, ShowsOutputAndErrorsAsText) {
    EXPECT_EQ(Run({"--reference", "call", "Ip", "--set", "Ip=" + kPersian}), 0u);
    EXPECT_NE(Run({"--reference", "call", kPersian}), 0u);
    const std::wstring screen = Screen();
    EXPECT_NE(screen.find(kPersianWide + L"\n"), std::wstring::npos) << Narrow(screen);
    EXPECT_NE(screen.find(L"Unknown member '" + kPersianWide + L"'"), std::wstring::npos) << Narrow(screen);
}

/// pcpos-simulator.exe on a free loopback port, for as long as it lives.
class Simulator {
public:
    Simulator() {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE write_end = nullptr;
        if (!::CreatePipe(&read_end_, &write_end, &inherit, 0)) throw std::runtime_error("CreatePipe");
        ::SetHandleInformation(read_end_, HANDLE_FLAG_INHERIT, 0);
        Start(started_, PCPOS_SIMULATOR_EXE, {"--port", "0", "--quiet"}, nullptr, write_end, write_end);
        ::CloseHandle(write_end);
        const std::string marker = "listening on 127.0.0.1:";
        std::string output;
        char c = 0;
        DWORD got = 0;
        while (::ReadFile(read_end_, &c, 1, &got, nullptr) && got == 1) {
            output += c;
            const auto at = output.find(marker);
            if (at != std::string::npos && c == ' ') {  // the blank after the port
                port_ = output.substr(at + marker.size(), output.size() - at - marker.size() - 1);
                break;
            }
        }
    }
    ~Simulator() { ::CloseHandle(read_end_); }
    const std::string& Port() const { return port_; }

private:
    Started started_;
    HANDLE read_end_ = nullptr;
    std::string port_;
};

// Every sale line the window shows with a guillemet; one declined, so the
// response message and a non-zero status are there too.
TEST_F(OnAConsole, SaleLinesShowTheirGuillemetsAndAPipeGetsUtf8) {
    Simulator simulator;
    ASSERT_FALSE(simulator.Port().empty());
    const std::vector<std::string> sale = {"--reference", "sale",           "--ip",     "127.0.0.1",
                                           "--port",      simulator.Port(), "--amount", "1051"};
    EXPECT_EQ(Run(sale), 1u);
    const std::wstring screen = Screen();
    EXPECT_NE(screen.find(L"Status: [ PcPosStatusCode ] \u00BB 1 - [ PcPosStatus ] \u00BB "), std::wstring::npos)
        << Narrow(screen);
    EXPECT_NE(screen.find(L"Response Message: Insufficient funds\n"), std::wstring::npos) << Narrow(screen);

    const PipeRun piped = RunToPipe(sale);
    EXPECT_EQ(piped.status, 1u);
    EXPECT_NE(piped.out.find("Status: [ PcPosStatusCode ] \xC2\xBB 1 - [ PcPosStatus ] \xC2\xBB "), std::string::npos)
        << piped.out;
}

}  // namespace
