#include "protocol/Protocol.h"

#include "protocol/CardMask.h"
#include "protocol/Inputs.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <utility>

namespace pcpos::protocol {

namespace {

using Json = nlohmann::ordered_json;

// ---- names -------------------------------------------------------------------

constexpr std::array<std::string_view, 3> kSaleOutcomeNames{"approved", "declined", "aborted"};
constexpr std::array<std::string_view, 7> kLogOutcomeNames{"approved", "declined", "aborted",  "abandoned",
                                                           "dropped",  "garbage",  "oversized"};
constexpr std::array<std::string_view, kKinds.size()> kKindNames = [] {
    std::array<std::string_view, kKinds.size()> names{};
    for (std::size_t i = 0; i < kKinds.size(); ++i) names[i] = kKinds[i].wire_name;
    return names;
}();

template <typename Enum, std::size_t N>
std::optional<Enum> EnumFrom(const std::array<std::string_view, N>& names, std::string_view text) {
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == text) return static_cast<Enum>(i);
    }
    return std::nullopt;
}

struct TypeNameVisitor {
    // Other kinds travel under their own type, so that a terminal that knows
    // only sales refuses them instead of taking them for a sale.
    std::string_view operator()(const SaleRequest& m) const {
        return m.kind == TransactionKind::sale ? "sale" : "transaction";
    }
    std::string_view operator()(const SearchRequest&) const { return "search"; }
    std::string_view operator()(const AbortRequest&) const { return "abort"; }
    std::string_view operator()(const LastTransactionsRequest&) const { return "last_transactions"; }
    std::string_view operator()(const PingRequest&) const { return "ping"; }
    std::string_view operator()(const IdentifyRequest&) const { return "identify"; }
    std::string_view operator()(const IdentityResponse&) const { return "identity"; }
    std::string_view operator()(const SaleResult&) const { return "sale_result"; }
    std::string_view operator()(const LogResult&) const { return "log_result"; }
    std::string_view operator()(const PongResponse&) const { return "pong"; }
    std::string_view operator()(const ErrorResponse&) const { return "error"; }
};

// ---- encoding ------------------------------------------------------------------

void CheckCard(const std::string& card_no, std::string_view field) {
    if (!IsMaskedCardNumber(card_no)) {
        throw ProtocolError(error_code::bad_value, "field '" + std::string(field) + "' is not a masked card number");
    }
}

/// Writes compact JSON straight into a string: the encoder is on every
/// request's path, and building a JSON tree first costs more than the rest.
/// Texts must be valid UTF-8 (else ProtocolError), unless `lenient`, which
/// puts U+FFFD in place of each bad byte (for traces).
class JsonWriter {
public:
    JsonWriter(std::string& out, std::string_view type, bool lenient) : out_(out), type_(type), lenient_(lenient) {}

    void Open() {
        out_ += '{';
        first_ = true;
    }
    void Close() {
        out_ += '}';
        first_ = false;
    }
    void Key(std::string_view name) {
        if (!first_) out_ += ',';
        first_ = false;
        out_ += '"';
        out_ += name;
        out_ += "\":";
    }
    void Text(std::string_view name, std::string_view value) {
        Key(name);
        String(value);
    }
    void Number(std::string_view name, std::int64_t value) {
        Key(name);
        char digits[24];
        auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
        (void)ec;
        out_.append(digits, end);
    }
    void Entries(const std::vector<LogEntry>& list) {
        Key("entries");
        out_ += '[';
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i > 0) out_ += ',';
            Entry(list[i]);
        }
        out_ += ']';
        first_ = false;
    }
    void Entry(const LogEntry& e) {
        Open();
        Text("amount", e.amount);
        Text("card_no", e.card_no);
        Text("transaction_no", e.transaction_no);
        Text("rrn", e.rrn);
        Text("date", e.date);
        Text("time", e.time);
        Text("response_code", e.response_code);
        Text("outcome", ToString(e.outcome));
        Text("kind", ToString(e.kind));
        if (!e.order_id.empty()) Text("order_id", e.order_id);
        if (!e.inputs.empty()) Text("inputs", e.inputs);
        Close();
    }

