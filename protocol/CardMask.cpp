/*
 * Finds long runs of digits in text and replaces their middle with stars. MaskCardNumbers does the
 * scanning; MaskCardNumbersIn applies it to the listed string fields of whichever message the
 * variant holds. QuotablePiece chains three steps for quoting: mask, cut, then replace what cannot
 * be shown. The cut and the replacement both rely on CharacterAt, so they agree on where a
 * character ends.
 */
#include "protocol/CardMask.h"

#include <vector>

namespace pcpos::protocol {

namespace {

// Must stay at least kShownHead + kShownTail, or the count of hidden digits would wrap below zero.
constexpr std::size_t kCardDigits = 16;
constexpr std::size_t kShownHead = 6;
constexpr std::size_t kShownTail = 4;

/// Bytes of the digit at text[i] (1 for ASCII, 2 for an Arabic-Indic or
/// Persian one), 0 when there is none.
std::size_t DigitAt(std::string_view text, std::size_t i) {
    // Callers may ask one past the end, as the look-ahead after a separator does.
    if (i >= text.size()) return 0;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= '0' && c <= '9') return 1;
    if (i + 1 >= text.size()) return 0;
    const auto d = static_cast<unsigned char>(text[i + 1]);
    if (c == 0xD9 && d >= 0xA0 && d <= 0xA9) return 2;  // U+0660..U+0669
    if (c == 0xDB && d >= 0xB0 && d <= 0xB9) return 2;  // U+06F0..U+06F9
    return 0;
}

bool UpperLetter(char c) { return c >= 'A' && c <= 'Z'; }

/// Length of the valid UTF-8 sequence at text[i], 0 when it is not one.
std::size_t CharacterAt(std::string_view s, std::size_t i) {
    // Past the end this gives 0, which lies in no continuation range, so a sequence cut short
    // fails without a length test of its own.
    const auto at = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
    const auto cont = [&](std::size_t k, unsigned lo = 0x80, unsigned hi = 0xBF) {
        const unsigned b = at(k);
        return b >= lo && b <= hi;
    };
    const unsigned b0 = at(0);
    if (b0 < 0x80) return i < s.size() ? 1 : 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) return cont(1) ? 2 : 0;
    // The narrowed second bytes here and below refuse overlong forms (E0, F0), surrogates (ED) and
    // values past U+10FFFF (F4).
    if (b0 == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
    if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF) return cont(1) && cont(2) ? 3 : 0;
    if (b0 == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
    if (b0 == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
    if (b0 >= 0xF1 && b0 <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
    if (b0 == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
    return 0;
}

// One digit's place in the text; size is in bytes, 1 or 2, so digits have to be counted by spans
// and not by bytes.
struct Span {
    std::size_t at;
    std::size_t size;
};

// A digit takes at least one byte, so text of fewer than 16 bytes cannot hold a card number and is
// spared the copy.
void MaskInPlace(std::string& text) {
    if (text.size() >= kCardDigits) text = MaskCardNumbers(text);
}

// std::visit needs a call that fits each alternative of Message, hence the empty bodies, which
// leave their message as it is. Fields are listed by hand: a new text field is masked only once it
// is added to its list.
struct MaskFields {
    void operator()(SaleRequest& m) const {
        for (std::string* s : {&m.amount, &m.order_id, &m.card, &m.bill_id, &m.payment_id, &m.sale_ids, &m.shares,
                               &m.share_terminal_id, &m.share_merchant_id}) {
            MaskInPlace(*s);
        }
    }
    void operator()(SearchRequest& m) const { MaskInPlace(m.query); }
    void operator()(AbortRequest&) const {}
    void operator()(LastTransactionsRequest&) const {}
    void operator()(PingRequest&) const {}
    void operator()(PongResponse&) const {}
    void operator()(IdentifyRequest&) const {}
    void operator()(IdentityResponse& m) const {
        for (std::string* s : {&m.serial_number, &m.model, &m.terminal_id}) MaskInPlace(*s);
    }
    void operator()(SaleResult& m) const {
        for (std::string* s :
             {&m.response_code, &m.response_msg, &m.rrn, &m.transaction_no, &m.terminal_id, &m.merchant_id, &m.card_no,
              &m.processing_code, &m.date, &m.time, &m.order_id, &m.optional_field}) {
            MaskInPlace(*s);
        }
    }
    void operator()(LogResult& m) const {
        MaskInPlace(m.status_text);
        for (LogEntry& e : m.entries) {
            for (std::string* s : {&e.amount, &e.card_no, &e.transaction_no, &e.rrn, &e.date, &e.time, &e.response_code,
                                   &e.order_id, &e.inputs}) {
                MaskInPlace(*s);
            }
        }
    }
    void operator()(ErrorResponse& m) const {
        MaskInPlace(m.code);
        MaskInPlace(m.message);
    }
};

}  // namespace

std::string MaskedCardNumber(std::string_view first_six, std::size_t hidden, std::string_view last_four) {
    std::string out;
    out.reserve(first_six.size() + hidden + last_four.size());
    out += first_six;
    out.append(hidden, '*');
    out += last_four;
    return out;
}

// One pass, in which `out` is filled only when a card is found. In "card 6037-9912-3456-7890 ok"
// the run spans bytes 5 to 24: "card " and the masked form are appended, `copied` becomes 24, and
// " ok" follows at the end.
std::string MaskCardNumbers(std::string_view text) {
    std::string out;
    std::size_t copied = 0;  // text before this is in `out` already
    std::vector<Span> digits;
    std::size_t i = 0;
    while (i < text.size()) {
        // Stepping by single bytes cannot find a digit inside another character of valid UTF-8, as
        // D9 and DB are lead bytes, never continuation bytes.
        if (DigitAt(text, i) == 0) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        digits.clear();
        for (;;) {
            while (std::size_t n = DigitAt(text, i)) {
                digits.push_back({i, n});
                i += n;
            }
            const bool separator = i < text.size() && (text[i] == ' ' || text[i] == '-');
            // A separator is consumed only when a digit follows it, so a blank after the number
            // stays in the text.
            if (!separator || DigitAt(text, i + 1) == 0) break;
            ++i;
        }
        // `copied` stays put, so a run that is kept goes out later with the text around it.
        if (digits.size() < kCardDigits) continue;
        // The letters must touch the first digit: with a blank after "IR", the 24 digits are
        // masked. The test on start keeps both look-backs inside the text.
        const bool account = (digits.size() == 22 || digits.size() == 24) && start >= 2 &&
                             UpperLetter(text[start - 1]) && UpperLetter(text[start - 2]);
        if (account) continue;
        std::string head;
        std::string tail;
        // Digits are copied as they were spelled, so a Persian digit keeps both its bytes, while
        // separators drop out.
        for (std::size_t k = 0; k < kShownHead; ++k) head += text.substr(digits[k].at, digits[k].size);
        for (std::size_t k = digits.size() - kShownTail; k < digits.size(); ++k) {
            tail += text.substr(digits[k].at, digits[k].size);
        }
        out.append(text.data() + copied, start - copied);
        out += MaskedCardNumber(head, digits.size() - kShownHead - kShownTail, tail);
        copied = i;
    }
    // A masked run ends at byte 16 or later, so 0 means that nothing was masked.
    if (copied == 0) return std::string(text);
    out.append(text.data() + copied, text.size() - copied);
    return out;
}

void MaskCardNumbersIn(Message& message) { std::visit(MaskFields{}, message); }

// The result is a view into `text`, which must outlive it. With a limit of 4, "ab" followed by the
// three bytes of U+20AC is cut to "ab", since 2 + 3 exceeds 4.
std::string_view CutOnCharacter(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    std::size_t end = 0;
    while (end < max_bytes) {
        const std::size_t n = CharacterAt(text, end);
        const std::size_t step = n == 0 ? 1 : n;
        if (end + step > max_bytes) break;
        end += step;
    }
    return text.substr(0, end);
}

std::string QuotablePiece(std::string_view text, std::size_t max_bytes) {
    // Masked before the cut, so that a cut card cannot show more than its
    // masked form would.
    const std::string masked = MaskCardNumbers(text);
    // `head` points into `masked`, which is why the masked text is held in a local until the end.
    const std::string_view head = CutOnCharacter(masked, max_bytes);
    std::string out;
    out.reserve(head.size() + 3);
    for (std::size_t i = 0; i < head.size();) {
        const std::size_t n = CharacterAt(head, i);
        const auto c = static_cast<unsigned char>(head[i]);
        // Each bad byte gives one '?', so the length stays that of `head`.
        if (n == 0 || c < 0x20 || c == 0x7f) {
            out += '?';
            ++i;
        } else {
            out.append(head.data() + i, n);
            i += n;
        }
    }
    // Compared with the masked text, as masking may itself shorten it. The dots come on top of
    // max_bytes: up to 35 bytes for a limit of 32.
    if (head.size() < masked.size()) out += "...";
    return out;
}

}  // namespace pcpos::protocol
