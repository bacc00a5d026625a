#include "simulator/Simulator.h"

#include "simulator/Journal.h"
#include "simulator/ListenSocket.h"
#include "simulator/SerialServer.h"
#include "simulator/Terminal.h"
#include "simulator/Trace.h"

#include <asio.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

namespace pcpos::simulator {

namespace {

namespace proto = pcpos::protocol;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadChunk = 16 * 1024;
// Stop turning requests into answers once this much output waits to be sent;
// a client that pipelines but never reads cannot grow our memory further.
constexpr std::size_t kOutputHighWater = 256 * 1024;
// After an error answer: how long, and how much, to read and discard before
// closing, so that unread input does not turn the close into a reset that
// could destroy the answer before the client reads it.
constexpr auto kDrainTime = std::chrono::seconds(2);
constexpr std::size_t kDrainLimit = 1024 * 1024;

std::string EndpointText(const tcp::endpoint& e) {
    const auto address = e.address();
    std::string host = address.to_string();
    if (address.is_v6()) host = "[" + host + "]";
    return host + ":" + std::to_string(e.port());
}

Terminal::Settings TerminalSettings(const Options& o) {
    Terminal::Settings s;
    s.default_outcome = o.default_outcome;
    s.decline_code = o.decline_code;
    s.late_ms = o.late_ms;
    s.journal_size = o.journal_size;
    s.abort_delay_ms = o.abort_delay_ms;
    s.serial_number = o.serial_number;
    s.model = o.model;
    return s;
}

/// What every connection shares. Connections hold it by shared_ptr so that
/// handlers destroyed late (at io_context teardown) never outlive it.
struct Shared {
    explicit Shared(Options o)
        : options(std::move(o)),
          terminal(TerminalSettings(options)),
          trace(!options.quiet, options.trace_sink, options.trace_json) {}

    Options options;
    Terminal terminal;
    Trace trace;
};

/// One TCP client: framing, reads and writes, back-pressure, the idle
/// deadline, close and drain, and the traces. What the client is answered is
/// its Session's to say; this carries out the actions.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(tcp::socket socket, std::shared_ptr<Shared> shared)
        : socket_(std::move(socket)),
          shared_(std::move(shared)),
          session_(shared_->terminal),
          idle_timer_(socket_.get_executor()),
          late_timer_(socket_.get_executor()) {}

    void Start() {
        asio::error_code ec;
        socket_.set_option(tcp::no_delay(true), ec);
        if (shared_->trace.Enabled()) {
            const auto remote = socket_.remote_endpoint(ec);
            peer_ = ec ? "?" : EndpointText(remote);
            shared_->trace.Event(peer_, "connected");
        }
        SetDeadline(Clock::now() + IdleTimeout());
        Read();
    }

private:
    enum class State { open, closing, closed };

    std::chrono::milliseconds IdleTimeout() const {
        return std::chrono::milliseconds(shared_->options.idle_timeout_ms);
    }

    static Session::Time Now() { return std::chrono::system_clock::now(); }

    // ---- I/O ------------------------------------------------------------------

    void Read() {
        // While a listing is under way its answer is not yet queued: reading on
        // would let a pipelining client buffer requests without limit.
        if (reading_ || writing_ || session_.Listing() || state_ != State::open) return;
        reading_ = true;
        socket_.async_read_some(
            asio::buffer(input_),
            [self = shared_from_this()](const asio::error_code& ec, std::size_t n) { self->OnRead(ec, n); });
    }

    void OnRead(const asio::error_code& ec, std::size_t n) {
        reading_ = false;
        if (state_ == State::closed) return;
        if (state_ == State::closing) {
            drained_ += n;
            if (ec || drained_ > kDrainLimit) {
                CloseNow("closed");
            } else {
                Drain();
            }
            return;
        }
        if (ec) {
            PeerGone(ec);
            return;
        }
        decoder_.Feed(input_.data(), n);
        Process();
    }

    /// Turns buffered frames into answers until the input is used up or enough
    /// output waits; then writes, and reads once nothing is being written.
    void Process() {
        while (state_ == State::open && !session_.Listing() && output_.size() < kOutputHighWater) {
            std::optional<proto::Message> message;
            try {
                message = decoder_.Next();
            } catch (const proto::ProtocolError& e) {
                shared_->trace.BadIn(peer_, e);
                CarryOut(session_.Refuse(e, Now()));
                break;
            }
            if (!message) break;
            shared_->trace.FrameIn(peer_, *message);
            CarryOut(session_.Receive(*message, Now()));
        }
        Write();
        Read();
    }

    void Write() {
        if (writing_ || output_.empty() || state_ == State::closed) return;
        writing_ = true;
        std::swap(output_, sending_);
        output_.clear();
        asio::async_write(socket_, asio::buffer(sending_),
                          [self = shared_from_this()](const asio::error_code& ec, std::size_t) { self->OnWrite(ec); });
    }

