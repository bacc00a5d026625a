// The real pcpos-cli program, with the reference component, against the real
// pcpos-simulator program on a free loopback port: exit statuses, output and
// Ctrl+C as a script sees them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <asio.hpp>
#include <chrono>
#include <fstream>
#include <csignal>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/RefusingPort.h"

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// What a child's standard input is other than the test's own or a pipe of text.
enum class Input {
    Closed,  // no descriptor 0 at all, as `<&-` leaves it
};

// A child process whose stdout and stderr are read on their own pipes.
class Process {
public:
    // With `input`, standard input is a pipe that holds it and then ends.
    explicit Process(std::vector<std::string> args, std::optional<std::string> input = std::nullopt)
        : Process(std::move(args), std::move(input), std::nullopt) {}
    Process(std::vector<std::string> args, Input input) : Process(std::move(args), std::nullopt, input) {}
    // Standard input opened read-only on `path` (a directory, a device, ...).
    static Process ReadingFrom(std::vector<std::string> args, const std::string& path) {
        return Process(std::move(args), std::nullopt, std::nullopt, path);
    }

private:
    Process(std::vector<std::string> args, std::optional<std::string> input, std::optional<Input> special,
            const std::string& path = {}) {
        int out[2], err[2], in[2] = {-1, -1};
        if (::pipe(out) != 0 || ::pipe(err) != 0 || (input && ::pipe(in) != 0)) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(err[1], STDERR_FILENO);
            if (input) ::dup2(in[0], STDIN_FILENO);
            if (special == Input::Closed) ::close(STDIN_FILENO);
            if (!path.empty()) {
                const int fd = ::open(path.c_str(), O_RDONLY);
                if (fd < 0) ::_exit(126);
                ::dup2(fd, STDIN_FILENO);
                ::close(fd);
            }
            for (int fd : {out[0], out[1], err[0], err[1], in[0], in[1]})
                if (fd >= 0) ::close(fd);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        if (input) {
            // A script is far smaller than a pipe's buffer.
            ::close(in[0]);
            [[maybe_unused]] const ssize_t n = ::write(in[1], input->data(), input->size());
            ::close(in[1]);
        }
        fds_[0] = out[0];
        fds_[1] = err[0];
    }

public:
    ~Process() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (int fd : fds_)
            if (fd >= 0) ::close(fd);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Reads what is there, waiting up to `timeout` for something.
    void Read(std::chrono::milliseconds timeout) {
        pollfd p[2] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
        // Zero is a timeout and a negative value an error; both count as nothing read, and the
        // callers loop against their own deadlines.
        if (::poll(p, 2, static_cast<int>(timeout.count())) <= 0) return;
        for (int i = 0; i < 2; ++i) {
            // A pipe whose writer is gone and whose data is used up may report POLLHUP alone. The
            // read then returns 0 and nothing is appended.
            if (!(p[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            // One read for each ready stream, at most 4096 bytes; longer output takes further
            // calls.
            const ssize_t n = ::read(fds_[i], buf, sizeof buf);
            if (n > 0) (i == 0 ? out_ : err_).append(buf, static_cast<std::size_t>(n));
        }
    }
    // Searches all the standard output gathered since the start, so text that came before the call
    // also counts. The deadline is checked after the search, so what the last Read brought is
    // still looked at before giving up.
    bool WaitForOutput(const std::string& needle, std::chrono::milliseconds timeout = 10s) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (out_.find(needle) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= until) return false;
            Read(20ms);
        }
        return true;
    }
    // The exit status (128 + signal when killed), or nullopt within the timeout.
    std::optional<int> WaitExit(std::chrono::milliseconds timeout = 30s) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            int status = 0;
            // WNOHANG returns at once while the child runs, which leaves the loop free to read its
            // output.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                // The pid is reaped and the system may give it to another process, so the
                // destructor must not signal it.
                pid_ = -1;
                for (int i = 0; i < 10; ++i) Read(10ms);  // what is left in the pipes
                // For example, a child that exits with 2 gives 2, and one killed by SIGKILL (9)
                // gives 128 + 9 = 137.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() >= until) return std::nullopt;
            // Reading while waiting matters: a child that fills a pipe blocks in its write and
            // would never exit.
            Read(10ms);
        }
    }
    // For a child that has not been reaped yet. A WaitExit that ended in nullopt leaves pid_ in
    // place, so a signal can still follow it.
    void Signal(int sig) { ::kill(pid_, sig); }
    // Grows only through Read, so it holds what has been collected so far, not all that the child
    // has written.
    const std::string& Out() const { return out_; }
    const std::string& Err() const { return err_; }

