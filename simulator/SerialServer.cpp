/*
 * Serves one serial line: bytes read from the port go into a frame decoder, each decoded message
 * goes to the Session, and the actions it returns queue output, move timers or discard input.
 * Reading, processing and writing take turns, with Process as the hub that drains the decoder,
 * then starts a write or else the next read. Timers and posted listing steps enter the same path
 * from the side. The state flags have no lock, so all handlers must run on one thread.
 */
#include "simulator/SerialServer.h"

#include "simulator/LineDevice.h"
#include "simulator/Terminal.h"
#include "simulator/Trace.h"

#include <asio.hpp>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace pcpos::simulator {

namespace {

namespace proto = pcpos::protocol;

constexpr std::size_t kReadChunk = 16 * 1024;
// As on TCP: no more requests are turned into answers while this much waits.
constexpr std::size_t kOutputHighWater = 256 * 1024;

// Each pending handler holds a shared_ptr to the line, so the line lives until the last of them
// has run or been destroyed.
class Line final : public SerialServer, public std::enable_shared_from_this<Line> {
public:
    Line(asio::io_context& io, Terminal& terminal, Trace& trace, std::chrono::milliseconds idle,
         std::shared_ptr<const void> keep)
        : port_(io),
          terminal_(terminal),
          trace_(trace),
          keep_(std::move(keep)),
          session_(terminal_),
          idle_(idle),
          idle_timer_(io),
          late_timer_(io) {}

    ~Line() override {
        // Members are destroyed in reverse order, device_ before port_; closing here makes sure
        // the port is shut before device_ goes.
        asio::error_code ignored;
        port_.close(ignored);
    }

    void OpenDevice(const std::string& name) {
        device_.Open(port_, name);
        peer_ = device_.ClientDevice();
    }

    const std::string& ClientDevice() const override { return device_.ClientDevice(); }

    void Start() override {
        trace_.Event(peer_, "line open");
        Read();
    }

private:
    static Session::Time Now() { return std::chrono::system_clock::now(); }

    // ---- I/O ------------------------------------------------------------------

    void Read() {
        // One read at a time, as input_ is its only buffer. A read refused because of a write or a
        // listing is taken up again by Process, from OnWrite or OnListingStep.
        if (reading_ || writing_ || session_.Listing() || closed_) return;
        reading_ = true;
        port_.async_read_some(
            asio::buffer(input_),
            [self = shared_from_this()](const asio::error_code& ec, std::size_t n) { self->OnRead(ec, n); });
    }

    void OnRead(const asio::error_code& ec, std::size_t n) {
        reading_ = false;
        if (closed_) return;
        if (ec) {
            Fail("read failed: " + ec.message());
            return;
        }
        decoder_.Feed(input_.data(), n);
        Process();
    }

    void Process() {
        // The limit is checked before each message, not after: with 262143 bytes waiting one more
        // request is still answered, and its whole answer is queued beyond the 262144.
        while (!closed_ && !session_.Listing() && output_.size() < kOutputHighWater) {
            std::optional<proto::Message> message;
            try {
                message = decoder_.Next();
            } catch (const proto::ProtocolError& e) {
                trace_.BadIn(peer_, e);
                CarryOut(session_.Refuse(e, Now()));
                break;
            }
            if (!message) break;
            trace_.FrameIn(peer_, *message);
            // Skipping leaves silent_ set, so several aborts in a row all go unanswered; the first
            // message of another type ends the silence.
            if (silent_ && std::holds_alternative<proto::AbortRequest>(*message)) {
                trace_.Event(peer_, "not answered: the line is silent after the dropped sale");
                continue;
            }
            silent_ = false;
            CarryOut(session_.Receive(*message, Now()));
            // A "close" discarded the input: what was buffered belongs to it.
            if (discarded_) break;
        }
        discarded_ = false;
        Write();
        Read();
    }

    void Write() {
        if (writing_ || output_.empty() || closed_) return;
        writing_ = true;
        // The bytes being sent must not move or change until the write completes, so answers made
        // meanwhile collect in output_ and follow in the next write.
        std::swap(output_, sending_);
        output_.clear();
        asio::async_write(port_, asio::buffer(sending_),
                          [self = shared_from_this()](const asio::error_code& ec, std::size_t) { self->OnWrite(ec); });
    }

    void OnWrite(const asio::error_code& ec) {
        writing_ = false;
        if (closed_) return;
        if (ec) {
            Fail("write failed: " + ec.message());
            return;
        }
        if (!output_.empty()) {
            Write();
        } else {
            // Picks up frames that stayed in the decoder when the output limit stopped the loop,
            // and reads on if nothing new needs sending.
            Process();
        }
    }

    /// The device itself failed (unplugged, closed under us): nothing more
    /// can be served on it.
    void Fail(const std::string& why) {
        // Comes first so that a sale still held is journalled as abandoned. Once closed_ is set,
        // the handlers that the cancels and the close complete return without acting.
        CarryOut(session_.Gone(Now()));
        closed_ = true;
        asio::error_code ignored;
        idle_timer_.cancel();
        late_timer_.cancel();
        port_.close(ignored);
        trace_.Event(peer_, "line closed (" + why + ")");
    }

