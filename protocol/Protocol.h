// Wire protocol between the payment component and the terminal (simulator).
// Full description of every frame and field: docs/protocol.md.
//
// A frame is a 4-byte big-endian payload length followed by one UTF-8 JSON
// object, at most kMaxFrame bytes. Every message carries "v" (kVersion), "id"
// and "type"; a response echoes the id of its request.
//
// Usage (client side, blocking asio; error handling trimmed):
//
//   namespace proto = pcpos::protocol;
//   std::vector<std::uint8_t> out =
//       proto::Encode(proto::SaleRequest{7, "10000", "A-1"});
//   asio::write(socket, asio::buffer(out));
//
//   proto::FrameDecoder decoder;
//   std::array<std::uint8_t, 4096> chunk;
//   for (;;) {
//     std::size_t n = socket.read_some(asio::buffer(chunk));   // throws on EOF
//     decoder.Feed(chunk.data(), n);
//     // Next() throws proto::ProtocolError on a malformed frame; the decoder
//     // then stays poisoned and the connection must be dropped.
//     if (std::optional<proto::Message> m = decoder.Next()) {
//       if (auto* r = std::get_if<proto::SaleResult>(&*m); r && r->id == 7) {
//         use(r->outcome, r->response_code, r->card_no /* always masked */);
//         break;
//       }
//       // an "error" response arrives as proto::ErrorResponse
//     }
//   }
//
// Call Next() until it returns std::nullopt after every Feed(): one read may
// carry several frames, and a frame may arrive split over many reads.
#pragma once

#include "protocol/Kinds.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace pcpos::protocol {

inline constexpr std::uint32_t kVersion = 1;
inline constexpr std::size_t kHeaderSize = 4;
/// Largest payload (the JSON text, without the 4-byte header) either end accepts.
inline constexpr std::size_t kMaxFrame = 65536;

// ---- requests (component -> terminal) ----------------------------------------

/// The three codes of a fixed duty payment that names its duty.
struct DutyCodes {
    std::int32_t provider_id = 0;
    std::int32_t service_code = 0;
    std::int32_t count = 0;
    friend bool operator==(const DutyCodes&, const DutyCodes&) = default;
};

/// "sale" (kind sale) or "transaction" (every other kind). The amount is the
/// operator's text, unchecked: it may be empty or not a number (the terminal
/// declines that with response code "13"). Empty texts are left out of the
/// frame; the formats of the others are those of the is_valid_... checks in
/// protocol/Inputs.h, and the decoder refuses anything else.
struct SaleRequest {
    // Constructors rather than aggregate initialisation: the inputs grow with
    // the kinds, and callers that set id, amount and order id stay as they are.
    SaleRequest() = default;
    SaleRequest(std::uint32_t id_, std::string amount_, std::string order_id_ = {},
                TransactionKind kind_ = TransactionKind::sale)
        : id(id_), amount(std::move(amount_)), order_id(std::move(order_id_)), kind(kind_) {}

    std::uint32_t id = 0;
    std::string amount;
    std::string order_id;
    TransactionKind kind = TransactionKind::sale;
    std::string card;     ///< masked card the terminal is to read, "" for its own
    std::string bill_id;  ///< bill_payment: both required
    std::string payment_id;
    std::string sale_ids;           ///< inquiries: "id[,id...]"
    std::optional<DutyCodes> duty;  ///< fixed_duty: optional
    std::string shares;             ///< sale: multi-merchant split, see is_valid_shares
    std::int32_t share_mode = 0;
    std::string share_terminal_id;  ///< with IBAN shares only
    std::string share_merchant_id;
    friend bool operator==(const SaleRequest&, const SaleRequest&) = default;
};

/// "abort": ends the held sale whose request id is `target`, on the same
/// connection. It has no answer of its own: the held sale is answered with
/// outcome "aborted" (or an ErrorResponse "no_held_sale" comes back).
struct AbortRequest {
    std::uint32_t id = 0;
    std::uint32_t target = 0;
    friend bool operator==(const AbortRequest&, const AbortRequest&) = default;
};

/// "last_transactions": the newest `count` journal entries (count <= 0: none).
struct LastTransactionsRequest {
    std::uint32_t id = 0;
    std::int32_t count = 0;
    std::int32_t kind = 0;
    friend bool operator==(const LastTransactionsRequest&, const LastTransactionsRequest&) = default;
};

/// "search": the journal entries that match every condition of `query`
/// (see ParseSearchQuery), newest first. Answered by "log_result".
struct SearchRequest {
    std::uint32_t id = 0;
    std::string query;
    friend bool operator==(const SearchRequest&, const SearchRequest&) = default;
};

