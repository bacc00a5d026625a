/*
 * Checks the inputs of a sale and turns search queries into conditions on log entries. The
 * ProblemWith functions return the first problem found as a sentence, or an empty string when
 * there is none; ProblemWithInputs calls those for duty and shares where the request has them.
 * ParseSearchQuery accepts only known codes with well-formed values, and Matches relies on that
 * when it applies the conditions to an entry. Lists are taken apart by Split, whose empty parts
 * let the later checks refuse stray commas.
 */
#include "protocol/Inputs.h"

#include "protocol/CardMask.h"

#include <algorithm>
#include <set>

namespace pcpos::protocol {

namespace {

constexpr std::size_t kMaxQuery = 1024;

// True for empty text, so callers check the length themselves. Only ASCII digits count.
bool AllDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Gives at least one part, even for empty text, and keeps empty ones: "1,,2" gives "1", "" and
// "2". The parts are views into `text`.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

// Expects a known code; emptiness is left to the caller.
bool ValidValue(std::string_view code, std::string_view value) {
    if (code == "kind") return TransactionKindFromString(value).has_value();
    if (code == "outcome") return LogOutcomeFromString(value).has_value();
    if (code == "card") return value.size() == 4 && AllDigits(value);
    if (code == "date") {
        // The length comes first, so the fixed positions exist. This checks the form dddd/dd/dd,
        // not the calendar.
        return value.size() == 10 && value[4] == '/' && value[7] == '/' && AllDigits(value.substr(0, 4)) &&
               AllDigits(value.substr(5, 2)) && AllDigits(value.substr(8, 2));
    }
    // The remaining codes take free text.
    return true;
}

// A code added here needs its own branch in Matches, where whatever is not named is compared with
// transaction_no, and one in ValidValue if its value has a fixed form.
constexpr std::string_view kSearchCodes[] = {"amount",   "card",    "date", "kind",
                                             "order_id", "outcome", "rrn",  "transaction_no"};

}  // namespace

// Counts lead bytes without validating: C3 A9 is one unit, F0 9F 98 80 is two.
std::size_t Utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        if ((b & 0xC0) == 0x80) continue;  // continuation byte
        units += b >= 0xF0 ? 2 : 1;        // four-byte sequences are surrogate pairs
    }
    return units;
}

// The limits are in UTF-16 units, not bytes, so a Persian letter of two bytes counts once.
std::string ProblemWithLengths(const SaleRequest& r) {
    if (Utf16Length(r.amount) > kMaxAmount)
        return "the amount is longer than " + std::to_string(kMaxAmount) + " characters";
    if (Utf16Length(r.order_id) > kMaxOrderId)
        return "the order id is longer than " + std::to_string(kMaxOrderId) + " characters";
    return {};
}

bool IsDigitId(std::string_view text, std::size_t max) {
    return !text.empty() && text.size() <= max && AllDigits(text);
}

bool IsIban(std::string_view text) { return text.size() == 26 && text.starts_with("IR") && AllDigits(text.substr(2)); }

// Empty text is one empty id and so is refused; a caller for whom the list is optional must test
// for that first, as ProblemWithInputs does.
bool IsValidSaleIds(std::string_view text) {
    const auto ids = Split(text, ',');
    return ids.size() <= 20 && std::all_of(ids.begin(), ids.end(), [](std::string_view id) { return IsDigitId(id); });
}

// Each share is "to:value", where with_iban decides whether `to` is an IBAN or a merchant id. In
// mode 1, "111:60,222:40" passes because 60 + 40 is 100; in mode 0 the values are amounts and are
// not summed.
std::string ProblemWithShares(std::string_view shares, std::int32_t mode, bool with_iban) {
    if (mode != 0 && mode != 1) return "mode " + std::to_string(mode) + " is neither 0 (amounts) nor 1 (percentages)";
    const auto items = Split(shares, ',');
    if (items.size() > 10) return "more than 10 shares";
    std::set<std::string_view> seen;
    int percent = 0;
    for (const std::string_view item : items) {
        const auto colon = item.find(':');
        if (colon == std::string_view::npos) return "a share is not 'to:value'";
        const std::string_view to = item.substr(0, colon);
        const std::string_view value = item.substr(colon + 1);
        if (with_iban ? !IsIban(to) : !IsDigitId(to, 15))
            return with_iban ? "a share's account is not 'IR' and 24 digits"
                             : "a share's merchant id is not 1-15 digits";
        // The set holds views into `shares`, which outlives it; insert reports a repeat by
        // returning false.
        if (!seen.insert(to).second) return "the same account has two shares";
        // Leading zeros are allowed, but a value made only of zeros, such as "000", is refused.
        if (!IsDigitId(value, 12) || value.find_first_not_of('0') == std::string_view::npos)
            return "a share's value is not a positive number";
        if (mode == 1) {
            // The length test must come before std::stoi, which throws on a number too big for
            // int, and twelve digits can be that. It also refuses "0100". Ten shares of at most
            // 100 keep the sum within 1000.
            if (value.size() > 3 || std::stoi(std::string(value)) > 100) return "a share is above 100 percent";
            percent += std::stoi(std::string(value));
        }
    }
    if (mode == 1 && percent != 100) return "the percentages add up to " + std::to_string(percent) + ", not 100";
    return {};
}

