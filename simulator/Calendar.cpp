#include "simulator/Calendar.h"

#include <cstdio>
#include <ctime>

namespace pcpos::simulator {

namespace {

// The thread-safe local-time call has a different name and argument order on
// each platform; everything else here is standard C++.
std::tm LocalTm(std::time_t t) {
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    return tm;
}

}  // namespace

YearMonthDay GregorianToSolarHijri(YearMonthDay g) {
    static constexpr long kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const long gy = g.year;
    const long gy2 = g.month > 2 ? gy + 1 : gy;
    long days = 355666 + 365 * gy + (gy2 + 3) / 4 - (gy2 + 99) / 100 + (gy2 + 399) / 400 + g.day +
                kDaysBeforeMonth[g.month - 1];
    long jy = -1595 + 33 * (days / 12053);
    days %= 12053;
    jy += 4 * (days / 1461);
    days %= 1461;
    if (days > 365) {
        jy += (days - 1) / 365;
        days = (days - 1) % 365;
    }
    YearMonthDay j;
    j.year = static_cast<int>(jy);
    if (days < 186) {
        j.month = static_cast<int>(1 + days / 31);
        j.day = static_cast<int>(1 + days % 31);
    } else {
        j.month = static_cast<int>(7 + (days - 186) / 30);
        j.day = static_cast<int>(1 + (days - 186) % 30);
    }
    return j;
}

Stamp TerminalStamp(std::chrono::system_clock::time_point when) {
    // Sales come in bursts; the calendar work is done once per second per thread.
    thread_local std::time_t cached_second = -1;
    thread_local Stamp cached;
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    if (t != cached_second) {
        const std::tm tm = LocalTm(t);
        const YearMonthDay j = GregorianToSolarHijri({tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday});
        char date[32];
        char time[32];
        std::snprintf(date, sizeof date, "%04d/%02d/%02d", j.year, j.month, j.day);
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
        cached = {date, time};
        cached_second = t;
    }
    return cached;
}

namespace {

int Millis(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(when.time_since_epoch()).count() % 1000;
    return static_cast<int>(ms < 0 ? ms + 1000 : ms);
}

}  // namespace

std::string TraceClock(std::chrono::system_clock::time_point when) {
    const std::tm tm = LocalTm(std::chrono::system_clock::to_time_t(when));
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec, Millis(when));
    return text;
}

std::string TraceTimestamp(std::chrono::system_clock::time_point when) {
    const std::tm tm = LocalTm(std::chrono::system_clock::to_time_t(when));
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, Millis(when));
    return text;
}

}  // namespace pcpos::simulator
