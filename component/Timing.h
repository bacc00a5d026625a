#pragma once
// The two timeout texts the console writes by name. Both are read leniently:
// a missing, unreadable or out-of-range field takes its default, so an odd
// text never stops a sale (docs/component.md lists the fields and limits).
#include <chrono>
#include <string_view>

namespace pcpos::component {

using Millis = std::chrono::milliseconds;

// "RetryTimeOut": "<attempt timeout>,<pause between attempts>,<connect budget>".
// Only connecting is ever repeated: until the sale frame is written nothing
// has reached the terminal, so another attempt cannot charge a card twice.
struct ConnectTiming {
    Millis attemptTimeout{5000};  // one connection attempt
    Millis retryPause{1000};      // after a failed attempt, before the next
    Millis budget{15000};         // from the start of the operation; 0 = one attempt
    friend bool operator==(const ConnectTiming&, const ConnectTiming&) = default;
};

// "ResponseTimeout": "<response timeout>,<abort grace>,<close timeout>".
struct ResponseTiming {
    Millis response{120000};    // from handing the request to the connection until the answer
    Millis abortGrace{5000};    // after the abort frame, waiting for the terminal's last word
    Millis closeTimeout{5000};  // longest the abort frame may take to write before closing hard
    friend bool operator==(const ResponseTiming&, const ResponseTiming&) = default;
};

inline constexpr std::u16string_view kDefaultRetryTimeOut = u"5000,1000,15000";
inline constexpr std::u16string_view kDefaultResponseTimeout = u"120000,5000,5000";

ConnectTiming ParseRetryTimeOut(std::u16string_view text);
ResponseTiming ParseResponseTimeout(std::u16string_view text);

}  // namespace pcpos::component
