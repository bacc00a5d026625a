#pragma once
// How pcpos-cli comes to its payment component. One definition per platform,
// chosen in cli/CMakeLists.txt: on Linux the built-in reference component
// answers, as in the console (LinkedComponent.cpp); on Windows activation
// finds what the machine has, a running instance or else the registered
// in-process or local server, and the built-in one answers only when asked
// for (RegisteredComponent.cpp).
#include <string>

namespace pcpos::cli {

// Called once the command line is parsed, before anything is activated, on
// the thread whose apartment activates. `reference`: --reference was given.
void ProvideComponent(bool reference);

// What answers activation of the component's class now, for `version`:
// "running instance", "built-in reference", the registered server's file or
// command line with its kind, or "nothing registered".
std::string DescribeComponent(bool reference);

}  // namespace pcpos::cli