private:
    /// Length of the valid UTF-8 sequence starting at s[i] (i < s.size(),
    /// s[i] >= 0x80), or 0 when it is not one.
    static std::size_t Utf8Length(std::string_view s, std::size_t i) {
        const auto at = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
        const unsigned b0 = at(0);
        const auto cont = [&](std::size_t k, unsigned lo = 0x80, unsigned hi = 0xBF) {
            const unsigned b = at(k);
            return b >= lo && b <= hi;
        };
        if (b0 >= 0xC2 && b0 <= 0xDF) return cont(1) ? 2 : 0;
        if (b0 == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
        if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF) return cont(1) && cont(2) ? 3 : 0;
        if (b0 == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;  // no surrogates
        if (b0 == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
        if (b0 >= 0xF1 && b0 <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
        if (b0 == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
        return 0;
    }

    void String(std::string_view s) {
        static constexpr char kHex[] = "0123456789abcdef";
        out_ += '"';
        std::size_t plain = 0;  // start of the run not yet copied
        std::size_t i = 0;
        while (i < s.size()) {
            const auto c = static_cast<unsigned char>(s[i]);
            if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
                ++i;
                continue;
            }
            if (c >= 0x80) {
                if (std::size_t n = Utf8Length(s, i)) {
                    i += n;
                    continue;
                }
                if (!lenient_) {
                    throw ProtocolError(error_code::bad_value,
                                        "cannot encode " + std::string(type_) + ": a text is not valid UTF-8");
                }
            }
            out_.append(s.data() + plain, i - plain);
            switch (c) {
                case '"':
                    out_ += "\\\"";
                    break;
                case '\\':
                    out_ += "\\\\";
                    break;
                case '\b':
                    out_ += "\\b";
                    break;
                case '\f':
                    out_ += "\\f";
                    break;
                case '\n':
                    out_ += "\\n";
                    break;
                case '\r':
                    out_ += "\\r";
                    break;
                case '\t':
                    out_ += "\\t";
                    break;
                default:
                    if (c >= 0x80) {
                        out_ += "\xEF\xBF\xBD";  // U+FFFD, lenient only
                    } else {
                        out_ += "\\u00";
                        out_ += kHex[c >> 4];
                        out_ += kHex[c & 0xF];
                    }
            }
            plain = ++i;
        }
        out_.append(s.data() + plain, s.size() - plain);
        out_ += '"';
    }

    std::string& out_;
    std::string_view type_;
    bool lenient_;
    bool first_ = true;
};

struct WriteFields {
    JsonWriter& w;
    void operator()(const SaleRequest& m) const {
        if (m.kind != TransactionKind::sale) w.Text("kind", ToString(m.kind));
        w.Text("amount", m.amount);
        if (!m.order_id.empty()) w.Text("order_id", m.order_id);
        const auto optional = [&](std::string_view name, const std::string& value) {
            if (!value.empty()) w.Text(name, value);
        };
        optional("card", m.card);
        optional("bill_id", m.bill_id);
        optional("payment_id", m.payment_id);
        optional("sale_ids", m.sale_ids);
        if (m.duty) {
            w.Number("provider_id", m.duty->provider_id);
            w.Number("service_code", m.duty->service_code);
            w.Number("count", m.duty->count);
        }
        if (!m.shares.empty()) {
            w.Text("shares", m.shares);
            w.Number("share_mode", m.share_mode);
        }
        optional("share_terminal_id", m.share_terminal_id);
        optional("share_merchant_id", m.share_merchant_id);
    }
    void operator()(const SearchRequest& m) const { w.Text("query", m.query); }
    void operator()(const AbortRequest& m) const { w.Number("target", m.target); }
    void operator()(const LastTransactionsRequest& m) const {
        w.Number("count", m.count);
        w.Number("kind", m.kind);
    }
    void operator()(const PingRequest&) const {}
    void operator()(const IdentifyRequest&) const {}
    void operator()(const IdentityResponse& m) const {
        w.Text("serial_number", m.serial_number);
        w.Text("model", m.model);
        w.Text("terminal_id", m.terminal_id);
    }
    void operator()(const SaleResult& m) const {
        w.Text("outcome", ToString(m.outcome));
        w.Text("response_code", m.response_code);
        w.Text("response_msg", m.response_msg);
        w.Text("rrn", m.rrn);
        w.Text("transaction_no", m.transaction_no);
        w.Text("terminal_id", m.terminal_id);
        w.Text("merchant_id", m.merchant_id);
        w.Text("card_no", m.card_no);
        w.Text("processing_code", m.processing_code);
        w.Text("date", m.date);
        w.Text("time", m.time);
        w.Text("order_id", m.order_id);
        w.Text("optional_field", m.optional_field);
    }
    void operator()(const LogResult& m) const {
        w.Number("status_code", m.status_code);
        w.Text("status_text", m.status_text);
        w.Entries(m.entries);
    }
    void operator()(const PongResponse&) const {}
    void operator()(const ErrorResponse& m) const {
        w.Text("code", m.code);
        w.Text("message", m.message);
    }
};

/// Appends the payload of `message` to `out`.
void WritePayload(std::string& out, const Message& message, bool lenient) {
    JsonWriter w(out, TypeName(message), lenient);
    w.Open();
    w.Number("v", kVersion);
    w.Number("id", IdOf(message));
    w.Text("type", TypeName(message));
    std::visit(WriteFields{w}, message);
    w.Close();
}

void CheckBeforeEncoding(const Message& message) {
    if (const auto* r = std::get_if<SaleResult>(&message)) {
        CheckCard(r->card_no, "card_no");
    } else if (const auto* q = std::get_if<SaleRequest>(&message)) {
        CheckCard(q->card, "card");
    } else if (const auto* l = std::get_if<LogResult>(&message)) {
        for (const LogEntry& e : l->entries) CheckCard(e.card_no, "card_no");
    } else if (const auto* i = std::get_if<IdentityResponse>(&message)) {
        for (const auto& [name, value] :
             {std::pair<std::string_view, const std::string&>{"serial_number", i->serial_number},
              {"model", i->model},
              {"terminal_id", i->terminal_id}}) {
            if (!IsIdentityText(value)) {
                throw ProtocolError(error_code::bad_value, "field '" + std::string(name) + "' is not 1 to " +
                                                               std::to_string(kMaxIdentityText) +
                                                               " printable characters without spaces");
            }
        }
    }
}

// ---- decoding ------------------------------------------------------------------

std::string InQuotes(std::string_view field) {
    // Appended piece by piece: GCC 12 at -O3 flags `"'" + std::string(...)` with
    // a false -Wrestrict.
    std::string out;
    out.reserve(field.size() + 2);
    out += '\'';
    out += field;
    out += '\'';
    return out;
}

/// Reads typed fields out of one JSON object; `where` prefixes field names in
/// messages ("entries[2].").
class Reader {
public:
    Reader(const Json& object, std::string where, std::optional<std::uint32_t> id)
        : object_(object), where_(std::move(where)), id_(id) {}

    const Json& Require(std::string_view name) const {
        auto it = object_.find(name);
        if (it == object_.end()) Fail(error_code::missing_field, "missing field " + Field(name));
        return *it;
    }

    std::string Text(std::string_view name) const {
        const Json& v = Require(name);
        if (!v.is_string()) WrongType(name);
        return v.get<std::string>();
    }

    bool Has(std::string_view name) const { return object_.find(name) != object_.end(); }

    std::string OptionalText(std::string_view name) const {
        if (object_.find(name) == object_.end()) return {};
        return Text(name);
    }

    template <typename Int>
    Int Integer(std::string_view name) const {
        const Json& v = Require(name);
        if (v.is_number_unsigned()) {
            auto u = v.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) OutOfRange(name);
            return static_cast<Int>(u);
        }
        if (v.is_number_integer()) {
            auto s = v.get<std::int64_t>();
            if (s < static_cast<std::int64_t>(std::numeric_limits<Int>::min()) ||
                s > static_cast<std::int64_t>(std::numeric_limits<Int>::max())) {
                OutOfRange(name);
            }
            return static_cast<Int>(s);
        }
        WrongType(name);
    }

    std::string Card(std::string_view name) const {
        std::string value = Text(name);
        if (!IsMaskedCardNumber(value)) {
            Fail(error_code::bad_value, "field " + Field(name) + " is not a masked card number");
        }
        return value;
    }

    /// "" or digits in the given shape, '#' standing for one digit.
    std::string Shaped(std::string_view name, std::string_view shape) const {
        std::string value = Text(name);
        bool ok = value.empty() || value.size() == shape.size();
        for (std::size_t i = 0; ok && i < value.size(); ++i) {
            char c = value[i];
            ok = shape[i] == '#' ? (c >= '0' && c <= '9') : c == shape[i];
        }
        if (!ok) {
            Fail(error_code::bad_value, "field " + Field(name) + " is not empty nor of the form " + std::string(shape));
        }
        return value;
    }

    /// A text an identity carries (IsIdentityText).
    std::string Identity(std::string_view name) const {
        std::string value = Text(name);
        if (!IsIdentityText(value)) {
            Fail(error_code::bad_value, "field " + Field(name) + " is not 1 to " + std::to_string(kMaxIdentityText) +
                                            " printable characters without spaces");
        }
        return value;
    }

    template <typename Enum, std::size_t N>
    Enum Enumerated(std::string_view name, const std::array<std::string_view, N>& names) const {
        std::string value = Text(name);
        if (auto e = EnumFrom<Enum>(names, value)) return *e;
        Fail(error_code::bad_value, "field " + Field(name) + " has an unknown value " + InQuotes(QuotablePiece(value)));
    }

    [[noreturn]] void Fail(std::string_view code, const std::string& message) const {
        throw ProtocolError(code, message, id_);
    }
    [[noreturn]] void WrongType(std::string_view name) const {
        Fail(error_code::wrong_type, "field " + Field(name) + " has the wrong type");
    }
    [[noreturn]] void OutOfRange(std::string_view name) const {
        Fail(error_code::bad_value, "field " + Field(name) + " is out of range");
    }

    std::string Field(std::string_view name) const { return InQuotes(where_ + std::string(name)); }
    std::optional<std::uint32_t> Id() const { return id_; }

private:
    const Json& object_;
    std::string where_;
    std::optional<std::uint32_t> id_;
};

LogEntry EntryFromJson(const Json& j, std::size_t index, std::optional<std::uint32_t> id) {
    std::string where = "entries[" + std::to_string(index) + "].";
    if (!j.is_object()) {
        throw ProtocolError(error_code::wrong_type,
                            "field " + InQuotes(where.substr(0, where.size() - 1)) + " has the wrong type", id);
    }
    Reader r(j, where, id);
    LogEntry e;
    e.amount = r.Text("amount");
    e.card_no = r.Card("card_no");
    e.transaction_no = r.Text("transaction_no");
    e.rrn = r.Text("rrn");
    e.date = r.Shaped("date", "####/##/##");
    e.time = r.Shaped("time", "##:##:##");
    e.response_code = r.Text("response_code");
    e.outcome = r.Enumerated<LogOutcome>("outcome", kLogOutcomeNames);
    // Absent from an older terminal's entries, which are all sales.
    if (r.Has("kind")) e.kind = r.Enumerated<TransactionKind>("kind", kKindNames);
    e.order_id = r.OptionalText("order_id");
    e.inputs = r.OptionalText("inputs");
    return e;
}

SaleRequest TransactionFrom(const Reader& r, std::uint32_t id, bool plain_sale) {
    SaleRequest m;
    m.id = id;
    if (!plain_sale) m.kind = r.Enumerated<TransactionKind>("kind", kKindNames);
    m.amount = r.Text("amount");
    m.order_id = r.OptionalText("order_id");
    m.card = r.OptionalText("card");
    if (!IsMaskedCardNumber(m.card)) r.Fail(error_code::bad_value, "field 'card' is not a masked card number");
    if (Carries(m.kind, input::bill)) {
        m.bill_id = r.Text("bill_id");
        m.payment_id = r.Text("payment_id");
    }
    m.sale_ids = r.OptionalText("sale_ids");
    if (r.Has("provider_id") || r.Has("service_code") || r.Has("count")) {
        m.duty = DutyCodes{r.Integer<std::int32_t>("provider_id"), r.Integer<std::int32_t>("service_code"),
                           r.Integer<std::int32_t>("count")};
    }
    m.shares = r.OptionalText("shares");
    if (!m.shares.empty()) m.share_mode = r.Integer<std::int32_t>("share_mode");
    m.share_terminal_id = r.OptionalText("share_terminal_id");
    m.share_merchant_id = r.OptionalText("share_merchant_id");
    std::string problem = ProblemWithLengths(m);
    if (problem.empty()) problem = ProblemWithInputs(m);
    if (!problem.empty()) {
        r.Fail(error_code::bad_value, "bad " + std::string(ToString(m.kind)) + " request: " + problem);
    }
    return m;
}

Message MessageFromJson(const Json& j) {
    if (!j.is_object()) throw ProtocolError(error_code::not_an_object, "payload is not a JSON object");

    // Remember a well-formed id early so that even a version or type fault can
    // be answered with the request's id.
    std::optional<std::uint32_t> early_id;
    if (auto it = j.find("id"); it != j.end() && it->is_number_unsigned() &&
                                it->get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()) {
        early_id = static_cast<std::uint32_t>(it->get<std::uint64_t>());
    }

    Reader r(j, "", early_id);
    const Json& v = r.Require("v");
    if (!v.is_number_integer()) r.WrongType("v");
    if (!v.is_number_unsigned() || v.get<std::uint64_t>() != kVersion) {
        r.Fail(error_code::unsupported_version, "unsupported version " + QuotablePiece(v.dump(), 16));
    }
    const auto id = r.Integer<std::uint32_t>("id");
    const std::string type = r.Text("type");

    if (type == "sale" || type == "transaction") return TransactionFrom(r, id, type == "sale");
    if (type == "search") {
        SearchRequest m{id, r.Text("query")};
        std::string problem;
        ParseSearchQuery(m.query, problem);
        if (!problem.empty()) r.Fail(error_code::bad_value, "field 'query' is malformed: " + problem);
        return m;
    }
    if (type == "abort") return AbortRequest{id, r.Integer<std::uint32_t>("target")};
    if (type == "last_transactions") {
        return LastTransactionsRequest{id, r.Integer<std::int32_t>("count"), r.Integer<std::int32_t>("kind")};
    }
    if (type == "ping") return PingRequest{id};
    if (type == "identify") return IdentifyRequest{id};
    if (type == "identity") {
        IdentityResponse m;
        m.id = id;
        m.serial_number = r.Identity("serial_number");
        m.model = r.Identity("model");
        m.terminal_id = r.Identity("terminal_id");
        return m;
    }
    if (type == "sale_result") {
        SaleResult m;
        m.id = id;
        m.outcome = r.Enumerated<SaleOutcome>("outcome", kSaleOutcomeNames);
        m.response_code = r.Text("response_code");
        m.response_msg = r.Text("response_msg");
        m.rrn = r.Text("rrn");
        m.transaction_no = r.Text("transaction_no");
        m.terminal_id = r.Text("terminal_id");
        m.merchant_id = r.Text("merchant_id");
        m.card_no = r.Card("card_no");
        m.processing_code = r.Text("processing_code");
        m.date = r.Shaped("date", "####/##/##");
        m.time = r.Shaped("time", "##:##:##");
        m.order_id = r.Text("order_id");
        m.optional_field = r.Text("optional_field");
        return m;
    }
    if (type == "log_result") {
        LogResult m;
        m.id = id;
        m.status_code = r.Integer<std::int32_t>("status_code");
        m.status_text = r.Text("status_text");
        const Json& entries = r.Require("entries");
        if (!entries.is_array()) r.WrongType("entries");
        m.entries.reserve(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            m.entries.push_back(EntryFromJson(entries[i], i, id));
        }
        return m;
    }
    if (type == "pong") return PongResponse{id};
    if (type == "error") return ErrorResponse{id, r.Text("code"), r.Text("message")};

    r.Fail(error_code::unknown_type, "unknown message type " + InQuotes(QuotablePiece(type, 64)));
}

/// nlohmann's text for a JSON fault without the input it quotes ("last
/// read: '...'", "parsing '...'"), which may be anything a peer sent, a card
/// number too; the byte offset says where the fault is instead.
std::string JsonFault(const Json::exception& e) {
    std::string what = e.what();
    // Drop nlohmann's "[json.exception.parse_error.101] " tag.
    if (auto pos = what.find("] "); pos != std::string::npos && what.starts_with("[json.")) {
        what.erase(0, pos + 2);
    }
    if (const auto* parse = dynamic_cast<const Json::parse_error*>(&e)) {
        // "parse error at line 1, column 66: syntax error ..." -> "syntax error ..."
        if (what.starts_with("parse error")) {
            if (auto colon = what.find(": "); colon != std::string::npos) what.erase(0, colon + 2);
        }
        if (auto quoted = what.find("; last read: '"); quoted != std::string::npos) {
            // What the parser expected follows the quoted input; the names it can
            // give are fixed, so the quote's end is found from the back.
            static constexpr std::string_view kExpected[] = {"<uninitialized>",
                                                             "true literal",
                                                             "false literal",
                                                             "null literal",
                                                             "string literal",
                                                             "number literal",
                                                             "'['",
                                                             "'{'",
                                                             "']'",
                                                             "'}'",
                                                             "':'",
                                                             "','",
                                                             "<parse error>",
                                                             "end of input",
                                                             "'[', '{', or a literal",
                                                             "unknown token"};
            std::string kept;
            for (std::string_view name : kExpected) {
                const std::string tail = "'; expected " + std::string(name);
                if (what.ends_with(tail) && what.size() - tail.size() >= quoted) {
                    kept = tail.substr(1);
                    break;
                }
            }
            what.erase(quoted);
            what += kept;
        }
        what += " at byte " + std::to_string(parse->byte);
    } else if (auto quoted = what.find(" parsing '"); quoted != std::string::npos) {
        what.erase(quoted);  // out_of_range: "number overflow parsing '1E400'"
    } else if (auto quote = what.find('\''); quote != std::string::npos) {
        what.erase(quote);
    }
    // Keep the message printable ASCII so that it can itself be sent and shown.
    std::string printable;
    for (char c : what) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7f) {
            printable += c;
        } else {
            static constexpr char kHex[] = "0123456789abcdef";
            printable += "\\x";
            printable += kHex[u >> 4];
            printable += kHex[u & 0xF];
        }
    }
    return printable;
}

