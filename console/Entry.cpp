#include "Entry.h"

#include <QCoreApplication>
#include <cstdio>

#include "Unit1.h"
#include "Version.h"
#include "component/ReferenceComponent.h"
#include "toolkit/Application.h"

int RunConsole(int& argc, char** argv, const std::function<void(TForm1&)>& shown) {
    if (!toolkit::DisplayAvailable()) {
        std::fprintf(stderr,
                     "pcpos-console: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset).\n"
                     "Start it from a desktop session, or under Xvfb.\n");
        return 1;
    }
    int status = 0;
    {
        toolkit::TApplication Application(argc, argv);
        QCoreApplication::setApplicationName(QString::fromUtf8(version::kProductName));
        QCoreApplication::setApplicationVersion(QString::fromUtf8(version::kProductVersion));
        QCoreApplication::setOrganizationName(QString::fromUtf8(version::kCompanyName));
        // The in-process payment component that answers for the component's class.
        pcpos::component::RegisterReferenceComponent();
        Application.SetTitle(u"تست تراکنش بانک تولوان - زومبار");

        auto Form1 = std::make_unique<TForm1>();
        Form1->show();
        if (shown) shown(*Form1);
        status = Application.Run();

        Form1.reset();  // and with it the adapter, which lets go of the component
        SerialPortText.clear();
    }  // the apartment is uninitialised here, after everything that used it
    return status;
}
