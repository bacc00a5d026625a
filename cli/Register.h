#pragma once
// pcpos-cli register / unregister: the component's own registration
// (DllRegisterServer, DllUnregisterServer, DllInstall), called the way
// regsvr32 calls it, but with the component's description of what it did or
// refused printed in words, and a marker that lets an uninstaller remove only
// the registrations this command made.
//
// The commands decide what to say and which status to give; what touches the
// DLL and the registry is the platform's part (Registry below), one per
// platform, chosen in cli/CMakeLists.txt. Tests give their own.
#include <cstdint>
#include <optional>
#include <string>

#include "Commands.h"

namespace pcpos::cli {

// Exit statuses of register and unregister, beside 0 (done, or for
// --only-ours: left alone on purpose), kNotStarted (the DLL could not be
// loaded, or failed otherwise) and kUsage.
enum RegistrationStatus : int {
    kRefused = 5,      // another server holds the class, a ProgID or the type library; nothing changed
    kNotElevated = 6,  // the machine's classes need an administrator; nothing changed
};

// What the component's registration calls answer when they cannot write.
inline constexpr std::int32_t kAccessDenied = static_cast<std::int32_t>(0x80070005);    // E_ACCESSDENIED
inline constexpr std::int32_t kClassRefused = static_cast<std::int32_t>(0x80040201);    // SELFREG_E_CLASS
inline constexpr std::int32_t kTypeLibRefused = static_cast<std::int32_t>(0x80040200);  // SELFREG_E_TYPELIB

enum class Scope { Machine, User };

struct RegisterOptions {
    bool user = false;      // the current user's classes instead of the machine's
    bool force = false;     // register over another server (register only)
    bool onlyOurs = false;  // unregister only what `register` made (unregister only)
    std::string dll;        // empty: the platform's default (pcpos-component.dll beside the program)
};

// One call into the DLL: its status and the description it left in the
// thread's error information (empty when it left none). `reached` is false
// when the DLL could not be loaded or lacks the function; `status` and
// `description` then say why.
struct DllAnswer {
    bool reached = true;
    std::int32_t status = 0;
    std::string description;
};

// The component's class as registered in one scope, in this program's
// bitness: its in-process server (empty for none) and the DLL that the
// marker of `register` names (nullopt: no marker).
struct ClassEntry {
    std::string server;
    std::optional<std::string> registeredBy;
};

class Registry {
public:
    virtual ~Registry() = default;
    // Empty where the commands work; else the sentence saying why not.
    virtual std::optional<std::string> Unavailable() const = 0;
    virtual std::string DefaultDll() const = 0;
    // The full path of `dll`, as the component registers it.
    virtual std::string FullPath(const std::string& dll) const = 0;
    virtual bool SameFile(const std::string& a, const std::string& b) const = 0;
    // Registers (install) or unregisters in `scope`: the machine's unforced
    // through DllRegisterServer / DllUnregisterServer, anything else through
    // DllInstall with "user" and "force" as regsvr32 /i: passes them.
    virtual DllAnswer Call(const std::string& dll, bool install, Scope scope, bool force) = 0;
    virtual ClassEntry Entry(Scope scope) const = 0;
    // Records that `register` made the class's registration in `scope` for `dll`.
    virtual bool Mark(Scope scope, const std::string& dll) = 0;
    // Removes that record, where the class key still holds it.
    virtual void Unmark(Scope scope) = 0;
};

// This platform's part.
Registry& PlatformRegistry();

int RunRegister(const RegisterOptions& options, Output io, Registry& registry);
int RunUnregister(const RegisterOptions& options, Output io, Registry& registry);

}  // namespace pcpos::cli
