// Windows: the command line read as UTF-16, consoles written with
// WriteConsoleW, files opened by their UTF-16 names.
#include "unicode/ConsoleStream.h"
#include "unicode/Path.h"
#include "unicode/Program.h"
#include "unicode/Utf8.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include <windows.h>
#include <shellapi.h>

namespace pcpos::unicode {

namespace {

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

bool WriteToConsole(HANDLE console, std::u16string_view text) {
    // Older consoles refuse a single write much over 64 KB; a chunk never ends
    // between the two halves of a surrogate pair.
    constexpr std::size_t kChunk = 8192;
    while (!text.empty()) {
        std::size_t n = std::min(text.size(), kChunk);
        if (n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
        DWORD written = 0;
        if (!::WriteConsoleW(console, text.data(), static_cast<DWORD>(n), &written, nullptr) || written == 0) {
            return false;
        }
        text.remove_prefix(written);
    }
    return true;
}

struct Redirect {
    Redirect(std::ostream& stream, HANDLE console)
        : stream(stream), buffer([console](std::u16string_view text) { return WriteToConsole(console, text); }) {
        stream.flush();
        previous = stream.rdbuf(&buffer);
    }
    ~Redirect() {
        stream.flush();
        stream.rdbuf(previous);
    }
    Redirect(const Redirect&) = delete;
    Redirect& operator=(const Redirect&) = delete;

    std::ostream& stream;
    ConsoleStreambuf buffer;
    std::streambuf* previous = nullptr;
};

}  // namespace

void OpenStandardStreams() {
    // Pipes and sockets are handles here and never take a C runtime number;
    // a file the runtime opens might, where the program has no such handle.
    struct Standard {
        DWORD id;
        std::FILE* stream;
        const char* mode;
    };
    const Standard standard[] = {
        {STD_INPUT_HANDLE, stdin, "r"}, {STD_OUTPUT_HANDLE, stdout, "w"}, {STD_ERROR_HANDLE, stderr, "w"}};
    for (const Standard& s : standard) {
        const HANDLE handle = ::GetStdHandle(s.id);
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) continue;
        static_cast<void>(std::freopen("NUL", s.mode, s.stream));
    }
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(count));
    // A lone surrogate stays visible as invalid UTF-8, so the programs refuse
    // the argument by name as they do a bad byte on Linux.
    for (int i = 0; i < count; ++i) {
        args.push_back(Utf8KeepingLoneSurrogates(std::u16string_view(reinterpret_cast<const char16_t*>(wide[i]))));
    }
    ::LocalFree(wide);
    return args;
}

struct ConsoleOutput::Installed {
    std::unique_ptr<Redirect> out, err;
};

ConsoleOutput::ConsoleOutput() : installed_(std::make_unique<Installed>()) {
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    if (IsConsole(out)) installed_->out = std::make_unique<Redirect>(std::cout, out);
    if (IsConsole(err)) installed_->err = std::make_unique<Redirect>(std::cerr, err);
}

ConsoleOutput::~ConsoleOutput() {
    // Each flushes what it holds as it goes, the error stream first, as
    // writing there flushes the output stream it is tied to.
    installed_->err.reset();
    installed_->out.reset();
}

std::FILE* OpenFile(std::string_view name, const char* mode) {
    const std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
    return ::_wfopen(PathFromUtf8(name).c_str(), wide_mode.c_str());
}

}  // namespace pcpos::unicode