Message DecodeBytes(const char* first, const char* last) {
    Json j;
    try {
        j = Json::parse(first, last);
    } catch (const Json::exception& e) {
        // parse_error, and out_of_range for a number literal beyond double.
        throw ProtocolError(error_code::bad_json, "bad JSON: " + JsonFault(e));
    }
    return MessageFromJson(j);
}

// ---- describe ------------------------------------------------------------------

/// Text for a trace line: bare when it is short and plain, else JSON-quoted and
/// cut to 48 bytes (on a UTF-8 boundary). Card numbers are masked before the
/// cut, so that a cut cannot leave more of one than its masked form.
std::string Show(std::string_view raw) {
    constexpr std::size_t kLimit = 48;
    const std::string masked = MaskCardNumbers(raw);
    const std::string_view text = masked;
    bool plain = !text.empty() && text.size() <= kLimit;
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (u <= ' ' || c == '"' || c == '\\' || c == '=' || u == 0x7f) {
            plain = false;
            break;
        }
    }
    if (plain) return std::string(text);
    const bool cut = text.size() > kLimit;
    const std::string_view head = CutOnCharacter(text, kLimit);
    std::string out = Json(std::string(head)).dump(-1, ' ', false, Json::error_handler_t::replace);
    if (cut) out += "...";
    return out;
}

