// pcpos-cli: the adapter without a window. Everything but the process's
// apartment, the component's registration and Ctrl+C lives in pcpos_cli_lib.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "Commands.h"
#include "Interrupts.h"
#include "automation/Apartment.h"
#include "component/ReferenceComponent.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    if (ole::Failed(ole::CoInitialize())) {
        std::cerr << "pcpos-cli: the main thread's apartment cannot be initialised.\n";
        return pcpos::cli::kNotStarted;
    }
    // The in-process payment component that answers for the component's
    // class, as in the console.
    pcpos::component::RegisterReferenceComponent();
    int status = 0;
    {
        pcpos::cli::Interrupts interrupts;
        // Outside a wait there is nothing to abort: Ctrl+C ends the program,
        // as it would without a handler, but with the documented status.
        interrupts.Listen([](int) { std::_Exit(pcpos::cli::kInterrupted); });
        pcpos::cli::CtrlCWatch watch(interrupts);
        status = pcpos::cli::Main(args, {std::cout, std::cerr}, interrupts);
        std::cout.flush();
    }
    ole::CoUninitialize();
    return status;
}
