// Simulator throughput: request/response pairs per second over loopback, each
// client a persistent connection that sends its next request as soon as the
// answer to the last one is in. The simulator runs as its own process (the
// real pcpos-simulator, --port 0 --quiet) so its peak memory can be read from
// /proc; the floor is bench_echo_server, built the same way, which sends back
// the very bytes it reads. Ratio = echo pairs/s / simulator pairs/s.
//
// Workloads: "ping" (answered by "pong": framing and dispatch alone) and
// "sale" with amount 10000 (approved at once: the outcome rules, card
// masking, the calendar and the journal as well).
//
//   bench_throughput [seconds per window] [client threads]
//                                   (defaults 1.0 and 1; 5 windows per side)
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <asio.hpp>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "Harness.h"
#include "protocol/Protocol.h"

namespace {

namespace proto = pcpos::protocol;
using asio::ip::tcp;

std::string SiblingPath(const char* name) {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) bench::Fatal("cannot read /proc/self/exe");
    std::string dir(self, static_cast<std::size_t>(n));
    dir.resize(dir.rfind('/') + 1);
    return dir + name;
}

// A server in a child process, listening on 127.0.0.1 at the port it prints.
class ServerProcess {
public:
    ServerProcess(const std::string& path, std::vector<std::string> args) {
        if (access(path.c_str(), X_OK) != 0) bench::Fatal(path + " is missing; build the pcpos_benchmarks target");
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) bench::Fatal("pipe failed");
        args.insert(args.begin(), path);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ < 0) bench::Fatal("fork failed");
        if (pid_ == 0) {
            // A benchmark that aborts (or is interrupted) takes its servers
            // with it instead of leaving them listening.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            dup2(out[1], STDOUT_FILENO);
            execv(path.c_str(), argv.data());
            _exit(127);
        }
        close(out[1]);
        out_ = out[0];

        // The first line names the address; anything but loopback is refused.
        std::string line;
        char c;
        while (read(out_, &c, 1) == 1 && c != '\n') line.push_back(c);
        const auto at = line.find("127.0.0.1:");
        if (at == std::string::npos) bench::Fatal(path + " did not report a loopback address: '" + line + "'");
        port_ = static_cast<std::uint16_t>(std::atoi(line.c_str() + at + 10));
        if (port_ == 0) bench::Fatal(path + " reported no port: '" + line + "'");
    }
    ~ServerProcess() {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        close(out_);
    }
    std::uint16_t Port() const { return port_; }

    // Peak resident set so far, from the kernel's own high-water mark.
    double PeakBytes() const { return bench::PeakResidentBytes(std::to_string(pid_)); }

private:
    pid_t pid_ = 0;
    int out_ = -1;
    std::uint16_t port_ = 0;
};

// What a client checks in the first answer on its connection (later answers
// are only framed and counted, to keep the load generator light).
using Check = bool (*)(const std::vector<std::uint8_t>& request, const std::vector<std::uint8_t>& frame);

bool IsPong(const std::vector<std::uint8_t>&, const std::vector<std::uint8_t>& frame) {
    const auto m = proto::DecodePayload(std::span(frame).subspan(proto::kHeaderSize));
    return std::holds_alternative<proto::PongResponse>(m);
}
bool IsApprovedSale(const std::vector<std::uint8_t>&, const std::vector<std::uint8_t>& frame) {
    const auto m = proto::DecodePayload(std::span(frame).subspan(proto::kHeaderSize));
    const auto* r = std::get_if<proto::SaleResult>(&m);
    return r && r->outcome == proto::SaleOutcome::approved;
}
bool IsEcho(const std::vector<std::uint8_t>& request, const std::vector<std::uint8_t>& frame) {
    return frame == request;
}

std::size_t FrameLength(const std::uint8_t* p) {
    return proto::kHeaderSize +
           ((std::size_t{p[0]} << 24) | (std::size_t{p[1]} << 16) | (std::size_t{p[2]} << 8) | std::size_t{p[3]});
}

class Client {
public:
    Client(asio::io_context& io, std::uint16_t port, const std::vector<std::uint8_t>& request,
           std::atomic<std::uint64_t>& pairs, std::atomic<bool>& stop)
        : socket_(io), request_(request), pairs_(pairs), stop_(stop) {
        socket_.connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port));
        socket_.set_option(tcp::no_delay(true));
    }

    // One exchange in blocking mode, before the clock starts.
    void CheckFirst(Check check, const char* what) {
        asio::write(socket_, asio::buffer(request_));
        std::vector<std::uint8_t> frame(proto::kHeaderSize);
        asio::read(socket_, asio::buffer(frame));
        frame.resize(FrameLength(frame.data()));
        asio::read(socket_, asio::buffer(frame.data() + proto::kHeaderSize, frame.size() - proto::kHeaderSize));
        if (!check(request_, frame)) bench::Fatal(std::string("unexpected first answer from the ") + what);
    }

    void Start() { Send(); }

