// The real pcpos-cli shell on a pseudo-terminal, typed at as a person types:
// Ctrl+C at the prompt, an event that arrives while a line is half typed, and
// Tab after --set. Every step waits for what the terminal shows, with a
// generous deadline; nothing is asserted by sleeping.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// pcpos-cli on the child side of a pseudo-terminal; `seen` is everything it
// wrote, as the terminal got it (echo, prompts, redraws).
class Terminal {
public:
    explicit Terminal(std::vector<std::string> args) {
        args.insert(args.begin(), PCPOS_CLI_EXE);
        winsize size{};
        size.ws_row = 24;
        size.ws_col = 200;  // wide enough that no line of these tests wraps
        pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ < 0) throw std::runtime_error("forkpty");
        if (pid_ == 0) {
            ::setenv("TERM", "xterm", 1);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~Terminal() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(master_);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    void Type(const std::string& keys) {
        for (std::size_t done = 0; done < keys.size();) {
            const ssize_t n = ::write(master_, keys.data() + done, keys.size() - done);
            if (n <= 0) throw std::runtime_error("write to the terminal");
            done += static_cast<std::size_t>(n);
        }
    }
    // Waits until `text` shows at or after `from`; its position, or nothing
    // at the deadline.
    std::optional<std::size_t> WaitFor(const std::string& text, std::size_t from = 0,
                                       std::chrono::milliseconds deadline = 30s) {
        const auto until = std::chrono::steady_clock::now() + deadline;
        for (;;) {
            if (const auto at = seen_.find(text, from); at != std::string::npos) return at;
            if (std::chrono::steady_clock::now() >= until) return std::nullopt;
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            char buf[4096];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) return std::nullopt;  // the program is gone
            seen_.append(buf, static_cast<std::size_t>(n));
        }
    }
    std::optional<int> WaitExit(std::chrono::milliseconds deadline = 30s) {
        const auto until = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < until) {
            WaitFor("\x01never", 0, 50ms);  // keeps the terminal drained
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
        }
        return std::nullopt;
    }
    const std::string& Seen() const { return seen_; }

private:
    pid_t pid_ = -1;
    int master_ = -1;
    std::string seen_;
};

constexpr const char* kPrompt = "pcpos> ";

TEST(ShellOnATerminal, CtrlCAtThePromptDropsTheTypedTextAndDrawsAFreshPrompt) {
    Terminal shell({"shell"});
    ASSERT_TRUE(shell.WaitFor(kPrompt)) << shell.Seen();
    shell.Type("SetOrd");
    const auto typed = shell.WaitFor("SetOrd");
    ASSERT_TRUE(typed) << shell.Seen();
    shell.Type("\x03");
    const auto fresh = shell.WaitFor(kPrompt, *typed);
    ASSERT_TRUE(fresh) << shell.Seen();
    // What follows runs as typed, not glued to the dropped text.
    shell.Type("PcPosDllVersion\r");
    ASSERT_TRUE(shell.WaitFor("1.0.0.0 (reference component)", *fresh)) << shell.Seen();
    EXPECT_EQ(shell.Seen().find("Unknown member"), std::string::npos) << shell.Seen();
    EXPECT_EQ(shell.Seen().find("Ctrl+D or exit"), std::string::npos) << shell.Seen();
    shell.Type("exit\r");
    EXPECT_EQ(shell.WaitExit(), 0) << shell.Seen();
}

// A terminal that takes the connection and never answers: the sale's step is
// left with a second Ctrl+C while the component still waits for the abort's
// confirmation, so the sale's one result arrives later, at the prompt.
TEST(ShellOnATerminal, AnEventWhileTypingShowsAboveThePromptAndTheTypedTextComesBack) {
    const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(silent, 1), 0);
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));

    Terminal shell({"shell", "--ip", "127.0.0.1", "--port", port});
    ASSERT_TRUE(shell.WaitFor(kPrompt)) << shell.Seen();
    shell.Type("AsyncSaleTransaction\r");
    pollfd incoming{silent, POLLIN, 0};
    ASSERT_EQ(::poll(&incoming, 1, 30000), 1) << shell.Seen();
    const int peer = ::accept4(silent, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(peer, 0);
    shell.Type("\x03");
    const auto aborting = shell.WaitFor("Aborting the AsyncSaleTransaction");
    ASSERT_TRUE(aborting) << shell.Seen();
    shell.Type("\x03");
    const auto left = shell.WaitFor("Interrupted; the result was not awaited.", *aborting);
    ASSERT_TRUE(left) << shell.Seen();
    const auto prompt = shell.WaitFor(kPrompt, *left);
    ASSERT_TRUE(prompt) << shell.Seen();

    shell.Type("SetOrd");
    ASSERT_TRUE(shell.WaitFor("SetOrd", *prompt)) << shell.Seen();
    const auto event = shell.WaitFor("Event: SaleResultEvent (16)", *prompt);
    ASSERT_TRUE(event) << shell.Seen();
    // The event's own lines, then the prompt again with the half-typed line.
    const auto status = shell.WaitFor("PcPosStatus: aborted", *event);
    ASSERT_TRUE(status) << shell.Seen();
    ASSERT_TRUE(shell.WaitFor(std::string(kPrompt) + "SetOrd", *status)) << shell.Seen();
    // The line goes on where it was: the cursor is at its end.
    shell.Type("erId ord-9\r");
    ASSERT_TRUE(shell.WaitFor("\ntrue\r\n", *status)) << shell.Seen();
    shell.Type("exit\r");
    EXPECT_EQ(shell.WaitExit(), 0) << shell.Seen();
    ::close(peer);
    ::close(silent);
}

TEST(ShellOnATerminal, TabAfterSetCompletesAWritablePropertyUpToItsEquals) {
    Terminal shell({"shell"});
    ASSERT_TRUE(shell.WaitFor(kPrompt)) << shell.Seen();
    shell.Type("SerialNo --set Seri\t");
    const auto completed = shell.WaitFor("alNo=");
    ASSERT_TRUE(completed) << shell.Seen();
    // No blank after the "=": the value follows at once.
    shell.Type("SN-4\r");
    ASSERT_TRUE(shell.WaitFor("\nSN-4\r\n", *completed)) << shell.Seen();
    shell.Type("exit\r");
    EXPECT_EQ(shell.WaitExit(), 0) << shell.Seen();
}

}  // namespace
