// Dates and times as the terminal prints them. Receipts carry the Solar Hijri
// (Persian) date, "1403/09/24"; times are local, "12:00:01".
#pragma once

#include <chrono>
#include <string>

namespace pcpos::simulator {

struct YearMonthDay {
    int year = 0;
    int month = 0;
    int day = 0;
    friend bool operator==(const YearMonthDay&, const YearMonthDay&) = default;
};

/// Gregorian date to Solar Hijri by the 33-year arithmetic leap cycle, which
/// agrees with the official calendar for the present era.
YearMonthDay GregorianToSolarHijri(YearMonthDay gregorian);

struct Stamp {
    std::string date;  ///< "1403/09/24"
    std::string time;  ///< "12:00:01"
};

/// The local date and time of `when`. Cheap when called often within a second.
Stamp TerminalStamp(std::chrono::system_clock::time_point when);

/// "12:00:01.234", local time, for trace lines.
std::string TraceClock(std::chrono::system_clock::time_point when);
/// "2024-12-14T12:00:01.234", local time, for JSON trace lines.
std::string TraceTimestamp(std::chrono::system_clock::time_point when);

}  // namespace pcpos::simulator
