// What a host reports as the component's source follows activation's order,
// and finding it activates nothing.
#include <gtest/gtest.h>

#include <optional>

#include "Probes.h"
#include "automation/Activation.h"
#include "automation/ServerLookup.h"
#include "support/Runtime.h"

namespace ole = pcpos::ole;

namespace {

using pcpos_test::RuntimeIsSystems;

// A class id of this test's own, so nothing else registers it.
constexpr ole::Guid kLookupClass{0x3E7A51C2, 0x0B6D, 0x4F18, {0x9A, 0x4C, 0x27, 0x61, 0xD0, 0x85, 0x3F, 0x12}};
constexpr std::uint32_t kRpcServerUnavailable = 0x800706BAu;

TEST(ServerLookup, ARunningInstanceComesFirstAndNothingIsActivated) {
    EXPECT_EQ(ole::FindServer(kLookupClass).kind, ole::ServerKind::None);

    int factoryCalls = 0;
    ole::ClassRegistration reg(kLookupClass, [&](const ole::Guid& iid, void** ppv) {
        ++factoryCalls;
        return ole::MakeObject<probes::Counted>()->QueryInterface(iid, ppv);
    });
    // The system's runtime keeps its class table to itself; the host that
    // registered a class knows it did.
    if (!RuntimeIsSystems()) {
        EXPECT_EQ(ole::FindServer(kLookupClass).kind, ole::ServerKind::ProcessClass);
    }

    auto running = ole::MakeObject<probes::Counted>();
    ole::DWORD cookie = 0;
    const ole::HRESULT registered = ole::RegisterActiveObject(running.Get(), kLookupClass, &cookie);
    if (RuntimeIsSystems() && registered == ole::MakeStatus(kRpcServerUnavailable))
        GTEST_SKIP() << "the running object table is out of reach in this prefix";
    ASSERT_EQ(registered, ole::S_OK);
    const ole::ServerSource source = ole::FindServer(kLookupClass);
    EXPECT_EQ(source.kind, ole::ServerKind::RunningInstance);
    EXPECT_EQ(source.location, u"");
    EXPECT_EQ(ole::RevokeActiveObject(cookie), ole::S_OK);

    EXPECT_EQ(factoryCalls, 0);
}

}  // namespace

namespace {

// The system's runtime reads the current user's classes only below high
// integrity; where the token gives no level, elevation decides.
struct UserClassesCase {
    const char* name;
    std::optional<unsigned long> integrityRid;
    std::optional<bool> elevated;
    bool readsUserClasses;
};

class UserClassesRule : public ::testing::TestWithParam<UserClassesCase> {};

TEST_P(UserClassesRule, FollowsTheToken) {
    EXPECT_EQ(ole::ReadsUserClasses(GetParam().integrityRid, GetParam().elevated), GetParam().readsUserClasses);
}

const UserClassesCase kUserClassesCases[] = {
    {"medium", 0x2000, false, true},
    {"medium_plus", 0x2100, false, true},
    {"high_elevated", 0x3000, true, false},
    // An administrator without UAC: high integrity, not "elevated".
    {"high_not_elevated", 0x3000, false, false},
    {"system", 0x4000, std::nullopt, false},
    {"low", 0x1000, std::nullopt, true},
    {"no_level_elevated", std::nullopt, true, false},
    {"no_level_not_elevated", std::nullopt, false, true},
    {"token_silent", std::nullopt, std::nullopt, true},
};
INSTANTIATE_TEST_SUITE_P(Cases, UserClassesRule, ::testing::ValuesIn(kUserClassesCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
