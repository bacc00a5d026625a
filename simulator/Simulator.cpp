#include "simulator/Simulator.h"

#include "simulator/Calendar.h"
#include "protocol/CardMask.h"
#include "protocol/Inputs.h"
#include "simulator/Journal.h"
#include "simulator/ListenSocket.h"
#include "simulator/Trace.h"

#include <asio.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <limits>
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

constexpr char kTerminalId[] = "98760001";
constexpr char kMerchantId[] = "110000123456";
constexpr char kAbortCode[] = "17";           // customer cancellation
constexpr std::size_t kReadChunk = 16 * 1024;
// Stop turning requests into answers once this much output waits to be sent;
// a client that pipelines but never reads cannot grow our memory further.
constexpr std::size_t kOutputHighWater = 256 * 1024;
// After an error answer: how long, and how much, to read and discard before
// closing, so that unread input does not turn the close into a reset that
// could destroy the answer before the client reads it.
constexpr auto kDrainTime = std::chrono::seconds(2);
constexpr std::size_t kDrainLimit = 1024 * 1024;
constexpr std::uint32_t kOversizedAnnouncement = 1024 * 1024;
// Journal entries a listing or search visits before it lets the thread serve
// the other connections (and other threads add sales) again. Every thread's
// listings take the one journal lock in turn, so the step is kept short: with
// 1024 a ping on a thread shared with a listing waited 3.5 ms at the 99th
// percentile in bench_journal, with 256 about 1 ms.
constexpr std::size_t kListingStep = 256;

/// The card "read" for sale number `seq`. Only the masked form is ever made:
/// a full card number never exists in this program.
std::string masked_card(std::uint64_t seq) {
  static constexpr const char* kBins[] = {"603799", "610433", "627353", "589210", "603769"};
  char last_four[8];
  std::snprintf(last_four, sizeof last_four, "%04u", static_cast<unsigned>((seq * 7919 + 1234) % 10000));
  return proto::masked_card_number(kBins[seq % 5], 6, last_four);
}

/// ISO 8583 style processing code of each kind (docs/simulator.md).
const char* processing_code(proto::TransactionKind kind) {
  switch (kind) {
    case proto::TransactionKind::sale: return "000000";
    case proto::TransactionKind::bill_payment: return "500000";
    case proto::TransactionKind::identified_inquiry: return "310000";
    case proto::TransactionKind::government_inquiry: return "320000";
    case proto::TransactionKind::fixed_duty: return "510000";
    case proto::TransactionKind::food_basket: return "000001";
    case proto::TransactionKind::food_safety: return "000002";
  }
  return "000000";
}

/// The card a request names (already masked, checked by the decoder), else
/// one made up for this transaction.
std::string card_for(const proto::SaleRequest& request, std::uint64_t seq) {
  return request.card.empty() ? masked_card(seq) : request.card;
}

std::string digits(std::uint64_t value, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*llu", width, static_cast<unsigned long long>(value));
  return text;
}

std::string endpoint_text(const tcp::endpoint& e) {
  const auto address = e.address();
  std::string host = address.to_string();
  if (address.is_v6()) host = "[" + host + "]";
  return host + ":" + std::to_string(e.port());
}

/// What every connection shares. Connections hold it by shared_ptr so that
/// handlers destroyed late (at io_context teardown) never outlive it.
struct Shared {
  explicit Shared(Options o)
      : options(std::move(o)),
        journal(options.journal_size),
        trace(!options.quiet, options.trace_sink, options.trace_json) {}