std::string ProblemWithDuty(const DutyCodes& duty) {
    if (duty.provider_id < 1) return "the provider id is below 1";
    if (duty.service_code < 1) return "the service code is below 1";
    if (duty.count < 1 || duty.count > 99) return "the count is not 1-99";
    return {};
}

// Stops at the first problem, so the order of the checks decides which one is reported when there
// are several.
std::string ProblemWithInputs(const SaleRequest& r) {
    if (!IsMaskedCardNumber(r.card)) return "the card is not a masked card number";
    const bool bill = Carries(r.kind, input::bill);
    if (bill && !IsDigitId(r.bill_id)) return "the bill id is not 1-64 digits";
    if (bill && !IsDigitId(r.payment_id)) return "the payment id is not 1-64 digits";
    if (!r.sale_ids.empty() && !IsValidSaleIds(r.sale_ids))
        return "the sale ids are not ids of digits separated by commas";
    if (r.duty) {
        if (std::string p = ProblemWithDuty(*r.duty); !p.empty()) return p;
    }
    // Either id alone switches the shares to IBANs, and then both are required: a terminal id with
    // an empty merchant id fails two lines below.
    const bool with_iban = !r.share_terminal_id.empty() || !r.share_merchant_id.empty();
    if (with_iban && !IsDigitId(r.share_terminal_id, 8)) return "the shares' terminal id is not 1-8 digits";
    if (with_iban && !IsDigitId(r.share_merchant_id, 15)) return "the shares' merchant id is not 1-15 digits";
    if (!r.shares.empty()) {
        if (std::string p = ProblemWithShares(r.shares, r.share_mode, with_iban); !p.empty()) return p;
    } else if (with_iban) {
        return "a terminal and merchant id without shares";
    }
    return {};
}

// On success `problem` is empty and there is at least one condition; on failure it holds the
// reason and the result is empty. "card=7890,amount=5000" gives two conditions.
std::vector<SearchCondition> ParseSearchQuery(std::string_view query, std::string& problem) {
    problem.clear();
    std::vector<SearchCondition> conditions;
    if (query.empty()) {
        problem = "the query is empty";
        return {};
    }
    if (query.size() > kMaxQuery) {
        problem = "the query is longer than " + std::to_string(kMaxQuery) + " bytes";
        return {};
    }
    for (const std::string_view item : Split(query, ',')) {
        const auto eq = item.find('=');
        const std::string_view code = item.substr(0, eq);
        // Only the first '=' divides, so "order_id=a=b" has the value "a=b".
        const std::string_view value = eq == std::string_view::npos ? std::string_view{} : item.substr(eq + 1);
        if (std::find(std::begin(kSearchCodes), std::end(kSearchCodes), code) == std::end(kSearchCodes)) {
            // An unknown code is arbitrary text from the query, so it is masked and shortened
            // before it is quoted. Past this test the code is one from the list, and the messages
            // below can repeat it whole.
            problem = "unknown search code '" + QuotablePiece(code) + "'";
            return {};
        }
        if (eq == std::string_view::npos || value.empty() || !ValidValue(code, value)) {
            problem = "bad value for '" + std::string(code) + "'";
            return {};
        }
        for (const auto& c : conditions) {
            if (c.code == code) {
                problem = "'" + std::string(code) + "' is given twice";
                return {};
            }
        }
        // Copied into strings, so the conditions do not depend on the query's storage.
        conditions.push_back({std::string(code), std::string(value)});
    }
    return conditions;
}

// All conditions must hold, so an empty list matches every entry.
bool Matches(const LogEntry& e, const std::vector<SearchCondition>& conditions) {
    return std::all_of(conditions.begin(), conditions.end(), [&](const SearchCondition& c) {
        if (c.code == "amount") return e.amount == c.value;
        // The last four digits stay readable in a masked number, so "603799******7890" is found by
        // 7890.
        if (c.code == "card") return e.card_no.size() >= 4 && e.card_no.ends_with(c.value);
        if (c.code == "date") return e.date == c.value;
        if (c.code == "kind") return ToString(e.kind) == c.value;
        if (c.code == "order_id") return e.order_id == c.value;
        if (c.code == "outcome") return ToString(e.outcome) == c.value;
        if (c.code == "rrn") return e.rrn == c.value;
        return e.transaction_no == c.value;
    });
}

}  // namespace pcpos::protocol
