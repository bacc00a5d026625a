// Start-up candidate: the console's program entry (console/Project1.cpp),
// step for step, except that the message loop ends as soon as the main window
// has been painted once. Keep it in step with Project1.cpp.
#include <QCoreApplication>
#include <cstdio>

#include "ShownStamp.h"
#include "Unit1.h"
#include "Version.h"
#include "component/ReferenceComponent.h"
#include "toolkit/Application.h"

int main(int argc, char** argv) {
    if (!toolkit::DisplayAvailable()) {
        std::fprintf(stderr, "bench_startup_console: no display; run it with QT_QPA_PLATFORM=offscreen\n");
        return 1;
    }
    int status = 0;
    {
        toolkit::TApplication Application(argc, argv);
        QCoreApplication::setApplicationName(QString::fromUtf8(version::kProductName));
        QCoreApplication::setApplicationVersion(QString::fromUtf8(version::kProductVersion));
        QCoreApplication::setOrganizationName(QString::fromUtf8(version::kCompanyName));
        pcpos::component::RegisterReferenceComponent();
        Application.SetTitle(u"تست تراکنش بانک تولوان - زومبار");

        auto Form1 = std::make_unique<TForm1>();
        new bench::ShownStamp(Form1.get());
        Form1->show();
        status = Application.Run();

        Form1.reset();
        SerialPortText.clear();
    }
    return status;
}
