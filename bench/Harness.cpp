/*
 * Turns raw timings into printed result rows. AlternatePairs collects the samples, PairedRatios
 * divides them pair by pair, and Summarize reduces each set to order statistics. RatioRow formats
 * those figures and judges the median ratio against a limit, and Report prints the rows and counts
 * the failures. The functions share no state, so the order of calls is set only by what each one
 * needs as input.
 */
#include "Harness.h"

#include <fstream>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace bench {

double TimeOnce(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return SecondsSince(start);
}

namespace {
// Expects ascending samples and p between 0 and 1. The rank is p * (n - 1): for 10, 20, 30, 40 and
// p = 0.5 it is 1.5, halfway between 20 and 30, giving 25. Capping hi keeps a single sample, or p
// = 1, inside the vector.
double Percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0;
    const double pos = p * static_cast<double>(sorted.size() - 1);
    const auto lo = static_cast<std::size_t>(std::floor(pos));
    const auto hi = std::min(lo + 1, sorted.size() - 1);
    const double frac = pos - static_cast<double>(lo);
    return sorted[lo] + (sorted[hi] - sorted[lo]) * frac;
}

// The format must consume exactly one double; text beyond 63 characters is cut off.
std::string Printf(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// Thousands separated by commas, so rates of 40,000 and 400,000 read apart.
std::string Grouped(double value) {
    std::string digits = Printf("%.0f", value);
    std::string out;
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(digits[i]);
        // A comma follows a digit when the digits left are a multiple of three: in 41230 three
        // remain after the 1, giving 41,230. The sign is skipped so that -400000 does not start
        // with "-,", and the last test prevents a trailing comma.
        if (digits[i] != '-' && (n - i - 1) % 3 == 0 && i + 1 < n) out.push_back(',');
    }
    return out;
}
}  // namespace

Stats Summarize(std::vector<double> samples) {
    Stats s;
    s.count = samples.size();
    // front() and back() need at least one sample, so an empty set keeps the zero defaults.
    if (samples.empty()) return s;
    std::sort(samples.begin(), samples.end());
    s.min = samples.front();
    s.max = samples.back();
    s.median = Percentile(samples, 0.5);
    s.p10 = Percentile(samples, 0.1);
    s.p90 = Percentile(samples, 0.9);
    s.p99 = Percentile(samples, 0.99);
    return s;
}

Paired AlternatePairs(int pairs, const std::function<double()>& candidate, const std::function<double()>& floor,
                      int warmup) {
    for (int i = 0; i < warmup; ++i) {
        candidate();
        floor();
    }
    Paired p;
    for (int i = 0; i < pairs; ++i) {
        // Whichever side runs first, index i in both vectors belongs to the same pair, which
        // PairedRatios relies on.
        if (i % 2 == 0) {
            p.candidate.push_back(candidate());
            p.floor.push_back(floor());
        } else {
            p.floor.push_back(floor());
            p.candidate.push_back(candidate());
        }
    }
    return p;
}

// Pairs whose floor is zero or negative are dropped, so the result can be shorter than the inputs
// and its indices need not match theirs.
std::vector<double> PairedRatios(const std::vector<double>& candidate, const std::vector<double>& floor) {
    std::vector<double> out;
    const std::size_t n = std::min(candidate.size(), floor.size());
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        if (floor[i] > 0) out.push_back(candidate[i] / floor[i]);
    return out;
}

std::string FormatSeconds(double s) {
    // 0.000812 prints as 812.0 us and 0.0123 as 12.30 ms.
    if (s < 1e-3) return Printf("%.1f us", s * 1e6);
    if (s < 1.0) return Printf("%.2f ms", s * 1e3);
    return Printf("%.3f s", s);
}

std::string FormatRate(double perSecond) { return Grouped(perSecond) + " /s"; }

std::string FormatBytes(double bytes) {
    if (bytes < 1024.0 * 1024.0) return Printf("%.0f KiB", bytes / 1024.0);
    return Printf("%.1f MiB", bytes / (1024.0 * 1024.0));
}

std::string FormatRatio(double ratio) { return Printf(ratio < 10 ? "%.2f" : "%.1f", ratio); }

std::string FormatSpread(const Stats& r) {
    return "p10..p90 " + FormatRatio(r.p10) + ".." + FormatRatio(r.p90) + " (n=" + std::to_string(r.count) + ")";
}

Row RatioRow(std::string name, const Stats& candidate, const Stats& floor, const Stats& ratios, double limit,
             std::string (*format)(double)) {
    Row row;
    row.name = std::move(name);
    row.candidate = format(candidate.median);
    row.floor = format(floor.median);
    // The median of the ratios, which can differ from the quotient of the two medians shown beside
    // it.
    row.ratio = FormatRatio(ratios.median);
    row.spread = FormatSpread(ratios);
    row.goal = "<= " + FormatRatio(limit);
    // Compares unrounded values: a median of 1.504 against 1.5 fails although both print as 1.50.
    row.verdict = ratios.median <= limit ? Row::Verdict::Pass : Row::Verdict::Fail;
    return row;
}

// Works on its own copy; Info keeps the row out of Report's failure count.
Row WithoutGoal(Row row) {
    row.goal = "-";
    row.verdict = Row::Verdict::Info;
    return row;
}

int Report(const std::string& title, const std::vector<Row>& rows) {
    auto verdict = [](Row::Verdict v) {
        switch (v) {
            case Row::Verdict::Pass:
                return "pass";
            case Row::Verdict::Fail:
                return "FAIL";
            case Row::Verdict::Info:
                return "-";
        }
        return "-";
    };
    std::printf("\n%s\n", title.c_str());
    std::printf("%-44s %14s %14s %8s  %-30s %-14s %s\n", "benchmark", "candidate", "floor", "ratio", "spread of ratio",
                "goal", "result");
    int failed = 0;
    for (const Row& r : rows) {
        std::printf("%-44s %14s %14s %8s  %-30s %-14s %s\n", r.name.c_str(), r.candidate.c_str(), r.floor.c_str(),
                    r.ratio.c_str(), r.spread.c_str(), r.goal.c_str(), verdict(r.verdict));
        if (r.verdict == Row::Verdict::Fail) ++failed;
    }
    // A separate pass keeps the table unbroken. Fields are not escaped, so a tab in a name would
    // shift the columns.
    for (const Row& r : rows)
        std::printf("@row\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", r.name.c_str(), r.candidate.c_str(), r.floor.c_str(),
                    r.ratio.c_str(), r.spread.c_str(), r.goal.c_str(), verdict(r.verdict));
    std::fflush(stdout);
    return failed;
}

void Fatal(const std::string& message) {
    // Pushes out buffered output before the message goes to stderr.
    std::fflush(stdout);
    std::fprintf(stderr, "benchmark aborted: %s\n", message.c_str());
    std::exit(2);
}

double PeakResidentBytes(const std::string& pid) {
    std::ifstream status("/proc/" + pid + "/status");
    std::string key;
    // If the file cannot be opened the loop never runs. Otherwise each pass reads a line's first
    // word and discards the rest, reusing key as the buffer.
    while (status >> key) {
        if (key == "VmHWM:") {
            double kib = 0;
            status >> kib;
            return kib * 1024.0;
        }
        std::getline(status, key);
    }
    return 0;
}

}  // namespace bench