private:
    // Positive only while there is a child to reap.
    pid_t pid_ = -1;
    // Index 0 is standard output and 1 standard error, the same order Read uses to choose between
    // out_ and err_.
    int fds_[2] = {-1, -1};
    std::string out_, err_;
};

// The search resumes one character after each match, so overlapping matches count: "aa" occurs
// twice in "aaa". Two separators that share a newline would both be counted.
int Count(const std::string& text, const std::string& needle) {
    int n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// Holds one simulator for a whole suite, started before its first test and killed after its last.
// Tests in a suite therefore share its journal and its output, and see what earlier ones left
// there. The suites derived from this class each start their own through the same static members.
class CliProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        simulator_ = new Process({PCPOS_SIMULATOR_EXE, "--listen", "127.0.0.1", "--port", "0"});
        // Waits for the end of a line, not just for the marker, so that the port number below is
        // not read while half of it is still in the pipe.
        ASSERT_TRUE(simulator_->WaitForOutput(")\n")) << simulator_->Out() << simulator_->Err();
        const std::string marker = "listening on 127.0.0.1:";
        const auto at = simulator_->Out().find(marker);
        ASSERT_NE(at, std::string::npos) << simulator_->Out();
        // stoi stops at the first character that is not a digit, so whatever follows the number is
        // dropped: "40123 (x)" becomes "40123".
        port_ = std::to_string(std::stoi(simulator_->Out().substr(at + marker.size())));
    }
    static void TearDownTestSuite() {
        // Deleting the Process kills the simulator and reaps it.
        delete simulator_;
        simulator_ = nullptr;
    }

    // The program's path goes first because Process executes argv[0].
    static std::vector<std::string> Cli(std::vector<std::string> args) {
        args.insert(args.begin(), PCPOS_CLI_EXE);
        return args;
    }
    static std::vector<std::string> Sale(const std::string& amount, const std::string& port, bool json = false) {
        std::vector<std::string> args = Cli({"sale", "--ip", "127.0.0.1", "--port", port, "--amount", amount});
        if (json) args.push_back("--json");
        return args;
    }

    // Owned by the suite: created in SetUpTestSuite, deleted and reset in TearDownTestSuite.
    static Process* simulator_;
    static std::string port_;
};
Process* CliProgram::simulator_ = nullptr;
std::string CliProgram::port_;

// One sale and what must come of it. The texts in `out` are searched for separately, so their
// order in the output is not checked.
struct SaleCase {
    const char* name;
    const char* amount;
    // Sends the sale to a port from ClosedPort instead of the simulator's.
    bool closedPort;
    bool json;
    int exit;
    std::vector<std::string> out;  // lines expected in the output
};

// googletest finds this by argument-dependent lookup and uses it to show the case's name in its
// messages.
void PrintTo(const SaleCase& c, std::ostream* os) { *os << c.name; }

class CliSale : public CliProgram, public ::testing::WithParamInterface<SaleCase> {};

TEST_P(CliSale, ExitStatusAndOutputFollowTheTerminalsAnswer) {
    const SaleCase& c = GetParam();
    std::optional<pcpos::test::RefusingPort> refusing;
    if (c.closedPort) refusing.emplace();
    Process cli(Sale(c.amount, refusing ? std::to_string(refusing->Port()) : port_, c.json));
    EXPECT_EQ(cli.WaitExit(), c.exit) << cli.Out() << cli.Err();
    for (const std::string& line : c.out) EXPECT_THAT(cli.Out(), HasSubstr(line)) << cli.Err();
    if (c.json) {
        const auto j = nlohmann::json::parse(cli.Out());
        EXPECT_TRUE(j["PcPosStatusCode"].is_number_integer());
    } else {
        EXPECT_EQ(Count(cli.Out(), "\nStatus: "), 1) << cli.Out();
    }
    EXPECT_EQ(cli.Err(), "");
}