struct DescribeVisitor {
    std::string operator()(const SaleRequest& m) const {
        std::string s = std::string(TypeName(m)) + " id=" + std::to_string(m.id);
        if (m.kind != TransactionKind::sale) s += " kind=" + std::string(ToString(m.kind));
        s += " amount=" + Show(m.amount);
        if (!m.order_id.empty()) s += " order_id=" + Show(m.order_id);
        if (std::string inputs = DescribeInputs(m); !inputs.empty()) s += " " + inputs;
        return s;
    }
    std::string operator()(const SearchRequest& m) const {
        return "search id=" + std::to_string(m.id) + " query=" + Show(m.query);
    }
    std::string operator()(const AbortRequest& m) const {
        return "abort id=" + std::to_string(m.id) + " target=" + std::to_string(m.target);
    }
    std::string operator()(const LastTransactionsRequest& m) const {
        return "last_transactions id=" + std::to_string(m.id) + " count=" + std::to_string(m.count) +
               " kind=" + std::to_string(m.kind);
    }
    std::string operator()(const PingRequest& m) const { return "ping id=" + std::to_string(m.id); }
    std::string operator()(const IdentifyRequest& m) const { return "identify id=" + std::to_string(m.id); }
    std::string operator()(const IdentityResponse& m) const {
        return "identity id=" + std::to_string(m.id) + " serial_number=" + Show(m.serial_number) +
               " model=" + Show(m.model) + " terminal_id=" + Show(m.terminal_id);
    }
    std::string operator()(const SaleResult& m) const {
        return "sale_result id=" + std::to_string(m.id) + " " + std::string(ToString(m.outcome)) +
               " code=" + Show(m.response_code) + " msg=" + Show(m.response_msg) + " card=" + Show(m.card_no) +
               " txn=" + Show(m.transaction_no) + " rrn=" + Show(m.rrn) + " at=" + Show(m.date) + "-" + Show(m.time);
    }
    std::string operator()(const LogResult& m) const {
        return "log_result id=" + std::to_string(m.id) + " status=" + std::to_string(m.status_code) + " " +
               Show(m.status_text) + " entries=" + std::to_string(m.entries.size());
    }
    std::string operator()(const PongResponse& m) const { return "pong id=" + std::to_string(m.id); }
    std::string operator()(const ErrorResponse& m) const {
        return "error id=" + std::to_string(m.id) + " " + Show(m.code) + ": " + Show(m.message);
    }
};

}  // namespace

