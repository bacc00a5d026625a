#pragma once
// The application object: the toolkit's application, the automation apartment of the
// main thread, the title that error boxes carry, and the one guard through
// which every handler runs, so that no exception reaches the message loop or
// unwinds into a component's call. Each toolkit backend provides the native
// half (the loop, the default box); the guard and the error texts are shared.
#include <exception>
#include <functional>
#include <memory>

#include "rtl/Text.h"

namespace pcpos::toolkit {

class TApplication {
public:
    // Shows the error box; tests replace it to record instead of blocking.
    using ErrorPresenter = std::function<void(const rtl::String& caption, const rtl::String& text)>;

    TApplication(int& argc, char** argv);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    const rtl::String& Title() const noexcept { return title_; }
    void SetTitle(rtl::String title);
    // What the desktop shows about the program (Linux: the application's
    // metadata; Windows carries it in the executable's version resource).
    void SetIdentity(const char* productName, const char* productVersion, const char* companyName);

    // Runs the message loop until the main window closes.
    int Run();
    // Runs what is already waiting in the message queue (posted events and
    // the apartment's work), then returns; tests and benchmarks use it.
    void ProcessMessages();

    // What leaves a handler: the default error box (caption: the title; text:
    // the message, with a full stop added when it ends above one).
    void HandleException(std::exception_ptr error) noexcept;
    void ShowException(const rtl::String& message) noexcept;
    void SetErrorPresenter(ErrorPresenter presenter);

    bool ApartmentInitialised() const noexcept { return apartmentInitialised_; }

    struct Native;

private:
    std::unique_ptr<Native> native_;
    bool apartmentInitialised_ = false;
    rtl::String title_;
    ErrorPresenter presenter_;
};

// The running application, or nullptr.
TApplication* Application() noexcept;

// True when windows can be opened here (Linux: a display, a Wayland session,
// or an explicitly chosen Qt platform plugin such as offscreen for tests).
bool DisplayAvailable() noexcept;

// Runs `handler`; whatever it throws is shown by the application's error box
// (or written to stderr when there is no application) and the program goes on.
void RunShowingErrors(const std::function<void()>& handler) noexcept;

}  // namespace pcpos::toolkit
