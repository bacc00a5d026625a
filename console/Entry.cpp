#include "Entry.h"

#include <cstdio>

#include "Unit1.h"
#include "Version.h"
#include "toolkit/Application.h"

namespace toolkit = pcpos::toolkit;
namespace version = pcpos::version;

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
        Application.SetIdentity(version::kProductName, version::kProductVersion, version::kCompanyName);
        ProvidePaymentComponent();
        Application.SetTitle(u"تست تراکنش بانک تولوان - زومبار");

        auto Form1 = std::make_unique<TForm1>();
        Form1->Show();
        if (shown) shown(*Form1);
        status = Application.Run();

        Form1.reset();  // and with it the adapter, which lets go of the component
        SerialPortText.clear();
    }  // the apartment is uninitialised here, after everything that used it
    return status;
}
