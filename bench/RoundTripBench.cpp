// A sale as the operator starts it: the click on "Sale Transaction" until
// OnPcPosResult has filled the Response boxes, with the real window (shown
// offscreen), the reference component and the simulator in this process, on
// 127.0.0.1. The floor is the network part alone: a fresh loopback connection,
// 100 bytes out and 100 bytes back to an echo thread in the same process.
//
//   bench_sale_roundtrip [pairs]     (default 300)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "Harness.h"
#include "Unit1.h"
#include "component/ReferenceComponent.h"
#include "simulator/Simulator.h"
#include "toolkit/Application.h"

namespace rtl = pcpos::rtl;
namespace toolkit = pcpos::toolkit;

namespace {

constexpr std::size_t kMessage = 100;

sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

bool ReadFull(int fd, char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t got = read(fd, p, n);
        if (got <= 0) return false;
        p += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

// Answers each connection's 100 bytes with the same 100 bytes, then closes it.
class EchoThread {
public:
    EchoThread() {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = Loopback(0);
        if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener_, 16) != 0)
            bench::Fatal("the echo listener could not bind 127.0.0.1");
        socklen_t len = sizeof a;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~EchoThread() {
        stopping_ = true;
        shutdown(listener_, SHUT_RDWR);
        thread_.join();
        close(listener_);
    }
    std::uint16_t Port() const { return port_; }

private:
    void Serve() {
        char buffer[kMessage];
        while (!stopping_) {
            const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            if (ReadFull(fd, buffer, kMessage)) (void)!write(fd, buffer, kMessage);
            close(fd);
        }
    }
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

double RawExchange(std::uint16_t port) {
    char request[kMessage], response[kMessage];
    for (std::size_t i = 0; i < kMessage; ++i) request[i] = static_cast<char>('a' + i % 26);
    return bench::TimeOnce([&] {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = Loopback(port);
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) bench::Fatal("loopback connect failed");
        if (write(fd, request, kMessage) != static_cast<ssize_t>(kMessage) || !ReadFull(fd, response, kMessage))
            bench::Fatal("the echo exchange failed");
        close(fd);
    });
}

}  // namespace

int main(int argc, char** argv) {
    const int pairs = argc > 1 ? std::atoi(argv[1]) : 300;
    if (pairs < 10) bench::Fatal("at least 10 pairs");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    toolkit::TApplication application(argc, argv);
    std::vector<rtl::String> boxes;
    application.SetErrorPresenter([&](const rtl::String&, const rtl::String& text) { boxes.push_back(text); });
    pcpos::component::RegisterReferenceComponent();

    pcpos::simulator::Options options;
    options.listen = "127.0.0.1";
    options.port = 0;
    options.quiet = true;
    options.default_outcome = pcpos::simulator::Outcome::approve;
    pcpos::simulator::Simulator simulator(options);
    const std::uint16_t simulatorPort = simulator.Start();
    EchoThread echo;

    TForm1 form;
    form.Show();
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    if (!boxes.empty()) bench::Fatal("the window reported an error on start: " + rtl::ToUtf8(boxes.front()));

    // The window's own address is a real terminal's; the simulator's goes in
    // before the first click. Any amount outside the simulator's table is
    // approved at once.
    form.rbLan->SetChecked(true);
    form.txtIP->SetText(u"127.0.0.1");
    form.txtPort->SetText(rtl::FromUtf8(std::to_string(simulatorPort)));
    form.txtAmount->SetText(u"10000");
    const rtl::String saleCaption = u"Sale Transaction";

    // Repaints and other deferred work left by one run must not land in the
    // next one's time, whichever side that is.
    auto settle = [] {
        for (int i = 0; i < 5; ++i) QApplication::processEvents(QEventLoop::AllEvents);
    };
    auto sale = [&] {
        if (form.txtIP->Text() != u"127.0.0.1") bench::Fatal("refusing to sell anywhere but loopback");
        form.txtResponseCode->SetText(u"");
        settle();
        const auto start = bench::Clock::now();
        form.Btn_Sale->Click();
        if (form.Btn_Sale->Caption() == saleCaption) bench::Fatal("the click did not start a sale");
        // The click pointed the adapter at OnPcPosResult; the result can only
        // arrive once this thread is back in its loop, so wrapping the same
        // handler now is safe. The wrapper only reads the clock when the
        // handler is done: the figure ends with OnPcPosResult, not with the
        // repaint that follows it.
        bench::Clock::time_point end{};
        form.PcPos->SetOnSaleResultEvent(pcpos::TPcPosActivexControlOnSaleResultEvent::FromCallable(
            [&](rtl::TObject* sender, pcpos::_PcPosTransactionResult* result) {
                form.OnPcPosResult(sender, result);
                end = bench::Clock::now();
            },
            &form));
        const auto deadline = start + std::chrono::seconds(10);
        while (form.Btn_Sale->Caption() != saleCaption) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
            if (bench::Clock::now() > deadline) bench::Fatal("no sale result within 10 s");
        }
        if (end == bench::Clock::time_point{}) bench::Fatal("OnPcPosResult did not run to its end");
        const double seconds = std::chrono::duration<double>(end - start).count();
        if (!boxes.empty()) bench::Fatal("the sale raised an error box: " + rtl::ToUtf8(boxes.front()));
        if (form.txtResponseCode->Text() != u"00")
            bench::Fatal("the sale was not approved (response code '" + rtl::ToUtf8(form.txtResponseCode->Text()) +
                         "', status '" + rtl::ToUtf8(form.txtStatus->Text()) + "')");
        return seconds;
    };

    auto raw = [&] {
        settle();
        return RawExchange(echo.Port());
    };
    const bench::Paired timed = bench::AlternatePairs(pairs, sale, raw, 20);
    const std::vector<double>& cand = timed.candidate;
    const std::vector<double>& floor = timed.floor;

    const bench::Stats c = bench::Summarize(cand), f = bench::Summarize(floor);
    std::vector<bench::Row> rows;
    rows.push_back(bench::RatioRow("sale round trip (click to OnPcPosResult)", c, f,
                                   bench::Summarize(bench::PairedRatios(cand, floor)), 10.0));
    bench::Row tail;
    tail.name = "  sale round trip, 99th percentile";
    tail.candidate = bench::FormatSeconds(c.p99);
    tail.floor = bench::FormatSeconds(f.p99);
    tail.ratio = bench::FormatRatio(c.p99 / f.p99);
    tail.spread = "max " + bench::FormatSeconds(c.max) + " / " + bench::FormatSeconds(f.max);
    rows.push_back(bench::WithoutGoal(tail));
    bench::Report("Sale round trip through the window (offscreen) vs. raw loopback connect + 100 B each way", rows);
    return 0;
}
