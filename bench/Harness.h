#pragma once
// The little that every benchmark program shares: a clock, order statistics,
// and one way of printing a result row.
//
// A row compares a candidate with its floor measured in the same run. Runs are
// interleaved (candidate, floor, floor, candidate, ...) and each candidate run
// is paired with the floor run next to it, so the ratio of a pair sees the
// same machine state; the row reports the median of those paired ratios and
// their spread. On a shared two-core machine absolute times drift by tens of
// percent within a minute, the paired ratio much less.
//
// Rows go to stdout twice: as a readable table, and as tab-separated lines
// starting with "@row" that scripts/bench.sh gathers into one table.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Time of one call of `work`, in seconds.
double TimeOnce(const std::function<void()>& work);

struct Stats {
    double median = 0, p10 = 0, p90 = 0, p99 = 0, min = 0, max = 0;
    std::size_t count = 0;
};
// Percentiles interpolate linearly between the sorted samples.
Stats Summarize(std::vector<double> samples);

// Seconds of `candidate` and of `floor`, `pairs` of each, the one that goes
// first alternating from pair to pair (so neither always meets a warm or a
// cold machine), after `warmup` untimed rounds of both.
struct Paired {
    std::vector<double> candidate, floor;
};
Paired AlternatePairs(int pairs, const std::function<double()>& candidate, const std::function<double()>& floor,
                      int warmup = 0);

// cand[i] / floor[i] (or floor[i] / cand[i] for rates, where more is better),
// over the pairs that both vectors have.
std::vector<double> PairedRatios(const std::vector<double>& candidate, const std::vector<double>& floor);

/// A process's peak resident set so far, from the kernel's own high-water
/// mark (VmHWM in /proc/PID/status; "self" for this process); 0 where the
/// system has no such file.
double PeakResidentBytes(const std::string& pid = "self");

std::string FormatSeconds(double seconds);      // "812 us", "12.3 ms", "1.42 s"
std::string FormatRate(double perSecond);       // "41,230 /s"
std::string FormatBytes(double bytes);          // "38.2 MiB"
std::string FormatRatio(double ratio);          // "1.07"
std::string FormatSpread(const Stats& ratios);  // "p10..p90 1.02..1.11 (n=20)"

struct Row {
    std::string name;
    std::string candidate;  // the candidate's median, with its unit
    std::string floor;      // the floor's median, with its unit
    std::string ratio;      // the median of the paired ratios
    std::string spread;
    std::string goal;  // "<= 1.5", ">= 40,000 /s", or "-" for a figure without one
    enum class Verdict { Pass, Fail, Info } verdict = Verdict::Info;
};

// A row whose goal is "median paired ratio <= limit".
Row RatioRow(std::string name, const Stats& candidate, const Stats& floor, const Stats& ratios, double limit,
             std::string (*format)(double) = FormatSeconds);

// The same figure shown for context, with no goal of its own.
Row WithoutGoal(Row row);

// Prints the rows as a table and as "@row" lines; returns the number of failed rows.
int Report(const std::string& title, const std::vector<Row>& rows);

// Aborts the program with a message: benchmarks that measured something
// other than what they claim must not print a table.
[[noreturn]] void Fatal(const std::string& message);

}  // namespace bench
