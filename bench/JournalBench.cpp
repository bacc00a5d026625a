// A big journal under listings: the round trip of an unrelated client's ping
// while other connections pipeline searches and listings over a large
// journal, against the same ping with nothing else running, measured in the
// same run. Ratio = ping with the searches / ping alone (median per round,
// then the median of the paired ratios). The simulator runs in this process
// (quiet), so VmHWM before and after the searches shows whether pipelined
// listings grow its memory.
//
// The loaders keep kInFlight requests each on the wire: a search that
// matches nothing (it walks the whole journal), one that matches everything
// and a listing that asks for every entry (both stop when the frame is full).
//
//   bench_journal [journal entries] [loader connections] [rounds] [pings per round]
//                                   (defaults 200000, 4, 10 and 100)
#include <asio.hpp>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Harness.h"
#include "protocol/Protocol.h"
#include "simulator/Simulator.h"

namespace {

namespace proto = pcpos::protocol;
using asio::ip::tcp;

constexpr int kInFlight = 5;

// A blocking client on loopback.
class Client {
public:
    explicit Client(std::uint16_t port) : socket_(io_) {
        socket_.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
        socket_.set_option(tcp::no_delay(true));
    }

    void Send(const std::vector<std::uint8_t>& bytes) { asio::write(socket_, asio::buffer(bytes)); }
    void Send(const proto::Message& message) { Send(proto::Encode(message)); }

    proto::Message Receive() {
        for (;;) {
            if (auto m = decoder_.Next()) return *m;
            std::uint8_t chunk[65536];
            asio::error_code ec;
            const std::size_t n = socket_.read_some(asio::buffer(chunk), ec);
            if (ec) bench::Fatal("the simulator closed a connection: " + ec.message());
            decoder_.Feed(chunk, n);
        }
    }

private:
    asio::io_context io_;
    tcp::socket socket_;
    proto::FrameDecoder decoder_;
};

void Fill(std::uint16_t port, std::size_t entries) {
    constexpr unsigned kFillers = 4;
    constexpr std::size_t kBatch = 500;
    std::vector<std::thread> fillers;
    for (unsigned f = 0; f < kFillers; ++f) {
        fillers.emplace_back([=] {
            Client client(port);
            for (std::size_t done = f; done < entries;) {
                std::vector<std::uint8_t> batch;
                std::size_t n = 0;
                for (; n < kBatch && done < entries; ++n, done += kFillers) {
                    const auto frame = proto::Encode(
                        proto::SaleRequest{static_cast<std::uint32_t>(done), "10000", "bench-" + std::to_string(done)});
                    batch.insert(batch.end(), frame.begin(), frame.end());
                }
                client.Send(batch);
                for (std::size_t i = 0; i < n; ++i) {
                    if (!std::holds_alternative<proto::SaleResult>(client.Receive()))
                        bench::Fatal("a sale was refused");
                }
            }
        });
    }
    for (auto& t : fillers) t.join();
}

// Round trips of `count` pings one after the other, in seconds.
std::vector<double> Pings(Client& pinger, std::uint32_t& id, int count) {
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        const auto start = bench::Clock::now();
        pinger.Send(proto::PingRequest{++id});
        const proto::Message m = pinger.Receive();
        times.push_back(bench::SecondsSince(start));
        if (m != proto::Message(proto::PongResponse{id})) bench::Fatal("not the pong expected: " + proto::Describe(m));
    }
    return times;
}

// Connections that keep listings in flight until told to stop.
class Loaders {
public:
    Loaders(std::uint16_t port, int count) {
        for (int i = 0; i < count; ++i) clients_.push_back(std::make_unique<Client>(port));
    }

    void Start() {
        stop_ = false;
        for (auto& client : clients_) {
            threads_.emplace_back([this, c = client.get()] { Run(*c); });
        }
    }

    void Stop() {
        stop_ = true;
        for (auto& t : threads_) t.join();
        threads_.clear();
    }

    std::uint64_t Answers() const { return answers_; }

private:
    void Run(Client& client) {
        std::uint32_t id = 0;
        const auto next = [&] {
            ++id;
            switch (id % 3) {
                case 0:
                    return proto::Message(proto::SearchRequest{id, "order_id=none"});
                case 1:
                    return proto::Message(proto::SearchRequest{id, "kind=sale"});
                default:
                    return proto::Message(proto::LastTransactionsRequest{id, 2147483647, 1});
            }
        };
        int inFlight = 0;
        for (; inFlight < kInFlight; ++inFlight) client.Send(next());
        while (inFlight > 0) {
            const proto::Message m = client.Receive();
            if (!std::holds_alternative<proto::LogResult>(m)) bench::Fatal("not a log_result: " + proto::Describe(m));
            ++answers_;
            --inFlight;
            if (!stop_) {
                client.Send(next());
                ++inFlight;
            }
        }
    }

