#include "simulator/Rules.h"

#include <array>
#include <utility>

namespace pcpos::simulator {

namespace {

constexpr std::array<std::string_view, 7> kOutcomeNames{"approve", "decline", "late",     "silent",
                                                        "drop",    "garbage", "oversized"};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string_view ToString(Outcome outcome) { return kOutcomeNames.at(static_cast<std::size_t>(outcome)); }

std::optional<Outcome> OutcomeFromString(std::string_view text) {
    for (std::size_t i = 0; i < kOutcomeNames.size(); ++i) {
        if (kOutcomeNames[i] == text) return static_cast<Outcome>(i);
    }
    return std::nullopt;
}

bool IsValidAmount(std::string_view amount) {
    if (amount.empty() || amount.size() > 12) return false;
    bool nonzero = false;
    for (char c : amount) {
        if (!IsDigit(c)) return false;
        nonzero = nonzero || c != '0';
    }
    return nonzero;
}

Decision Decide(std::string_view amount, Outcome default_outcome, std::string_view decline_code) {
    if (!IsValidAmount(amount)) return {Outcome::decline, "13", false};
    if (amount.size() == 4 && amount.starts_with("10") && amount != "1000") {
        return {Outcome::decline, std::string(amount.substr(2)), true};
    }
    static constexpr std::pair<std::string_view, Outcome> kMagic[] = {
        {"2000", Outcome::late},    {"3000", Outcome::silent},    {"4000", Outcome::drop},
        {"5000", Outcome::garbage}, {"6000", Outcome::oversized},
    };
    for (const auto& [text, outcome] : kMagic) {
        if (amount == text) return {outcome, "", true};
    }
    switch (default_outcome) {
        case Outcome::approve:
        case Outcome::late:
            return {default_outcome, "00", true};
        case Outcome::decline:
            return {Outcome::decline, std::string(decline_code), true};
        default:
            return {default_outcome, "", true};
    }
}

bool IsValidDeclineCode(std::string_view code) {
    if (code.size() != 2 || code == "00") return false;
    for (char c : code) {
        if (!IsDigit(c) && !(c >= 'A' && c <= 'Z') && !(c >= 'a' && c <= 'z')) return false;
    }
    return true;
}

std::string_view ResponseMessage(std::string_view code) {
    static constexpr std::pair<std::string_view, std::string_view> kMessages[] = {
        {"00", "Approved"},
        {"01", "Refer to card issuer"},
        {"03", "Invalid merchant"},
        {"04", "Pick up card"},
        {"05", "Do not honour"},
        {"12", "Invalid transaction"},
        {"13", "Invalid amount"},
        {"14", "Invalid card number"},
        {"17", "Customer cancellation"},
        {"30", "Format error"},
        {"33", "Expired card, pick up"},
        {"41", "Lost card"},
        {"43", "Stolen card"},
        {"51", "Insufficient funds"},
        {"54", "Expired card"},
        {"55", "Incorrect PIN"},
        {"56", "No card record"},
        {"57", "Transaction not permitted to cardholder"},
        {"58", "Transaction not permitted to terminal"},
        {"61", "Exceeds withdrawal amount limit"},
        {"62", "Restricted card"},
        {"63", "Security violation"},
        {"65", "Exceeds withdrawal frequency limit"},
        {"75", "PIN tries exceeded"},
        {"84", "Invalid authorization life cycle"},
        {"91", "Issuer or switch inoperative"},
        {"94", "Duplicate transmission"},
        {"96", "System malfunction"},
    };
    for (const auto& [c, text] : kMessages) {
        if (c == code) return text;
    }
    return "Declined";
}

}  // namespace pcpos::simulator