const SaleCase kSaleCases[] = {
    {"Approved",
     "10000",
     false,
     false,
     0,
     {"Response Code: 00\n", "Status: [ PcPosStatusCode ] \u00BB 0 - [ PcPosStatus ] \u00BB approved\n",
      "Terminal Id: 98760001\n"}},
    {"Declined",
     "1051",
     false,
     false,
     1,
     {"Response Code: 51\n", "Status: [ PcPosStatusCode ] \u00BB 1 - [ PcPosStatus ] \u00BB declined\n"}},
    {"InvalidAmountIsADecline", "", false, false, 1, {"Response Code: 13\n"}},
    {"RefusedConnection",
     "10000",
     true,
     false,
     2,
     {"Status: [ PcPosStatusCode ] \u00BB -1 - [ PcPosStatus ] \u00BB connection failed\n"}},
    {"ApprovedAsJson", "10000", false, true, 0, {"\"ResponseCode\":\"00\"", "\"PcPosStatusCode\":0,"}},
    {"DroppedAsJson", "4000", false, true, 2, {"\"PcPosStatusCode\":-5,"}},
};
// The names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, CliSale, ::testing::ValuesIn(kSaleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliProgram, CtrlCAbortsAHeldSaleAndPrintsItsOneResult) {
    Process cli(Sale("3000", port_));
    // The simulator holds the sale once it has it.
    ASSERT_TRUE(simulator_->WaitForOutput("amount=3000\n")) << simulator_->Out();
    // Sent only after the simulator has shown the sale, so the abort meets a sale in progress. The
    // wait above searches everything the simulator printed in this suite, and in declaration order
    // this is the first test to sell for 3000, so the match comes from this sale.
    cli.Signal(SIGINT);
    EXPECT_EQ(cli.WaitExit(), 2) << cli.Out() << cli.Err();
    EXPECT_EQ(Count(cli.Out(), "Status: "), 1) << cli.Out();
    EXPECT_THAT(cli.Out(), HasSubstr("Status: [ PcPosStatusCode ] \u00BB -3 - [ PcPosStatus ] \u00BB aborted\n"));
    EXPECT_THAT(cli.Out(), HasSubstr("Response Code: 17\n"));
    EXPECT_THAT(cli.Err(), HasSubstr("Aborting the sale"));
}

TEST_F(CliProgram, AtTheTimeoutAHeldSaleIsAbortedAndItsResultPrinted) {
    std::vector<std::string> args = Sale("3000", port_);
    // One second is enough because the simulator never answers this amount by itself within it.
    // WaitExit's default of 30 s leaves room for that second and the 10 s of further waiting that
    // the message announces.
    args.insert(args.end(), {"--timeout", "1"});
    Process cli(args);
    EXPECT_EQ(cli.WaitExit(), 2) << cli.Out() << cli.Err();
    EXPECT_EQ(Count(cli.Out(), "Status: "), 1) << cli.Out();
    EXPECT_THAT(cli.Out(), HasSubstr("Status: [ PcPosStatusCode ] \u00BB -3 - [ PcPosStatus ] \u00BB aborted\n"));
    // Compared whole, so any further line on standard error fails the test.
    EXPECT_EQ(cli.Err(), "No result within 1 s; aborting the sale; waiting 10 s more for its result.\n");
}

