// Linux: there is no registry; the component is linked in (LinkedComponent.cpp).
#include "Register.h"

namespace pcpos::cli {

namespace {

// Answers the Registry calls with fixed values: Unavailable carries a text where the Windows
// implementation gives nullopt, and lookups come back empty.
class NoRegistry final : public Registry {
public:
    std::optional<std::string> Unavailable() const override {
        return "registering the component exists only on Windows; here the built-in reference component "
               "always answers.";
    }
    std::string DefaultDll() const override { return {}; }
    std::string FullPath(const std::string& dll) const override { return dll; }
    bool SameFile(const std::string& a, const std::string& b) const override { return a == b; }
    // The first value says that no component was reached, so the status 0 here does not mean that
    // a registration succeeded.
    DllAnswer Call(const std::string&, bool, Scope, bool) override { return {false, 0, {}}; }
    ClassEntry Entry(Scope) const override { return {}; }
    bool Mark(Scope, const std::string&) override { return false; }
    void Unmark(Scope) override {}
};

}  // namespace

Registry& PlatformRegistry() {
    // Built on the first call and kept until the program ends; callers borrow the reference.
    static NoRegistry registry;
    return registry;
}

}  // namespace pcpos::cli