// ---- public --------------------------------------------------------------------

ProtocolError::ProtocolError(std::string_view code, const std::string& message, std::optional<std::uint32_t> request_id)
    // Every error text may end up in a reply, a trace or on a screen.
    : std::runtime_error(MaskCardNumbers(message)), code_(code), request_id_(request_id) {}

std::string EncodePayload(const Message& message) {
    std::string out;
    WritePayload(out, message, false);
    return out;
}

std::vector<std::uint8_t> Encode(const Message& message) {
    CheckBeforeEncoding(message);
    std::string frame(kHeaderSize, '\0');
    WritePayload(frame, message, false);
    const std::size_t size = frame.size() - kHeaderSize;
    if (size > kMaxFrame) {
        throw ProtocolError(error_code::frame_too_large, "frame too large: " + std::to_string(size) + " bytes (limit " +
                                                             std::to_string(kMaxFrame) + ")");
    }
    const auto n = static_cast<std::uint32_t>(size);
    frame[0] = static_cast<char>(n >> 24);
    frame[1] = static_cast<char>(n >> 16);
    frame[2] = static_cast<char>(n >> 8);
    frame[3] = static_cast<char>(n);
    return std::vector<std::uint8_t>(frame.begin(), frame.end());
}

std::size_t EncodedSize(const LogEntry& entry) {
    std::string out;
    JsonWriter w(out, "log_result", false);
    w.Entry(entry);
    return out.size();
}

