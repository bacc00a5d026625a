// The real program with its stdout in the hands of a reader that goes away
// or never reads, and its JSON trace on a full disk: the terminal keeps
// serving, says once what became of its trace, and still ends on SIGTERM.
// Here stdout and stderr are separate pipes, which only POSIX lets a test
// set up this way.
#include "TestClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pcpos::simulator::test {
namespace {

namespace proto = pcpos::protocol;
using ::testing::HasSubstr;

/// pcpos-simulator with stdout and stderr on pipes of their own.
class Program {
public:
    explicit Program(const std::vector<std::string>& args) {
        std::vector<std::string> all{PCPOS_SIMULATOR_EXE};
        all.insert(all.end(), args.begin(), args.end());
        int out[2];
        int err[2];
        if (::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(err[1], STDERR_FILENO);
            for (int fd : {out[0], out[1], err[0], err[1]}) ::close(fd);
            // As a shell would start it: SIGPIPE as the system has it.
            std::signal(SIGPIPE, SIG_DFL);
            std::vector<char*> argv;
            for (auto& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~Program() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        CloseStdout();
        ::close(err_);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    /// The port from the first line on stdout, 0 when it does not come.
    std::uint16_t Port() {
        const std::string marker = "listening on 127.0.0.1:";
        std::string line;
        char c = 0;
        while (line.find('\n') == std::string::npos && Readable(out_, 10000) && ::read(out_, &c, 1) == 1) line += c;
        const auto at = line.find(marker);
        return at == std::string::npos ? 0 : static_cast<std::uint16_t>(std::stoi(line.substr(at + marker.size())));
    }
    void CloseStdout() {
        if (out_ >= 0) ::close(out_);
        out_ = -1;
    }
    /// Everything on stderr so far (waits a little for more).
    const std::string& Errors() {
        char buf[4096];
        while (Readable(err_, 200)) {
            const ssize_t n = ::read(err_, buf, sizeof buf);
            if (n <= 0) break;
            errors_.append(buf, static_cast<std::size_t>(n));
        }
        return errors_;
    }
    bool Running() {
        int status = 0;
        return pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == 0;
    }
    /// The exit status after SIGTERM, or -1 when it has not ended within
    /// `guard` (generous: before, it never ended at all).
    int Terminate(std::chrono::seconds guard = std::chrono::seconds(10)) {
        ::kill(pid_, SIGTERM);
        const auto until = std::chrono::steady_clock::now() + guard;
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

private:
    static bool Readable(int fd, int ms) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, ms) > 0;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string errors_;
};

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

void ExpectSaleApproved(std::uint16_t port, std::uint32_t id) {
    TestClient client(port);
    const auto m = client.Request(proto::SaleRequest{id, "10000", ""});
    ASSERT_TRUE(std::holds_alternative<proto::SaleResult>(m)) << proto::Describe(m);
    EXPECT_EQ(std::get<proto::SaleResult>(m).response_code, "00");
}

// `pcpos-simulator --port 0 | head -1`: the reader leaves after the port.
TEST(ExecutableOutput, ClosedStdoutStopsTheTraceAndTheTerminalKeepsServing) {
    Program sim({"--port", "0"});
    const std::uint16_t port = sim.Port();
    ASSERT_NE(port, 0);
    sim.CloseStdout();

    for (std::uint32_t id = 1; id <= 3; ++id) {
        SCOPED_TRACE(id);
        ExpectSaleApproved(port, id);
        ASSERT_TRUE(sim.Running()) << sim.Errors();
    }
    EXPECT_EQ(Count(sim.Errors(), "standard output closed; the trace stops, the terminal keeps serving"), 1u)
        << sim.Errors();
    EXPECT_EQ(sim.Terminate(), 0) << sim.Errors();
}

// Nobody reads stdout: the pipe fills, the trace loses lines, clients lose
// nothing, and SIGTERM still ends the program.
TEST(ExecutableOutput, UnreadStdoutLosesTraceLinesNeverClients) {
    Program sim({"--port", "0", "--threads", "2"});
    const std::uint16_t port = sim.Port();
    ASSERT_NE(port, 0);

    // About 90 bytes of trace a ping: far more than a pipe and the queue hold.
    const auto flood = [port] {
        TestClient client(port);
        std::uint32_t id = 0;
        for (int batch = 0; batch < 40; ++batch) {
            for (int i = 0; i < 500; ++i) client.Send(proto::PingRequest{++id});
            for (std::uint32_t want = id - 499; want <= id; ++want) {
                const auto m = client.Receive();
                if (!m || *m != proto::Message(proto::PongResponse{want})) {
                    ADD_FAILURE() << "ping " << want << " not answered";
                    return false;
                }
            }
        }
        return true;
    };
    // Stopping is checked even when serving failed: the two broke together.
    if (flood()) ExpectSaleApproved(port, 1);
    ExpectSaleApproved(port, 1);
    EXPECT_EQ(sim.Terminate(), 0) << sim.Errors();
    EXPECT_THAT(sim.Errors(), HasSubstr("readable trace lines dropped in all: output too slow"));
}

TEST(ExecutableOutput, JsonTraceOnAFullDiskStopsAndTheTerminalKeepsServing) {
    Program sim({"--port", "0", "--quiet", "--trace-json", "/dev/full"});
    const std::uint16_t port = sim.Port();
    ASSERT_NE(port, 0);
    ExpectSaleApproved(port, 1);
    ExpectSaleApproved(port, 2);
    EXPECT_EQ(Count(sim.Errors(), "cannot write the JSON trace to '/dev/full' ("), 1u) << sim.Errors();
    EXPECT_THAT(sim.Errors(), HasSubstr("the JSON trace stops, the terminal keeps serving"));
    EXPECT_EQ(sim.Terminate(), 0) << sim.Errors();
}

}  // namespace
}  // namespace pcpos::simulator::test
