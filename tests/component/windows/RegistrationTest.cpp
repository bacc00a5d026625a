// Registration must never hurt a machine that carries another server for the
// class: these run against the real registry (a private Wine prefix in CI)
// under a class identifier of the tests' own.
#include <gtest/gtest.h>
#include <olectl.h>

#include <string>

#include "component/windows/Registration.h"

namespace {

using namespace pcpos::component::windows;

constexpr wchar_t kClsid[] = L"{6C1F0A52-93D4-4B7E-9E0A-5A4F3C2B1D90}";
constexpr wchar_t kOurs[] = L"C:\\pcpos\\pcpos-component.dll";
constexpr wchar_t kForeign[] = L"C:\\Program Files\\Vendor\\PcPosActivex.dll";

HKEY Root(RegistryScope scope) { return scope == RegistryScope::Machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }
std::wstring ClassPath() { return std::wstring(L"Software\\Classes\\CLSID\\") + kClsid; }

void WriteValue(RegistryScope scope, const std::wstring& sub, const wchar_t* name, const std::wstring& value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(Root(scope), (ClassPath() + sub).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

std::wstring ReadValue(RegistryScope scope, const std::wstring& sub, const wchar_t* name) {
    wchar_t buffer[512] = {};
    DWORD bytes = sizeof buffer;
    if (RegGetValueW(Root(scope), (ClassPath() + sub).c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &bytes) !=
        ERROR_SUCCESS)
        return L"<absent>";
    return buffer;
}

bool ClassKeyExists(RegistryScope scope) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(Root(scope), ClassPath().c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

class RegistrationTest : public ::testing::TestWithParam<RegistryScope> {
protected:
    void SetUp() override { RegDeleteTreeW(Root(GetParam()), ClassPath().c_str()); }
    void TearDown() override { RegDeleteTreeW(Root(GetParam()), ClassPath().c_str()); }

    ServerEntry Ours() const { return {kClsid, L"test class", kOurs}; }
    void PlantForeignServer() {
        WriteValue(GetParam(), L"", nullptr, L"the real component");
        WriteValue(GetParam(), L"\\InprocServer32", nullptr, kForeign);
        WriteValue(GetParam(), L"\\InprocServer32", L"ThreadingModel", L"Both");
    }
};

TEST_P(RegistrationTest, FreshMachineGetsAnApartmentInprocEntryAndLosesItAgain) {
    RegistrationOutcome r = RegisterServer(Ours(), GetParam(), false);
    ASSERT_EQ(r.status, S_OK) << std::string(r.message.begin(), r.message.end());
    EXPECT_EQ(RegisteredServer(kClsid, GetParam()), kOurs);
    EXPECT_EQ(ReadValue(GetParam(), L"\\InprocServer32", L"ThreadingModel"), L"Apartment");

    // Registering twice is harmless; unregistering removes the class key.
    EXPECT_EQ(RegisterServer(Ours(), GetParam(), false).status, S_OK);
    EXPECT_EQ(UnregisterServer(Ours(), GetParam()).status, S_OK);
    EXPECT_FALSE(ClassKeyExists(GetParam()));
}

TEST_P(RegistrationTest, ForeignServerSurvivesRegisterAndUnregister) {
    PlantForeignServer();
    RegistrationOutcome r = RegisterServer(Ours(), GetParam(), false);
    EXPECT_EQ(r.status, SELFREG_E_CLASS);
    EXPECT_NE(r.message.find(kForeign), std::wstring::npos) << "the message names the other server";
    EXPECT_EQ(RegisteredServer(kClsid, GetParam()), kForeign);

    EXPECT_EQ(UnregisterServer(Ours(), GetParam()).status, S_OK);
    EXPECT_EQ(RegisteredServer(kClsid, GetParam()), kForeign);
    EXPECT_EQ(ReadValue(GetParam(), L"\\InprocServer32", L"ThreadingModel"), L"Both");
    EXPECT_EQ(ReadValue(GetParam(), L"", nullptr), L"the real component");
}

TEST_P(RegistrationTest, ForcedRegistrationGivesTheForeignServerBackOnUnregister) {
    PlantForeignServer();
    ASSERT_EQ(RegisterServer(Ours(), GetParam(), true).status, S_OK);
    EXPECT_EQ(RegisteredServer(kClsid, GetParam()), kOurs);
    EXPECT_EQ(ReadValue(GetParam(), L"\\InprocServer32", L"ThreadingModel"), L"Apartment");

    ASSERT_EQ(UnregisterServer(Ours(), GetParam()).status, S_OK);
    EXPECT_EQ(RegisteredServer(kClsid, GetParam()), kForeign);
    EXPECT_EQ(ReadValue(GetParam(), L"\\InprocServer32", L"ThreadingModel"), L"Both");
}

TEST_P(RegistrationTest, LocalServerCountsAsAnotherServer) {
    WriteValue(GetParam(), L"\\LocalServer32", nullptr, L"C:\\Vendor\\pcpos.exe /automation");
    EXPECT_EQ(RegisterServer(Ours(), GetParam(), false).status, SELFREG_E_CLASS);
    EXPECT_EQ(RegisteredServer(kClsid, GetParam()), L"");
    EXPECT_EQ(ReadValue(GetParam(), L"\\LocalServer32", nullptr), L"C:\\Vendor\\pcpos.exe /automation");
}

INSTANTIATE_TEST_SUITE_P(Scopes, RegistrationTest, ::testing::Values(RegistryScope::Machine, RegistryScope::User),
                         [](const auto& info) {
                             return info.param == RegistryScope::Machine ? std::string("Machine") : std::string("User");
                         });

TEST(SameFileTest, ComparesFullPathsWithoutRegardToCase) {
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        bool same;
    } cases[] = {
        {L"C:\\pcpos\\pcpos-component.dll", L"c:\\PCPOS\\PcPos-Component.DLL", true},
        {L"C:\\pcpos\\pcpos-component.dll", L"\"C:\\pcpos\\pcpos-component.dll\"", true},
        {L"C:\\pcpos\\sub\\..\\pcpos-component.dll", L"C:\\pcpos\\pcpos-component.dll", true},
        {L"C:\\pcpos\\pcpos-component.dll", L"C:\\other\\pcpos-component.dll", false},
        {L"C:\\pcpos\\pcpos-component.dll", L"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(SameFile(c.a, c.b), c.same) << std::wstring(c.a).size();
}

}  // namespace
