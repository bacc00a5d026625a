// The Qt half of the application object: Qt's application, the apartment
// pump on its event loop, and the default error box.
#include <QApplication>
#include <QMessageBox>
#include <cstdlib>

#include "ApartmentPump.h"
#include "QtText.h"
#include "automation/OleServer.h"
#include "toolkit/Application.h"
#include "toolkit/Backend.h"

namespace pcpos::toolkit {

struct TApplication::Native {
    std::unique_ptr<QApplication> qt;
    std::unique_ptr<ApartmentPump> pump;
};

namespace backend {
void DefaultErrorBox(const rtl::String& caption, const rtl::String& text) {
    QMessageBox box(QMessageBox::Critical, ToQ(caption), ToQ(text), QMessageBox::Ok);
    // Messages come from components and from what the operator typed; one
    // that looks like markup is still shown character for character.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
}  // namespace backend

bool DisplayAvailable() noexcept {
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

TApplication::TApplication(int& argc, char** argv)
    : native_(std::make_unique<Native>()), presenter_(backend::DefaultErrorBox) {
    native_->qt = std::make_unique<QApplication>(argc, argv);
    backend::SetCurrentApplication(this);
    apartmentInitialised_ = ole::Succeeded(ole::CoInitialize());
    if (apartmentInitialised_) native_->pump = std::make_unique<ApartmentPump>(ole::Apartment::Current());
    ole::SetEventErrorHandler([this](std::exception_ptr e) { HandleException(e); });
}

TApplication::~TApplication() {
    ole::SetEventErrorHandler(nullptr);
    native_->pump.reset();
    if (apartmentInitialised_) ole::CoUninitialize();
    if (Application() == this) backend::SetCurrentApplication(nullptr);
}

void TApplication::SetTitle(rtl::String title) {
    title_ = std::move(title);
    QApplication::setApplicationDisplayName(ToQ(title_));
}

void TApplication::SetIdentity(const char* productName, const char* productVersion, const char* companyName) {
    QCoreApplication::setApplicationName(QString::fromUtf8(productName));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(productVersion));
    QCoreApplication::setOrganizationName(QString::fromUtf8(companyName));
}

int TApplication::Run() { return QApplication::exec(); }

void TApplication::ProcessMessages() { QCoreApplication::processEvents(); }

}  // namespace pcpos::toolkit
