#include "Application.h"

#include <QMessageBox>
#include <cstdio>
#include <cstdlib>

#include "ApartmentPump.h"
#include "QtText.h"
#include "automation/OleServer.h"
#include "rtl/Errors.h"

namespace toolkit {

namespace {
TApplication* g_application = nullptr;

void DefaultPresenter(const rtl::String& caption, const rtl::String& text) {
    QMessageBox box(QMessageBox::Critical, ToQ(caption), ToQ(text), QMessageBox::Ok);
    // Messages come from components and from what the operator typed; one
    // that looks like markup is still shown character for character.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
}  // namespace

TApplication* Application() noexcept { return g_application; }

bool DisplayAvailable() noexcept {
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

rtl::String ExceptionMessage(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const rtl::Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return rtl::FromUtf8(e.what());
    } catch (...) {
        return u"Unknown error";
    }
}

TApplication::TApplication(int& argc, char** argv)
    : qt_(std::make_unique<QApplication>(argc, argv)), presenter_(DefaultPresenter) {
    g_application = this;
    apartmentInitialised_ = ole::Succeeded(ole::CoInitialize());
    if (apartmentInitialised_) pump_ = std::make_unique<ApartmentPump>(ole::Apartment::Current());
    ole::SetEventErrorHandler([this](std::exception_ptr e) { HandleException(e); });
}

TApplication::~TApplication() {
    ole::SetEventErrorHandler(nullptr);
    pump_.reset();
    if (apartmentInitialised_) ole::CoUninitialize();
    if (g_application == this) g_application = nullptr;
}

void TApplication::SetTitle(rtl::String title) {
    title_ = std::move(title);
    QApplication::setApplicationDisplayName(ToQ(title_));
}

int TApplication::Run() { return QApplication::exec(); }

void TApplication::SetErrorPresenter(ErrorPresenter presenter) {
    presenter_ = presenter ? std::move(presenter) : ErrorPresenter(DefaultPresenter);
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
    try {
        message = ExceptionMessage(error);
    } catch (...) {
        message = u"Unknown error";
    }
    ShowException(message);
}

void Guarded(const std::function<void()>& handler) noexcept {
    try {
        handler();
    } catch (...) {
        if (g_application) {
            g_application->HandleException(std::current_exception());
        } else {
            try {
                std::fprintf(stderr, "%s\n", rtl::ToUtf8(ExceptionMessage(std::current_exception())).c_str());
            } catch (...) {
            }
        }
    }
}

}  // namespace toolkit