TEST_F(CliProgram, SecondCtrlCLeavesWhileTheAbortIsStillUnconfirmed) {
    // A terminal that takes the connection and then never says anything: the
    // component's abort waits out its grace of five seconds for a confirmation.
    asio::io_context io;
    asio::ip::tcp::acceptor silent(io, {asio::ip::make_address("127.0.0.1"), 0});
    Process cli(Sale("10000", std::to_string(silent.local_endpoint().port())));
    asio::ip::tcp::socket peer(io);
    // Blocks until the program has connected. `peer` must live to the end of the test, since
    // closing it would end the connection and with it the wait being tested.
    silent.accept(peer);
    std::this_thread::sleep_for(300ms);  // the sale frame is on its way
    cli.Signal(SIGINT);
    // nullopt means that the program is still running one second after the first signal.
    EXPECT_EQ(cli.WaitExit(1s), std::nullopt) << "the first Ctrl+C only asks for the abort";
    const auto second = std::chrono::steady_clock::now();
    cli.Signal(SIGINT);
    // 128 + SIGINT (2). WaitExit gives the same number whether the program exits with 130 or is
    // killed by the signal.
    EXPECT_EQ(cli.WaitExit(), 130) << cli.Out() << cli.Err();
    // About one of the five seconds of grace has passed at the second signal, so some four remain.
    // Leaving in under two shows that the signal ended the program and not the end of the grace.
    EXPECT_LT(std::chrono::steady_clock::now() - second, 2s);
    // No result is printed when the program leaves before the abort is settled.
    EXPECT_EQ(cli.Out(), "");
}

TEST_F(CliProgram, LogsListTheSimulatorsJournal) {
    // Each sale is waited for before the next starts, which fixes the journal's order: 10000
    // first, then 1055. The suite's simulator may hold older entries, which --count 2 keeps out.
    for (const char* amount : {"10000", "1055"}) {
        Process sale(Sale(amount, port_));
        ASSERT_NE(sale.WaitExit(), std::nullopt);
    }
    Process plain(Cli({"logs", "--ip", "127.0.0.1", "--port", port_, "--count", "2"}));
    EXPECT_EQ(plain.WaitExit(), 0) << plain.Err();
    const std::string& out = plain.Out();
    // Newest first, one separator between the two blocks, then the status.
    const auto declined = out.find("ResponseCode: 55\n");
    // The newer 1055 entry must come first, so this position has to be the larger one.
    const auto approved = out.find("ResponseCode: 00\n");
    ASSERT_NE(declined, std::string::npos) << out;
    ASSERT_NE(approved, std::string::npos) << out;
    EXPECT_LT(declined, approved);
    EXPECT_EQ(Count(out, "\n=====================\n"), 1) << out;
    EXPECT_EQ(Count(out, "Amount: "), 2) << out;
    // The older, approved entry closes the list, followed by a blank line and the status line,
    // with no separator after the last entry.
    EXPECT_TRUE(out.ends_with("ResponseCode: 00\n\n0 - OK\n")) << out;

    Process json(Cli({"logs", "--ip", "127.0.0.1", "--port", port_, "--count", "2", "--json"}));
    EXPECT_EQ(json.WaitExit(), 0) << json.Err();
    const auto j = nlohmann::json::parse(json.Out());
    ASSERT_EQ(j["entries"].size(), 2u);
    // Index 0 is the newest entry, as in the plain listing. Amounts are strings here, while
    // StatusCode is a number.
    EXPECT_EQ(j["entries"][0]["Amount"], "1055");
    EXPECT_EQ(j["entries"][1]["ResponseCode"], "00");
    EXPECT_EQ(j["StatusCode"], 0);
    EXPECT_EQ(j["StatusText"], "OK");
}

