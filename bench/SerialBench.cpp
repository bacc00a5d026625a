// A sale over a serial line: SyncSaleTransaction on the reference component
// with ConnectionType 1, against the simulator serving a pseudo-terminal pair
// in this process. The floor is the same bytes over the same pty without the
// component: open the device and set it raw, write the sale frame the
// component writes, read the simulator's answer frame, close. What is left
// between them is the component's own part: its worker, the result object,
// the settings read for every operation.
//
//   bench_serial [pairs]     (default 300)
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "Harness.h"
#include "PcPosContract.h"
#include "automation/Apartment.h"
#include "automation/Dispatch.h"
#include "component/ReferenceComponent.h"
#include "protocol/Protocol.h"
#include "simulator/Simulator.h"

namespace ole = pcpos::ole;
namespace proto = pcpos::protocol;

namespace {

// The exchange the component makes, by hand.
double RawExchange(const std::string& device, std::uint32_t id) {
    // Encoded before the timer starts, so the floor pays only for the line itself. The amount must
    // stay equal to the Amount property set in main, or the two sides would no longer exchange the
    // same sale.
    const std::vector<std::uint8_t> frame = proto::Encode(proto::SaleRequest{id, "10000", ""});
    return bench::TimeOnce([&] {
        // O_NOCTTY keeps the pty from becoming this process's controlling terminal. With
        // O_NONBLOCK neither the open nor a read can hang; the waiting is left to poll, which has
        // a time limit.
        const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) bench::Fatal("cannot open " + device);
        termios line{};
        if (tcgetattr(fd, &line) != 0) bench::Fatal("cannot read the line settings");
        // Raw mode turns off echo, line buffering and CR/LF translation, any of which would alter
        // or hold back binary frames.
        cfmakeraw(&line);
        line.c_cflag |= CLOCAL | CREAD;
        cfsetispeed(&line, B115200);
        cfsetospeed(&line, B115200);
        // The flush drops bytes left over from an earlier exchange, so the decoder starts at a
        // frame boundary.
        if (tcsetattr(fd, TCSANOW, &line) != 0 || tcflush(fd, TCIOFLUSH) != 0) bench::Fatal("cannot set the line");
        if (::write(fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size()))
            bench::Fatal("the request did not go out in one write");
        proto::FrameDecoder decoder;
        std::optional<proto::Message> answer;
        // An answer may arrive in pieces: the decoder keeps what it was fed, and the loop goes on
        // until Next yields a whole message. The 5 s limit applies to each wait, not to the whole
        // exchange.
        while (!answer) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) bench::Fatal("no answer on the line within 5 s");
            std::uint8_t chunk[4096];
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n <= 0) bench::Fatal("the line failed");
            decoder.Feed(chunk, static_cast<std::size_t>(n));
            answer = decoder.Next();
        }
        // get_if gives null when the answer is another kind of message, so the pointer is tested
        // before the response code is read.
        const auto* sale = std::get_if<proto::SaleResult>(&*answer);
        if (!sale || sale->response_code != "00") bench::Fatal("the raw sale was not approved");
        ::close(fd);
    });
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number becomes 0 and is turned away by the minimum below.
    const int pairs = argc > 1 ? std::atoi(argv[1]) : 300;
    if (pairs < 10) bench::Fatal("at least 10 pairs");
    if (ole::Failed(ole::CoInitialize())) bench::Fatal("no apartment");
    pcpos::component::RegisterReferenceComponent();

    pcpos::simulator::Options options;
    options.serial = "pty";
    options.quiet = true;
    options.default_outcome = pcpos::simulator::Outcome::approve;
    pcpos::simulator::Simulator simulator(options);
    simulator.Start();
    // Asked for only after Start; both sides open the line by this path.
    const std::string device = simulator.Device();

    pcpos::ComPtr<pcpos::IPcPosActivex> pos;
    if (ole::Failed(ole::CoCreateInstance(pcpos::CLASS_PcPosActivex, pcpos::IID_IPcPosActivex, pos.PutVoid())))
        bench::Fatal("the reference component could not be created");
    if (ole::Failed(pos->put_ConnectionType(1))) bench::Fatal("ConnectionType 1 refused");
    ole::PutPropertyByName(pos.Get(), u"ComPortName", pcpos::rtl::FromUtf8(device));
    ole::PutPropertyByName(pos.Get(), u"Amount", u"10000");

    auto sale = [&] {
        return bench::TimeOnce([&] {
            pcpos::ComPtr<pcpos::_PcPosTransactionResult> result;
            if (ole::Failed(pos->SyncSaleTransaction(result.Put())) || !result) bench::Fatal("the sale failed");
            // Starts at a value other than 0, so a getter that leaves it untouched counts as a
            // failed sale.
            ole::LONG status = -100;
            result->get_PcPosStatusCode(&status);
            if (status != 0)
                bench::Fatal("the sale over the line was not approved (status " + std::to_string(status) + ")");
        });
    };
    std::uint32_t rawId = 1000000;
    // Both closures talk over the same device, so they must run one after the other: a second
    // reader could take bytes of the first one's answer.
    auto raw = [&] { return RawExchange(device, rawId++); };

    const bench::Paired timed = bench::AlternatePairs(pairs, sale, raw, 20);
    const std::vector<double>& cand = timed.candidate;
    const std::vector<double>& floor = timed.floor;
    // The component is released while the simulator still serves the line, and before
    // CoUninitialize ends the apartment.
    pos.Reset();
    simulator.Stop();

    const bench::Stats c = bench::Summarize(cand), f = bench::Summarize(floor);
    std::vector<bench::Row> rows;
    // Ratios are taken pair by pair and then summarized, so a slowdown that hits both halves of a
    // pair largely cancels: 3 ms against 2 ms and 6 ms against 4 ms both give 1.5.
    rows.push_back(bench::RatioRow("sale over a pty (SyncSaleTransaction)", c, f,
                                   bench::Summarize(bench::PairedRatios(cand, floor)), 2.0));
    bench::Row tail;
    tail.name = "  sale over a pty, 99th percentile";
    tail.candidate = bench::FormatSeconds(c.p99);
    tail.floor = bench::FormatSeconds(f.p99);
    // A quotient of two separate percentiles, not a paired ratio: the two slow runs behind it need
    // not come from the same pair.
    tail.ratio = bench::FormatRatio(c.p99 / f.p99);
    tail.spread = "max " + bench::FormatSeconds(c.max) + " / " + bench::FormatSeconds(f.max);
    rows.push_back(bench::WithoutGoal(tail));
    bench::Report("Sale over a serial line (pty) vs. the same frames written and read by hand on it", rows);
    ole::CoUninitialize();
    return 0;
}