  Options options;
  Journal journal;
  Trace trace;
  std::atomic<std::uint64_t> sequence{0};
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, std::shared_ptr<Shared> shared)
      : socket_(std::move(socket)),
        shared_(std::move(shared)),
        idle_timer_(socket_.get_executor()),
        late_timer_(socket_.get_executor()) {}

  void start() {
    asio::error_code ec;
    socket_.set_option(tcp::no_delay(true), ec);
    if (shared_->trace.enabled()) {
      const auto remote = socket_.remote_endpoint(ec);
      peer_ = ec ? "?" : endpoint_text(remote);
      shared_->trace.event(peer_, "connected");
    }
    set_deadline(Clock::now() + idle_timeout());
    read();
  }

 private:
  enum class State { open, closing, closed };

  /// A sale that waits for its answer (late or silent outcome).
  struct Held {
    proto::SaleRequest request;
    std::uint64_t seq = 0;
  };

  /// A listing or search under way. It holds no more than its answer can
  /// carry: the entries found so far, which fit one frame.
  struct Listing {
    proto::LogResult result;
    std::vector<proto::SearchCondition> conditions;  // none: every entry
    std::size_t wanted = 0;                           // most entries to list
    std::size_t size = 0;                             // of the payload so far
    Journal::Cursor cursor;
  };

  std::chrono::milliseconds idle_timeout() const {
    return std::chrono::milliseconds(shared_->options.idle_timeout_ms);
  }

  // ---- I/O ------------------------------------------------------------------

  void read() {
    // While a listing is under way its answer is not yet queued: reading on
    // would let a pipelining client buffer requests without limit.
    if (reading_ || writing_ || listing_ || state_ != State::open) return;
    reading_ = true;
    socket_.async_read_some(asio::buffer(input_),
                            [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
                              self->on_read(ec, n);
                            });
  }

  void on_read(const asio::error_code& ec, std::size_t n) {
    reading_ = false;
    if (state_ == State::closed) return;
    if (state_ == State::closing) {
      drained_ += n;
      if (ec || drained_ > kDrainLimit) {
        close_now("closed");
      } else {
        drain();
      }
      return;
    }
    if (ec) {
      peer_gone(ec);
      return;
    }
    decoder_.feed(input_.data(), n);
    process();
  }

  /// Turns buffered frames into answers until the input is used up or enough
  /// output waits; then writes, and reads once nothing is being written.
  void process() {
    while (state_ == State::open && !listing_ && output_.size() < kOutputHighWater) {
      std::optional<proto::Message> message;
      try {
        message = decoder_.next();
      } catch (const proto::ProtocolError& e) {
        shared_->trace.bad_in(peer_, e);
        answer(proto::ErrorResponse{e.request_id().value_or(0), e.code(), e.what()});
        end_hold(proto::LogOutcome::abandoned);
        begin_close();
        break;
      }
      if (!message) break;
      shared_->trace.frame_in(peer_, *message);
      handle(*message);
    }
    write();
    read();
  }

  void write() {
    if (writing_ || output_.empty() || state_ == State::closed) return;
    writing_ = true;
    std::swap(output_, sending_);
    output_.clear();
    asio::async_write(socket_, asio::buffer(sending_),
                      [self = shared_from_this()](const asio::error_code& ec, std::size_t) {
                        self->on_write(ec);
                      });
  }

  void on_write(const asio::error_code& ec) {
    writing_ = false;
    if (state_ == State::closed) return;
    if (ec) {
      end_hold(proto::LogOutcome::abandoned);
      close_now("closed (write failed: " + ec.message() + ")");
      return;
    }
    if (!output_.empty()) {
      write();
    } else if (state_ == State::closing) {
      finish_close();
    } else {
      process();
    }
  }

  void peer_gone(const asio::error_code& ec) {
    const bool orderly = ec == asio::error::eof;
    end_hold(proto::LogOutcome::abandoned);
    if (orderly && (writing_ || !output_.empty() || listing_)) {
      // The client finished sending; let it have what is already answered.
      state_ = State::closing;
      write();
      return;
    }
    close_now(orderly ? "closed by peer" : "closed (" + ec.message() + ")");
  }

  /// Sends what is queued, then shuts the sending side and drains.
  void begin_close() {
    if (state_ != State::open) return;
    state_ = State::closing;
    if (!writing_ && output_.empty()) finish_close();
  }

  void finish_close() {
    asio::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
    set_deadline(Clock::now() + kDrainTime);
    drain();
  }

  void drain() {
    if (reading_ || state_ != State::closing) return;
    reading_ = true;
    socket_.async_read_some(asio::buffer(input_),
                            [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
                              self->on_read(ec, n);
                            });
  }

  void close_now(std::string_view why) {
    if (state_ == State::closed) return;
    state_ = State::closed;
    asio::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    idle_timer_.cancel();
    late_timer_.cancel();
    shared_->trace.event(peer_, why);
  }

  // ---- idle deadline ------------------------------------------------------------

  /// Moving the deadline later costs nothing; the timer notices when it fires.
  void set_deadline(Clock::time_point when) {
    deadline_ = when;
    if (when < armed_) arm(when);
  }

  void arm(Clock::time_point when) {
    armed_ = when;
    idle_timer_.expires_at(when);
    idle_timer_.async_wait([self = shared_from_this()](const asio::error_code& ec) {
      if (!ec) self->on_deadline();
    });
  }

  void on_deadline() {
    if (state_ == State::closed) return;
    if (Clock::now() < deadline_) {
      arm(deadline_);
      return;
    }
    armed_ = Clock::time_point::max();
    if (state_ == State::closing) {
      close_now("closed");
    } else {
      close_now(decoder_.buffered() > 0 ? "closed: request incomplete after idle timeout"
                                        : "closed: idle timeout");
    }
  }

  // ---- requests -------------------------------------------------------------------

  void handle(const proto::Message& message) {
    if (!held_) set_deadline(Clock::now() + idle_timeout());
    if (const auto* sale = std::get_if<proto::SaleRequest>(&message)) {
      on_sale(*sale);
    } else if (const auto* ping = std::get_if<proto::PingRequest>(&message)) {
      answer(proto::PongResponse{ping->id});
    } else if (const auto* log = std::get_if<proto::LastTransactionsRequest>(&message)) {
      on_last_transactions(*log);
    } else if (const auto* abort = std::get_if<proto::AbortRequest>(&message)) {
      on_abort(*abort);
    } else if (const auto* search = std::get_if<proto::SearchRequest>(&message)) {
      on_search(*search);
    } else {
      answer(proto::ErrorResponse{proto::id_of(message), std::string(proto::error_code::unexpected_type),
                                  "unexpected message type '" +
                                      std::string(proto::type_name(message)) + "' from a client"});
      end_hold(proto::LogOutcome::abandoned);
      begin_close();
    }
  }

  void on_sale(const proto::SaleRequest& typed) {
    // What the client typed is held, journalled and echoed with card numbers
    // masked; only the outcome is decided on the amount as it came.
    proto::Message masked = typed;
    proto::mask_card_numbers_in(masked);
    const auto& sale = std::get<proto::SaleRequest>(masked);
    if (held_) {
      answer(proto::ErrorResponse{sale.id, std::string(proto::error_code::busy),
                                  "sale " + std::to_string(held_->request.id) +
                                      " is still in progress on this connection"});
      return;
    }
    const Options& o = shared_->options;
    const Decision d = decide(typed.amount, o.default_outcome, o.decline_code);
    const std::uint64_t seq = ++shared_->sequence;
    switch (d.outcome) {
      case Outcome::approve:
        finish_sale(sale, seq, proto::SaleOutcome::approved, "00", true);
        break;
      case Outcome::decline:
        finish_sale(sale, seq, proto::SaleOutcome::declined, d.response_code, d.card_read);
        break;
      case Outcome::late:
      case Outcome::silent:
        held_ = Held{sale, seq};
        set_deadline(Clock::time_point::max());
        if (d.outcome == Outcome::late) {
          late_timer_.expires_after(std::chrono::milliseconds(o.late_ms));
          late_timer_.async_wait([self = shared_from_this(), seq](const asio::error_code& ec) {
            if (!ec) self->on_late(seq);
          });
        }
        break;
      case Outcome::drop:
        journal(sale, seq, "", proto::LogOutcome::dropped, true);
        close_now("dropped the connection (outcome drop)");
        break;
      case Outcome::garbage: {
        journal(sale, seq, "", proto::LogOutcome::garbage, true);
        static constexpr std::uint8_t kGarbage[] = {0x00, 0x00, 0x00, 0x18, 0x00, 0xff, 'N',  'O',
                                                    'T',  ' ',  'J',  'S',  'O',  'N',  ' ',  0x01,
                                                    0x02, 0x03, 'g',  'a',  'r',  'b',  'a',  'g',
                                                    'e',  '!',  0xfe, 0x7f};
        raw(kGarbage, sizeof kGarbage, "garbage");
        begin_close();
        break;
      }
      case Outcome::oversized: {
        journal(sale, seq, "", proto::LogOutcome::oversized, true);
        std::array<std::uint8_t, 4 + 16> bytes{};
        bytes[0] = static_cast<std::uint8_t>(kOversizedAnnouncement >> 24);
        bytes[1] = static_cast<std::uint8_t>(kOversizedAnnouncement >> 16);
        bytes[2] = static_cast<std::uint8_t>(kOversizedAnnouncement >> 8);
        bytes[3] = static_cast<std::uint8_t>(kOversizedAnnouncement);
        std::fill(bytes.begin() + 4, bytes.end(), static_cast<std::uint8_t>('{'));
        raw(bytes.data(), bytes.size(), "header announcing " +
                                            std::to_string(kOversizedAnnouncement) + " bytes");
        begin_close();
        break;
      }
    }
  }

  void on_late(std::uint64_t seq) {
    if (state_ != State::open || !held_ || held_->seq != seq) return;
    const Held held = std::move(*held_);
    held_.reset();
    set_deadline(Clock::now() + idle_timeout());
    finish_sale(held.request, held.seq, proto::SaleOutcome::approved, "00", true);
    write();
  }

  void on_abort(const proto::AbortRequest& abort) {
    if (!held_ || held_->request.id != abort.target) {
      answer(proto::ErrorResponse{abort.id, std::string(proto::error_code::no_held_sale),
                                  "no sale with id " + std::to_string(abort.target) +
                                      " is in progress on this connection"});
      return;
    }
    late_timer_.cancel();
    const Held held = std::move(*held_);
    held_.reset();
    set_deadline(Clock::now() + idle_timeout());
    finish_sale(held.request, held.seq, proto::SaleOutcome::aborted, kAbortCode, true);
  }

  /// A held sale that ends without an answer (the connection goes away).
  void end_hold(proto::LogOutcome outcome) {
    if (!held_) return;
    late_timer_.cancel();
    journal(held_->request, held_->seq, "", outcome, true);
    held_.reset();
  }

  void on_last_transactions(const proto::LastTransactionsRequest& request) {
    if (request.count <= 0) {
      answer(proto::LogResult{request.id, 0, "OK", {}});
      return;
    }
    start_listing(request.id, {}, static_cast<std::size_t>(request.count));
  }

  void on_search(const proto::SearchRequest& request) {
    std::string problem;  // the decoder has refused malformed queries already
    // Masked like the journal it searches, so a card-shaped order id finds
    // the entry that holds it masked.
    start_listing(request.id, proto::parse_search_query(proto::mask_card_numbers(request.query), problem),
                  std::numeric_limits<std::size_t>::max());
  }

  // A listing walks the journal newest first, a step at a time, and ends as
  // soon as its answer is full: `wanted` entries, or the next one would take
  // the answer past the frame limit. Between steps the thread serves the
  // other connections, so neither a big journal nor a pipelining client
  // holds them up; this connection takes its next request once the answer
  // is queued, which keeps answers in order.
  void start_listing(std::uint32_t id, std::vector<proto::SearchCondition> conditions, std::size_t wanted) {
    Listing listing;
    listing.result = proto::LogResult{id, 0, "OK", {}};
    listing.size = proto::encode_payload(listing.result).size();
    listing.conditions = std::move(conditions);
    listing.wanted = wanted;
    listing.cursor = shared_->journal.newest_first();
    listing_ = std::move(listing);
    if (!step_listing()) next_listing_step();
  }

  void next_listing_step() {
    asio::post(socket_.get_executor(), [self = shared_from_this()] { self->on_listing_step(); });
  }

  void on_listing_step() {
    if (!listing_) return;
    if (state_ == State::closed) {
      listing_.reset();
      return;
    }
    if (!step_listing()) {
      next_listing_step();
      return;
    }
    if (!held_) set_deadline(Clock::now() + idle_timeout());
    if (state_ == State::open) {
      process();
    } else {
      write();  // the client has finished sending and waits for this answer
    }
  }

  /// One step of the listing; true once it is answered.
  bool step_listing() {
    Listing& l = *listing_;
    bool full = false;
    const bool more = shared_->journal.walk(l.cursor, kListingStep, [&](const proto::LogEntry& entry) {
      if (!proto::matches(entry, l.conditions)) return true;
      std::size_t size = 0;
      try {
        size = proto::encoded_size(entry) + (l.result.entries.empty() ? 0 : 1);
      } catch (const proto::ProtocolError&) {
        return true;  // cannot be sent at all; leaving it out keeps the others
      }
      if (l.size + size > proto::kMaxFrame) {
        full = true;
        return false;
      }
      l.size += size;
      l.result.entries.push_back(entry);
      full = l.result.entries.size() >= l.wanted;
      return !full;
    });
    if (more && !full) return false;
    const proto::LogResult result = std::move(l.result);
    listing_.reset();
    answer(result);
    return true;
  }

  // ---- answers --------------------------------------------------------------------

  void finish_sale(const proto::SaleRequest& sale, std::uint64_t seq, proto::SaleOutcome outcome,
                   const std::string& code, bool card_read) {
    const Stamp stamp = terminal_stamp(std::chrono::system_clock::now());
    proto::SaleResult r;
    r.id = sale.id;
    r.outcome = outcome;
    r.response_code = code;
    r.response_msg = std::string(response_message(code));
    r.rrn = card_read && outcome == proto::SaleOutcome::approved ? rrn(seq) : "";
    r.transaction_no = digits(seq % 1000000, 6);
    r.terminal_id = kTerminalId;
    r.merchant_id = kMerchantId;
    r.card_no = card_read ? card_for(sale, seq) : "";
    r.processing_code = processing_code(sale.kind);
    r.date = stamp.date;
    r.time = stamp.time;
    r.order_id = sale.order_id;
    r.optional_field = "pcpos-simulator";

    proto::LogOutcome logged = outcome == proto::SaleOutcome::approved   ? proto::LogOutcome::approved
                               : outcome == proto::SaleOutcome::declined ? proto::LogOutcome::declined
                                                                         : proto::LogOutcome::aborted;
    // What the client cannot be told must not be journalled either.
    if (!answer(r)) return;
    shared_->journal.add(proto::LogEntry{sale.amount, r.card_no, r.transaction_no, r.rrn, r.date,
                                         r.time, r.response_code, logged, sale.kind, sale.order_id,
                                         proto::describe_inputs(sale)});
  }

  void journal(const proto::SaleRequest& sale, std::uint64_t seq, const std::string& code,
               proto::LogOutcome outcome, bool card_read) {
    const Stamp stamp = terminal_stamp(std::chrono::system_clock::now());
    shared_->journal.add(proto::LogEntry{sale.amount, card_read ? card_for(sale, seq) : "",
                                         digits(seq % 1000000, 6), "", stamp.date, stamp.time, code,
                                         outcome, sale.kind, sale.order_id, proto::describe_inputs(sale)});
  }

  static std::string rrn(std::uint64_t seq) { return digits(100000000000ULL + seq % 900000000000ULL, 12); }

  /// Queues the answer; false when it could not be encoded and an error
  /// went out instead.
  bool answer(const proto::Message& message) {
    std::vector<std::uint8_t> frame;
    try {
      frame = proto::encode(message);
    } catch (const proto::ProtocolError& e) {
      // The decoder bounds every echoed text so that answers fit; this is the
      // last guard, should one still not.
      proto::ErrorResponse error{proto::id_of(message), e.code(),
                                 "cannot answer " + std::string(proto::type_name(message)) + ": " +
                                     e.what()};
      frame = proto::encode(error);
      shared_->trace.frame_out(peer_, error);
      output_.insert(output_.end(), frame.begin(), frame.end());
      return false;
    }
    shared_->trace.frame_out(peer_, message);
    output_.insert(output_.end(), frame.begin(), frame.end());
    return true;
  }

  void raw(const std::uint8_t* data, std::size_t size, const std::string& what) {
    shared_->trace.raw_out(peer_, what, data, size);
    output_.insert(output_.end(), data, data + size);
  }

  tcp::socket socket_;
  std::shared_ptr<Shared> shared_;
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
  std::optional<Held> held_;
  std::optional<Listing> listing_;
};

}  // namespace

