// Windows: the shell's lines from the console in its cooked mode, which
// gives the console's own editing and history (arrows, F7). Read as UTF-16,
// so that any text typed arrives, and handed on as UTF-8. Ctrl+C at the
// prompt cuts the console's read short, which drops what was typed; the
// reader then draws a fresh prompt on a line of its own. The console keeps
// the typed text to itself, so an event that arrives meanwhile is printed
// as it comes (there is nothing of ours to draw again).
#include <windows.h>

#include <atomic>
#include <iostream>

#include "LineReader.h"

namespace pcpos::cli {

namespace {

std::string ToUtf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

class ConsoleReader : public LineReader {
public:
    explicit ConsoleReader(HANDLE in) : in_(in) {}
    bool Interrupt() override { return reading_.load(); }
    std::optional<std::string> Read() override {
        reading_ = true;
        struct Done {
            std::atomic<bool>& flag;
            ~Done() { flag = false; }
        } done{reading_};
        for (bool fresh = true;; fresh = false) {
            if (!fresh) Write(L"\r\n");
            Prompt();
            std::wstring line;
            bool ended = false;
            while (!ended) {
                wchar_t buffer[1024];
                DWORD read = 0;
                SetLastError(ERROR_SUCCESS);
                if (!ReadConsoleW(in_, buffer, static_cast<DWORD>(std::size(buffer)), &read, nullptr))
                    return std::nullopt;
                if (read == 0) {
                    // Ctrl+C at the prompt cuts the read short: a new prompt.
                    if (GetLastError() == ERROR_OPERATION_ABORTED) break;
                    return std::nullopt;
                }
                line.append(buffer, read);
                ended = !line.empty() && line.back() == L'\n';
            }
            if (!ended) continue;
            while (!line.empty() && (line.back() == L'\n' || line.back() == L'\r')) line.pop_back();
            // Ctrl+Z (the console's end of input) or Ctrl+D, then Enter, leaves.
            if (line == L"\x1a" || line == L"\x04") return std::nullopt;
            return ToUtf8(line);
        }
    }

private:
    void Prompt() { Write(L"pcpos> "); }
    static void Write(const std::wstring& text) {
        std::cout.flush();
        const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
        DWORD mode = 0, written = 0;
        if (GetConsoleMode(out, &mode)) WriteConsoleW(out, text.data(), DWORD(text.size()), &written, nullptr);
    }
    HANDLE in_;
    std::atomic<bool> reading_{false};
};

}  // namespace

std::unique_ptr<LineReader> StandardInputReader() {
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (in != INVALID_HANDLE_VALUE && GetConsoleMode(in, &mode)) {
        // Cooked: the console edits the line and echoes it.
        SetConsoleMode(in, mode | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT);
        return std::make_unique<ConsoleReader>(in);
    }
    return StreamLineReader(std::cin);
}

bool StandardErrorIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

}  // namespace pcpos::cli
