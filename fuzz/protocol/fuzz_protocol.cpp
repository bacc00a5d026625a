// The frame decoder against arbitrary bytes arriving in arbitrary pieces.
//
// Input layout: byte 0 picks how many cut points follow (0..7), each next byte
// is the length of one piece; the rest is the byte stream. So every seed can
// be replayed split at chosen places.
//
// Properties: never crashes and throws nothing but ProtocolError; once it has
// thrown it stays poisoned; every message it returns survives
// encode -> decode unchanged, and can be described and traced; every sale
// it takes can be answered, and journalled as an entry a listing can carry
// with many others, within one frame. No card number is shown in the clear
// by an error's text, the error reply built from it, a trace line of a
// decoded message or that message made ready to be echoed (masked, then
// encoded).
#include "protocol/CardMask.h"
#include "protocol/Protocol.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace proto = pcpos::protocol;

namespace {

/// Bytes of a digit at s[i]: ASCII, or Arabic-Indic / Persian (two bytes).
std::size_t Digit(std::string_view s, std::size_t i) {
    if (i >= s.size()) return 0;
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= '0' && c <= '9') return 1;
    if (i + 1 >= s.size()) return 0;
    const auto d = static_cast<unsigned char>(s[i + 1]);
    return (c == 0xD9 && d >= 0xA0 && d <= 0xA9) || (c == 0xDB && d >= 0xB0 && d <= 0xB9) ? 2 : 0;
}

/// Written apart from the masking code on purpose: 16 or more digits, single
/// blanks or dashes allowed between them, and not 22 or 24 digits right
/// after two capital letters (an IBAN).
bool ShowsACard(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        if (!Digit(s, i)) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        std::size_t count = 0;
        while (true) {
            if (std::size_t n = Digit(s, i)) {
                ++count;
                i += n;
            } else if (i < s.size() && (s[i] == ' ' || s[i] == '-') && Digit(s, i - 1 + 0) == 0 && Digit(s, i + 1)) {
                ++i;
            } else {
                break;
            }
        }
        const bool iban = (count == 22 || count == 24) && start >= 2 && s[start - 1] >= 'A' && s[start - 1] <= 'Z' &&
                          s[start - 2] >= 'A' && s[start - 2] <= 'Z';
        if (count >= 16 && !iban) return true;
    }
    return false;
}

void NoCard(std::string_view text) {
    if (ShowsACard(text)) std::abort();
}

void CheckError(const proto::ProtocolError& e) {
    NoCard(e.what());
    const proto::ErrorResponse reply{e.RequestId().value_or(0), e.Code(), e.what()};
    NoCard(proto::Describe(reply));
    NoCard(proto::ToJsonLine(reply));
    NoCard(proto::EncodePayload(reply));
}

void CheckRoundTrip(const proto::Message& m) {
    NoCard(proto::Describe(m));
    NoCard(proto::ToJsonLine(m));
    proto::Message echoed = m;
    proto::MaskCardNumbersIn(echoed);
    NoCard(proto::EncodePayload(echoed));
    std::vector<std::uint8_t> frame;
    try {
        frame = proto::Encode(m);
    } catch (const proto::ProtocolError&) {
        // Re-encoding can only grow past the limit (escapes); nothing else may fail.
        if (proto::EncodePayload(m).size() <= proto::kMaxFrame) std::abort();
        return;
    }
    proto::FrameDecoder again;
    again.Feed(frame);
    auto back = again.Next();
    if (!back || !(*back == m) || again.Buffered() != 0) std::abort();
}

/// The terminal's answer and journal entry echo the request's texts: the
/// decoder's bounds must keep both small whatever the texts hold.
void CheckAnswerFits(const proto::SaleRequest& sale) {
    proto::SaleResult result;
    result.id = sale.id;
    result.outcome = proto::SaleOutcome::approved;
    result.response_code = "00";
    result.response_msg = "Approved";
    result.rrn = "123456789012";
    result.transaction_no = "123456";
    result.terminal_id = "98760001";
    result.merchant_id = "110000123456";
    result.card_no = sale.card.empty() ? "603799******1234" : sale.card;
    result.processing_code = "000000";
    result.date = "1403/09/24";
    result.time = "12:00:01";
    result.order_id = sale.order_id;
    result.optional_field = "pcpos-simulator";
    if (proto::EncodePayload(result).size() > proto::kMaxFrame / 32) std::abort();
    const proto::LogEntry entry{sale.amount, result.card_no, result.transaction_no,      result.rrn,
                                result.date, result.time,    result.response_code,       proto::LogOutcome::approved,
                                sale.kind,   sale.order_id,  proto::DescribeInputs(sale)};
    if (proto::EncodedSize(entry) > proto::kMaxFrame / 32) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t cuts = data[0] % 8;
    if (size < 1 + cuts) return 0;
    std::vector<std::size_t> pieces(data + 1, data + 1 + cuts);
    const std::uint8_t* stream = data + 1 + cuts;
    std::size_t left = size - 1 - cuts;

    proto::FrameDecoder decoder;
    bool failed = false;
    auto drain = [&] {
        for (;;) {
            try {
                auto m = decoder.Next();
                if (failed) std::abort();  // a poisoned decoder returned
                if (!m) return;
                CheckRoundTrip(*m);
                if (const auto* sale = std::get_if<proto::SaleRequest>(&*m)) CheckAnswerFits(*sale);
            } catch (const proto::ProtocolError& e) {
                if (!decoder.Poisoned()) std::abort();
                CheckError(e);
                failed = true;
                return;
            }
        }
    };

    for (std::size_t piece : pieces) {
        const std::size_t n = piece < left ? piece : left;
        decoder.Feed(stream, n);
        stream += n;
        left -= n;
        drain();
    }
    decoder.Feed(stream, left);
    drain();
    if (failed) {
        // Still poisoned, whatever comes next.
        const std::uint8_t ping[] = {0, 0, 0, 2, '{', '}'};
        decoder.Feed(ping, sizeof ping);
        try {
            decoder.Next();
            std::abort();
        } catch (const proto::ProtocolError&) {}
    }
    return 0;
}
