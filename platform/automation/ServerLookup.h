#pragma once
// Where activation of a class finds its server, for a person to read next to
// what the server answered (pcpos-cli's version). It follows activation's
// order without activating anything: a running instance first, then what the
// runtime would create. The system's runtime reads the registry (in-process
// server before local server, the current user's classes over the
// machine's); our own runtime knows only classes registered in the process.
// A class object registered in the process on the system's runtime is not
// visible here: the host that registered it knows.
#include "Unknown.h"
#include "rtl/Text.h"

namespace ole {

enum class ServerKind {
    None,             // activation would fail: nothing serves the class
    RunningInstance,  // the running object table holds one
    ProcessClass,     // a class object registered in this process (our own runtime)
    InprocServer32,   // the registry's in-process server: `location` is the DLL
    LocalServer32,    // the registry's local server: `location` is its command line
};

struct ServerSource {
    ServerKind kind = ServerKind::None;
    rtl::String location;  // the registered file or command line, as registered (environment expanded)
};

ServerSource FindServer(REFCLSID clsid);

}  // namespace ole
