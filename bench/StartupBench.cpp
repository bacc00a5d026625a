// Start-up: process start to main window shown, and the peak resident memory
// of the whole process, for the console's entry (bench_startup_console)
// against two floors: the same window built by plain Qt from the same form,
// texts and font (bench_startup_form), which leaves the console's own cost,
// and one empty window of the same size (bench_startup_floor), which leaves
// everything a window with text costs. Each run is a fresh child process;
// runs alternate between the programs, the order flipping every round.
//
//   bench_startup [rounds]      (default 30 runs of each)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>
#include <vector>

#include "Harness.h"

extern char** environ;

namespace {

struct Run {
    double seconds = 0;     // spawn to first paint done
    double peakBytes = 0;   // ru_maxrss of the child
    double cpuSeconds = 0;  // user + system time of the child, which load on the machine hardly moves
};

long long MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

std::string SiblingPath(const char* name) {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) bench::Fatal("cannot read /proc/self/exe");
    std::string dir(self, static_cast<std::size_t>(n));
    dir.resize(dir.rfind('/') + 1);
    dir += name;
    if (access(dir.c_str(), X_OK) != 0) bench::Fatal(dir + " is missing; build the pcpos_benchmarks target");
    return dir;
}

// The child's stderr goes to a scratch file, shown only when the run fails.
Run SpawnOnce(const std::string& path, const std::string& errorLog) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) bench::Fatal("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};

    const long long start = MonotonicNs();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) bench::Fatal("posix_spawn " + path + ": " + std::strerror(rc));

    // Read "shown <ns>", allowing a generous 30 s before calling the child hung
    // (a modal error box would hold it forever).
    std::string text;
    char buffer[256];
    for (;;) {
        pollfd p{out[0], POLLIN, 0};
        const int ready = poll(&p, 1, 30000);
        if (ready == 0) {
            kill(pid, SIGKILL);
            break;
        }
        if (ready < 0 && errno == EINTR) continue;
        const ssize_t got = read(out[0], buffer, sizeof buffer);
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(out[0]);

    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {}
    long long shownAt = 0;
    if (std::sscanf(text.c_str(), "shown %lld", &shownAt) != 1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string detail;
        if (FILE* f = std::fopen(errorLog.c_str(), "r")) {
            char line[512];
            while (std::fgets(line, sizeof line, f)) detail += line;
            std::fclose(f);
        }
        bench::Fatal(path + " did not report a shown window and exit cleanly; its stderr:\n" + detail);
    }
    Run run;
    run.seconds = static_cast<double>(shownAt - start) * 1e-9;
    run.peakBytes = static_cast<double>(usage.ru_maxrss) * 1024.0;  // Linux reports KiB
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 30;
    if (rounds < 1) bench::Fatal("rounds must be at least 1");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string console = SiblingPath("bench_startup_console");
    const std::string form = SiblingPath("bench_startup_form");
    const std::string empty = SiblingPath("bench_startup_floor");
    const std::string labelled = SiblingPath("bench_startup_text");
    const std::string errorLog = "/tmp/pcpos-bench-startup-" + std::to_string(getpid()) + ".err";

    // Untimed: fills the page cache and the font cache for all of them.
    for (int i = 0; i < 2; ++i) {
        for (const std::string* p : {&console, &form, &empty, &labelled}) SpawnOnce(*p, errorLog);
    }

    // The console runs between its two floors, so it is paired with each as
    // closely as possible; the labelled window sits next to the empty one.
    struct Series {
        const std::string* path;
        std::vector<double> time, mem, cpu;
    };
    Series cand{&console, {}, {}, {}}, formFloor{&form, {}, {}, {}}, emptyFloor{&empty, {}, {}, {}},
        text{&labelled, {}, {}, {}};
    Series* const order[] = {&formFloor, &cand, &emptyFloor, &text};
    auto runOne = [&](Series* s) {
        const Run run = SpawnOnce(*s->path, errorLog);
        s->time.push_back(run.seconds);
        s->mem.push_back(run.peakBytes);
        s->cpu.push_back(run.cpuSeconds);
    };
    for (int r = 0; r < rounds; ++r) {
        if (r % 2 == 0) {
            for (Series* s : order) runOne(s);
        } else {
            for (auto it = std::rbegin(order); it != std::rend(order); ++it) runOne(*it);
        }
    }
    unlink(errorLog.c_str());

    using bench::Summarize;
    auto timeRow = [](const char* name, const Series& a, const Series& b, double limit) {
        return bench::RatioRow(name, Summarize(a.time), Summarize(b.time),
                               Summarize(bench::PairedRatios(a.time, b.time)), limit);
    };
    auto memRow = [](const char* name, const Series& a, const Series& b, double limit) {
        return bench::RatioRow(name, Summarize(a.mem), Summarize(b.mem), Summarize(bench::PairedRatios(a.mem, b.mem)),
                               limit, bench::FormatBytes);
    };
    auto cpuRow = [](const char* name, const Series& a, const Series& b) {
        return bench::WithoutGoal(bench::RatioRow(name, Summarize(a.cpu), Summarize(b.cpu),
                                                  Summarize(bench::PairedRatios(a.cpu, b.cpu)), 1.15));
    };
    std::vector<bench::Row> rows;
    rows.push_back(timeRow("start-up vs same form in plain Qt, time", cand, formFloor, 1.15));
    rows.push_back(memRow("start-up vs same form in plain Qt, memory", cand, formFloor, 1.1));
    // Wall time on a loaded machine mostly measures waiting for a core; the
    // CPU the child used shows the work itself.
    rows.push_back(cpuRow("  (context: same, CPU time of the process)", cand, formFloor));
    rows.push_back(timeRow("start-up vs empty window, time", cand, emptyFloor, 1.5));
    rows.push_back(memRow("start-up vs empty window, memory", cand, emptyFloor, 1.3));
    rows.push_back(
        bench::WithoutGoal(timeRow("  (context: same form in plain Qt vs empty, time)", formFloor, emptyFloor, 1.5)));
    rows.push_back(
        bench::WithoutGoal(memRow("  (context: same form in plain Qt vs empty, memory)", formFloor, emptyFloor, 1.3)));
    rows.push_back(bench::WithoutGoal(timeRow("  (context: one label vs empty, time)", text, emptyFloor, 1.5)));
    rows.push_back(bench::WithoutGoal(memRow("  (context: one label vs empty, memory)", text, emptyFloor, 1.3)));
    bench::Report("Start-up (offscreen), console entry vs. the same form in plain Qt and vs. one empty QWidget", rows);
    return 0;
}
