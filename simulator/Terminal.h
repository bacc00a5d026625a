// The terminal's behaviour apart from the line it is served on: outcomes by
// amount, the held sale and abort, the journal, listings and searches, what
// it says of itself to a search for terminals, the
// masking of what the client typed, and the errors a terminal answers.
//
// It has no sockets, threads or timers and reads no clock: a transport feeds
// a Session one decoded message (or one event) at a time, with the time it
// happened, and carries out the actions it gets back, in their order.
//
//   Terminal terminal(settings);          // shared by every connection
//   Session session(terminal);            // one per connection
//   for (auto& action : session.Receive(message, std::chrono::system_clock::now()))
//     ... send, close, start the late timer, ...
#pragma once

#include "protocol/Inputs.h"
#include "protocol/Protocol.h"
#include "simulator/Journal.h"
#include "simulator/Rules.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace pcpos::simulator {

// Journal entries a listing or search visits in one step, before the
// transport lets the other connections (and other threads adding sales) have
// their turn. Every listing takes the one journal lock in turn, so the step
// is kept short: with 1024 a ping on a thread shared with a listing waited
// 3.5 ms at the 99th percentile in bench_journal, with 256 about 1 ms.
inline constexpr std::size_t kListingStep = 256;

/// What a Session asks of its transport.
namespace action {

/// Queue one frame; `frame` is `message` encoded (header included).
struct Send {
    protocol::Message message;
    std::vector<std::uint8_t> frame;
};
/// Queue bytes that are not a frame of ours; `what` names them in traces.
struct SendRaw {
    std::vector<std::uint8_t> bytes;
    std::string what;
};
/// Close at once, without sending what is queued; `reason` is for traces.
struct CloseNow {
    std::string reason;
};
/// Send what is queued, then close.
struct CloseAfterSending {};
/// Call Session::LateDue(hold) after `delay`, unless stopped first.
struct StartLateTimer {
    std::uint64_t hold = 0;
    std::chrono::milliseconds delay{0};
};
struct StopLateTimer {};
/// A sale is held: no idle deadline until RestartIdle.
struct SuspendIdle {};
/// The idle deadline counts again from now.
struct RestartIdle {};
/// A listing has more to walk: serve the others, then call Session::Step().
/// Until it is answered, take no further requests, so answers stay in order.
struct StepLater {};

}  // namespace action

using Action =
    std::variant<action::Send, action::SendRaw, action::CloseNow, action::CloseAfterSending, action::StartLateTimer,
                 action::StopLateTimer, action::SuspendIdle, action::RestartIdle, action::StepLater>;
using Actions = std::vector<Action>;

/// What every connection shares: the settings, the journal and the sequence
/// of transaction numbers. Sessions on any thread may use it at once.
class Terminal {
public:
    struct Settings {
        Outcome default_outcome = Outcome::approve;
        std::string decline_code = "51";  ///< for the decline outcome
        std::uint32_t late_ms = 3000;     ///< delay of the late outcome
        std::size_t journal_size = 1000;
        std::uint32_t abort_delay_ms = 0;  ///< how late a held sale's answer to an abort comes
        /// What the terminal says of itself when a search asks ("identify").
        /// Each must pass protocol::IsIdentityText.
        std::string serial_number = "SIM-000001";
        std::string model = "pcpos-simulator";
    };

    explicit Terminal(Settings settings);
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    const Settings& GetSettings() const { return settings_; }
    const Journal& GetJournal() const { return journal_; }

private:
    friend class Session;

    Settings settings_;
    Journal journal_;
    std::atomic<std::uint64_t> sequence_{0};
};

/// One client's conversation with the terminal: at most one held sale and
/// one listing under way. Not for use by two threads at once.
class Session {
public:
    using Time = std::chrono::system_clock::time_point;

    explicit Session(Terminal& terminal);

    /// A decoded message from the client; `now` stamps what it journals.
    Actions Receive(const protocol::Message& message, Time now);
    /// Input that could not be decoded: answered with its error, then closed.
    Actions Refuse(const protocol::ProtocolError& error, Time now);
    /// The late timer started for `hold` has run out (the late outcome, or the
    /// abort delay of a sale being aborted).
    Actions LateDue(std::uint64_t hold, Time now);
    /// The client is gone (or cannot be written to): a held sale is abandoned.
    Actions Gone(Time now);
    /// One more step of the listing under way (after StepLater).
    Actions Step();

    bool Holding() const { return held_.has_value(); }
    bool Listing() const { return listing_.has_value(); }

private:
    /// A sale that waits for its answer (late or silent outcome).
    struct Held {
        protocol::SaleRequest request;
        std::uint64_t seq = 0;
        bool aborting = false;  ///< aborted; the answer waits out the abort delay
    };

    /// A listing or search under way. It holds no more than its answer can
    /// carry: the entries found so far, which fit one frame.
    struct ListingState {
        protocol::LogResult result;
        std::vector<protocol::SearchCondition> conditions;  // none: every entry
        std::size_t wanted = 0;                             // most entries to list
        std::size_t size = 0;                               // of the payload so far
        simulator::Journal::Cursor cursor;
    };

    void OnSale(const protocol::SaleRequest& typed, Time now, Actions& out);
    void OnAbort(const protocol::AbortRequest& abort, Time now, Actions& out);
    void EndHold(protocol::LogOutcome outcome, Time now, Actions& out);
    void StartListing(std::uint32_t id, std::vector<protocol::SearchCondition> conditions, std::size_t wanted,
                      Actions& out);
    bool StepListing(Actions& out);
    void FinishSale(const protocol::SaleRequest& sale, std::uint64_t seq, protocol::SaleOutcome outcome,
                    const std::string& code, bool card_read, Time now, Actions& out);
    void Journal(const protocol::SaleRequest& sale, std::uint64_t seq, const std::string& code,
                 protocol::LogOutcome outcome, bool card_read, Time now);
    static bool Answer(protocol::Message message, Actions& out);

    Terminal& terminal_;
    std::optional<Held> held_;
    std::optional<ListingState> listing_;
};

}  // namespace pcpos::simulator