/// "identify": who is there? Answered by "identity". The component's search
/// for terminals sends it, and a terminal answers it without journalling it.
struct IdentifyRequest {
    std::uint32_t id = 0;
    friend bool operator==(const IdentifyRequest&, const IdentifyRequest&) = default;
};

/// "ping", answered by "pong".
struct PingRequest {
    std::uint32_t id = 0;
    friend bool operator==(const PingRequest&, const PingRequest&) = default;
};

// ---- responses (terminal -> component) ---------------------------------------

enum class SaleOutcome { approved, declined, aborted };

/// "sale_result". card_no is always masked (see IsMaskedCardNumber); date is
/// the Solar Hijri date "YYYY/MM/DD" (e.g. "1403/09/24"), time "HH:MM:SS";
/// either may be empty.
struct SaleResult {
    std::uint32_t id = 0;
    SaleOutcome outcome = SaleOutcome::declined;
    std::string response_code;
    std::string response_msg;
    std::string rrn;
    std::string transaction_no;
    std::string terminal_id;
    std::string merchant_id;
    std::string card_no;
    std::string processing_code;
    std::string date;
    std::string time;
    std::string order_id;
    std::string optional_field;
    friend bool operator==(const SaleResult&, const SaleResult&) = default;
};

/// What became of a journalled sale. A sale whose client went away while it
/// was held (late or never answered) is "abandoned".
enum class LogOutcome { approved, declined, aborted, abandoned, dropped, garbage, oversized };

struct LogEntry {
    LogEntry() = default;
    LogEntry(std::string amount_, std::string card_no_, std::string transaction_no_, std::string rrn_,
             std::string date_, std::string time_, std::string response_code_, LogOutcome outcome_,
             TransactionKind kind_ = TransactionKind::sale, std::string order_id_ = {}, std::string inputs_ = {})
        : amount(std::move(amount_)),
          card_no(std::move(card_no_)),
          transaction_no(std::move(transaction_no_)),
          rrn(std::move(rrn_)),
          date(std::move(date_)),
          time(std::move(time_)),
          response_code(std::move(response_code_)),
          outcome(outcome_),
          kind(kind_),
          order_id(std::move(order_id_)),
          inputs(std::move(inputs_)) {}

    std::string amount;
    std::string card_no;
    std::string transaction_no;
    std::string rrn;
    std::string date;
    std::string time;
    std::string response_code;
    LogOutcome outcome = LogOutcome::approved;
    TransactionKind kind = TransactionKind::sale;
    std::string order_id;
    /// The request's other inputs as the terminal recorded them, e.g.
    /// "bill_id=123 payment_id=456"; "" for a plain sale.
    std::string inputs;
    friend bool operator==(const LogEntry&, const LogEntry&) = default;
};

/// "log_result": entries newest first.
struct LogResult {
    std::uint32_t id = 0;
    std::int32_t status_code = 0;
    std::string status_text;
    std::vector<LogEntry> entries;
    friend bool operator==(const LogResult&, const LogResult&) = default;
};

/// "pong".
struct PongResponse {
    std::uint32_t id = 0;
    friend bool operator==(const PongResponse&, const PongResponse&) = default;
};

/// "identity": what a terminal says of itself. Each text is 1 to
/// kMaxIdentityText printable ASCII characters other than a space (see
/// IsIdentityText), so that a search's report can put them on one line as
/// `name=value` words.
struct IdentityResponse {
    std::uint32_t id = 0;
    std::string serial_number;
    std::string model;
    std::string terminal_id;
    friend bool operator==(const IdentityResponse&, const IdentityResponse&) = default;
};

inline constexpr std::size_t kMaxIdentityText = 32;

/// 1 to kMaxIdentityText characters from '!' to '~'.
bool IsIdentityText(std::string_view text);

/// "error": the request was malformed, unknown or could not be served.
/// id is the request's id when it could be read, else 0. `code` is one of the
/// error_code constants below.
struct ErrorResponse {
    std::uint32_t id = 0;
    std::string code;
    std::string message;
    friend bool operator==(const ErrorResponse&, const ErrorResponse&) = default;
};

using Message = std::variant<SaleRequest, AbortRequest, LastTransactionsRequest, PingRequest, SaleResult, LogResult,
                             PongResponse, ErrorResponse, SearchRequest, IdentifyRequest, IdentityResponse>;

