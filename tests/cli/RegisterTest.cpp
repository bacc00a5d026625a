// register / unregister against a registry of the test's own: which status
// and which words each answer of the component's registration gives, what
// the command asks the DLL for, and the marker that lets unregister
// --only-ours remove only what register made. The real DLL and registry are
// driven under Wine by tests/wine/suite_register.py; the statuses Wine cannot
// produce (an administrator's refusal) are only here.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "Register.h"

namespace cli_test {
namespace {

using pcpos::cli::ClassEntry;
using pcpos::cli::DllAnswer;
using pcpos::cli::RegisterOptions;
using pcpos::cli::Scope;

constexpr char kDll[] = "C:\\pcpos\\pcpos-component.dll";
constexpr char kOtherCopy[] = "D:\\old\\pcpos-component.dll";
constexpr char kVendor[] = "C:\\Vendor\\PcPosActivex.dll";

// The class in each scope as a map, and a DLL whose answer the case chooses.
// Registering or unregistering with a success status moves the entry the way
// the component does: ours in, or out (back to what `restored` says).
class FakeRegistry final : public pcpos::cli::Registry {
public:
    struct CallSeen {
        std::string dll;
        bool install;
        Scope scope;
        bool force;
    };

    DllAnswer answer{true, 0, "the component's own sentence"};
    std::map<Scope, DllAnswer> answerIn;  // per scope, over `answer`
    std::map<Scope, ClassEntry> entries;
    std::map<Scope, ClassEntry> restored;  // what unregistering leaves (default: nothing)
    std::vector<CallSeen> calls;