    void Discard(std::string_view why) {
        decoder_ = proto::FrameDecoder{};
        discarded_ = true;
        trace_.Event(peer_, why);
    }

    // ---- the idle deadline -------------------------------------------------------

    void RestartIdle() {
        // Cancelling cannot recall a wait that has already completed and is queued to run. Such a
        // handler carries an older generation number and so does nothing.
        const std::uint64_t generation = ++idle_generation_;
        idle_timer_.expires_after(idle_);
        idle_timer_.async_wait([self = shared_from_this(), generation](const asio::error_code& ec) {
            if (ec || generation != self->idle_generation_ || self->closed_) return;
            if (self->decoder_.Buffered() > 0) {
                self->decoder_ = proto::FrameDecoder{};
                self->trace_.Event(self->peer_, "discarded a request incomplete after the idle timeout");
            }
        });
    }

    // ---- carrying out what the session asks -----------------------------------------

    void CarryOut(Actions actions) {
        // Order matters: a refusal yields Send and then CloseAfterSending, so the error answer is
        // in output_ before the input is dropped.
        for (Action& a : actions) std::visit([this](auto& act) { Perform(act); }, a);
    }

    void Perform(action::Send& a) {
        trace_.FrameOut(peer_, a.message);
        output_.insert(output_.end(), a.frame.begin(), a.frame.end());
    }

    void Perform(action::SendRaw& a) {
        trace_.RawOut(peer_, a.what, a.bytes.data(), a.bytes.size());
        output_.insert(output_.end(), a.bytes.begin(), a.bytes.end());
    }

    // What was already read stays: the requests after it are the next
    // exchange's, and only an abort of the dropped sale goes unanswered.
    void Perform(action::CloseNow& a) {
        // Only answers not yet handed to a write are dropped; what is in sending_ still goes out.
        output_.clear();
        silent_ = true;
        trace_.Event(peer_, a.reason + "; the line is silent until the next request");
    }

    void Perform(action::CloseAfterSending&) { Discard("input discarded after the answer; the line stays open"); }

    void Perform(action::StartLateTimer& a) {
        late_timer_.expires_after(a.delay);
        // The hold number is the sale's sequence number; LateDue ignores it unless that same sale
        // is still held, which covers a wait that completed just before it was stopped.
        late_timer_.async_wait([self = shared_from_this(), hold = a.hold](const asio::error_code& ec) {
            if (!ec) self->OnLate(hold);
        });
    }

    void Perform(action::StopLateTimer&) { late_timer_.cancel(); }

    void Perform(action::SuspendIdle&) {
        ++idle_generation_;
        idle_timer_.cancel();
    }

    void Perform(action::RestartIdle&) { RestartIdle(); }

    void Perform(action::StepLater&) {
        // Posted rather than called, so that other handlers on the context run between two steps
        // of a long listing.
        asio::post(port_.get_executor(), [self = shared_from_this()] { self->OnListingStep(); });
    }

    void OnLate(std::uint64_t hold) {
        if (closed_) return;
        CarryOut(session_.LateDue(hold, Now()));
        // The result comes from a timer, outside Process, so the write has to be started here. If
        // one is under way, OnWrite sends the result next.
        Write();
    }

    void OnListingStep() {
        if (!session_.Listing() || closed_) return;
        CarryOut(session_.Step());
        if (session_.Listing()) return;
        // The finished answer is only queued so far; Process sends it and takes the requests that
        // waited behind the listing.
        Process();
    }

    asio::serial_port port_;
    LineDevice device_;
    Terminal& terminal_;
    Trace& trace_;
    // Owns what terminal_ and trace_ refer to. Declared before session_, it is released after it.
    std::shared_ptr<const void> keep_;
    Session session_;
    std::chrono::milliseconds idle_;
    asio::steady_timer idle_timer_;
    asio::steady_timer late_timer_;
    std::uint64_t idle_generation_ = 0;
    std::string peer_;
    bool closed_ = false;
    bool reading_ = false;
    bool writing_ = false;
    bool silent_ = false;
    bool discarded_ = false;
    proto::FrameDecoder decoder_;
    std::array<std::uint8_t, kReadChunk> input_{};
    std::vector<std::uint8_t> output_;
    std::vector<std::uint8_t> sending_;
};

}  // namespace

// Opening and starting are separate because Start uses shared_from_this, which needs the line to
// be owned by a shared_ptr already. If the device cannot be opened, the exception leaves here and
// the line is destroyed.
std::shared_ptr<SerialServer> SerialServer::Open(asio::io_context& io, const std::string& name, Terminal& terminal,
                                                 Trace& trace, std::chrono::milliseconds idle_timeout,
                                                 std::shared_ptr<const void> keep) {
    auto line = std::make_shared<Line>(io, terminal, trace, idle_timeout, std::move(keep));
    line->OpenDevice(name);
    return line;
}

}  // namespace pcpos::simulator
