#pragma once
// Registry entries that make the reference component activatable by class
// identifier. A shop PC may already carry the real component under the same
// class identifier, so registration never replaces an entry that points to
// another file unless told to, and unregistration removes only what points to
// this file.
#include <windows.h>

#include <string>
#include <string_view>

namespace pcpos::component::windows {

enum class RegistryScope {
    Machine,  // HKLM\Software\Classes: what regsvr32 means, and all Wine 8 activates
    User,     // HKCU\Software\Classes: no administrator needed
};

struct ServerEntry {
    std::wstring clsid;        // "{XXXXXXXX-...}"
    std::wstring description;  // the class key's default value
    std::wstring serverPath;   // the DLL that serves the class in-process
    // Optional, each empty for none: the ProgID scripts create the class by
    // (with CurVer naming the versioned one), and the file whose type library
    // is registered so that the system's marshaler serves the interfaces.
    std::wstring progId;
    std::wstring versionedProgId;
    std::wstring typeLibraryFile;
};

struct RegistrationOutcome {
    HRESULT status = S_OK;
    std::wstring message;  // what happened, for a person to read
};

// Writes CLSID\{...} with InprocServer32 = serverPath, ThreadingModel
// Apartment, and then the ProgIDs and the type library when the entry names
// them. When the class is already served by another file (in-process or as a
// local server), a ProgID of ours names another class, or the interfaces are
// described by another type library, nothing is written unless `force`; a
// forced registration remembers the other file so that unregistering puts it
// back, and leaves another's ProgID or type library as it is.
RegistrationOutcome RegisterServer(const ServerEntry& entry, RegistryScope scope, bool force);

// Removes the class key when its in-process server is serverPath (restoring a
// server that a forced registration displaced); anything else is left as it is.
RegistrationOutcome UnregisterServer(const ServerEntry& entry, RegistryScope scope);

// The in-process server path registered for the class in that scope, or an
// empty text; for tests and diagnostics.
std::wstring RegisteredServer(std::wstring_view clsid, RegistryScope scope);

// Two paths name the same file (case-insensitive, after making both full).
bool SameFile(std::wstring_view a, std::wstring_view b);

}  // namespace pcpos::component::windows