    void OnWrite(const asio::error_code& ec) {
        writing_ = false;
        if (state_ == State::closed) return;
        if (ec) {
            CarryOut(session_.Gone(Now()));
            CloseNow("closed (write failed: " + ec.message() + ")");
            return;
        }
        if (!output_.empty()) {
            Write();
        } else if (state_ == State::closing) {
            FinishClose();
        } else {
            Process();
        }
    }

    void PeerGone(const asio::error_code& ec) {
        const bool orderly = ec == asio::error::eof;
        CarryOut(session_.Gone(Now()));
        if (orderly && (writing_ || !output_.empty() || session_.Listing())) {
            // The client finished sending; let it have what is already answered.
            state_ = State::closing;
            Write();
            return;
        }
        CloseNow(orderly ? "closed by peer" : "closed (" + ec.message() + ")");
    }

    /// Sends what is queued, then shuts the sending side and drains.
    void BeginClose() {
        if (state_ != State::open) return;
        state_ = State::closing;
        if (!writing_ && output_.empty()) FinishClose();
    }

    void FinishClose() {
        asio::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        SetDeadline(Clock::now() + kDrainTime);
        Drain();
    }

    void Drain() {
        if (reading_ || state_ != State::closing) return;
        reading_ = true;
        socket_.async_read_some(
            asio::buffer(input_),
            [self = shared_from_this()](const asio::error_code& ec, std::size_t n) { self->OnRead(ec, n); });
    }

    void CloseNow(std::string_view why) {
        if (state_ == State::closed) return;
        state_ = State::closed;
        asio::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
        idle_timer_.cancel();
        late_timer_.cancel();
        shared_->trace.Event(peer_, why);
    }

    // ---- idle deadline ------------------------------------------------------------

    /// Moving the deadline later costs nothing; the timer notices when it fires.
    void SetDeadline(Clock::time_point when) {
        deadline_ = when;
        if (when < armed_) Arm(when);
    }

    void Arm(Clock::time_point when) {
        armed_ = when;
        idle_timer_.expires_at(when);
        idle_timer_.async_wait([self = shared_from_this()](const asio::error_code& ec) {
            if (!ec) self->OnDeadline();
        });
    }

    void OnDeadline() {
        if (state_ == State::closed) return;
        if (Clock::now() < deadline_) {
            Arm(deadline_);
            return;
        }
        armed_ = Clock::time_point::max();
        if (state_ == State::closing) {
            CloseNow("closed");
        } else {
            CloseNow(decoder_.Buffered() > 0 ? "closed: request incomplete after idle timeout"
                                             : "closed: idle timeout");
        }
    }

    // ---- the session's events ---------------------------------------------------------

    void OnLate(std::uint64_t hold) {
        if (state_ != State::open) return;
        CarryOut(session_.LateDue(hold, Now()));
        Write();
    }

    void OnListingStep() {
        if (!session_.Listing() || state_ == State::closed) return;
        CarryOut(session_.Step());
        if (session_.Listing()) return;  // the next step is posted
        if (state_ == State::open) {
            Process();
        } else {
            Write();  // the client has finished sending and waits for this answer
        }
    }

    // ---- carrying out what the session asks -----------------------------------------------

    void CarryOut(Actions actions) {
        for (Action& a : actions) std::visit([this](auto& act) { Perform(act); }, a);
    }

    void Perform(action::Send& a) {
        shared_->trace.FrameOut(peer_, a.message);
        output_.insert(output_.end(), a.frame.begin(), a.frame.end());
    }

    void Perform(action::SendRaw& a) {
        shared_->trace.RawOut(peer_, a.what, a.bytes.data(), a.bytes.size());
        output_.insert(output_.end(), a.bytes.begin(), a.bytes.end());
    }

    void Perform(action::CloseNow& a) { CloseNow(a.reason); }

    void Perform(action::CloseAfterSending&) { BeginClose(); }

    void Perform(action::StartLateTimer& a) {
        late_timer_.expires_after(a.delay);
        late_timer_.async_wait([self = shared_from_this(), hold = a.hold](const asio::error_code& ec) {
            if (!ec) self->OnLate(hold);
        });
    }

    void Perform(action::StopLateTimer&) { late_timer_.cancel(); }

    void Perform(action::SuspendIdle&) { SetDeadline(Clock::time_point::max()); }

    void Perform(action::RestartIdle&) { SetDeadline(Clock::now() + IdleTimeout()); }

    // A listing yields the thread between its steps, so that the other
    // connections on it are served meanwhile.
    void Perform(action::StepLater&) {
        asio::post(socket_.get_executor(), [self = shared_from_this()] { self->OnListingStep(); });
    }