Message DecodePayload(std::span<const std::uint8_t> payload) {
    const char* first = reinterpret_cast<const char*>(payload.data());
    return DecodeBytes(first, first + payload.size());
}

Message DecodePayload(std::string_view payload) { return DecodeBytes(payload.data(), payload.data() + payload.size()); }

void FrameDecoder::Feed(const std::uint8_t* data, std::size_t size) {
    if (error_ || size == 0) return;
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    } else if (start_ > 0 && start_ >= buffer_.size() / 2) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), data, data + size);
}

std::optional<Message> FrameDecoder::Next() {
    if (error_) throw *error_;
    const std::size_t available = buffer_.size() - start_;
    if (available < kHeaderSize) return std::nullopt;
    const std::uint8_t* p = buffer_.data() + start_;
    const std::uint32_t length =
        (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
    if (length == 0) Poison(ProtocolError(error_code::empty_frame, "empty frame (length 0)"));
    if (length > kMaxFrame) {
        Poison(ProtocolError(error_code::frame_too_large, "frame too large: " + std::to_string(length) +
                                                              " bytes (limit " + std::to_string(kMaxFrame) + ")"));
    }
    if (available - kHeaderSize < length) return std::nullopt;
    try {
        Message m = DecodePayload(std::span<const std::uint8_t>(p + kHeaderSize, length));
        start_ += kHeaderSize + length;
        return m;
    } catch (ProtocolError& e) {
        Poison(std::move(e));
    }
}

void FrameDecoder::Poison(ProtocolError error) {
    error_ = std::move(error);
    buffer_.clear();
    buffer_.shrink_to_fit();
    start_ = 0;
    throw *error_;
}

std::string_view TypeName(const Message& message) { return std::visit(TypeNameVisitor{}, message); }

std::uint32_t IdOf(const Message& message) {
    return std::visit([](const auto& m) { return m.id; }, message);
}

std::string_view ToString(SaleOutcome outcome) { return kSaleOutcomeNames.at(static_cast<std::size_t>(outcome)); }

std::string_view ToString(LogOutcome outcome) { return kLogOutcomeNames.at(static_cast<std::size_t>(outcome)); }

std::optional<SaleOutcome> SaleOutcomeFromString(std::string_view text) {
    return EnumFrom<SaleOutcome>(kSaleOutcomeNames, text);
}

std::optional<LogOutcome> LogOutcomeFromString(std::string_view text) {
    return EnumFrom<LogOutcome>(kLogOutcomeNames, text);
}

bool IsIdentityText(std::string_view text) {
    if (text.empty() || text.size() > kMaxIdentityText) return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c <= '~'; });
}

