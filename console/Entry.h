#pragma once
// The program's whole life: the application (and with it the main thread's
// apartment), the title, the main window, the message loop, then an orderly
// way out. The entry and the start-up benchmark run exactly this.
#include <functional>

class TForm1;

// `shown` runs once the main window is shown, before the message loop (the
// benchmark uses it to watch the first paint). Returns the exit status.
int RunConsole(int& argc, char** argv, const std::function<void(TForm1&)>& shown = {});

// Makes the payment component answer for its class id. Each platform's build
// links one definition: Linux links the reference component into the
// program; Windows leaves it to whatever server is registered on the machine.
void ProvidePaymentComponent();
