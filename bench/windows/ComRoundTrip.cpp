// A sale through the system's COM, as a Windows host makes it: the adapter
// activates whatever is registered under the component's class id (our DLL in
// the benchmark's prefix), AsyncSaleTransaction goes out over loopback to the
// terminal simulator, and the time ends when the sale result event has come
// back through the apartment. The floor, measured in the same run and
// interleaved with it: a fresh loopback connection, 100 bytes out and 100
// bytes back to an echo thread in the same process.
//
//   pcpos-bench-com.exe PORT [pairs]     (PORT: the simulator's; default 200 pairs)
#include <algorithm>
#include <asio.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "automation/Apartment.h"
#include "PcPosActivex_TLB.h"
#include "RequestSettings.h"

namespace ole = pcpos::ole;
namespace rtl = pcpos::rtl;

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kMessage = 100;

class EchoThread {
public:
    EchoThread() : acceptor_(io_, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
        thread_ = std::thread([this] {
            for (;;) {
                asio::ip::tcp::socket peer(io_);
                asio::error_code ec;
                acceptor_.accept(peer, ec);
                if (ec || stop_) return;
                char buffer[kMessage];
                asio::read(peer, asio::buffer(buffer), ec);
                if (!ec) asio::write(peer, asio::buffer(buffer), ec);
            }
        });
    }
    ~EchoThread() {
        stop_ = true;
        asio::ip::tcp::socket wake(io_);
        asio::error_code ec;
        wake.connect(acceptor_.local_endpoint(), ec);
        thread_.join();
    }
    std::uint16_t Port() const { return acceptor_.local_endpoint().port(); }

private:
    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

double Exchange(asio::io_context& io, std::uint16_t port) {
    const auto started = Clock::now();
    asio::ip::tcp::socket s(io);
    s.connect({asio::ip::make_address("127.0.0.1"), port});
    char buffer[kMessage] = {};
    asio::write(s, asio::buffer(buffer));
    asio::read(s, asio::buffer(buffer));
    return std::chrono::duration<double, std::micro>(Clock::now() - started).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: pcpos-bench-com PORT [pairs]\n");
        return 64;
    }
    const std::string port = argv[1];
    const int pairs = argc > 2 ? std::atoi(argv[2]) : 200;
    if (ole::Failed(ole::CoInitialize())) {
        std::fprintf(stderr, "the apartment could not be initialised\n");
        return 1;
    }
    int status = 0;
    {
        auto apartment = ole::Apartment::Current();
        pcpos::TPcPosActivexControl pcPos(nullptr);
        bool answered = false;
        pcPos.SetOnSaleResultEvent(pcpos::TPcPosActivexControlOnSaleResultEvent::FromCallable(
            [&](rtl::TObject*, pcpos::_PcPosTransactionResult*) { answered = true; }));
        pcPos.SetConnectionType(0);
        pcPos.SetIp(u"127.0.0.1");
        pcPos.SetPort(std::stoi(port));
        pcPos.SetRetryTimeOut(pcpos::kRetryTimeOutText);
        pcPos.SetResponseTimeout(pcpos::kResponseTimeoutText);
        pcPos.SetAmount(u"10000");

        EchoThread echo;
        asio::io_context io;
        std::vector<double> sale, floor;
        for (int i = 0; i < pairs + 10; ++i) {
            answered = false;
            const auto started = Clock::now();
            pcPos.AsyncSaleTransaction();
            if (!apartment->PumpUntil([&] { return answered; }, std::chrono::seconds(30))) {
                std::fprintf(stderr, "no sale result within 30 s\n");
                status = 1;
                break;
            }
            const double us = std::chrono::duration<double, std::micro>(Clock::now() - started).count();
            const double f = Exchange(io, echo.Port());
            if (i >= 10) {  // the first rounds warm up activation, sockets and caches
                sale.push_back(us);
                floor.push_back(f);
            }
        }
        pcPos.SetOnSaleResultEvent({});
        if (status == 0) {
            const double ms = Median(sale), mf = Median(floor);
            std::printf("%-52s %10s %10s %7s %s\n", "benchmark (Windows, under Wine)", "candidate", "floor", "ratio",
                        "goal");
            std::printf("%-52s %7.1f us %7.1f us %7.2f %s\n", "sale through COM vs raw loopback exchange, median", ms,
                        mf, ms / mf, ms / mf <= 10.0 ? "<= 10.0 pass" : "<= 10.0 FAIL");
            std::printf("%-52s %7.1f us %7.1f us %7.2f (n=%zu)\n", "  same, 90th percentile", Percentile(sale, 0.9),
                        Percentile(floor, 0.9), Percentile(sale, 0.9) / Percentile(floor, 0.9), sale.size());
        }
    }
    ole::CoUninitialize();
    return status;
}