// Our component on this platform describes nothing: `call` prints the fields
// the interface lists, by position, for the same records the window reads.
TEST_F(CliProgram, CallReachesTheSimulatorThroughAnyOperationOfTheReferenceComponent) {
    Process sale(Cli({"call", "SyncSaleTransaction", "--ip", "127.0.0.1", "--port", port_, "--amount", "1055"}));
    // `call` gives a declined sale the same exit status as `sale` does.
    EXPECT_EQ(sale.WaitExit(), 1) << sale.Err();
    EXPECT_THAT(sale.Out(), HasSubstr("ProcessingCode: 000000\nTransactionNo: "));
    EXPECT_THAT(sale.Out(), HasSubstr("ResponseCode: 55\n"));

    // No --amount is given; the journal read below lists this sale with 10000, the amount the
    // command uses by itself.
    Process async(Cli({"call", "AsyncSaleTransaction", "--ip", "127.0.0.1", "--port", port_, "--json"}));
    EXPECT_EQ(async.WaitExit(), 0) << async.Err();
    const auto j = nlohmann::json::parse(async.Out());
    EXPECT_EQ(j["event"], "SaleResultEvent");
    EXPECT_EQ(j["dispid"], 16);
    EXPECT_EQ(j["result"]["ResponseCode"], "00");
    EXPECT_EQ(j["result"]["PcPosStatusCode"], 0);

    Process logs(Cli({"call", "AsyncLastTransactionsV2", "2", "1", "--ip", "127.0.0.1", "--port", port_, "--json"}));
    EXPECT_EQ(logs.WaitExit(), 0) << logs.Err();
    const auto l = nlohmann::json::parse(logs.Out());
    EXPECT_EQ(l["event"], "LogResultEvent");
    ASSERT_EQ(l["result"]["Logs"].size(), 2u) << logs.Out();
    // Newest first again: the asynchronous sale, then the declined one from the start of this
    // test.
    EXPECT_EQ(l["result"]["Logs"][0]["Amount"], "10000");
    EXPECT_EQ(l["result"]["Logs"][1]["Amount"], "1055");

    // An operation the reference component does not offer: its own words.
    Process card(Cli({"call", "SyncCardInfo"}));
    // An operation that the component refuses exits with 3, unlike an unknown member name, which
    // exits with 64.
    EXPECT_EQ(card.WaitExit(), 3);
    EXPECT_EQ(card.Err(), "Card information is not supported by the reference component.\n");

    // The value from --set is in place before the property is read, so it comes back as the
    // output. No connection is needed.
    Process serial(Cli({"call", "SerialNo", "--set", "SerialNo=SN-1"}));
    EXPECT_EQ(serial.WaitExit(), 0) << serial.Err();
    EXPECT_EQ(serial.Out(), "SN-1\n");
}

// A flow that needs a Set... call before its operation, on one instance of
// the reference component: the order id comes back in the sale's result,
// and the journal lists that sale first.
TEST_F(CliProgram, RunAndShellCarryAnOrderIdIntoTheSaleAndListItInTheJournal) {
    // "-" makes `run` read its script from standard input, which the second argument of Process
    // fills.
    Process run(Cli({"run", "-", "--ip", "127.0.0.1", "--port", port_, "--amount", "1234", "--json"}),
                "# a sale with its order id\n"
                "SetOrderId \"ord 77\"\n"
                "AsyncSaleTransaction\n"
                "AsyncLastTransactions 1 1\n");
    EXPECT_EQ(run.WaitExit(), 0) << run.Out() << run.Err();
    EXPECT_EQ(run.Err(), "");
    std::vector<nlohmann::json> steps;
    std::istringstream lines(run.Out());
    for (std::string line; std::getline(lines, line);) steps.push_back(nlohmann::json::parse(line));
    // Four script lines give three results, because the comment line prints nothing.
    ASSERT_EQ(steps.size(), 3u) << run.Out();
    // dump() writes keys in sorted order and without spaces, so the comparison does not depend on
    // how the program laid out its line.
    EXPECT_EQ(steps[0].dump(), R"({"member":"SetOrderId","result":true})");
    EXPECT_EQ(steps[1]["event"], "SaleResultEvent");
    // The quotes in the script keep the space inside one argument and are not part of the value.
    EXPECT_EQ(steps[1]["result"]["OrderId"], "ord 77");
    EXPECT_EQ(steps[1]["result"]["ResponseCode"], "00");
    EXPECT_EQ(steps[2]["event"], "LogResultEvent");
    ASSERT_EQ(steps[2]["result"]["Logs"].size(), 1u) << run.Out();
    EXPECT_EQ(steps[2]["result"]["Logs"][0]["Amount"], "1234");
    // An equal transaction number ties the journal entry to this very sale and not just to one
    // with the same amount.
    EXPECT_EQ(steps[2]["result"]["Logs"][0]["TransactionNo"], steps[1]["result"]["TransactionNo"]);

    // The same typed at the shell, from a pipe; what follows exit is not run.
    Process shell(Cli({"shell", "--ip", "127.0.0.1", "--port", port_, "--amount", "1051"}),
                  "SetOrderId ord-78\nNope\nAsyncSaleTransaction\nexit\nAsyncSaleTransaction\n");
    // The status comes from the declined sale (1051 gives code 51). The unknown member before it
    // neither stops the shell nor leaves its 64 as the exit status.
    EXPECT_EQ(shell.WaitExit(), 1) << shell.Out() << shell.Err();
    EXPECT_EQ(shell.Err(), "Unknown member 'Nope'; `pcpos-cli members` lists them.\n");
    // Starting right with "true" also shows that no prompt reaches standard output when the input
    // is a pipe.
    EXPECT_THAT(shell.Out(), ::testing::StartsWith("true\nEvent: SaleResultEvent (16)\n"));
    EXPECT_THAT(shell.Out(), HasSubstr("\nOrderId: ord-78\n"));
    EXPECT_THAT(shell.Out(), HasSubstr("\nResponseCode: 51\n"));
    // A second event would mean that the sale after `exit` had run.
    EXPECT_EQ(Count(shell.Out(), "Event: "), 1) << shell.Out();
}

