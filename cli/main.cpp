// pcpos-cli: the adapter without a window. Everything but the process's
// apartment, where the component comes from (Component.h, per platform) and
// Ctrl+C lives in pcpos_cli_lib. The arguments arrive and the output leaves
// as UTF-8 on every platform (unicode/Program.h).
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "Commands.h"
#include "Component.h"
#include "Interrupts.h"
#include "LineReader.h"
#include "automation/Apartment.h"
#include "unicode/Program.h"

namespace ole = pcpos::ole;

int main(int argc, char** argv) {
    // Before anything opens a descriptor: with standard input closed, the
    // Ctrl+C pipe would be read as the script.
    pcpos::unicode::OpenStandardStreams();
    const pcpos::unicode::ConsoleOutput console_output;
    const std::vector<std::string> args = pcpos::unicode::ProgramArguments(argc, argv);
    if (ole::Failed(ole::CoInitialize())) {
        std::cerr << "pcpos-cli: the main thread's apartment cannot be initialised.\n";
        return pcpos::cli::kNotStarted;
    }
    int status = 0;
    {
        pcpos::cli::Interrupts interrupts;
        // Outside a wait there is nothing to abort: Ctrl+C ends the program,
        // as it would without a handler, but with the documented status.
        interrupts.Listen([](int) { std::_Exit(pcpos::cli::kInterrupted); });
        pcpos::cli::CtrlCWatch watch(interrupts);
        status = pcpos::cli::Main(args, {std::cout, std::cerr, pcpos::cli::StandardErrorIsTerminal()}, interrupts,
                                  {pcpos::cli::ProvideComponent, pcpos::cli::DescribeComponent});
        std::cout.flush();
    }
    ole::CoUninitialize();
    return status;
}