// ---- Simulator ----------------------------------------------------------------------

struct Simulator::Impl {
  explicit Impl(Options o) : options(std::move(o)) {}

  void accept() {
    auto& target = *contexts[next_context++ % contexts.size()];
    acceptor->async_accept(target, [this, ctx = &target](const asio::error_code& ec, tcp::socket socket) {
      if (ec == asio::error::operation_aborted || !acceptor->is_open()) return;
      if (ec) {
        // Out of descriptors and the like: try again shortly instead of spinning.
        shared->trace.event("listener", "accept failed: " + ec.message());
        retry_timer->expires_after(std::chrono::milliseconds(100));
        retry_timer->async_wait([this](const asio::error_code& e) {
          if (!e) accept();
        });
        return;
      }
      // The connection lives on the context that owns its socket; start it there.
      auto connection = std::make_shared<Connection>(std::move(socket), shared);
      asio::post(*ctx, [connection] { connection->start(); });
      accept();
    });
  }

  Options options;
  std::shared_ptr<Shared> shared;
  std::vector<std::unique_ptr<asio::io_context>> contexts;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
  std::vector<std::thread> threads;
  std::unique_ptr<tcp::acceptor> acceptor;
  std::unique_ptr<asio::steady_timer> retry_timer;
  std::size_t next_context = 0;
  std::uint16_t port = 0;
  bool running = false;
  std::mutex mutex;
};

Simulator::Simulator(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

Simulator::~Simulator() { stop(); }

std::uint16_t Simulator::start() {
  Impl& s = *impl_;
  std::lock_guard lock(s.mutex);
  if (s.running) return s.port;
  if (!s.shared) s.shared = std::make_shared<Shared>(s.options);

  unsigned n = s.options.io_threads;
  if (n == 0) n = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  s.contexts.clear();
  for (unsigned i = 0; i < n; ++i) s.contexts.push_back(std::make_unique<asio::io_context>(1));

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
  s.accept();

  for (auto& context : s.contexts) {
    s.guards.push_back(asio::make_work_guard(*context));
    s.threads.emplace_back([ctx = context.get()] { ctx->run(); });
  }
  s.running = true;
  return s.port;
}

void Simulator::stop() {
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
  s.contexts.clear();
  s.shared->trace.flush();
  s.running = false;
}

std::uint16_t Simulator::port() const { return impl_->port; }

const Options& Simulator::options() const { return impl_->options; }

std::vector<JournalEntry> Simulator::journal() const {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->shared) return {};
  return impl_->shared->journal.newest(impl_->shared->journal.size());
}

}  // namespace pcpos::simulator
