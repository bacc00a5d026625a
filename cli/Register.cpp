// register / unregister: what to say about the component's answer, and which
// status to give. regsvr32 shows only the status; a shop's IT needs the
// sentence, and which status means "not an administrator".
#include "Register.h"

#include <cstdio>
#include <vector>

namespace pcpos::cli {

namespace {

// The cast to unsigned makes a negative status print as its 32-bit pattern: kAccessDenied comes
// out as 0x80070005. That is ten characters and the terminator, so 16 bytes are enough.
std::string Hex(std::int32_t status) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(status));
    return text;
}

const char* ScopeLabel(Scope scope) {
    return scope == Scope::Machine ? "HKEY_LOCAL_MACHINE (this machine)" : "HKEY_CURRENT_USER (this user)";
}

// True means the command must stop: the reason is already on the error stream, and both callers
// return kUsage before they touch the DLL.
bool Unavailable(const char* command, Output io, Registry& registry) {
    const std::optional<std::string> why = registry.Unavailable();
    if (why) io.err << "pcpos-cli " << command << ": " << *why << '\n';
    return why.has_value();
}

// Resolved once per command, so that the call, the marker, the comparisons and the messages all
// use the same full path.
std::string Dll(const RegisterOptions& options, Registry& registry) {
    return registry.FullPath(options.dll.empty() ? registry.DefaultDll() : options.dll);
}

// A failing answer: the component's own sentence first, then ours, which
// says what its status means and what to do.
int Failed(const char* verb, Scope scope, const DllAnswer& answer, Output io) {
    // The component never ran, so there is no sentence of its own to put first; the description
    // holds the reason for the failed load or the lacking function.
    if (!answer.reached) {
        io.err << verb << ": " << answer.description << '\n';
        return kNotStarted;
    }
    if (!answer.description.empty()) io.err << answer.description << '\n';
    const std::string code = " (" + Hex(answer.status) + ")";
    if (answer.status == kAccessDenied) {
        if (scope == Scope::Machine)
            io.err << verb << code << ": the machine's classes can be changed only by an administrator: "
                   << "run as administrator, or use --user.\n";
        else
            io.err << verb << code << ": the current user's classes could not be written.\n";
        return kNotElevated;
    }
    if (answer.status == kClassRefused || answer.status == kTypeLibRefused) {
        io.err << verb << code << ": another component holds "
               << (answer.status == kClassRefused ? "the class or its ProgID" : "the type library")
               << "; nothing was changed. --force registers over it (unregister gives it back).\n";
        return kRefused;
    }
    io.err << verb << code << ".\n";
    return kNotStarted;
}

// After our registration is gone: a marker left in a key that stays (one
// that was there before) would claim a registration we no longer hold. A
// marker naming another copy of the DLL is that copy's, and stays.
void DropMarker(Scope scope, const std::string& dll, Registry& registry) {
    // Read afresh, after the unregistration, so the entry shows what is left. With a marker naming
    // B while A was unregistered, the marker stays if B is still the server, and goes if the
    // server is now something else.
    const ClassEntry entry = registry.Entry(scope);
    if (!entry.registeredBy) return;
    if (registry.SameFile(*entry.registeredBy, dll) || !registry.SameFile(entry.server, *entry.registeredBy))
        registry.Unmark(scope);
}

// Works through the scopes independently: one that is skipped or fails does not keep the next from
// being tried. A skip leaves the status at 0, so an uninstaller can run this where nothing is
// ours.
int UnregisterOurs(const RegisterOptions& options, const std::string& dll, Output io, Registry& registry) {
    std::vector<Scope> scopes{Scope::Machine, Scope::User};
    if (options.user) scopes = {Scope::User};
    int status = 0;
    for (Scope scope : scopes) {
        const ClassEntry entry = registry.Entry(scope);
        // Starts a line that each branch below has to finish, the failing one included, before
        // Failed writes its details to the error stream.
        io.out << ScopeLabel(scope) << ": ";
        if (entry.server.empty()) {
            io.out << "nothing registered; left as it is.\n";
            continue;
        }
        if (!registry.SameFile(entry.server, dll)) {
            io.out << "left as it is: the class is served by " << entry.server << ", not by " << dll << ".\n";
            continue;
        }
        // Serving the class from this DLL is not enough: the marker must name the same file, or
        // the registration belongs to whoever else made it.
        if (!entry.registeredBy || !registry.SameFile(*entry.registeredBy, dll)) {
            io.out << "left as it is: " << dll
                   << " was registered there by other means than pcpos-cli register (regsvr32, or another "
                      "installer).\n";
            continue;
        }
        const DllAnswer answer = registry.Call(dll, false, scope, false);
        // A negative status is a failure; zero and positive ones, such as S_FALSE (1), count as
        // success.
        if (answer.reached && answer.status >= 0) {
            io.out << (answer.description.empty() ? "unregistered." : answer.description) << '\n';
            DropMarker(scope, dll, registry);
        } else {
            io.out << "not unregistered (below).\n";
            const int failed = Failed("Not unregistered", scope, answer, io);
            // The first failure decides the exit status: kNotElevated for the machine followed by
            // kNotStarted for the user returns 6.
            if (status == 0) status = failed;
        }
    }
    return status;
}

}  // namespace

int RunRegister(const RegisterOptions& options, Output io, Registry& registry) {
    if (Unavailable("register", io, registry)) return kUsage;
    const std::string dll = Dll(options, registry);
    const Scope scope = options.user ? Scope::User : Scope::Machine;
    const DllAnswer answer = registry.Call(dll, true, scope, options.force);
    if (!answer.reached || answer.status < 0) return Failed("Not registered", scope, answer, io);
    io.out << (answer.description.empty() ? "Registered " + dll + " in " + ScopeLabel(scope) + "." : answer.description)
           << '\n';
    if (registry.Mark(scope, dll))
        io.out << "Marked as made by pcpos-cli register: pcpos-cli unregister --only-ours removes it.\n";
    else
        io.err << "The marker of pcpos-cli register could not be written: unregister --only-ours will leave this "
                  "registration.\n";
    return 0;
}

int RunUnregister(const RegisterOptions& options, Output io, Registry& registry) {
    if (Unavailable("unregister", io, registry)) return kUsage;
    const std::string dll = Dll(options, registry);
    // Branches off before a scope is chosen, since --only-ours visits both scopes unless --user is
    // given, while the plain command below handles just one and does not check who registered the
    // class.
    if (options.onlyOurs) return UnregisterOurs(options, dll, io, registry);
    const Scope scope = options.user ? Scope::User : Scope::Machine;
    const DllAnswer answer = registry.Call(dll, false, scope, false);
    if (!answer.reached || answer.status < 0) return Failed("Not unregistered", scope, answer, io);
    io.out << (answer.description.empty() ? "Unregistered " + dll + " from " + ScopeLabel(scope) + "."
                                          : answer.description)
           << '\n';
    // Has to come after the successful call: DropMarker judges the marker by the server that
    // remains.
    DropMarker(scope, dll, registry);
    return 0;
}

}  // namespace pcpos::cli
