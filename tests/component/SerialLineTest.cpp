// The component on a serial line (ConnectionType 1): the in-process simulator
// serves a pseudo-terminal pair and the component opens its other side by
// path, as it would open /dev/ttyUSB0. The same outcomes as over TCP, plus
// what only a line has: what an exchange leaves on it must not reach the
// next one, and the device may go away under an exchange.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <optional>

#include "ComponentFixture.h"
#include "component/ReferenceComponent.h"

namespace pcpos::component::test {
namespace {

class SerialLineTest : public ComponentTest {
protected:
    void SetUp() override {
        ComponentTest::SetUp();
        StartLine(0);
    }

    void TearDown() override {
        ComponentTest::TearDown();
        if (line_) line_->Stop();
    }

    void StartLine(std::uint32_t abortDelayMs) {
        if (line_) line_->Stop();
        simulator::Options options;
        options.serial = "pty";
        options.late_ms = 200;
        options.abort_delay_ms = abortDelayMs;
        options.trace_sink = [this](std::string_view line) {
            std::lock_guard lock(lineMutex_);
            lineTrace_.emplace_back(line);
        };
        line_ = std::make_unique<simulator::Simulator>(options);
        line_->Start();
        device_ = line_->Device();
        ASSERT_FALSE(device_.empty());
    }

    void AimAtLine(std::u16string_view amount, std::u16string_view responseTimeout = u"3000,500,500") {
        ole::OleCheck(pos->put_ConnectionType(1));
        PutText(u"ComPortName", rtl::FromUtf8(device_));
        PutText(u"RetryTimeOut", u"500,50,0");
        PutText(u"ResponseTimeout", responseTimeout);
        PutText(u"Amount", amount);
    }

