// Linux: the shell's lines from libedit on a terminal (its readline
// interface: history, and Tab completing what fits where the cursor is).
//
// libedit reads each character through our hook. The hook waits on the
// terminal and on a pipe of our own, so that while the prompt waits another
// thread can have text printed above it (an event that arrived) and Ctrl+C
// can drop the typed line: both are done here, on the reading thread, with
// libedit between two characters, where its state is whole.
#include <editline/readline.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <stdexcept>

#include "LineReader.h"

namespace pcpos::cli {

namespace {

// libedit calls its hooks without a context: the one editing reader of the
// process keeps its state here.
std::vector<std::string> g_matches;

char* NextMatch(const char*, int state) {
    static std::size_t next = 0;
    if (state == 0) next = 0;
    if (next >= g_matches.size()) return nullptr;
    return ::strdup(g_matches[next++].c_str());
}

char** Complete(const char* text, int start, int) {
    // No file names when nothing matches.
    rl_attempted_completion_over = 1;
    g_matches = ShellCompletions(std::string(rl_line_buffer, static_cast<std::size_t>(start)), text);
    // A property's name is completed up to its "=", where its value follows
    // without a blank.
    const bool assignment = !g_matches.empty() && std::all_of(g_matches.begin(), g_matches.end(),
                                                              [](const auto& m) { return m.back() == '='; });
    rl_completion_append_character = assignment ? '\0' : ' ';
    return rl_completion_matches(text, NextMatch);
}

class EditReader;
EditReader* g_reader = nullptr;

class EditReader : public LineReader {
public:
    EditReader() {
        if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("the shell's prompt has no pipe");
        g_reader = this;
        rl_readline_name = "pcpos-cli";
        // Ctrl+C belongs to the program's own handler (Interrupts.cpp).
        rl_catch_signals = 0;
        rl_attempted_completion_function = Complete;
        rl_getc_function = [](FILE*) { return g_reader->NextCharacter(); };
        using_history();
    }
    ~EditReader() override {
        g_reader = nullptr;
        ::close(wake_[0]);
        ::close(wake_[1]);
    }

    std::optional<std::string> Read() override {
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                reading_ = true;
            }
            char* line = ::readline("pcpos> ");
            bool dropped = false;
            {
                std::lock_guard lock(mutex_);
                // Whatever is still waiting to be printed goes out now, below
                // the finished line.
                RunPending();
                reading_ = false;
                dropped = drop_;
                drop_ = false;
            }
            served_.notify_all();
            if (!line) {
                std::cout << '\n' << std::flush;  // the shell's prompt after Ctrl+D ends its line
                return std::nullopt;
            }
            std::string text(line);
            std::free(line);
            if (dropped) continue;  // Ctrl+C: a fresh prompt
            if (text.find_first_not_of(" \t") != std::string::npos) add_history(text.c_str());
            return text;
        }
    }

    void Above(const std::function<void()>& print) override {
        std::unique_lock lock(mutex_);
        if (!reading_) {
            print();
            return;
        }
        pending_.push_back(&print);
        const unsigned long mine = ++queued_;
        Wake();
        served_.wait(lock, [&] { return done_ >= mine; });
    }

    bool Interrupt() override {
        std::lock_guard lock(mutex_);
        if (!reading_) return false;
        interrupt_ = true;
        Wake();
        return true;
    }

    // libedit's next character: a Unicode code point, or EOF.
    int NextCharacter() {
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (!pending_.empty()) {
                    // The prompt's line is cleared, the text printed where it
                    // was, and libedit draws the prompt and the typed text
                    // again below it, the cursor in its place.
                    std::fputs("\r\x1b[K", stdout);
                    std::fflush(stdout);
                    RunPending();
                    served_.notify_all();
                    rl_forced_update_display();
                }
                if (interrupt_) {
                    interrupt_ = false;
                    drop_ = true;
                    // Enter ends the line, which Read() then drops.
                    return '\n';
                }
            }
            pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return EOF;
            }
            if (fds[1].revents & POLLIN) {
                char drain[64];
                while (::read(wake_[0], drain, sizeof drain) > 0) {}
            }
            if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) return ReadCodePoint();
        }
    }

private:
    void Wake() {
        const char byte = 'w';
        [[maybe_unused]] const ssize_t n = ::write(wake_[1], &byte, 1);
    }
    void RunPending() {
        if (pending_.empty()) return;
        for (const std::function<void()>* print : pending_) (*print)();
        std::cout.flush();
        std::cerr.flush();
        pending_.clear();
        done_ = queued_;
    }
    // libedit takes each value the hook gives as one character, so a
    // character typed in UTF-8 is put together here from its bytes.
    static int ReadByte() {
        for (;;) {
            unsigned char byte = 0;
            const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
            if (n == 1) return byte;
            if (n < 0 && errno == EINTR) continue;
            return EOF;
        }
    }
    static int ReadCodePoint() {
        const int lead = ReadByte();
        if (lead == EOF || lead < 0x80) return lead;
        const int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
        if (more < 0 || lead > 0xF4) return 0xFFFD;
        int code = lead & (0x3F >> more);
        for (int i = 0; i < more; ++i) {
            const int next = ReadByte();
            if (next == EOF) return EOF;
            if ((next & 0xC0) != 0x80) return 0xFFFD;
            code = (code << 6) | (next & 0x3F);
        }
        return code;
    }

    int wake_[2] = {-1, -1};
    std::mutex mutex_;
    std::condition_variable served_;
    bool reading_ = false;
    bool interrupt_ = false;
    bool drop_ = false;
    std::vector<const std::function<void()>*> pending_;
    unsigned long queued_ = 0, done_ = 0;
};

}  // namespace

std::unique_ptr<LineReader> StandardInputReader() {
    if (::isatty(STDIN_FILENO)) return std::make_unique<EditReader>();
    return StreamLineReader(std::cin);
}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) != 0; }

}  // namespace pcpos::cli