    tcp::socket socket_;
    std::shared_ptr<Shared> shared_;
    Session session_;
    asio::steady_timer idle_timer_;
    asio::steady_timer late_timer_;
    std::string peer_;
    State state_ = State::open;
    bool reading_ = false;
    bool writing_ = false;
    std::size_t drained_ = 0;
    Clock::time_point deadline_ = Clock::time_point::max();
    Clock::time_point armed_ = Clock::time_point::max();
    proto::FrameDecoder decoder_;
    std::array<std::uint8_t, kReadChunk> input_{};
    std::vector<std::uint8_t> output_;
    std::vector<std::uint8_t> sending_;
};

}  // namespace

// ---- Simulator ----------------------------------------------------------------------

struct Simulator::Impl {
    explicit Impl(Options o) : options(std::move(o)) {}

    void Accept() {
        auto& target = *contexts[next_context++ % contexts.size()];
        acceptor->async_accept(target, [this, ctx = &target](const asio::error_code& ec, tcp::socket socket) {
            if (ec == asio::error::operation_aborted || !acceptor->is_open()) return;
            if (ec) {
                // Out of descriptors and the like: try again shortly instead of spinning.
                shared->trace.Event("listener", "accept failed: " + ec.message());
                retry_timer->expires_after(std::chrono::milliseconds(100));
                retry_timer->async_wait([this](const asio::error_code& e) {
                    if (!e) Accept();
                });
                return;
            }
            // The connection lives on the context that owns its socket; start it there.
            auto connection = std::make_shared<Connection>(std::move(socket), shared);
            asio::post(*ctx, [connection] { connection->Start(); });
            Accept();
        });
    }

    Options options;
    std::shared_ptr<Shared> shared;
    std::vector<std::unique_ptr<asio::io_context>> contexts;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
    std::vector<std::thread> threads;
    std::unique_ptr<tcp::acceptor> acceptor;
    std::unique_ptr<asio::steady_timer> retry_timer;
    std::shared_ptr<SerialServer> line;
    std::string device;
    std::size_t next_context = 0;
    std::uint16_t port = 0;
    bool running = false;
    std::mutex mutex;
};

Simulator::Simulator(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

Simulator::~Simulator() { Stop(); }

std::uint16_t Simulator::Start() {
    Impl& s = *impl_;
    std::lock_guard lock(s.mutex);
    if (s.running) return s.port;
    if (!s.shared) s.shared = std::make_shared<Shared>(s.options);

    unsigned n = s.options.io_threads;
    if (n == 0) n = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    // A line has one peer: one thread serves it.
    if (!s.options.serial.empty()) n = 1;
    s.contexts.clear();
    for (unsigned i = 0; i < n; ++i) s.contexts.push_back(std::make_unique<asio::io_context>(1));

    if (!s.options.serial.empty()) {
        try {
            s.line = SerialServer::Open(*s.contexts.front(), s.options.serial, s.shared->terminal, s.shared->trace,
                                        std::chrono::milliseconds(s.options.idle_timeout_ms), s.shared);
        } catch (const std::exception&) {
            s.contexts.clear();
            throw;
        }
        s.device = s.line->ClientDevice();
        s.port = 0;
        s.line->Start();
    } else {
        const std::string where = s.options.listen + ":" + std::to_string(s.options.port);
        try {
            const tcp::endpoint endpoint(asio::ip::make_address(s.options.listen), s.options.port);
            s.acceptor = std::make_unique<tcp::acceptor>(*s.contexts.front());
            s.acceptor->open(endpoint.protocol());
            ClaimAddress(*s.acceptor);
            s.acceptor->bind(endpoint);
            s.acceptor->listen(asio::socket_base::max_listen_connections);
            s.port = s.acceptor->local_endpoint().port();
        } catch (const std::system_error& e) {
            s.acceptor.reset();
            s.contexts.clear();
            throw std::runtime_error("cannot listen on " + where + ": " + e.code().message());
        }
        s.retry_timer = std::make_unique<asio::steady_timer>(*s.contexts.front());
        s.Accept();
    }

    for (auto& context : s.contexts) {
        s.guards.push_back(asio::make_work_guard(*context));
        s.threads.emplace_back([ctx = context.get()] { ctx->run(); });
    }
    s.running = true;
    return s.port;
}

void Simulator::Stop() {
    Impl& s = *impl_;
    std::lock_guard lock(s.mutex);
    if (!s.running) return;
    s.guards.clear();
    for (auto& context : s.contexts) context->stop();
    for (auto& thread : s.threads) thread.join();
    s.threads.clear();
    // Destroying the contexts destroys the pending handlers and with them the
    // connections (their sockets close).
    s.retry_timer.reset();
    s.acceptor.reset();
    s.line.reset();
    s.contexts.clear();
    s.shared->trace.Flush();
    s.running = false;
}

std::uint16_t Simulator::Port() const { return impl_->port; }

std::string Simulator::Device() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->device;
}

const Options& Simulator::GetOptions() const { return impl_->options; }

std::vector<JournalEntry> Simulator::Journal() const {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->shared) return {};
    const simulator::Journal& journal = impl_->shared->terminal.GetJournal();
    return journal.Newest(journal.size());
}

}  // namespace pcpos::simulator
