#include "simulator/Terminal.h"

#include "protocol/CardMask.h"
#include "simulator/Calendar.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <utility>

namespace pcpos::simulator {

namespace {

namespace proto = pcpos::protocol;

constexpr char kTerminalId[] = "98760001";
constexpr char kMerchantId[] = "110000123456";
constexpr char kAbortCode[] = "17";  // customer cancellation
constexpr std::uint32_t kOversizedAnnouncement = 1024 * 1024;

/// The card "read" for sale number `seq`. Only the masked form is ever made:
/// a full card number never exists in this program.
std::string masked_card(std::uint64_t seq) {
    static constexpr const char* kBins[] = {"603799", "610433", "627353", "589210", "603769"};
    char last_four[8];
    std::snprintf(last_four, sizeof last_four, "%04u", static_cast<unsigned>((seq * 7919 + 1234) % 10000));
    return proto::masked_card_number(kBins[seq % 5], 6, last_four);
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

std::string rrn(std::uint64_t seq) { return digits(100000000000ULL + seq % 900000000000ULL, 12); }

}  // namespace

Terminal::Terminal(Settings settings) : settings_(std::move(settings)), journal_(settings_.journal_size) {}

Session::Session(Terminal& terminal) : terminal_(terminal) {}

// ---- requests -------------------------------------------------------------------

Actions Session::receive(const proto::Message& message, Time now) {
    Actions out;
    if (!held_) out.emplace_back(action::RestartIdle{});
    if (const auto* sale = std::get_if<proto::SaleRequest>(&message)) {
        on_sale(*sale, now, out);
    } else if (const auto* ping = std::get_if<proto::PingRequest>(&message)) {
        answer(proto::PongResponse{ping->id}, out);
    } else if (const auto* log = std::get_if<proto::LastTransactionsRequest>(&message)) {
        if (log->count <= 0) {
            answer(proto::LogResult{log->id, 0, "OK", {}}, out);
        } else {
            start_listing(log->id, {}, static_cast<std::size_t>(log->count), out);
        }
    } else if (const auto* abort = std::get_if<proto::AbortRequest>(&message)) {
        on_abort(*abort, now, out);
    } else if (const auto* search = std::get_if<proto::SearchRequest>(&message)) {
        std::string problem;  // the decoder has refused malformed queries already
        // Masked like the journal it searches, so a card-shaped order id finds
        // the entry that holds it masked.
        start_listing(search->id, proto::parse_search_query(proto::mask_card_numbers(search->query), problem),
                      std::numeric_limits<std::size_t>::max(), out);
    } else {
        answer(proto::ErrorResponse{proto::id_of(message), std::string(proto::error_code::unexpected_type),
                                    "unexpected message type '" + std::string(proto::type_name(message)) +
                                        "' from a client"},
               out);
        end_hold(proto::LogOutcome::abandoned, now, out);
        out.emplace_back(action::CloseAfterSending{});
    }
    return out;
}

Actions Session::refuse(const proto::ProtocolError& error, Time now) {
    Actions out;
    answer(proto::ErrorResponse{error.request_id().value_or(0), error.code(), error.what()}, out);
    end_hold(proto::LogOutcome::abandoned, now, out);
    out.emplace_back(action::CloseAfterSending{});
    return out;
}

Actions Session::gone(Time now) {
    Actions out;
    end_hold(proto::LogOutcome::abandoned, now, out);
    return out;
}

void Session::on_sale(const proto::SaleRequest& typed, Time now, Actions& out) {
    // What the client typed is held, journalled and echoed with card numbers
    // masked; only the outcome is decided on the amount as it came.
    proto::Message masked = typed;
    proto::mask_card_numbers_in(masked);
    const auto& sale = std::get<proto::SaleRequest>(masked);
    if (held_) {
        answer(proto::ErrorResponse{sale.id, std::string(proto::error_code::busy),
                                    "sale " + std::to_string(held_->request.id) +
                                        " is still in progress on this connection"},
               out);
        return;
    }
    const Terminal::Settings& o = terminal_.settings_;
    const Decision d = decide(typed.amount, o.default_outcome, o.decline_code);
    const std::uint64_t seq = ++terminal_.sequence_;
    switch (d.outcome) {
        case Outcome::approve:
            finish_sale(sale, seq, proto::SaleOutcome::approved, "00", true, now, out);
            break;
        case Outcome::decline:
            finish_sale(sale, seq, proto::SaleOutcome::declined, d.response_code, d.card_read, now, out);
            break;
        case Outcome::late:
        case Outcome::silent:
            held_ = Held{sale, seq};
            out.emplace_back(action::SuspendIdle{});
            if (d.outcome == Outcome::late) {
                out.emplace_back(action::StartLateTimer{seq, std::chrono::milliseconds(o.late_ms)});
            }
            break;
        case Outcome::drop:
            journal(sale, seq, "", proto::LogOutcome::dropped, true, now);
            out.emplace_back(action::CloseNow{"dropped the connection (outcome drop)"});
            break;
        case Outcome::garbage: {
            journal(sale, seq, "", proto::LogOutcome::garbage, true, now);
            static constexpr std::uint8_t kGarbage[] = {0x00, 0x00, 0x00, 0x18, 0x00, 0xff, 'N',  'O',  'T', ' ',
                                                        'J',  'S',  'O',  'N',  ' ',  0x01, 0x02, 0x03, 'g', 'a',
                                                        'r',  'b',  'a',  'g',  'e',  '!',  0xfe, 0x7f};
            out.emplace_back(action::SendRaw{{std::begin(kGarbage), std::end(kGarbage)}, "garbage"});
            out.emplace_back(action::CloseAfterSending{});
            break;
        }
        case Outcome::oversized: {
            journal(sale, seq, "", proto::LogOutcome::oversized, true, now);
            std::vector<std::uint8_t> bytes(4 + 16, static_cast<std::uint8_t>('{'));
            bytes[0] = static_cast<std::uint8_t>(kOversizedAnnouncement >> 24);
            bytes[1] = static_cast<std::uint8_t>(kOversizedAnnouncement >> 16);
            bytes[2] = static_cast<std::uint8_t>(kOversizedAnnouncement >> 8);
            bytes[3] = static_cast<std::uint8_t>(kOversizedAnnouncement);
            out.emplace_back(action::SendRaw{std::move(bytes),
                                             "header announcing " + std::to_string(kOversizedAnnouncement) + " bytes"});
            out.emplace_back(action::CloseAfterSending{});
            break;
        }
    }
}

Actions Session::late_due(std::uint64_t hold, Time now) {
    Actions out;
    if (!held_ || held_->seq != hold) return out;
    const Held held = std::move(*held_);
    held_.reset();
    out.emplace_back(action::RestartIdle{});
    finish_sale(held.request, held.seq, proto::SaleOutcome::approved, "00", true, now, out);
    return out;
}

void Session::on_abort(const proto::AbortRequest& abort, Time now, Actions& out) {
    if (!held_ || held_->request.id != abort.target) {
        answer(proto::ErrorResponse{abort.id, std::string(proto::error_code::no_held_sale),
                                    "no sale with id " + std::to_string(abort.target) +
                                        " is in progress on this connection"},
               out);
        return;
    }
    out.emplace_back(action::StopLateTimer{});
    const Held held = std::move(*held_);
    held_.reset();
    out.emplace_back(action::RestartIdle{});
    finish_sale(held.request, held.seq, proto::SaleOutcome::aborted, kAbortCode, true, now, out);
}

/// A held sale that ends without an answer (the connection goes away).
void Session::end_hold(proto::LogOutcome outcome, Time now, Actions& out) {
    if (!held_) return;
    out.emplace_back(action::StopLateTimer{});
    journal(held_->request, held_->seq, "", outcome, true, now);
    held_.reset();
}

// ---- listings ---------------------------------------------------------------------

// A listing walks the journal newest first, a step at a time, and ends as
// soon as its answer is full: `wanted` entries, or the next one would take
// the answer past the frame limit. Between steps the transport serves the
// other connections, so neither a big journal nor a pipelining client holds
// them up; this session takes its next request once the answer is queued,
// which keeps answers in order.
void Session::start_listing(std::uint32_t id, std::vector<proto::SearchCondition> conditions, std::size_t wanted,
                            Actions& out) {
    Listing listing;
    listing.result = proto::LogResult{id, 0, "OK", {}};
    listing.size = proto::encode_payload(listing.result).size();
    listing.conditions = std::move(conditions);
    listing.wanted = wanted;
    listing.cursor = terminal_.journal_.newest_first();
    listing_ = std::move(listing);
    if (!step_listing(out)) out.emplace_back(action::StepLater{});
}

Actions Session::step() {
    Actions out;
    if (!listing_) return out;
    if (!step_listing(out)) {
        out.emplace_back(action::StepLater{});
        return out;
    }
    if (!held_) out.emplace_back(action::RestartIdle{});
    return out;
}

/// One step of the listing; true once it is answered.
bool Session::step_listing(Actions& out) {
    Listing& l = *listing_;
    bool full = false;
    const bool more = terminal_.journal_.walk(l.cursor, kListingStep, [&](const proto::LogEntry& entry) {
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
    proto::LogResult result = std::move(l.result);
    listing_.reset();
    answer(std::move(result), out);
    return true;
}

// ---- answers --------------------------------------------------------------------

void Session::finish_sale(const proto::SaleRequest& sale, std::uint64_t seq, proto::SaleOutcome outcome,
                          const std::string& code, bool card_read, Time now, Actions& out) {
    const Stamp stamp = terminal_stamp(now);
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
    r.processing_code = std::string(proto::kind_row(sale.kind).processing_code);
    r.date = stamp.date;
    r.time = stamp.time;
    r.order_id = sale.order_id;
    r.optional_field = "pcpos-simulator";

    proto::LogOutcome logged = outcome == proto::SaleOutcome::approved   ? proto::LogOutcome::approved
                               : outcome == proto::SaleOutcome::declined ? proto::LogOutcome::declined
                                                                         : proto::LogOutcome::aborted;
    proto::LogEntry entry{sale.amount,
                          r.card_no,
                          r.transaction_no,
                          r.rrn,
                          r.date,
                          r.time,
                          r.response_code,
                          logged,
                          sale.kind,
                          sale.order_id,
                          proto::describe_inputs(sale)};
    // What the client cannot be told must not be journalled either.
    if (!answer(std::move(r), out)) return;
    terminal_.journal_.add(std::move(entry));
}

void Session::journal(const proto::SaleRequest& sale, std::uint64_t seq, const std::string& code,
                      proto::LogOutcome outcome, bool card_read, Time now) {
    const Stamp stamp = terminal_stamp(now);
    terminal_.journal_.add(proto::LogEntry{sale.amount, card_read ? card_for(sale, seq) : "", digits(seq % 1000000, 6),
                                           "", stamp.date, stamp.time, code, outcome, sale.kind, sale.order_id,
                                           proto::describe_inputs(sale)});
}

/// Queues the answer; false when it could not be encoded and an error goes
/// out instead.
bool Session::answer(proto::Message message, Actions& out) {
    // Built in place: moving a whole Send into the list makes GCC 12 at -O3
    // warn about members of the message it cannot see initialised.
    auto& send = std::get<action::Send>(out.emplace_back(std::in_place_type<action::Send>));
    try {
        send.frame = proto::encode(message);
    } catch (const proto::ProtocolError& e) {
        // The decoder bounds every echoed text so that answers fit; this is the
        // last guard, should one still not.
        // Braced: Clang 14 (the fuzz build) cannot build an aggregate from parentheses.
        auto& error = send.message.emplace<proto::ErrorResponse>(
            proto::ErrorResponse{proto::id_of(message), e.code(),
                                 "cannot answer " + std::string(proto::type_name(message)) + ": " + e.what()});
        send.frame = proto::encode(error);
        return false;
    }
    send.message = std::move(message);
    return true;
}

}  // namespace pcpos::simulator