// Every flow an integrator ships, as one script on one instance: each kind
// of transaction reaches the simulator as its own kind (its processing code),
// a Set... value reaches the operation after it, and searches and listings
// see every kind. tests/cli/flows/ holds the script and what each line must
// answer; tests/wine/suite_call.py runs the same pair under Wine.
// `at` says where the terminal is: --ip and --port, or --serial.
void CheckEveryFlow(std::vector<std::string> at) {
    const std::string dir = PCPOS_FLOWS_DIR;
    std::vector<std::string> args{PCPOS_CLI_EXE, "run", dir + "/every-flow.txt"};
    args.insert(args.end(), at.begin(), at.end());
    args.insert(args.end(), {"--amount", "10000", "--json"});
    Process run(args);
    EXPECT_EQ(run.WaitExit(), 0) << run.Out() << run.Err();
    EXPECT_EQ(run.Err(), "");
    std::ifstream expectedFile(dir + "/every-flow.expected.json");
    const nlohmann::json expected = nlohmann::json::parse(expectedFile);
    std::vector<nlohmann::json> steps;
    std::istringstream lines(run.Out());
    for (std::string line; std::getline(lines, line);) steps.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(steps.size(), expected.size()) << run.Out();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const auto& want = expected[i];
        const auto& got = steps[i];
        SCOPED_TRACE("line " + std::to_string(i + 1) + ": " + got.dump());
        EXPECT_EQ(got["member"], want["member"]);
        if (want.contains("result")) {
            EXPECT_EQ(got["result"], want["result"]);
        }
        EXPECT_EQ(got.value("event", ""), want.value("event", ""));
        for (const char* field : {"ProcessingCode", "OrderId"}) {
            if (want.contains(field)) {
                EXPECT_EQ(got["result"][field], want[field]);
            }
        }
        if (want.contains("ProcessingCode")) {
            EXPECT_EQ(got["result"]["ResponseCode"], "00");
            EXPECT_EQ(got["result"]["PcPosStatusCode"], 0);
        }
        if (want.contains("entries")) {
            EXPECT_EQ(got["result"]["Logs"].size(), want["entries"].get<std::size_t>());
        }
        if (want.contains("min_entries")) {
            EXPECT_GE(got["result"]["Logs"].size(), want["min_entries"].get<std::size_t>());
        }
    }
}

TEST_F(CliProgram, RunEveryFlowAgainstTheSimulator) { CheckEveryFlow({"--ip", "127.0.0.1", "--port", port_}); }

// The simulator on a pseudo-terminal pair it makes: --serial takes the
// device its ready line names, and every command reaches it over the line.
class CliSerial : public ::testing::Test {
protected:
    void SetUp() override {
        line_.emplace(std::vector<std::string>{PCPOS_SIMULATOR_EXE, "--serial", "pty"});
        ASSERT_TRUE(line_->WaitForOutput(")\n")) << line_->Out() << line_->Err();
        const std::string marker = "serving the serial line ";
        const auto at = line_->Out().find(marker);
        ASSERT_NE(at, std::string::npos) << line_->Out();
        const auto from = at + marker.size();
        device_ = line_->Out().substr(from, line_->Out().find(' ', from) - from);
    }
    std::optional<Process> line_;
    std::string device_;
};

