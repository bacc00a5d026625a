#pragma once
// Where activation of a class finds its server, for a person to read next to
// what the server answered (pcpos-cli's version). It follows activation's
// order without activating anything: a running instance first, then what the
// runtime would create. The system's runtime reads the registry (in-process
// server before local server, the current user's classes over the
// machine's); our own runtime knows only classes registered in the process.
// A class object registered in the process on the system's runtime is not
// visible here: the host that registered it knows.
#include <optional>

#include "Unknown.h"
#include "rtl/Text.h"

namespace pcpos::ole {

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

// In this process's view: a running instance, else what activation reads.
ServerSource FindServer(REFCLSID clsid);

// The registered server alone (no running instance), in a chosen view:
// with or without the current user's classes, and in this process's bitness
// or the other one's (64-bit Windows keeps a registry view per bitness; where
// there is no other view, nothing is found there). Our own runtime has one
// view: the classes registered in the process.
ServerSource FindRegisteredServer(REFCLSID clsid, bool userClasses, bool otherBitness = false);

// Whether activation in this process reads the current user's classes: the
// system's runtime ignores them above medium integrity (an elevated process).
bool ReadsUserClasses();

// The rule itself, from what the token says (nullopt: the token would not
// say). The integrity level decides where it is known; else elevation.
inline bool ReadsUserClasses(std::optional<unsigned long> integrityRid, std::optional<bool> elevated) {
    constexpr unsigned long kHighRid = 0x3000;  // SECURITY_MANDATORY_HIGH_RID
    if (integrityRid) return *integrityRid < kHighRid;
    return !elevated.value_or(false);
}

}  // namespace pcpos::ole
