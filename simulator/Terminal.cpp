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
std::string MaskedCard(std::uint64_t seq) {
    static constexpr const char* kBins[] = {"603799", "610433", "627353", "589210", "603769"};
    char last_four[8];
    std::snprintf(last_four, sizeof last_four, "%04u", static_cast<unsigned>((seq * 7919 + 1234) % 10000));
    return proto::MaskedCardNumber(kBins[seq % 5], 6, last_four);
}

/// The card a request names (already masked, checked by the decoder), else
/// one made up for this transaction.
std::string CardFor(const proto::SaleRequest& request, std::uint64_t seq) {
    return request.card.empty() ? MaskedCard(seq) : request.card;
}

std::string Digits(std::uint64_t value, int width) {
    char text[32];
    std::snprintf(text, sizeof text, "%0*llu", width, static_cast<unsigned long long>(value));
    return text;
}

std::string Rrn(std::uint64_t seq) { return Digits(100000000000ULL + seq % 900000000000ULL, 12); }

}  // namespace

Terminal::Terminal(Settings settings) : settings_(std::move(settings)), journal_(settings_.journal_size) {}

Session::Session(Terminal& terminal) : terminal_(terminal) {}

// ---- requests -------------------------------------------------------------------

Actions Session::Receive(const proto::Message& message, Time now) {
    Actions out;
    if (!held_) out.emplace_back(action::RestartIdle{});
    if (const auto* sale = std::get_if<proto::SaleRequest>(&message)) {
        OnSale(*sale, now, out);
    } else if (const auto* ping = std::get_if<proto::PingRequest>(&message)) {
        Answer(proto::PongResponse{ping->id}, out);
    } else if (const auto* identify = std::get_if<proto::IdentifyRequest>(&message)) {
        // Asked by whoever looks for terminals, not by a sale: nothing is
        // journalled, and a held sale goes on being held.
        const Terminal::Settings& o = terminal_.settings_;
        Answer(proto::IdentityResponse{identify->id, o.serial_number, o.model, kTerminalId}, out);
    } else if (const auto* log = std::get_if<proto::LastTransactionsRequest>(&message)) {
        if (log->count <= 0) {
            Answer(proto::LogResult{log->id, 0, "OK", {}}, out);
        } else {
            StartListing(log->id, {}, static_cast<std::size_t>(log->count), out);
        }
    } else if (const auto* abort = std::get_if<proto::AbortRequest>(&message)) {
        OnAbort(*abort, now, out);
    } else if (const auto* search = std::get_if<proto::SearchRequest>(&message)) {
        std::string problem;  // the decoder has refused malformed queries already
        // Masked like the journal it searches, so a card-shaped order id finds
        // the entry that holds it masked.
        StartListing(search->id, proto::ParseSearchQuery(proto::MaskCardNumbers(search->query), problem),
                     std::numeric_limits<std::size_t>::max(), out);
    } else {
        Answer(proto::ErrorResponse{proto::IdOf(message), std::string(proto::error_code::unexpected_type),
                                    "unexpected message type '" + std::string(proto::TypeName(message)) +
                                        "' from a client"},
               out);
        EndHold(proto::LogOutcome::abandoned, now, out);
        out.emplace_back(action::CloseAfterSending{});
    }
    return out;
}

Actions Session::Refuse(const proto::ProtocolError& error, Time now) {
    Actions out;
    Answer(proto::ErrorResponse{error.RequestId().value_or(0), error.Code(), error.what()}, out);
    EndHold(proto::LogOutcome::abandoned, now, out);
    out.emplace_back(action::CloseAfterSending{});
    return out;
}

Actions Session::Gone(Time now) {
    Actions out;
    EndHold(proto::LogOutcome::abandoned, now, out);
    return out;
}