bool IsMaskedCardNumber(std::string_view card_no) {
    if (card_no.empty()) return true;
    if (card_no.size() < 12 || card_no.size() > 19) return false;
    for (std::size_t i = 0; i < card_no.size(); ++i) {
        const char c = card_no[i];
        const bool may_show = i < 6 || i >= card_no.size() - 4;
        if (c == '*') continue;
        if (!may_show || c < '0' || c > '9') return false;
    }
    return true;
}

std::string_view ToString(TransactionKind kind) { return kKindNames.at(static_cast<std::size_t>(kind)); }

std::optional<TransactionKind> TransactionKindFromString(std::string_view text) {
    return EnumFrom<TransactionKind>(kKindNames, text);
}

std::string DescribeInputs(const SaleRequest& m) {
    std::string s;
    const auto add = [&](std::string_view name, const std::string& value) {
        if (value.empty()) return;
        if (!s.empty()) s += ' ';
        s += name;
        s += '=';
        s += Show(value);
    };
    add("card", m.card);
    add("bill_id", m.bill_id);
    add("payment_id", m.payment_id);
    add("sale_ids", m.sale_ids);
    if (m.duty) {
        add("provider_id", std::to_string(m.duty->provider_id));
        add("service_code", std::to_string(m.duty->service_code));
        add("count", std::to_string(m.duty->count));
    }
    if (!m.shares.empty()) {
        add("shares", m.shares);
        add("share_mode", std::to_string(m.share_mode));
    }
    add("share_terminal_id", m.share_terminal_id);
    add("share_merchant_id", m.share_merchant_id);
    return s;
}

// Both trace forms are masked as a whole as well as field by field: an
// escape or a joined field must not make a card number out of pieces. The
// digits of a \u escape start a run, so the mask's first six keep it whole.
std::string Describe(const Message& message) { return MaskCardNumbers(std::visit(DescribeVisitor{}, message)); }

std::string ToJsonLine(const Message& message) {
    // A trace must not fail: undecodable bytes show as U+FFFD.
    Message masked = message;
    MaskCardNumbersIn(masked);
    std::string out;
    WritePayload(out, masked, true);
    return MaskCardNumbers(out);
}

}  // namespace pcpos::protocol
