// The one rule that keeps card numbers out of every text the simulator and
// the reference component hand on: replies, traces, the journal, error
// messages and result fields. docs/protocol.md states the same rule.
//
// The rule, exactly:
//  - A digit is an ASCII digit 0-9, or an Arabic-Indic (U+0660..U+0669) or
//    Persian (U+06F0..U+06F9) digit; any other text around them, ASCII or
//    not, only ends a number.
//  - A number is a run of digits in which a single blank or a single dash
//    may stand between two digits ("6037 9912 3456 7890",
//    "6037-9912-3456-7890"). Two separators in a row, or any other
//    character, end it.
//  - A number of 16 or more digits is a card number, whether or not its
//    check digit holds (test cards often fail it). Runs longer than 19 are
//    masked too: a card number glued to other digits is still one.
//  - Exception: an account number (IBAN), i.e. a number of exactly 22 or 24
//    digits that follows two upper-case ASCII letters at once ("IR" and 24
//    digits is the form this product takes), is left as it is.
//  - A card number is replaced, separators included, by its first six
//    digits, one '*' for each digit between, and its last four digits:
//    "6037 9912 3456 7890" becomes "603799******7890", the form the
//    simulator gives the cards it reads.
// Shorter numbers (a 13-digit bill id, a 12-digit RRN) are not touched, and
// text already masked stays as it is.
#pragma once

#include "protocol/Protocol.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace pcpos::protocol {

/// `text` with every card number in it masked (the rule above). Bytes that
/// are not valid UTF-8 are kept as they are.
std::string MaskCardNumbers(std::string_view text);

/// The masked form of a card: `first_six`, `hidden` stars, `last_four`.
std::string MaskedCardNumber(std::string_view first_six, std::size_t hidden, std::string_view last_four);

/// Every text field of `message` (log entries included) through MaskCardNumbers.
void MaskCardNumbersIn(Message& message);

/// The longest start of `text` of at most `max_bytes` bytes that does not
/// end inside a UTF-8 character (a broken sequence counts byte by byte).
std::string_view CutOnCharacter(std::string_view text, std::size_t max_bytes);

/// A piece of foreign text that a message may quote: masked, cut on a
/// character boundary to at most `max_bytes` bytes ("..." appended when cut),
/// control characters and bytes that are not UTF-8 shown as '?'.
std::string QuotablePiece(std::string_view text, std::size_t max_bytes = 32);

}  // namespace pcpos::protocol