TEST_F(CliSerial, SaleLogsAndShellOverTheLine) {
    Process sale({PCPOS_CLI_EXE, "sale", "--serial", device_, "--amount", "10000"});
    EXPECT_EQ(sale.WaitExit(), 0) << sale.Out() << sale.Err();
    EXPECT_THAT(sale.Out(), HasSubstr("Status: [ PcPosStatusCode ] \u00BB 0 - [ PcPosStatus ] \u00BB approved\n"));
    Process declined({PCPOS_CLI_EXE, "sale", "--serial", device_, "--amount", "1051"});
    EXPECT_EQ(declined.WaitExit(), 1) << declined.Out() << declined.Err();

    Process logs({PCPOS_CLI_EXE, "logs", "--serial", device_, "--count", "5"});
    EXPECT_EQ(logs.WaitExit(), 0) << logs.Out() << logs.Err();
    EXPECT_EQ(Count(logs.Out(), "Amount: "), 2) << logs.Out();

    Process call({PCPOS_CLI_EXE, "call", "SyncLastTransactions", "1", "1", "--serial", device_});
    EXPECT_EQ(call.WaitExit(), 0) << call.Out() << call.Err();
    EXPECT_THAT(call.Out(), HasSubstr("ResponseCode: 51\n")) << "the newest sale";

    Process shell({PCPOS_CLI_EXE, "shell", "--serial", device_, "--amount", "10000"}, "AsyncSaleTransaction\n");
    EXPECT_EQ(shell.WaitExit(), 0) << shell.Out() << shell.Err();
    EXPECT_THAT(shell.Out(), HasSubstr("\nResponseCode: 00\n"));
    // Traced as on TCP, the line's device in place of the peer's address.
    EXPECT_TRUE(line_->WaitForOutput(device_ + " <- sale id=1 amount=1051")) << line_->Out();
}

TEST_F(CliSerial, RunEveryFlowOverTheLine) { CheckEveryFlow({"--serial", device_}); }

TEST_F(CliProgram, MembersListsEveryOperationAndProperty) {
    Process members(Cli({"members", "--json"}));
    EXPECT_EQ(members.WaitExit(), 0) << members.Err();
    const auto j = nlohmann::json::parse(members.Out());
    ASSERT_EQ(j.size(), 52u);  // 43 operations, 9 properties
    // A fixed index also pins the order of the list; 11 is the twelfth member, counting from zero.
    EXPECT_EQ(j[11]["name"], "AsyncLastTransactions");
    EXPECT_EQ(j[11]["parameters"].dump(), R"([{"name":"count","type":"integer"},{"name":"type_","type":"integer"}])");
    EXPECT_EQ(j[11]["gives"], "answered by LogResultEvent (21)");
}

