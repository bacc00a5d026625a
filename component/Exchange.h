#pragma once
// One request/answer exchange with the terminal over a fresh link (a TCP
// connection or the serial line, Link.h): connect or open (retried within the
// connect budget), write the request frame, read frames until the answer to
// it arrives. Runs entirely on the io_context it is
// started on; the completion is called exactly once, on that context's thread,
// whatever happens (answer, timeout, abort, broken or garbled connection).
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Link.h"
#include "Timing.h"
#include "protocol/Protocol.h"

namespace pcpos::component {

enum class ExchangeEnd {
    Answered,        // `answer` holds the terminal's answer (or its error frame)
    ConnectFailed,   // no connection within the connect budget; nothing was sent
    TimedOut,        // the request went out, no answer in time
    Aborted,         // Abort() was called
    ProtocolError,   // the terminal sent something we cannot read
    ConnectionLost,  // the connection broke after the request went out
};

struct ExchangeOutcome {
    ExchangeEnd end = ExchangeEnd::Answered;
    // The terminal's answer: set for Answered, and also for Aborted/TimedOut
    // when the terminal confirmed the abort with a "sale_result".
    std::optional<protocol::Message> answer;
    std::string detail;  // readable cause for every end but a plain answer
};

struct ExchangeRequest {
    Destination destination;
    protocol::Message request;  // a SaleRequest or a LastTransactionsRequest
    // A sale is held by the terminal while it waits for the card, so ending
    // it early means telling the terminal ("abort" frame) and listening for a
    // moment: its answer may already be on the way and wins if it is final.
    std::optional<std::uint32_t> abortFrameId;
    ConnectTiming connect;
    ResponseTiming response;
};

class Exchange : public std::enable_shared_from_this<Exchange> {
public:
    using Completion = std::function<void(ExchangeOutcome)>;

    // Encodes the request first (throws protocol::ProtocolError when it
    // cannot be framed, before anything touches the network).
    static std::shared_ptr<Exchange> Start(asio::io_context& io, ExchangeRequest request, Completion done);

    // Thread-safe and idempotent; the outcome still arrives through the
    // completion (Aborted, or the terminal's final answer if it wins).
    void Abort();

    Exchange(asio::io_context& io, ExchangeRequest request, Completion done);
    ~Exchange();

private:
    enum class Phase { Connecting, Pausing, Talking, Aborting, Done };
    using Clock = std::chrono::steady_clock;

    void Attempt();
    void OnConnectTimeout();
    void AttemptFailed(const std::string& why);
    void Talk();
    void Queue(std::vector<std::uint8_t> frame, bool isAbortFrame);
    void WriteNext();
    void Read();
    void OnReadError(const asio::error_code& ec);
    void OnBytes(std::size_t n);
    bool OnMessage(protocol::Message& message);
    void OnResponseTimeout();
    void OnAbort();
    void BeginAbort(ExchangeEnd reason, std::string detail);
    void OnAbortUnconfirmed();
    void Arm(Millis after, void (Exchange::*onExpiry)());
    void Finish(ExchangeEnd end, std::string detail, std::optional<protocol::Message> answer = std::nullopt);
    std::string Where() const;

    asio::io_context& io_;
    ExchangeRequest req_;
    Completion done_;
    std::uint32_t requestId_ = 0;
    std::vector<std::uint8_t> requestFrame_;

    std::unique_ptr<Link> link_;
    asio::steady_timer timer_;
    std::uint64_t timerGeneration_ = 0;
    std::uint64_t socketGeneration_ = 0;
    Phase phase_ = Phase::Connecting;
    Clock::time_point budgetEnd_;
    int attempts_ = 0;

    struct Pending {
        std::vector<std::uint8_t> bytes;
        bool isAbortFrame;
    };
    std::vector<Pending> writeQueue_;
    bool writing_ = false;

    ExchangeEnd abortReason_ = ExchangeEnd::Aborted;
    std::string abortDetail_;

    protocol::FrameDecoder decoder_;
    std::array<std::uint8_t, 4096> readBuffer_{};
};

// Milliseconds as "1500 ms" for details.
std::string MillisText(Millis ms);

}  // namespace pcpos::component