private:
    void Send() {
        asio::async_write(socket_, asio::buffer(request_), [this](asio::error_code ec, std::size_t) {
            if (ec) bench::Fatal("send failed: " + ec.message());
            Receive();
        });
    }
    void Receive() {
        socket_.async_read_some(asio::buffer(buffer_.data() + have_, buffer_.size() - have_),
                                [this](asio::error_code ec, std::size_t n) {
                                    if (ec) bench::Fatal("receive failed: " + ec.message());
                                    have_ += n;
                                    if (have_ < proto::kHeaderSize || have_ < FrameLength(buffer_.data())) {
                                        if (have_ == buffer_.size()) bench::Fatal("answer larger than the buffer");
                                        return Receive();
                                    }
                                    // One request in flight, so nothing follows the frame.
                                    have_ = 0;
                                    pairs_.fetch_add(1, std::memory_order_relaxed);
                                    if (!stop_.load(std::memory_order_relaxed)) Send();
                                });
    }

    tcp::socket socket_;
    const std::vector<std::uint8_t>& request_;
    std::atomic<std::uint64_t>& pairs_;
    std::atomic<bool>& stop_;
    std::array<std::uint8_t, 16 * 1024> buffer_{};
    std::size_t have_ = 0;
};

// Threads running the clients. One is enough to load the servers here (two
// made no measurable difference on two cores) and leaves them more CPU.
int g_clientThreads = 1;

// Pairs per second over one window, after a short warm-up on fresh connections.
double Measure(std::uint16_t port, int clients, const std::vector<std::uint8_t>& request, Check check, const char* what,
               double window) {
    asio::io_context io(1);
    std::atomic<std::uint64_t> pairs{0};
    std::atomic<bool> stop{false};
    std::vector<std::unique_ptr<Client>> all;
    for (int i = 0; i < clients; ++i) {
        all.push_back(std::make_unique<Client>(io, port, request, pairs, stop));
        all.back()->CheckFirst(check, what);
    }
    for (auto& c : all) c->Start();
    std::vector<std::thread> runners;
    for (int i = 0; i < g_clientThreads; ++i) runners.emplace_back([&] { io.run(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::uint64_t before = pairs.load();
    const auto start = bench::Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(window));
    const std::uint64_t after = pairs.load();
    const double seconds = bench::SecondsSince(start);
    stop = true;
    for (auto& t : runners) t.join();
    return static_cast<double>(after - before) / seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const double window = argc > 1 ? std::atof(argv[1]) : 1.0;
    if (!(window > 0.05 && window < 60)) bench::Fatal("window must be between 0.05 and 60 seconds");
    const int rounds = 5;
    if (argc > 2) g_clientThreads = std::max(1, std::atoi(argv[2]));

    ServerProcess simulator(PCPOS_SIMULATOR_PATH, {"--listen", "127.0.0.1", "--port", "0", "--quiet"});
    ServerProcess echo(SiblingPath("bench_echo_server"), {});

    const std::vector<std::uint8_t> ping = proto::Encode(proto::PingRequest{.id = 1});
    const std::vector<std::uint8_t> sale = proto::Encode(proto::SaleRequest{1, "10000", ""});
    struct Config {
        const char* name;
        const std::vector<std::uint8_t>* request;
        Check check;
        int clients;
        bool goal;
    };
    const Config configs[] = {
        {"ping, 1 client", &ping, IsPong, 1, false},
        {"ping, 8 clients", &ping, IsPong, 8, true},
        {"sale, 1 client", &sale, IsApprovedSale, 1, false},
        {"sale, 8 clients", &sale, IsApprovedSale, 8, true},
    };

    std::vector<bench::Row> rows;
    for (const Config& c : configs) {
        std::vector<double> sim, floor;
        for (int r = 0; r < rounds; ++r) {
            auto runSim = [&] {
                sim.push_back(Measure(simulator.Port(), c.clients, *c.request, c.check, "simulator", window));
            };
            auto runEcho = [&] {
                floor.push_back(Measure(echo.Port(), c.clients, *c.request, IsEcho, "echo server", window));
            };
            if (r % 2 == 0) {
                runSim();
                runEcho();
            } else {
                runEcho();
                runSim();
            }
        }
        const bench::Stats s = bench::Summarize(sim), f = bench::Summarize(floor);
        const bench::Stats ratio = bench::Summarize(bench::PairedRatios(floor, sim));
        bench::Row row;
        row.name = std::string("simulator throughput, ") + c.name;
        row.candidate = bench::FormatRate(s.median);
        row.floor = bench::FormatRate(f.median);
        row.ratio = bench::FormatRatio(ratio.median);
        row.spread = bench::FormatSpread(ratio);
        if (c.goal) {
            constexpr double kGoal = 40000;
            row.goal = ">= " + bench::FormatRate(kGoal);
            row.verdict = s.median >= kGoal ? bench::Row::Verdict::Pass : bench::Row::Verdict::Fail;
            rows.push_back(row);
        } else {
            rows.push_back(bench::WithoutGoal(row));
        }
    }
    {
        // Peak over the whole run, every workload included.
        const double simPeak = simulator.PeakBytes(), echoPeak = echo.PeakBytes();
        bench::Row row;
        row.name = "simulator peak resident memory (VmHWM)";
        row.candidate = bench::FormatBytes(simPeak);
        row.floor = bench::FormatBytes(echoPeak);
        row.ratio = bench::FormatRatio(simPeak / echoPeak);
        row.spread = "one reading each";
        rows.push_back(bench::WithoutGoal(row));
    }
    bench::Report("Simulator throughput on loopback (separate process) vs. an echo server", rows);
    return 0;
}
