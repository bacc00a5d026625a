// Start-up: process start to main window shown, and the peak resident memory
// of the whole process, for the console's entry (bench_startup_console)
// against a program that shows one empty window of the same size
// (bench_startup_floor). Each run is a fresh child process; runs alternate
// between the two, the order flipping every round.
//
//   bench_startup [rounds]      (default 20 runs of each)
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
#include <string>
#include <vector>

#include "Harness.h"

extern char** environ;

namespace {

struct Run {
    double seconds = 0;    // spawn to first paint done
    double peakBytes = 0;  // ru_maxrss of the child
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
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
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
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
    if (rounds < 1) bench::Fatal("rounds must be at least 1");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string console = SiblingPath("bench_startup_console");
    const std::string empty = SiblingPath("bench_startup_floor");
    const std::string labelled = SiblingPath("bench_startup_text");
    const std::string errorLog = "/tmp/pcpos-bench-startup-" + std::to_string(getpid()) + ".err";

    // Untimed: fills the page cache and the font cache for both.
    for (int i = 0; i < 2; ++i) {
        SpawnOnce(console, errorLog);
        SpawnOnce(empty, errorLog);
        SpawnOnce(labelled, errorLog);
    }

    // The labelled window runs between the two, so it is paired with the
    // floor as closely as the console is.
    std::vector<double> candTime, floorTime, candMem, floorMem, textTime, textMem;
    for (int r = 0; r < rounds; ++r) {
        Run a, b, t;
        if (r % 2 == 0) {
            a = SpawnOnce(console, errorLog);
            t = SpawnOnce(labelled, errorLog);
            b = SpawnOnce(empty, errorLog);
        } else {
            b = SpawnOnce(empty, errorLog);
            t = SpawnOnce(labelled, errorLog);
            a = SpawnOnce(console, errorLog);
        }
        candTime.push_back(a.seconds);
        floorTime.push_back(b.seconds);
        textTime.push_back(t.seconds);
        candMem.push_back(a.peakBytes);
        floorMem.push_back(b.peakBytes);
        textMem.push_back(t.peakBytes);
    }
    unlink(errorLog.c_str());

    using bench::Summarize;
    std::vector<bench::Row> rows;
    rows.push_back(bench::RatioRow("start-up, process start to window shown", Summarize(candTime),
                                   Summarize(floorTime), Summarize(bench::PairedRatios(candTime, floorTime)), 1.5));
    rows.push_back(bench::RatioRow("start-up, peak resident memory", Summarize(candMem), Summarize(floorMem),
                                   Summarize(bench::PairedRatios(candMem, floorMem)), 1.3, bench::FormatBytes));
    rows.push_back(bench::WithoutGoal(bench::RatioRow(
        "  (context: empty window + one label, time)", Summarize(textTime), Summarize(floorTime),
        Summarize(bench::PairedRatios(textTime, floorTime)), 1.5)));
    rows.push_back(bench::WithoutGoal(bench::RatioRow(
        "  (context: empty window + one label, memory)", Summarize(textMem), Summarize(floorMem),
        Summarize(bench::PairedRatios(textMem, floorMem)), 1.3, bench::FormatBytes)));
    bench::Report("Start-up (offscreen), console entry vs. one empty QWidget", rows);
    return 0;
}
