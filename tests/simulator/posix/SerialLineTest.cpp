// The real pcpos-simulator on a serial line it makes itself (`--serial pty`):
// the ready line names the device, and a client that opens it is served the
// Terminal with the line's own rules: nothing is closed, a dropped sale makes
// the line go silent (its abort included) until the next request, and input
// that would not decode is answered and then discarded.
#include "simulator/ChildProcess.h"

#include "protocol/Protocol.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

namespace pcpos::simulator::test {
namespace {

namespace proto = pcpos::protocol;
using ::testing::HasSubstr;

class Program : public ChildProcess {
public:
    explicit Program(const std::vector<std::string>& args) : ChildProcess(PCPOS_SIMULATOR_EXE, args) {}
};

std::string DeviceOf(const std::string& output) {
    const std::string marker = "serving the serial line ";
    const auto at = output.find(marker);
    if (at == std::string::npos) return {};
    const auto from = at + marker.size();
    return output.substr(from, output.find(' ', from) - from);
}

/// The client's end of the line, raw, as the component sets it.
class LineClient {
public:
    explicit LineClient(const std::string& device) : fd_(::open(device.c_str(), O_RDWR | O_NOCTTY)) {
        termios t{};
        if (fd_ >= 0 && tcgetattr(fd_, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(fd_, TCSANOW, &t);
        }
    }
    ~LineClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool Open() const { return fd_ >= 0; }

    void SendBytes(const std::vector<std::uint8_t>& bytes) {
        ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void Send(const proto::Message& m) { SendBytes(proto::Encode(m)); }

    /// The next message, or none within `timeout`.
    std::optional<proto::Message> Receive(std::chrono::milliseconds timeout) {
        for (;;) {
            if (auto m = decoder_.Next()) return m;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
            std::uint8_t chunk[4096];
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            decoder_.Feed(chunk, static_cast<std::size_t>(n));
        }
    }

private:
    int fd_;
    proto::FrameDecoder decoder_;
};

TEST(SerialLineProgram, ServesAPtyNamedInItsReadyLineWithTheLinesRules) {
    Program sim({"--serial", "pty"});
    ASSERT_TRUE(sim.WaitFor(")\n")) << sim.Output();
    EXPECT_THAT(sim.Output(), HasSubstr("pcpos-simulator serving the serial line /dev/pts/"));
    const std::string device = DeviceOf(sim.Output());
    LineClient line(device);
    ASSERT_TRUE(line.Open()) << device;

    line.Send(proto::SaleRequest{1, "1200", ""});
    auto answer = line.Receive(5s);
    ASSERT_TRUE(answer);
    ASSERT_TRUE(std::holds_alternative<proto::SaleResult>(*answer)) << proto::Describe(*answer);
    EXPECT_EQ(std::get<proto::SaleResult>(*answer).outcome, proto::SaleOutcome::approved);

    // Dropped: nothing for the sale nor for its abort; the next request ends
    // the silence.
    line.Send(proto::SaleRequest{2, "4000", ""});
    line.Send(proto::AbortRequest{3, 2});
    line.Send(proto::PingRequest{4});
    answer = line.Receive(5s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, proto::Message(proto::PongResponse{4})) << proto::Describe(*answer);

    // Input that does not decode is answered, then discarded; the line stays
    // open for the next request.
    line.SendBytes({0, 0, 0, 3, 'x', 'y', 'z'});
    answer = line.Receive(5s);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(std::holds_alternative<proto::ErrorResponse>(*answer)) << proto::Describe(*answer);
    line.Send(proto::PingRequest{5});
    answer = line.Receive(5s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, proto::Message(proto::PongResponse{5})) << proto::Describe(*answer);
    EXPECT_FALSE(line.Receive(100ms)) << "one answer per request";

    EXPECT_TRUE(sim.Signal(SIGTERM));
    EXPECT_EQ(sim.WaitExit(), 0) << sim.Output();
    EXPECT_THAT(sim.Output(), HasSubstr("not answered: the line is silent after the dropped sale"));
}

TEST(SerialLineProgram, DeviceThatCannotBeOpenedFailsWithTheReason) {
    Program sim({"--serial", "/dev/pcpos-no-such-line"});
    EXPECT_EQ(sim.WaitExit(), 1) << sim.Output();
    EXPECT_THAT(sim.Output(),
                HasSubstr("cannot open the serial line /dev/pcpos-no-such-line: No such file or directory"));
}

}  // namespace
}  // namespace pcpos::simulator::test
