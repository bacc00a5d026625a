#include "ChildProcess.h"

#include <stdexcept>
#include <thread>

#include <windows.h>

namespace pcpos::simulator::test {

namespace {

// Arguments are UTF-8; the command line is UTF-16, so that text outside the
// ANSI code page (a Persian file name) reaches the program.
std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

// One argument quoted the way the C runtime's command-line parser splits it
// back: backslashes are literal except before a quote.
std::wstring Quoted(const std::string& utf8) {
    const std::wstring arg = Wide(utf8);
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

}  // namespace

struct ChildProcess::Native {
    HANDLE process = nullptr;
    HANDLE out = nullptr;
    bool running = false;
};

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args)
    : native_(std::make_unique<Native>()) {
    std::wstring command_line = Quoted(program);
    for (const auto& a : args) command_line += L" " + Quoted(a);

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE write_end = nullptr;
    if (!::CreatePipe(&native_->out, &write_end, &inherit, 0)) throw std::runtime_error("CreatePipe");
    ::SetHandleInformation(native_->out, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = write_end;
    startup.hStdError = write_end;
    PROCESS_INFORMATION info{};
    const BOOL started = ::CreateProcessW(Wide(program).c_str(), command_line.data(), nullptr, nullptr, TRUE, 0,
                                          nullptr, nullptr, &startup, &info);
    ::CloseHandle(write_end);
    if (!started) {
        ::CloseHandle(native_->out);
        throw std::runtime_error("CreateProcess " + program);
    }
    ::CloseHandle(info.hThread);
    native_->process = info.hProcess;
    native_->running = true;
}

ChildProcess::~ChildProcess() {
    if (native_->running) {
        ::TerminateProcess(native_->process, 1);
        ::WaitForSingleObject(native_->process, INFINITE);
    }
    ::CloseHandle(native_->process);
    ::CloseHandle(native_->out);
}

bool ChildProcess::ReadMore(std::chrono::milliseconds timeout) {
    // An anonymous pipe cannot be waited on with a timeout; look, then nap.
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        DWORD available = 0;
        if (!::PeekNamedPipe(native_->out, nullptr, 0, nullptr, &available, nullptr)) return false;
        if (available > 0) break;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(5ms);
    }
    char buf[4096];
    DWORD n = 0;
    if (!::ReadFile(native_->out, buf, sizeof buf, &n, nullptr) || n == 0) return false;
    // The program's C runtime writes text-mode line ends; the tests read "\n"
    // on every platform. A "\r" at the end of the last chunk is joined here too.
    std::size_t at = output_.empty() ? 0 : output_.size() - 1;
    output_.append(buf, n);
    while ((at = output_.find("\r\n", at)) != std::string::npos) output_.erase(at, 1);
    return true;
}

int ChildProcess::TryReap() {
    if (!native_->running || ::WaitForSingleObject(native_->process, 0) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    ::GetExitCodeProcess(native_->process, &code);
    native_->running = false;
    return static_cast<int>(code);
}

// A console's Ctrl+C reaches every program attached to that console, the
// test runner included; there is no way to aim it at one child.
bool ChildProcess::Signal(int) { return false; }

}  // namespace pcpos::simulator::test
