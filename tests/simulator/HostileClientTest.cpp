// Clients that break the protocol, stall or flood: each gets an error answer
// where one is possible and is disconnected, and the next client is served.
#include "SimFixture.h"
#include "protocol/Samples.h"

#include <gmock/gmock.h>

#include <atomic>
#include <algorithm>
#include <random>
#include <thread>

namespace pcpos::simulator::test {
namespace {

// Drives a simulator with malformed, partial, slow and excessive bytes sent raw through a test
// client. The usual sequence is to call Start, misbehave on one connection, check the answer and
// the close, then run ExpectNormalClientServed on a fresh connection. Malformed input is
// table-driven through HostileCase, while timing and volume have tests of their own. Two of those
// send from a second thread, since a send can block or throw once the server stops reading, and
// that thread must be joined before the test returns.
std::vector<std::uint8_t> Bytes(std::string_view text) { return std::vector<std::uint8_t>(text.begin(), text.end()); }

// The protocol tests' frame builder: a length header, then the payload as is.
std::vector<std::uint8_t> Frame(std::string_view payload) { return protocol::test::FrameOf(payload); }

struct HostileCase {
    const char* name;
    std::vector<std::uint8_t> input;
    std::string_view error_code;  // "" when no answer is expected
    // Stays 0 where no id could be taken from the frame. The invalid_utf8 row contains id 3 but
    // expects 0, since the text fails as JSON before its fields count; wrong_version parses, so
    // its id 5 comes back.
    std::uint32_t error_id = 0;
    bool disconnect_early = false;  // the client goes away without waiting
};

class HostileClients : public SimFixture {
protected:
    void ExpectNormalClientServed() {
        auto normal = Connect();
        EXPECT_EQ(normal->Request(proto::PingRequest{77}), proto::Message(proto::PongResponse{77}));
        const auto m = normal->Request(Sale(78, "10000"));
        const auto* r = std::get_if<proto::SaleResult>(&m);
        // A fatal assertion returns from this helper only, so a caller still runs its remaining
        // lines, such as joining a thread.
        ASSERT_NE(r, nullptr) << proto::Describe(m);
        EXPECT_EQ(r->outcome, proto::SaleOutcome::approved);
    }
};

// The fixture is already a gtest Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class HostileInput : public HostileClients, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileInput, IsAnsweredOrDroppedAndOthersAreServed) {
    const HostileCase& h = GetParam();
    Options options;
    // Short, so that the half_a_frame_then_silence row ends soon; it has to stay well above the
    // 100 ms in which that row expects no answer.
    options.idle_timeout_ms = 500;
    Start(options);
    {
        auto client = Connect();
        client->SendRaw(h.input);
        if (h.disconnect_early) {
            client->Close();
        } else if (h.error_code.empty()) {
            EXPECT_FALSE(client->Receive(100ms));
            EXPECT_TRUE(client->WaitClosed(3000ms));  // by the idle timeout
        } else {
            auto m = client->Receive();
            ASSERT_TRUE(m);
            const auto* e = std::get_if<proto::ErrorResponse>(&*m);
            ASSERT_NE(e, nullptr) << proto::Describe(*m);
            EXPECT_EQ(e->code, h.error_code);
            EXPECT_EQ(e->id, h.error_id);
            EXPECT_FALSE(e->message.empty());
            EXPECT_TRUE(client->WaitClosed());
        }
    }
    ExpectNormalClientServed();
}

std::vector<std::uint8_t> RandomBytes(std::size_t n) {
    std::mt19937 rng(12345);
    std::vector<std::uint8_t> out(n);
    for (auto& b : out) b = static_cast<std::uint8_t>(rng());
    // Needs n of at least 1. The fixed seed repeats the same bytes on every run, and this one
    // makes the big-endian length at least 0x7f000000, whatever the generator gave.
    out[0] = 0x7f;  // a length far above the limit
    return out;
}

std::vector<std::uint8_t> HalfFrame() {
    auto f = proto::Encode(proto::SaleRequest{1, "10000", "ORDER"});
    // The header survives whole and still announces the full payload, so the server is left
    // waiting for bytes that never come.
    f.resize(f.size() / 2);
    return f;
}

// The first four bytes are read as a big-endian length, which is why plain text fails as too
// large: "GET " is 0x47455420, over a billion. The oversized_header row is 0x00011170, or 70000.
// The three bytes of garbage_then_disconnect do not even fill a header. Row names become test
// names, so they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, HostileInput,
    ::testing::Values(
        HostileCase{"http_request", Bytes("GET / HTTP/1.1\r\nHost: x\r\n\r\n"), proto::error_code::frame_too_large},
        HostileCase{"oversized_header", {0x00, 0x01, 0x11, 0x70}, proto::error_code::frame_too_large},
        HostileCase{"max_header", {0xff, 0xff, 0xff, 0xff, '{'}, proto::error_code::frame_too_large},
        HostileCase{"zero_length", {0, 0, 0, 0}, proto::error_code::empty_frame},
        HostileCase{"bad_json", Frame("{\"v\":1,"), proto::error_code::bad_json},
        HostileCase{"array", Frame("[]"), proto::error_code::not_an_object},
        HostileCase{"invalid_utf8", Frame("{\"v\":1,\"id\":3,\"type\":\"sale\",\"amount\":\"\xff\"}"),
                    proto::error_code::bad_json},
        HostileCase{"wrong_version", Frame(R"({"v":2,"id":5,"type":"ping"})"), proto::error_code::unsupported_version,
                    5},
        HostileCase{"unknown_type", Frame(R"({"v":1,"id":6,"type":"refund"})"), proto::error_code::unknown_type, 6},
        HostileCase{"amount_number", Frame(R"({"v":1,"id":7,"type":"sale","amount":100})"),
                    proto::error_code::wrong_type, 7},
        HostileCase{"missing_id", Frame(R"({"v":1,"type":"ping"})"), proto::error_code::missing_field},
        HostileCase{"random_binary", RandomBytes(1000), proto::error_code::frame_too_large},
        HostileCase{"half_a_frame_then_silence", HalfFrame(), ""},
        HostileCase{"half_a_frame_then_disconnect", HalfFrame(), "", 0, true},
        HostileCase{"garbage_then_disconnect", Bytes("\x01\x02\x03"), "", 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostileClients, OversizedHeaderFollowedByAFloodIsNotBuffered) {
    Start();
    {
        auto client = Connect();
        std::vector<std::uint8_t> flood(4 * 1024 * 1024, '{');
        flood[0] = 0x00;
        flood[1] = 0x10;  // announces 1 MiB
        flood[2] = 0x00;
        flood[3] = 0x00;
        // The server answers and closes while we are still sending.
        std::thread writer([&] {
            // The server may close in the middle of this send, and an exception leaving a thread's
            // function would terminate the whole test program.
            try {
                client->SendRaw(flood);
            } catch (const std::exception&) {}
        });
        auto m = client->Receive(5000ms);
        // Joined before the first ASSERT, because a fatal failure returns at once and destroying a
        // thread that is still joinable terminates the program.
        writer.join();
        ASSERT_TRUE(m);
        EXPECT_EQ(std::get<proto::ErrorResponse>(*m).code, proto::error_code::frame_too_large);
    }
    ExpectNormalClientServed();
}

TEST_F(HostileClients, SlowButSteadyClientIsServed) {
    Start();
    auto client = Connect();
    // One byte per send, so the header as well as the payload can arrive in pieces and has to be
    // put together across reads.
    for (std::uint8_t b : proto::Encode(proto::PingRequest{9})) {
        client->SendRaw(std::vector<std::uint8_t>{b});
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(client->Receive(), proto::Message(proto::PongResponse{9}));
}

TEST_F(HostileClients, IdleConnectionIsClosed) {
    Options options;
    options.idle_timeout_ms = 200;
    Start(options);
    auto client = Connect();
    const auto opened = std::chrono::steady_clock::now();
    EXPECT_TRUE(client->WaitClosed(3000ms));
    // Less than the 200 ms timeout, because the server's clock may start before Connect returns
    // and `opened` is taken.
    EXPECT_GE(std::chrono::steady_clock::now() - opened, 150ms);
    // Trickling bytes does not keep a request alive past the timeout either.
    auto trickler = Connect();
    const auto f = proto::Encode(proto::PingRequest{1});
    bool closed = false;
    // Stops one byte short, so the request is never complete and no pong can be due.
    for (std::size_t i = 0; i + 1 < f.size() && !closed; ++i) {
        try {
            trickler->SendRaw(std::vector<std::uint8_t>{f[i]});
        } catch (const std::exception&) {
            break;
        }
        // Also serves as the pause between bytes: 60 ms is shorter than the timeout, so no single
        // gap is long enough to count as idle.
        closed = trickler->WaitClosed(60ms);
    }
    // A failed send leaves the loop with `closed` still false, so the close is confirmed here.
    EXPECT_TRUE(closed || trickler->WaitClosed(3000ms));
    ExpectNormalClientServed();
}

TEST_F(HostileClients, PipeliningWithoutReadingDoesNotStallOthers) {
    Start();
    std::atomic<bool> stop{false};
    std::thread flooder([&] {
        TestClient client(port_);
        std::vector<std::uint8_t> burst;
        for (int i = 0; i < 1000; ++i) {
            const auto f = proto::Encode(proto::LastTransactionsRequest{static_cast<std::uint32_t>(i), 1000, 1});
            // The requests are joined into one buffer, so each send carries 1000 of them and no
            // reply is ever read.
            burst.insert(burst.end(), f.begin(), f.end());
        }
        // Writes block once the server stops reading; give up after a while.
        for (int i = 0; i < 50 && !stop; ++i) {
            try {
                client.SendRaw(burst);
            } catch (const std::exception&) {
                break;
            }
        }
    });
    std::this_thread::sleep_for(300ms);
    ExpectNormalClientServed();
    // Set before Stop, so that the flooder starts no further burst once its blocked write returns.
    // The flag alone would not wake it, as it is looked at only between sends, and join would then
    // wait on that write.
    stop = true;
    sim_->Stop();  // unblocks the flooder's write
    flooder.join();
}

}  // namespace
}  // namespace pcpos::simulator::test