// One command line that ends without a sale being approved, and the texts it must leave on each
// stream.
struct ErrorCase {
    const char* name;
    std::vector<std::string> args;
    int exit;
    std::string err;  // expected on stderr (exactly, when it ends in a newline)
    std::string out;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

// None of these cases uses port_, though the base class starts a simulator for this suite too.
class CliErrors : public CliProgram, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(CliErrors, StatusAndMessage) {
    const ErrorCase& c = GetParam();
    Process cli(Cli(c.args));
    EXPECT_EQ(cli.WaitExit(), c.exit) << cli.Out() << cli.Err();
    // The check for empty comes first because back() needs at least one character. An empty `err`
    // goes to the substring check, which any text passes, so such a case says nothing about
    // standard error.
    if (!c.err.empty() && c.err.back() == '\n') {
        EXPECT_EQ(cli.Err(), c.err);
    } else {
        EXPECT_THAT(cli.Err(), HasSubstr(c.err));
    }
    EXPECT_THAT(cli.Out(), HasSubstr(c.out));
}

const ErrorCase kErrorCases[] = {
    {"BadPort",
     {"sale", "--ip", "127.0.0.1", "--port", "88 88", "--amount", "1"},
     3,
     "''88 88'' is not a valid integer value.\n",
     ""},
    {"BadCount",
     {"logs", "--ip", "127.0.0.1", "--port", "8888", "--count", "x"},
     3,
     "''x'' is not a valid integer value.\n",
     ""},
    {"Usage", {"sale", "--amount", "1"}, 64, "--ip", ""},
    {"Help", {"--help"}, 0, "", "Exit status:"},
    {"Version", {"version"}, 0, "", "1.0.0.0 (reference component)\nAnswered by: built-in reference\n"},
    {"CallUnknownMember", {"call", "Nope"}, 64, "Unknown member 'Nope'; `pcpos-cli members` lists them.\n", ""},
    {"CallSetWithoutValue", {"call", "NewPcPos", "--set", "Ip"}, 64, "'Ip' is not NAME=VALUE", ""},
    {"CallHalfAConnection", {"call", "NewPcPos", "--ip", "127.0.0.1"}, 64, "--port", ""},
    {"SerialPortThatCannotBeOpened",
     {"sale", "--serial", "/nonexistent/ttyS0", "--amount", "1"},
     2,
     "",
     "serial port /nonexistent/ttyS0 (2 attempts): No such file or directory"},
};
INSTANTIATE_TEST_SUITE_P(Cases, CliErrors, ::testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Where a script comes from. A closed standard input is an empty script for
// `run -` and the end of the session for `shell`, at once: nothing the program
// opens may take its place and be read as the script. A script that cannot be
// read, whatever the reason, is a usage error with the system's reason, never
// an empty script that passes.
struct ScriptSourceCase {
    const char* name;
    std::vector<std::string> args;
    std::optional<Input> input;
    std::string inputPath;  // standard input opened on this
    int exit;
    std::string err;  // exactly
};

void PrintTo(const ScriptSourceCase& c, std::ostream* os) { *os << c.name; }

class CliScriptSource : public CliProgram, public ::testing::WithParamInterface<ScriptSourceCase> {};

TEST_P(CliScriptSource, EndsAtOnceWithItsStatusAndReason) {
    const ScriptSourceCase& c = GetParam();
    Process cli = c.input               ? Process(Cli(c.args), *c.input)
                  : c.inputPath.empty() ? Process(Cli(c.args))
                                        : Process::ReadingFrom(Cli(c.args), c.inputPath);
    // A generous guard: a program that waits on its own pipe is killed and fails here.
    EXPECT_EQ(cli.WaitExit(10s), c.exit) << cli.Out() << cli.Err();
    EXPECT_EQ(cli.Err(), c.err);
    EXPECT_EQ(cli.Out(), "");
}

const std::string kFlows = PCPOS_FLOWS_DIR;
const ScriptSourceCase kScriptSourceCases[] = {
    {"RunFromClosedInputIsAnEmptyScript", {"run", "-"}, Input::Closed, "", 0, ""},
    {"RunWithNoFileFromClosedInput", {"run", "--keep-going"}, Input::Closed, "", 0, ""},
    {"ShellWithClosedInputEnds", {"shell"}, Input::Closed, "", 0, ""},
    {"RunADirectory",
     {"run", kFlows},
     std::nullopt,
     "",
     64,
     "pcpos-cli run: the script '" + kFlows + "' cannot be read: Is a directory.\n"},
    {"RunADirectoryOnStandardInput",
     {"run", "-"},
     std::nullopt,
     kFlows,
     64,
     "pcpos-cli run: the script on standard input cannot be read: Is a directory.\n"},
    {"RunAFileWhoseReadFails",
     {"run", "/proc/self/mem"},
     std::nullopt,
     "",
     64,
     "pcpos-cli run: the script '/proc/self/mem' cannot be read: Input/output error.\n"},
    {"RunAMissingFile",
     {"run", kFlows + "/missing.txt"},
     std::nullopt,
     "",
     64,
     "pcpos-cli run: the script '" + kFlows + "/missing.txt' cannot be read: No such file or directory.\n"},
};
INSTANTIATE_TEST_SUITE_P(Cases, CliScriptSource, ::testing::ValuesIn(kScriptSourceCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