void Session::OnSale(const proto::SaleRequest& typed, Time now, Actions& out) {
    // What the client typed is held, journalled and echoed with card numbers
    // masked; only the outcome is decided on the amount as it came.
    proto::Message masked = typed;
    proto::MaskCardNumbersIn(masked);
    const auto& sale = std::get<proto::SaleRequest>(masked);
    if (held_) {
        Answer(proto::ErrorResponse{sale.id, std::string(proto::error_code::busy),
                                    "sale " + std::to_string(held_->request.id) +
                                        " is still in progress on this connection"},
               out);
        return;
    }
    const Terminal::Settings& o = terminal_.settings_;
    const Decision d = Decide(typed.amount, o.default_outcome, o.decline_code);
    const std::uint64_t seq = ++terminal_.sequence_;
    switch (d.outcome) {
        case Outcome::approve:
            FinishSale(sale, seq, proto::SaleOutcome::approved, "00", true, now, out);
            break;
        case Outcome::decline:
            FinishSale(sale, seq, proto::SaleOutcome::declined, d.response_code, d.card_read, now, out);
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
            Journal(sale, seq, "", proto::LogOutcome::dropped, true, now);
            out.emplace_back(action::CloseNow{"dropped the connection (outcome drop)"});
            break;
        case Outcome::garbage: {
            Journal(sale, seq, "", proto::LogOutcome::garbage, true, now);
            static constexpr std::uint8_t kGarbage[] = {0x00, 0x00, 0x00, 0x18, 0x00, 0xff, 'N',  'O',  'T', ' ',
                                                        'J',  'S',  'O',  'N',  ' ',  0x01, 0x02, 0x03, 'g', 'a',
                                                        'r',  'b',  'a',  'g',  'e',  '!',  0xfe, 0x7f};
            out.emplace_back(action::SendRaw{{std::begin(kGarbage), std::end(kGarbage)}, "garbage"});
            out.emplace_back(action::CloseAfterSending{});
            break;
        }
        case Outcome::oversized: {
            Journal(sale, seq, "", proto::LogOutcome::oversized, true, now);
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

Actions Session::LateDue(std::uint64_t hold, Time now) {
    Actions out;
    if (!held_ || held_->seq != hold) return out;
    const Held held = std::move(*held_);
    held_.reset();
    out.emplace_back(action::RestartIdle{});
    if (held.aborting) {
        FinishSale(held.request, held.seq, proto::SaleOutcome::aborted, kAbortCode, true, now, out);
    } else {
        FinishSale(held.request, held.seq, proto::SaleOutcome::approved, "00", true, now, out);
    }
    return out;
}

void Session::OnAbort(const proto::AbortRequest& abort, Time now, Actions& out) {
    if (!held_ || held_->request.id != abort.target) {
        Answer(proto::ErrorResponse{abort.id, std::string(proto::error_code::no_held_sale),
                                    "no sale with id " + std::to_string(abort.target) +
                                        " is in progress on this connection"},
               out);
        return;
    }
    // The answer is on its way already; a second abort changes nothing.
    if (held_->aborting) return;
    out.emplace_back(action::StopLateTimer{});
    if (const std::uint32_t delay = terminal_.settings_.abort_delay_ms; delay > 0) {
        // Still held meanwhile: a new sale is busy and a client that goes
        // away abandons it, as before the abort.
        held_->aborting = true;
        out.emplace_back(action::StartLateTimer{held_->seq, std::chrono::milliseconds(delay)});
        return;
    }
    const Held held = std::move(*held_);
    held_.reset();
    out.emplace_back(action::RestartIdle{});
    FinishSale(held.request, held.seq, proto::SaleOutcome::aborted, kAbortCode, true, now, out);
}

/// A held sale that ends without an answer (the connection goes away).
void Session::EndHold(proto::LogOutcome outcome, Time now, Actions& out) {
    if (!held_) return;
    out.emplace_back(action::StopLateTimer{});
    Journal(held_->request, held_->seq, "", outcome, true, now);
    held_.reset();
}

// ---- listings ---------------------------------------------------------------------

// A listing walks the journal newest first, a step at a time, and ends as
// soon as its answer is full: `wanted` entries, or the next one would take
// the answer past the frame limit. Between steps the transport serves the
// other connections, so neither a big journal nor a pipelining client holds
// them up; this session takes its next request once the answer is queued,
// which keeps answers in order.
void Session::StartListing(std::uint32_t id, std::vector<proto::SearchCondition> conditions, std::size_t wanted,
                           Actions& out) {
    ListingState listing;
    listing.result = proto::LogResult{id, 0, "OK", {}};
    listing.size = proto::EncodePayload(listing.result).size();
    listing.conditions = std::move(conditions);
    listing.wanted = wanted;
    listing.cursor = terminal_.journal_.NewestFirst();
    listing_ = std::move(listing);
    if (!StepListing(out)) out.emplace_back(action::StepLater{});
}

Actions Session::Step() {
    Actions out;
    if (!listing_) return out;
    if (!StepListing(out)) {
        out.emplace_back(action::StepLater{});
        return out;
    }
    if (!held_) out.emplace_back(action::RestartIdle{});
    return out;
}

/// One step of the listing; true once it is answered.
bool Session::StepListing(Actions& out) {
    ListingState& l = *listing_;
    bool full = false;
    const bool more = terminal_.journal_.Walk(l.cursor, kListingStep, [&](const proto::LogEntry& entry) {
        if (!proto::Matches(entry, l.conditions)) return true;
        std::size_t size = 0;
        try {
            size = proto::EncodedSize(entry) + (l.result.entries.empty() ? 0 : 1);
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
    Answer(std::move(result), out);
    return true;
}

// ---- answers --------------------------------------------------------------------

void Session::FinishSale(const proto::SaleRequest& sale, std::uint64_t seq, proto::SaleOutcome outcome,
                         const std::string& code, bool card_read, Time now, Actions& out) {
    const Stamp stamp = TerminalStamp(now);
    proto::SaleResult r;
    r.id = sale.id;
    r.outcome = outcome;
    r.response_code = code;
    r.response_msg = std::string(ResponseMessage(code));
    r.rrn = card_read && outcome == proto::SaleOutcome::approved ? Rrn(seq) : "";
    r.transaction_no = Digits(seq % 1000000, 6);
    r.terminal_id = kTerminalId;
    r.merchant_id = kMerchantId;
    r.card_no = card_read ? CardFor(sale, seq) : "";
    r.processing_code = std::string(proto::KindRowOf(sale.kind).processing_code);
    r.date = stamp.date;
    r.time = stamp.time;
    r.order_id = sale.order_id;
    r.optional_field = "pcpos-simulator";

    proto::LogOutcome logged = outcome == proto::SaleOutcome::approved   ? proto::LogOutcome::approved
                               : outcome == proto::SaleOutcome::declined ? proto::LogOutcome::declined
                                                                         : proto::LogOutcome::aborted;
    proto::LogEntry entry{
        sale.amount, r.card_no,     r.transaction_no,           r.rrn, r.date, r.time, r.response_code, logged,
        sale.kind,   sale.order_id, proto::DescribeInputs(sale)};
    // What the client cannot be told must not be journalled either.
    if (!Answer(std::move(r), out)) return;
    terminal_.journal_.Add(std::move(entry));
}

void Session::Journal(const proto::SaleRequest& sale, std::uint64_t seq, const std::string& code,
                      proto::LogOutcome outcome, bool card_read, Time now) {
    const Stamp stamp = TerminalStamp(now);
    terminal_.journal_.Add(proto::LogEntry{sale.amount, card_read ? CardFor(sale, seq) : "", Digits(seq % 1000000, 6),
                                           "", stamp.date, stamp.time, code, outcome, sale.kind, sale.order_id,
                                           proto::DescribeInputs(sale)});
}

/// Queues the answer; false when it could not be encoded and an error goes
/// out instead.
bool Session::Answer(proto::Message message, Actions& out) {
    // Built in place: moving a whole Send into the list makes GCC 12 at -O3
    // warn about members of the message it cannot see initialised.
    auto& send = std::get<action::Send>(out.emplace_back(std::in_place_type<action::Send>));
    try {
        send.frame = proto::Encode(message);
    } catch (const proto::ProtocolError& e) {
        // The decoder bounds every echoed text so that answers fit; this is the
        // last guard, should one still not.
        // Braced: Clang 14 (the fuzz build) cannot build an aggregate from parentheses.
        auto& error = send.message.emplace<proto::ErrorResponse>(
            proto::ErrorResponse{proto::IdOf(message), e.Code(),
                                 "cannot answer " + std::string(proto::TypeName(message)) + ": " + e.what()});
        send.frame = proto::Encode(error);
        return false;
    }
    send.message = std::move(message);
    return true;
}

}  // namespace pcpos::simulator