    std::optional<std::string> Unavailable() const override { return std::nullopt; }
    std::string DefaultDll() const override { return kDll; }
    std::string FullPath(const std::string& dll) const override { return dll; }
    bool SameFile(const std::string& a, const std::string& b) const override { return a == b; }
    DllAnswer Call(const std::string& dll, bool install, Scope scope, bool force) override {
        calls.push_back({dll, install, scope, force});
        const DllAnswer a = answerIn.count(scope) ? answerIn[scope] : answer;
        if (a.reached && a.status >= 0) {
            if (install)
                entries[scope].server = dll;
            else
                entries[scope] = restored[scope];
        }
        return a;
    }
    ClassEntry Entry(Scope scope) const override {
        auto it = entries.find(scope);
        return it == entries.end() ? ClassEntry{} : it->second;
    }
    bool Mark(Scope scope, const std::string& dll) override {
        entries[scope].registeredBy = dll;
        return true;
    }
    void Unmark(Scope scope) override { entries[scope].registeredBy.reset(); }
};

class Registration : public ::testing::Test {
protected:
    pcpos::cli::Output Io() { return {out_, err_}; }
    std::ostringstream out_, err_;
    FakeRegistry registry_;
};

// ---- register: the answer's status decides the words and the exit status.

struct AnswerCase {
    const char* name;
    DllAnswer answer;
    bool user;
    int exit;
    const char* inOut;  // "" = stdout empty
    const char* inErr;  // "" = stderr empty
    bool marked;
};

class RegisterAnswers : public Registration, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(RegisterAnswers, SayWhatTheComponentDidInWords) {
    const AnswerCase& c = GetParam();
    registry_.answer = c.answer;
    RegisterOptions options;
    options.user = c.user;
    EXPECT_EQ(pcpos::cli::RunRegister(options, Io(), registry_), c.exit) << out_.str() << err_.str();
    if (*c.inOut) {
        EXPECT_NE(out_.str().find(c.inOut), std::string::npos) << out_.str();
    } else {
        EXPECT_EQ(out_.str(), "");
    }
    if (*c.inErr) {
        EXPECT_NE(err_.str().find(c.inErr), std::string::npos) << err_.str();
    } else {
        EXPECT_EQ(err_.str(), "");
    }
    // The component's own sentence is never lost, whatever the status.
    if (!c.answer.description.empty()) {
        EXPECT_NE((out_.str() + err_.str()).find(c.answer.description), std::string::npos);
    }
    const ClassEntry entry = registry_.Entry(c.user ? Scope::User : Scope::Machine);
    EXPECT_EQ(entry.registeredBy.has_value(), c.marked);
}

const AnswerCase kAnswerCases[] = {
    {"done",
     {true, 0, "Registered C:\\pcpos\\pcpos-component.dll for class {X}: HKEY_LOCAL_MACHINE\\..."},
     false,
     0,
     "--only-ours removes it",
     "",
     true},
    {"done_without_description",
     {true, 0, ""},
     true,
     0,
     "Registered C:\\pcpos\\pcpos-component.dll in HKEY_CURRENT_USER",
     "",
     true},
    {"not_elevated",
     {true, static_cast<std::int32_t>(0x80070005), "Not registered: cannot write HKEY_LOCAL_MACHINE"},
     false,
     pcpos::cli::kNotElevated,
     "",
     "run as administrator, or use --user",
     false},
    {"not_elevated_says_the_code",
     {true, static_cast<std::int32_t>(0x80070005), ""},
     false,
     pcpos::cli::kNotElevated,
     "",
     "(0x80070005)",
     false},
    {"refused_class",
     {true, static_cast<std::int32_t>(0x80040201),
      "Not registered: class {X} is already served by C:\\Vendor\\PcPosActivex.dll, which calls itself \"Vendor\""},
     false,
     pcpos::cli::kRefused,
     "",
     "(0x80040201): another component holds the class",
     false},
    {"refused_type_library",
     {true, static_cast<std::int32_t>(0x80040200), "Not registered: type library ..."},
     false,
     pcpos::cli::kRefused,
     "",
     "--force registers over it",
     false},
    {"other_failure",
     {true, static_cast<std::int32_t>(0x80004005), "Not registered: writing the ProgIDs failed"},
     false,
     pcpos::cli::kNotStarted,
     "",
     "Not registered (0x80004005)",
     false},
    {"dll_not_loaded",
     {false, static_cast<std::int32_t>(0x8007007E), "C:\\x.dll could not be loaded: not found"},
     false,
     pcpos::cli::kNotStarted,
     "",
     "Not registered: C:\\x.dll could not be loaded",
     false},
};
INSTANTIATE_TEST_SUITE_P(Cases, RegisterAnswers, ::testing::ValuesIn(kAnswerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What each command line asks of the DLL: the machine's plain registration
// is DllRegisterServer's, the rest DllInstall's words.
TEST_F(Registration, AsksTheDllForTheScopeAndForceGivenAndDefaultsToTheDllBesideTheProgram) {
    RegisterOptions forcedForUser;
    forcedForUser.user = forcedForUser.force = true;
    forcedForUser.dll = kOtherCopy;
    pcpos::cli::RunRegister(forcedForUser, Io(), registry_);
    pcpos::cli::RunRegister({}, Io(), registry_);
    pcpos::cli::RunUnregister({}, Io(), registry_);
    ASSERT_EQ(registry_.calls.size(), 3u);
    EXPECT_EQ(registry_.calls[0].dll, kOtherCopy);
    EXPECT_TRUE(registry_.calls[0].install && registry_.calls[0].force);
    EXPECT_EQ(registry_.calls[0].scope, Scope::User);
    EXPECT_EQ(registry_.calls[1].dll, kDll);
    EXPECT_FALSE(registry_.calls[1].force);
    EXPECT_EQ(registry_.calls[1].scope, Scope::Machine);
    EXPECT_FALSE(registry_.calls[2].install);
}

// ---- unregister: the marker goes with our registration, and a key that
// stays (it was there before ours) keeps no marker claiming it.

TEST_F(Registration, UnregisterTakesTheMarkerAwayWhereTheKeyStays) {
    ASSERT_EQ(pcpos::cli::RunRegister({}, Io(), registry_), 0);
    ASSERT_EQ(registry_.Entry(Scope::Machine).registeredBy, std::optional<std::string>(kDll));
    // The vendor's server comes back in the same key, which a component that
    // knows nothing of the marker leaves in place.
    registry_.restored[Scope::Machine] = {kVendor, std::string(kDll)};
    registry_.answer = {true, 0, "Unregistered; class {X} is served by C:\\Vendor\\PcPosActivex.dll again"};
    EXPECT_EQ(pcpos::cli::RunUnregister({}, Io(), registry_), 0) << err_.str();
    EXPECT_FALSE(registry_.calls.back().install);
    EXPECT_EQ(registry_.Entry(Scope::Machine).server, kVendor);
    EXPECT_FALSE(registry_.Entry(Scope::Machine).registeredBy.has_value());
}

TEST_F(Registration, UnregisterOfAnotherCopyKeepsThatCopysMarker) {
    registry_.entries[Scope::Machine] = {kOtherCopy, std::string(kOtherCopy)};
    registry_.answer = {true, 0, "Left alone: class {X} is served by D:\\old\\pcpos-component.dll"};
    registry_.restored[Scope::Machine] = registry_.entries[Scope::Machine];
    EXPECT_EQ(pcpos::cli::RunUnregister({}, Io(), registry_), 0);
    EXPECT_EQ(registry_.Entry(Scope::Machine).registeredBy, std::optional<std::string>(kOtherCopy));
}

TEST_F(Registration, UnregisterNotElevatedSaysSoAndKeepsTheMarker) {
    registry_.entries[Scope::Machine] = {kDll, std::string(kDll)};
    registry_.answer = {true, static_cast<std::int32_t>(0x80070005), "Not unregistered: cannot write ..."};
    EXPECT_EQ(pcpos::cli::RunUnregister({}, Io(), registry_), pcpos::cli::kNotElevated);
    EXPECT_NE(err_.str().find("Not unregistered (0x80070005)"), std::string::npos) << err_.str();
    EXPECT_NE(err_.str().find("run as administrator, or use --user"), std::string::npos) << err_.str();
    EXPECT_TRUE(registry_.Entry(Scope::Machine).registeredBy.has_value());
}

// ---- unregister --only-ours: per scope, what is there decides.

struct OursCase {
    const char* name;
    std::optional<ClassEntry> machine, user;  // nullopt: nothing registered there
    bool userOnly;                            // --user
    int exit;
    std::vector<Scope> unregistered;  // the scopes the DLL is asked to unregister
    std::vector<const char*> inOut;
};

class OnlyOurs : public Registration, public ::testing::WithParamInterface<OursCase> {};

TEST_P(OnlyOurs, RemovesOnlyWhatRegisterMadeForThisDll) {
    const OursCase& c = GetParam();
    if (c.machine) registry_.entries[Scope::Machine] = *c.machine;
    if (c.user) registry_.entries[Scope::User] = *c.user;
    const auto before = registry_.entries;
    RegisterOptions options;
    options.onlyOurs = true;
    options.user = c.userOnly;
    EXPECT_EQ(pcpos::cli::RunUnregister(options, Io(), registry_), c.exit) << out_.str() << err_.str();
    std::vector<Scope> asked;
    for (const auto& call : registry_.calls) {
        EXPECT_FALSE(call.install);
        EXPECT_EQ(call.dll, kDll);
        asked.push_back(call.scope);
    }
    EXPECT_EQ(asked, c.unregistered);
    for (const char* text : c.inOut) EXPECT_NE(out_.str().find(text), std::string::npos) << text << "\n" << out_.str();
    // Where it was not asked to unregister, nothing changed at all.
    for (Scope scope : {Scope::Machine, Scope::User}) {
        if (std::find(asked.begin(), asked.end(), scope) != asked.end()) {
            EXPECT_TRUE(registry_.Entry(scope).server.empty());
            EXPECT_FALSE(registry_.Entry(scope).registeredBy.has_value());
            continue;
        }
        const auto was = before.find(scope);
        EXPECT_EQ(registry_.Entry(scope).server, was == before.end() ? "" : was->second.server);
        EXPECT_EQ(registry_.Entry(scope).registeredBy, was == before.end() ? std::nullopt : was->second.registeredBy);
    }
}

const ClassEntry kOurs{kDll, std::string(kDll)};
const OursCase kOursCases[] = {
    {"ours_in_both_scopes",
     kOurs,
     kOurs,
     false,
     0,
     {Scope::Machine, Scope::User},
     {"HKEY_LOCAL_MACHINE (this machine): the component's own sentence",
      "HKEY_CURRENT_USER (this user): the component's own sentence"}},
    {"registered_by_regsvr32",
     ClassEntry{kDll, std::nullopt},
     std::nullopt,
     false,
     0,
     {},
     {"by other means than pcpos-cli register", "HKEY_CURRENT_USER (this user): nothing registered"}},
    {"another_server",
     ClassEntry{kVendor, std::nullopt},
     std::nullopt,
     false,
     0,
     {},
     {"served by C:\\Vendor\\PcPosActivex.dll, not by C:\\pcpos\\pcpos-component.dll"}},
    // A forced registration over ours by another file leaves our marker behind.
    {"marker_left_under_another_server",
     ClassEntry{kVendor, std::string(kDll)},
     std::nullopt,
     false,
     0,
     {},
     {"served by C:\\Vendor\\PcPosActivex.dll"}},
    {"marker_of_another_copy",
     ClassEntry{kDll, std::string(kOtherCopy)},
     std::nullopt,
     false,
     0,
     {},
     {"by other means than pcpos-cli register"}},
    {"user_only", kOurs, kOurs, true, 0, {Scope::User}, {"HKEY_CURRENT_USER (this user): the component's own"}},
    {"nothing_anywhere", std::nullopt, std::nullopt, false, 0, {}, {"nothing registered; left as it is"}},
};
INSTANTIATE_TEST_SUITE_P(Cases, OnlyOurs, ::testing::ValuesIn(kOursCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An uninstaller run without administrator rights: the machine's
// registration stays (and says why), the user's still goes.
TEST_F(Registration, OnlyOursNotElevatedStillRemovesTheUsersAndGivesTheStatus) {
    registry_.entries[Scope::Machine] = kOurs;
    registry_.entries[Scope::User] = kOurs;
    registry_.answerIn[Scope::Machine] = {true, static_cast<std::int32_t>(0x80070005), ""};
    RegisterOptions options;
    options.onlyOurs = true;
    EXPECT_EQ(pcpos::cli::RunUnregister(options, Io(), registry_), pcpos::cli::kNotElevated);
    EXPECT_NE(err_.str().find("run as administrator"), std::string::npos) << err_.str();
    EXPECT_EQ(registry_.Entry(Scope::Machine).server, kDll);
    EXPECT_TRUE(registry_.Entry(Scope::User).server.empty());
}

// Where there is no registry the commands say so, with the usage status, and
// register nothing.
TEST(RegistrationElsewhere, TheCommandsSayTheyExistOnlyOnWindows) {
    if (!pcpos::cli::PlatformRegistry().Unavailable()) GTEST_SKIP() << "this platform registers";
    for (const char* command : {"register", "unregister"}) {
        std::ostringstream out, err;
        pcpos::cli::Interrupts interrupts;
        EXPECT_EQ(pcpos::cli::Main({"pcpos-cli", command, "--user"}, {out, err}, interrupts), pcpos::cli::kUsage);
        EXPECT_NE(err.str().find("only on Windows"), std::string::npos) << err.str();
        EXPECT_EQ(out.str(), "");
    }
}

}  // namespace
}  // namespace cli_test
