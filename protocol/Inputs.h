// The formats of a transaction's inputs and of a search query. The component
// checks them when the integrator sets them, the decoder when they arrive, so
// both ends refuse the same texts. docs/protocol.md lists them.
#pragma once

#include "protocol/Protocol.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pcpos::protocol {

/// Longest order id, and longest amount text, in characters as the component
/// counts them (UTF-16 code units). Both come back in answers and journal
/// entries, so bounding them keeps every answer within one frame.
inline constexpr std::size_t kMaxOrderId = 64;
inline constexpr std::size_t kMaxAmount = 64;

/// Length of a UTF-8 text in UTF-16 code units; a byte that starts no
/// sequence counts as one.
std::size_t Utf16Length(std::string_view utf8);

/// Why the amount or order id of this request is too long, or "".
std::string ProblemWithLengths(const SaleRequest& request);

/// 1 to `max` ASCII digits: bill and payment ids, sale ids, merchant ids.
bool IsDigitId(std::string_view text, std::size_t max = 64);

/// "IR" followed by 24 digits.
bool IsIban(std::string_view text);

/// One or more ids of digits separated by commas, at most 20.
bool IsValidSaleIds(std::string_view text);

/// Multi-merchant shares "to:value,to:value..." (1 to 10, no `to` twice).
/// `to` is a merchant id (1-15 digits), or an IBAN when `with_iban`. Mode 0:
/// each value is an amount (1-12 digits, not zero); mode 1: a percentage
/// 1-100, and they add up to 100. Returns why the text is refused, or "".
std::string ProblemWithShares(std::string_view shares, std::int32_t mode, bool with_iban);

/// Provider and service codes of at least 1, a count of 1 to 99.
std::string ProblemWithDuty(const DutyCodes& duty);

/// Why this request cannot be carried, or "" (the decoder's and the
/// component's common check of everything but amount and order id).
std::string ProblemWithInputs(const SaleRequest& request);

/// One condition of a search: `code=value`.
struct SearchCondition {
    std::string code;
    std::string value;
};

/// A search query: "code=value" conditions separated by commas, every one
/// of which an entry must meet. Codes: amount, card (the last four digits),
/// date (YYYY/MM/DD), kind, order_id, outcome, rrn, transaction_no; each at
/// most once, values not empty. On a malformed query `problem` says why and
/// the result is empty.
std::vector<SearchCondition> ParseSearchQuery(std::string_view query, std::string& problem);

bool Matches(const LogEntry& entry, const std::vector<SearchCondition>& conditions);

}  // namespace pcpos::protocol
