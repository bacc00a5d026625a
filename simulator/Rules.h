// How the simulator picks a sale's outcome: fixed "magic" amounts, the way
// payment sandboxes do, and the command-line default for everything else.
// The table is documented in docs/protocol.md and docs/simulator.md.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pcpos::simulator {

enum class Outcome {
    approve,    ///< sale_result "approved", response code "00"
    decline,    ///< sale_result "declined" with a response code
    late,       ///< approve after the late delay (abortable)
    silent,     ///< never answer: hold until abort or disconnect
    drop,       ///< close the connection without an answer
    garbage,    ///< send bytes that are not a valid frame, then close
    oversized,  ///< send a header announcing a frame above the limit, then close
};

std::string_view ToString(Outcome outcome);
std::optional<Outcome> OutcomeFromString(std::string_view text);

struct Decision {
    Outcome outcome = Outcome::approve;
    std::string response_code;  ///< "00" for approve, the decline code for decline, else ""
    bool card_read = true;      ///< false when the terminal refuses before reading a card
};

/// 1 to 12 ASCII digits, not all zero. Anything else is declined with "13".
bool IsValidAmount(std::string_view amount);

/// The outcome for a sale of `amount` (the text as sent).
Decision Decide(std::string_view amount, Outcome default_outcome, std::string_view decline_code);

/// Two ASCII letters or digits, not "00" (that means approved).
bool IsValidDeclineCode(std::string_view code);

/// The response message for an ISO 8583 style response code ("51" -> "Insufficient funds").
std::string_view ResponseMessage(std::string_view code);

}  // namespace pcpos::simulator
