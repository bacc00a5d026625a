#pragma once
// How the start-up children tell the driver that their window is up: at the
// first paint of the top-level window (on the offscreen platform that is the
// moment a user would first see it), once that paint has finished, the child
// writes "shown <CLOCK_MONOTONIC nanoseconds>" on stdout and quits its loop.
// Both children use this same code, so whatever it costs cancels out.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace bench {

class ShownStamp : public QObject {
public:
    explicit ShownStamp(QWidget* window) : QObject(window) { window->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!fired_ && event->type() == QEvent::Paint && watched == parent()) {
            fired_ = true;
            // Zero delay: runs right after the paint that is being delivered.
            QTimer::singleShot(0, [] {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                std::printf("shown %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
                std::fflush(stdout);
                // For finding where the memory goes: a copy of the mappings at this moment.
                if (const char* dump = std::getenv("PCPOS_BENCH_SMAPS")) {
                    FILE* in = std::fopen("/proc/self/smaps", "r");
                    FILE* out = std::fopen(dump, "w");
                    char buffer[4096];
                    for (std::size_t n; in && out && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
                        std::fwrite(buffer, 1, n, out);
                    if (in) std::fclose(in);
                    if (out) std::fclose(out);
                }
                QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    bool fired_ = false;
};

}  // namespace bench
