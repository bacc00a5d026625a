#include "Application.h"

#include <cstdio>

#include "Backend.h"
#include "rtl/Errors.h"

namespace pcpos::toolkit {

namespace {
TApplication* g_application = nullptr;
}  // namespace

namespace backend {
void SetCurrentApplication(TApplication* application) noexcept { g_application = application; }
}  // namespace backend

TApplication* Application() noexcept { return g_application; }

void TApplication::SetErrorPresenter(ErrorPresenter presenter) {
    // An empty presenter brings back the default box.
    presenter_ = presenter ? std::move(presenter) : ErrorPresenter(backend::DefaultErrorBox);
}

void TApplication::ShowException(const rtl::String& message) noexcept {
    try {
        presenter_(title_, rtl::ErrorBoxText(message));
    } catch (...) {
        std::fprintf(stderr, "%s\n", rtl::ToUtf8(message).c_str());
    }
}

void TApplication::HandleException(std::exception_ptr error) noexcept {
    rtl::String message;
    // Building the text can itself throw, for instance when memory runs out, and leaving a
    // noexcept function would end the program.
    try {
        message = rtl::ExceptionMessage(error);
    } catch (...) {
        message = u"Unknown error";
    }
    ShowException(message);
}

void RunShowingErrors(const std::function<void()>& handler) noexcept {
    try {
        handler();
    } catch (...) {
        if (g_application) {
            g_application->HandleException(std::current_exception());
        } else {
            try {
                std::fprintf(stderr, "%s\n", rtl::ToUtf8(rtl::ExceptionMessage(std::current_exception())).c_str());
            } catch (...) {}
        }
    }
}

}  // namespace pcpos::toolkit
