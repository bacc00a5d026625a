// The search for terminals against its own time limit: PcPosSearchPos of
// 127.0.0.0/24 through the reference component, from the call until the
// component is ready for the next operation again (no event marks a
// search's end; readiness is polled about every millisecond while this
// thread's apartment is pumped), against the `tiemout` it was given.
// Ratio = the search's time / tiemout (per run, then the median and the
// slowest). Every run must find the three simulators at 127.0.0.1-3, once
// each, or the program stops without a table.
//
// Two networks: one where every other address refuses at once (a search
// there ends as soon as the last probe is answered), and a quiet one where
// every other address accepts and never answers, so that every probe waits
// out its own limit and the search meets its deadline.
//
//   bench_search [runs per network] [tiemout ms]   (defaults 7 and 1000)
#include <asio.hpp>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Harness.h"
#include "PcPosContract.h"
#include "automation/Activation.h"
#include "automation/Apartment.h"
#include "automation/ConnectionPoints.h"
#include "automation/Dispatch.h"
#include "automation/Errors.h"
#include "component/ReferenceComponent.h"
#include "simulator/Simulator.h"

namespace {

using namespace pcpos;
using asio::ip::tcp;

// The texts of event 20 as they arrive.
class DiscoverySink final : public ole::ComObject<IDispatch> {
public:
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(ole::UINT* count) override {
        *count = 0;
        return ole::S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(ole::UINT, ole::LCID, ole::ITypeInfo**) override { return ole::E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, ole::LPOLESTR*, ole::UINT, ole::LCID, ole::DISPID*) override {
        return ole::E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(ole::DISPID id, REFIID, ole::LCID, ole::WORD, ole::DISPPARAMS* params,
                                     ole::VARIANT*, ole::EXCEPINFO*, ole::UINT*) override {
        if (id == DISPID_PosDiscoveryEvent && params && params->cArgs == 1 && params->rgvarg[0].vt == ole::VT_BSTR)
            texts.push_back(rtl::ToUtf8(ole::BstrText(params->rgvarg[0].bstrVal)));
        return ole::S_OK;
    }
    std::vector<std::string> texts;

protected:
    void* QueryInterfaceExtra(REFIID iid) override {
        return iid == DIID_IPcPosActivexEvents ? static_cast<IDispatch*>(this) : nullptr;
    }
};

// Listeners at 127.0.0.4 to .254 that accept every connection and never
// say a word: a network of hosts that hold a probe for as long as it may.
class SilentHosts {
public:
    explicit SilentHosts(std::uint16_t port) {
        for (int host = 4; host <= 254; ++host) {
            auto acceptor = std::make_unique<tcp::acceptor>(io_);
            const tcp::endpoint at(asio::ip::make_address("127.0.0." + std::to_string(host)), port);
            acceptor->open(at.protocol());
            acceptor->set_option(tcp::acceptor::reuse_address(true));
            acceptor->bind(at);
            acceptor->listen();
            Accept(*acceptor);
            acceptors_.push_back(std::move(acceptor));
        }
        thread_ = std::thread([this] { io_.run(); });
    }
    ~SilentHosts() {
        io_.stop();
        thread_.join();
    }
    SilentHosts(const SilentHosts&) = delete;
    SilentHosts& operator=(const SilentHosts&) = delete;

private:
    void Accept(tcp::acceptor& acceptor) {
        acceptor.async_accept([this, &acceptor](const asio::error_code& ec, tcp::socket socket) {
            if (ec) return;
            // Held open until the search closes it.
            auto held = std::make_shared<tcp::socket>(std::move(socket));
            auto buffer = std::make_shared<std::array<char, 256>>();
            Drain(held, buffer);
            Accept(acceptor);
        });
    }
    static void Drain(const std::shared_ptr<tcp::socket>& socket,
                      const std::shared_ptr<std::array<char, 256>>& buffer) {
        socket->async_read_some(asio::buffer(*buffer), [socket, buffer](const asio::error_code& ec, std::size_t) {
            if (!ec) Drain(socket, buffer);
        });
    }

    asio::io_context io_;
    std::vector<std::unique_ptr<tcp::acceptor>> acceptors_;
    std::thread thread_;
};

struct Network {
    std::vector<std::unique_ptr<simulator::Simulator>> sims;
    std::uint16_t port = 0;
};

Network StartTerminals() {
    for (int attempt = 0; attempt < 5; ++attempt) {
        Network n;
        try {
            for (int host = 1; host <= 3; ++host) {
                simulator::Options o;
                o.listen = "127.0.0." + std::to_string(host);
                o.port = n.port;
                o.quiet = true;
                o.io_threads = 1;
                o.serial_number = "SN-" + std::to_string(host);
                auto sim = std::make_unique<simulator::Simulator>(o);
                const std::uint16_t port = sim->Start();
                if (n.port == 0) n.port = port;
                n.sims.push_back(std::move(sim));
            }
            return n;
        } catch (const std::exception&) {}
    }
    bench::Fatal("could not start three simulators at one port on 127.0.0.1-3");
}

// Whether the component takes an operation again. NewPcPos needs neither
// the network nor an event; it resets the settings, so each search puts Ip
// again.
bool Ready(IPcPosActivex& pos) { return pos.NewPcPos() == ole::S_OK; }

// One search, in seconds from the call to the component being ready again.
double SearchOnce(IPcPosActivex& pos, DiscoverySink& sink, ole::Apartment& apartment, std::uint16_t port,
                  std::int32_t timeoutMs) {
    sink.texts.clear();
    ole::PutPropertyByName(&pos, u"Ip", u"127.0.0.1");
    const auto start = bench::Clock::now();
    if (ole::Failed(pos.PcPosSearchPos(port, timeoutMs)))
        bench::Fatal("PcPosSearchPos was refused: " + rtl::ToUtf8(ole::GetErrorInfo().value_or(u"")));
    const auto limit = start + std::chrono::milliseconds(timeoutMs) * 10;
    bool ended = false;
    while (!ended && bench::Clock::now() < limit) {
        apartment.WaitAndRun(std::chrono::milliseconds(1));
        ended = Ready(pos);
    }
    const double seconds = bench::SecondsSince(start);
    if (!ended) bench::Fatal("the search did not end within ten times its tiemout");
    // Whatever was raised before the end, delivered.
    apartment.RunPending();
    std::vector<std::string> found(sink.texts.begin(), sink.texts.end());
    std::sort(found.begin(), found.end());
    const std::string prefix = ":" + std::to_string(port) + " serial_number=SN-";
    const bool allThree = found.size() == 3 && found[0].rfind("127.0.0.1" + prefix + "1 ", 0) == 0 &&
                          found[1].rfind("127.0.0.2" + prefix + "2 ", 0) == 0 &&
                          found[2].rfind("127.0.0.3" + prefix + "3 ", 0) == 0;
    if (!allThree) {
        std::string all;
        for (const auto& t : sink.texts) all += "\n  " + t;
        bench::Fatal("the search did not find the three terminals exactly once:" + all);
    }
    return seconds;
}

bench::Row Slowest(const std::string& name, const bench::Stats& took, double timeout, const bench::Stats& ratios,
                   double limit) {
    bench::Row row;
    row.name = name;
    row.candidate = bench::FormatSeconds(took.max);
    row.floor = bench::FormatSeconds(timeout);
    row.ratio = bench::FormatRatio(ratios.max);
    row.spread = "slowest of " + std::to_string(ratios.count);
    row.goal = "<= " + bench::FormatRatio(limit);
    row.verdict = ratios.max <= limit ? bench::Row::Verdict::Pass : bench::Row::Verdict::Fail;
    return row;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::int32_t timeoutMs = argc > 2 ? std::atoi(argv[2]) : 1000;
    const double timeout = timeoutMs / 1000.0;

    if (ole::Failed(ole::CoInitialize())) bench::Fatal("no apartment for the component");
    auto apartment = ole::Apartment::Current();
    component::RegisterReferenceComponent();
    std::vector<bench::Row> rows;
    {
        ComPtr<IPcPosActivex> pos;
        ole::OleCheck(ole::CoCreateInstance(CLASS_PcPosActivex, IID_IPcPosActivex, pos.PutVoid()));
        auto sink = ole::MakeObject<DiscoverySink>();
        ComPtr<ole::IConnectionPoint> point;
        ole::OleCheck(
            pos.As<ole::IConnectionPointContainer>()->FindConnectionPoint(DIID_IPcPosActivexEvents, point.Put()));
        ole::DWORD cookie = 0;
        ole::OleCheck(point->Advise(static_cast<IDispatch*>(sink.Get()), &cookie));

        const Network network = StartTerminals();
        const auto measure = [&](const std::string& name, bool withGoal) {
            std::vector<double> took, limit;
            for (int i = 0; i < runs; ++i) {
                took.push_back(SearchOnce(*pos, *sink, *apartment, network.port, timeoutMs));
                limit.push_back(timeout);
            }
            const bench::Stats tookStats = bench::Summarize(took);
            const bench::Stats ratios = bench::Summarize(bench::PairedRatios(took, limit));
            bench::Row median = bench::RatioRow(name, tookStats, bench::Summarize(limit), ratios, 1.1);
            if (!withGoal) {
                rows.push_back(bench::WithoutGoal(median));
                return;
            }
            rows.push_back(median);
            rows.push_back(Slowest(name + ", slowest run", tookStats, timeout, ratios, 1.1));
        };
        measure("search of 127.0.0.0/24, 3 terminals, 251 refusing, vs. its tiemout", false);
        {
            const SilentHosts quiet(network.port);
            measure("search of 127.0.0.0/24, 3 terminals, 251 silent, vs. its tiemout", true);
        }
        point->Unadvise(cookie);
    }
    apartment->RunPending();
    apartment.reset();
    ole::CoUninitialize();
    bench::Report(
        "Terminal search of a loopback /24 (3 simulators) vs. its tiemout of " + std::to_string(timeoutMs) + " ms",
        rows);
    return 0;
}