    std::vector<std::unique_ptr<Client>> clients_;
    std::vector<std::thread> threads_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> answers_{0};
};

bench::Row Compare(const std::string& name, const std::vector<double>& loaded, const std::vector<double>& alone,
                   double limit) {
    return bench::RatioRow(name, bench::Summarize(loaded), bench::Summarize(alone),
                           bench::Summarize(bench::PairedRatios(loaded, alone)), limit);
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t entries = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200000;
    const int loaderCount = argc > 2 ? std::atoi(argv[2]) : 4;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 10;
    const int pings = argc > 4 ? std::atoi(argv[4]) : 100;
    if (entries == 0 || loaderCount < 1 || rounds < 1 || pings < 1)
        bench::Fatal("usage: bench_journal [entries] [loaders] [rounds] [pings per round]");

    pcpos::simulator::Options options;
    options.listen = "127.0.0.1";
    options.port = 0;
    options.quiet = true;
    options.journal_size = entries;
    pcpos::simulator::Simulator simulator(options);
    const std::uint16_t port = simulator.Start();

    const auto fillStart = bench::Clock::now();
    Fill(port, entries);
    std::printf("journal of %zu entries filled over loopback in %s\n", entries,
                bench::FormatSeconds(bench::SecondsSince(fillStart)).c_str());
    std::fflush(stdout);

    // Connected after the fillers have gone, one beside each loader on the
    // I/O threads, which hand connections out in turn.
    Loaders loaders(port, loaderCount);
    Client pinger(port);
    std::uint32_t id = 0;
    Pings(pinger, id, pings);  // warm up
    const double peakBefore = bench::PeakResidentBytes();

    std::vector<double> loadedMedian, aloneMedian, loadedP99, aloneP99;
    double loadedSeconds = 0;
    for (int r = 0; r < rounds; ++r) {
        const auto alone = [&] {
            const bench::Stats s = bench::Summarize(Pings(pinger, id, pings));
            aloneMedian.push_back(s.median);
            aloneP99.push_back(s.p99);
        };
        const auto loaded = [&] {
            loaders.Start();
            const auto start = bench::Clock::now();
            const bench::Stats s = bench::Summarize(Pings(pinger, id, pings));
            loaders.Stop();
            loadedSeconds += bench::SecondsSince(start);
            loadedMedian.push_back(s.median);
            loadedP99.push_back(s.p99);
        };
        if (r % 2 == 0) {
            loaded();
            alone();
        } else {
            alone();
            loaded();
        }
    }
    const double peakAfter = bench::PeakResidentBytes();

    const std::string load = std::to_string(loaderCount) + " connections pipelining listings";
    std::vector<bench::Row> rows;
    // Goals: a ping waits for at most a few short steps of the listings on
    // its thread, not for whole listings (which over this journal take
    // milliseconds each, and came to seconds when they held the thread).
    rows.push_back(Compare("ping median, " + load + " vs. alone", loadedMedian, aloneMedian, 10.0));
    rows.push_back(bench::WithoutGoal(Compare("ping p99, " + load + " vs. alone", loadedP99, aloneP99, 0)));
    {
        bench::Row row;
        row.name = "listings answered while the pings ran";
        row.candidate = bench::FormatRate(static_cast<double>(loaders.Answers()) / loadedSeconds);
        row.floor = "-";
        row.ratio = "-";
        row.spread = std::to_string(loaders.Answers()) + " answers";
        rows.push_back(bench::WithoutGoal(row));
    }
    {
        bench::Row row;
        row.name = "peak resident memory (VmHWM), after the listings vs. before";
        row.candidate = bench::FormatBytes(peakAfter);
        row.floor = bench::FormatBytes(peakBefore);
        const double ratio = peakAfter / peakBefore;
        row.ratio = bench::FormatRatio(ratio);
        row.spread = "one reading each";
        row.goal = "<= 1.25";
        row.verdict = ratio <= 1.25 ? bench::Row::Verdict::Pass : bench::Row::Verdict::Fail;
        rows.push_back(row);
    }
    simulator.Stop();
    bench::Report("Journal of " + std::to_string(entries) + " entries: a ping while listings run", rows);
    return 0;
}
