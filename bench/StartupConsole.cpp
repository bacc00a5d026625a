// Start-up candidate: the console's own entry, except that the message loop
// ends as soon as the main window has been painted once.
#include "Entry.h"
#include "ShownStamp.h"
#include "Unit1.h"
#include "toolkit/qt/QtAccess.h"

namespace toolkit = pcpos::toolkit;

int main(int argc, char** argv) {
    return RunConsole(argc, argv, [](TForm1& form) { new bench::ShownStamp(toolkit::qt::Window(form)); });
}