    bool LineTraced(const std::string& text) {
        std::lock_guard lock(lineMutex_);
        for (const auto& l : lineTrace_)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    // Bytes received on the line that nobody has read: the simulator has
    // written them, not only traced them.
    bool WaitingOnTheLine() {
        const int fd = ::open(device_.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        int pending = 0;
        const bool some = ::ioctl(fd, FIONREAD, &pending) == 0 && pending > 0;
        ::close(fd);
        return some;
    }

    ResultFields Sell() {
        sink->Clear();
        ole::OleCheck(pos->AsyncSaleTransaction());
        return Next();
    }

    // The one event of the operation under way.
    ResultFields Next() {
        Pump([&] { return sink->Count() >= 1; });
        const auto events = sink->Events();
        EXPECT_EQ(events.size(), 1u);
        if (events.empty() || !AsTransaction(events[0])) return {};
        return ReadFields(AsTransaction(events[0]));
    }

    std::unique_ptr<simulator::Simulator> line_;
    std::string device_;
    std::mutex lineMutex_;
    std::vector<std::string> lineTrace_;
};

constexpr auto kStatus = [](ResultStatus s) { return static_cast<std::int32_t>(s); };

struct LineCase {
    const char* name;
    const char16_t* amount;
    ResultStatus status;
    const char16_t* responseCode;
    const char* detail;  // in OptionalField
};

// Each outcome, then a plain sale on the same line: whatever the first one
// left behind (the rest of a garbled frame, an abort nobody answered) must
// not spoil the second.
TEST_F(SerialLineTest, EveryOutcomeAsOverTcpAndTheNextSaleIsClean) {
    const LineCase cases[] = {
        {"approved", u"1200", ResultStatus::Approved, u"00", "pcpos-simulator"},
        {"declined", u"1051", ResultStatus::Declined, u"51", "pcpos-simulator"},
        {"garbage", u"5000", ResultStatus::ProtocolError, u"", "bad JSON"},
        {"oversized", u"6000", ResultStatus::ProtocolError, u"", "frame too large: 1048576 bytes"},
        {"silent line", u"4000", ResultStatus::TimedOut, u"", "the terminal did not confirm the abort"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        AimAtLine(c.amount, u"400,200,200");
        const ResultFields first = Sell();
        EXPECT_EQ(first.statusCode, kStatus(c.status)) << Utf8(first.optionalField);
        EXPECT_EQ(first.responseCode, c.responseCode);
        EXPECT_NE(Utf8(first.optionalField).find(c.detail), std::string::npos) << Utf8(first.optionalField);

        AimAtLine(u"1200");
        const ResultFields next = Sell();
        EXPECT_EQ(next.statusCode, kStatus(ResultStatus::Approved)) << Utf8(next.optionalField);
        EXPECT_EQ(next.responseCode, u"00");
    }
    EXPECT_TRUE(LineTraced("not answered: the line is silent after the dropped sale"));
}

TEST_F(SerialLineTest, LogsListTheSalesMadeOnTheLine) {
    AimAtLine(u"1200");
    ASSERT_EQ(Sell().statusCode, 0);
    AimAtLine(u"1055");
    ASSERT_EQ(Sell().statusCode, kStatus(ResultStatus::Declined));

    sink->Clear();
    ole::OleCheck(pos->AsyncLastTransactions(5, 1));
    ASSERT_TRUE(Pump([&] { return sink->Count() >= 1; }));
    const LogView logs = Read(AsLog(sink->Events()[0]));
    EXPECT_EQ(logs.status, 0) << Utf8(logs.text.Str());
    ASSERT_EQ(logs.entries.size(), 2u);
    BStr code;
    ole::OleCheck(logs.entries[0]->get_ResponseCode(code.Put()));
    EXPECT_EQ(code, u"55") << "newest first";
}

TEST_F(SerialLineTest, AbortOfAHeldSaleIsConfirmedByTheTerminal) {
    AimAtLine(u"3000");
    sink->Clear();
    ole::OleCheck(pos->AsyncSaleTransaction());
    ASSERT_TRUE(Pump([&] { return LineTraced("<- sale "); }));
    ole::OleCheck(pos->AbortOperation());
    const ResultFields r = Next();
    EXPECT_EQ(r.statusCode, kStatus(ResultStatus::Aborted)) << Utf8(r.optionalField);
    EXPECT_EQ(r.responseCode, u"17") << "the terminal's own answer to the abort";
}

// The simulator's abort delay: the answer to an abort comes no sooner than
// the delay after the abort was asked for.
TEST_F(SerialLineTest, AnswerToAnAbortComesAfterTheAbortDelay) {
    constexpr auto kDelay = 400ms;
    StartLine(static_cast<std::uint32_t>(kDelay.count()));
    AimAtLine(u"3000", u"10000,3000,500");
    sink->Clear();
    ole::OleCheck(pos->AsyncSaleTransaction());
    ASSERT_TRUE(Pump([&] { return LineTraced("<- sale "); }));
    const auto asked = std::chrono::steady_clock::now();
    ole::OleCheck(pos->AbortOperation());
    const ResultFields r = Next();
    const auto answered = std::chrono::steady_clock::now();
    EXPECT_EQ(r.statusCode, kStatus(ResultStatus::Aborted)) << Utf8(r.optionalField);
    EXPECT_EQ(r.responseCode, u"17");
    EXPECT_GE(answered - asked, kDelay);
}

// An answer that comes after the component gave up waits on the line; the
// next exchange discards it before it sends, or it would read that answer
// (to another request) and fail.
TEST_F(SerialLineTest, AnAnswerLeftOnTheLineDoesNotReachTheNextExchange) {
    StartLine(300);
    AimAtLine(u"3000", u"10000,50,500");
    sink->Clear();
    ole::OleCheck(pos->AsyncSaleTransaction());
    ASSERT_TRUE(Pump([&] { return LineTraced("<- sale "); }));
    ole::OleCheck(pos->AbortOperation());
    const ResultFields gaveUp = Next();
    EXPECT_EQ(gaveUp.statusCode, kStatus(ResultStatus::Aborted));
    EXPECT_NE(Utf8(gaveUp.optionalField).find("did not confirm"), std::string::npos) << Utf8(gaveUp.optionalField);
    ASSERT_TRUE(Pump([&] { return LineTraced("-> sale_result id=1 aborted"); })) << "the late answer went out";
    ASSERT_TRUE(Pump([&] { return WaitingOnTheLine(); })) << "and waits on the line";

    AimAtLine(u"1200");
    const ResultFields next = Sell();
    EXPECT_EQ(next.statusCode, kStatus(ResultStatus::Approved)) << Utf8(next.optionalField);
}

TEST_F(SerialLineTest, DeviceGoneMidExchangeIsConnectionLost) {
    AimAtLine(u"3000");
    sink->Clear();
    ole::OleCheck(pos->AsyncSaleTransaction());
    ASSERT_TRUE(Pump([&] { return LineTraced("<- sale "); }));
    line_->Stop();  // closes the pair's side the simulator serves
    const ResultFields r = Next();
    EXPECT_EQ(r.statusCode, kStatus(ResultStatus::ConnectionLost)) << Utf8(r.optionalField);
}

TEST_F(SerialLineTest, PortThatCannotBeOpenedIsNamedWithTheReason) {
    AimAtLine(u"1200");
    PutText(u"ComPortName", u"/dev/pcpos-no-such-port");
    const ResultFields r = Sell();
    EXPECT_EQ(r.statusCode, kStatus(ResultStatus::ConnectionFailed));
    EXPECT_EQ(Utf8(r.optionalField),
              "no connection to serial port /dev/pcpos-no-such-port (1 attempt): No such file or directory");
}

}  // namespace
}  // namespace pcpos::component::test
