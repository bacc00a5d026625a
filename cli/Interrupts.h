#pragma once
// Ctrl+C as the commands see it. The platform part (a POSIX signal handler,
// the Windows console control handler) only has to get each press to an
// ordinary thread and call Raise() there; a waiting command turns the presses
// into work on its apartment, where the adapter may be called.
#include <functional>
#include <mutex>

namespace pcpos::cli {

class Interrupts {
public:
    // Told the number of presses since it started listening (1, 2, ...).
    using Listener = std::function<void(int presses)>;

    // One press. Thread-safe; not for a signal handler (it locks and calls).
    void Raise();

    // Replaces the listener, starts counting again, and hands back the one
    // it replaced (a waiting command puts it back when its wait ends). With
    // no listener a press does nothing.
    Listener Listen(Listener listener);

private:
    std::mutex mutex_;
    Listener listener_;
    int presses_ = 0;
};

// Routes the process's Ctrl+C to `interrupts` for as long as it lives, and
// puts the previous handling back afterwards. One at a time per process.
class CtrlCWatch {
public:
    explicit CtrlCWatch(Interrupts& interrupts);
    ~CtrlCWatch();
    CtrlCWatch(const CtrlCWatch&) = delete;
    CtrlCWatch& operator=(const CtrlCWatch&) = delete;

private:
    struct Impl;
    Impl* impl_;
};

}  // namespace pcpos::cli
