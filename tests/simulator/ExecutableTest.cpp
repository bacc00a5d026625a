// The real pcpos-simulator program: starts on a free port, serves, and exits
// cleanly on SIGTERM and SIGINT.
#include "TestClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pcpos::simulator::test {
namespace {

namespace proto = pcpos::protocol;

/// A child process with its stdout and stderr on one pipe.
class Program {
 public:
  explicit Program(std::vector<std::string> args) {
    args.insert(args.begin(), PCPOS_SIMULATOR_EXE);
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[1], STDOUT_FILENO);
      ::dup2(fds[1], STDERR_FILENO);
      ::close(fds[0]);
      ::close(fds[1]);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    out_ = fds[0];
  }

  ~Program() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(out_);
  }

  /// Reads output until `needle` shows up (true) or the timeout passes.
  bool wait_for(const std::string& needle, std::chrono::milliseconds timeout = 10s) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (output_.find(needle) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      pollfd p{out_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      char buf[4096];
      const ssize_t n = ::read(out_, buf, sizeof buf);
      if (n <= 0) return false;
      output_.append(buf, static_cast<std::size_t>(n));
    }
    return true;
  }

  /// The exit status, or -1 when it has not ended within the timeout.
  int wait_exit(std::chrono::milliseconds timeout = 10s) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        wait_for("\x01", 200ms);  // collect the rest of the output
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  }

  void signal(int sig) { ::kill(pid_, sig); }
  const std::string& output() const { return output_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string output_;
};

std::uint16_t listening_port(const std::string& output) {
  const std::string marker = "listening on 127.0.0.1:";
  const auto at = output.find(marker);
  if (at == std::string::npos) return 0;
  return static_cast<std::uint16_t>(std::stoi(output.substr(at + marker.size())));
}

class Executable : public ::testing::TestWithParam<int> {};

TEST_P(Executable, ServesOnAnEphemeralPortAndExitsCleanlyOnSignal) {
  Program sim({"--port", "0", "--late-ms", "50", "--decline-code", "05", "--default-outcome",
               "decline"});
  ASSERT_TRUE(sim.wait_for(")\n")) << sim.output();
  const std::uint16_t port = listening_port(sim.output());
  ASSERT_NE(port, 0) << sim.output();

  {
    TestClient client(port);
    EXPECT_EQ(client.request(proto::PingRequest{1}), proto::Message(proto::PongResponse{1}));
    const auto m = client.request(proto::SaleRequest{2, "10000", ""});
    ASSERT_TRUE(std::holds_alternative<proto::SaleResult>(m)) << proto::describe(m);
    EXPECT_EQ(std::get<proto::SaleResult>(m).response_code, "05");
    // A held sale must not keep the program from stopping.
    client.send(proto::SaleRequest{3, "3000", ""});
    ASSERT_TRUE(sim.wait_for("<- sale id=3 amount=3000")) << sim.output();

    sim.signal(GetParam());
    EXPECT_EQ(sim.wait_exit(), 0) << sim.output();
  }
  EXPECT_THAT(sim.output(), ::testing::HasSubstr("<- ping id=1"));
  EXPECT_THAT(sim.output(), ::testing::HasSubstr("-> pong id=1"));
  EXPECT_THAT(sim.output(), ::testing::HasSubstr("pcpos-simulator stopped"));
}

INSTANTIATE_TEST_SUITE_P(Signals, Executable, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return info.param == SIGTERM ? "SIGTERM" : "SIGINT"; });

TEST(ExecutableCommandLine, HelpAndBadArguments) {
  {
    Program help({"--help"});
    EXPECT_EQ(help.wait_exit(), 0);
    EXPECT_THAT(help.output(), ::testing::HasSubstr("--default-outcome"));
    EXPECT_THAT(help.output(), ::testing::HasSubstr("--trace-json"));
    EXPECT_THAT(help.output(), ::testing::HasSubstr("1051"));
  }
  const std::vector<std::vector<std::string>> bad = {
      {"--default-outcome", "maybe"},
      {"--decline-code", "00"},
      {"--port", "70000"},
      {"--late-ms", "-1"},
      {"--journal-size", "x"},
      {"--listen", "not-an-address", "--port", "0"},
      {"--trace-json", "/nonexistent-dir/t.jsonl", "--port", "0"},
  };
  for (const auto& args : bad) {
    Program p(args);
    const int status = p.wait_exit();
    EXPECT_NE(status, 0) << args[0] << " " << args[1] << "\n" << p.output();
    EXPECT_NE(status, -1) << args[0] << " did not exit";
  }
}

}  // namespace
}  // namespace pcpos::simulator::test
