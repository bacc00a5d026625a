// Windows: the shell's lines from the console in its cooked mode, which
// gives the console's own editing and history (arrows, F7). Read as UTF-16,
// so that any text typed arrives, and handed on as UTF-8.
#include <windows.h>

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
    std::optional<std::string> Read() override {
        for (;;) {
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
    void Prompt() {
        std::cout.flush();
        const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
        DWORD mode = 0, written = 0;
        static const wchar_t kPrompt[] = L"pcpos> ";
        if (GetConsoleMode(out, &mode)) WriteConsoleW(out, kPrompt, DWORD(std::size(kPrompt) - 1), &written, nullptr);
    }
    HANDLE in_;
};

}  // namespace

std::unique_ptr<LineReader> StandardInputReader(const std::vector<std::string>&) {
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (in != INVALID_HANDLE_VALUE && GetConsoleMode(in, &mode)) {
        // Cooked: the console edits the line and echoes it.
        SetConsoleMode(in, mode | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT);
        return std::make_unique<ConsoleReader>(in);
    }
    return StreamLineReader(std::cin);
}

}  // namespace pcpos::cli