/// Values of ErrorResponse::code.
namespace error_code {
inline constexpr std::string_view frame_too_large = "frame_too_large";
inline constexpr std::string_view empty_frame = "empty_frame";
inline constexpr std::string_view bad_json = "bad_json";
inline constexpr std::string_view not_an_object = "not_an_object";
inline constexpr std::string_view unsupported_version = "unsupported_version";
inline constexpr std::string_view missing_field = "missing_field";
inline constexpr std::string_view wrong_type = "wrong_type";
inline constexpr std::string_view bad_value = "bad_value";
inline constexpr std::string_view unknown_type = "unknown_type";
/// A well-formed message that the receiver does not take (a response sent as a request).
inline constexpr std::string_view unexpected_type = "unexpected_type";
/// A sale arrived while another sale on the same connection is still held.
inline constexpr std::string_view busy = "busy";
/// An abort whose target is not the sale held on this connection.
inline constexpr std::string_view no_held_sale = "no_held_sale";
}  // namespace error_code

/// A malformed frame or message. what() is a readable sentence; Code() is the
/// matching error_code constant. RequestId() is the frame's "id" when it could
/// be read before the fault was found, so an error response can echo it.
class ProtocolError : public std::runtime_error {
public:
    ProtocolError(std::string_view code, const std::string& message,
                  std::optional<std::uint32_t> request_id = std::nullopt);
    const std::string& Code() const noexcept { return code_; }
    std::optional<std::uint32_t> RequestId() const noexcept { return request_id_; }

private:
    std::string code_;
    std::optional<std::uint32_t> request_id_;
};

/// The frame for a message: header + JSON payload. Throws ProtocolError when the
/// payload would exceed kMaxFrame, a text is not valid UTF-8, or a card number
/// is not masked.
std::vector<std::uint8_t> Encode(const Message& message);

/// Just the JSON payload, no header and no size check (for traces and sizing).
std::string EncodePayload(const Message& message);

/// Bytes that `entry` takes in a log_result's list, not counting the comma
/// between entries: lets a listing stop before it outgrows the frame without
/// encoding what it leaves out. Throws ProtocolError as Encode() does for a
/// text that is not valid UTF-8.
std::size_t EncodedSize(const LogEntry& entry);

/// Decodes one payload (without header). Throws ProtocolError.
Message DecodePayload(std::span<const std::uint8_t> payload);
Message DecodePayload(std::string_view payload);

/// Reassembles frames from a byte stream.
///
/// Feed() appends bytes; Next() returns the next complete message, std::nullopt
/// when more bytes are needed, or throws ProtocolError. A length header above
/// kMaxFrame (or zero) is rejected as soon as its 4 bytes are there, before any
/// payload is waited for. After a throw the decoder is poisoned: Next() throws
/// the same error again and Feed() discards its input.
class FrameDecoder {
public:
    void Feed(const std::uint8_t* data, std::size_t size);
    void Feed(std::span<const std::uint8_t> bytes) { Feed(bytes.data(), bytes.size()); }
    std::optional<Message> Next();

    bool Poisoned() const noexcept { return error_.has_value(); }
    /// Bytes received but not yet returned as a message.
    std::size_t Buffered() const noexcept { return buffer_.size() - start_; }

private:
    [[noreturn]] void Poison(ProtocolError error);

    std::vector<std::uint8_t> buffer_;
    std::size_t start_ = 0;
    std::optional<ProtocolError> error_;
};

/// "sale", "pong", ... : the value of the "type" field.
std::string_view TypeName(const Message& message);
std::uint32_t IdOf(const Message& message);
std::string_view ToString(SaleOutcome outcome);
std::string_view ToString(LogOutcome outcome);
std::optional<SaleOutcome> SaleOutcomeFromString(std::string_view text);
std::optional<LogOutcome> LogOutcomeFromString(std::string_view text);
std::string_view ToString(TransactionKind kind);
std::optional<TransactionKind> TransactionKindFromString(std::string_view text);

/// The inputs of a transaction request other than amount and order id, as
/// one readable text ("bill_id=123 payment_id=456"); "" when there are none.
std::string DescribeInputs(const SaleRequest& request);

/// True for "" and for 12..19 characters of digits and '*' where only the first
/// six and the last four may be digits, e.g. "603799******1234".
bool IsMaskedCardNumber(std::string_view card_no);

/// One readable line for traces, e.g. `sale id=3 amount=10000`. Long or odd
/// texts are quoted and shortened; the line never holds a line break.
std::string Describe(const Message& message);

/// The message as one line of compact JSON (the payload), for JSON traces.
std::string ToJsonLine(const Message& message);

}  // namespace pcpos::protocol
