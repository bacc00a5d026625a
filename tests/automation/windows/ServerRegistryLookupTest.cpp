// The registered server as activation finds it, read from the real registry
// of the test's own Wine prefix under a class id of the test's own. Wine
// activates from the machine's classes only, so the cases plant them there.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "automation/ServerLookup.h"

namespace {

constexpr ole::Guid kLookupClass{0x3E7A51C3, 0x0B6D, 0x4F18, {0x9A, 0x4C, 0x27, 0x61, 0xD0, 0x85, 0x3F, 0x12}};
constexpr wchar_t kClassPath[] = L"Software\\Classes\\CLSID\\{3E7A51C3-0B6D-4F18-9A4C-2761D0853F12}";

struct Value {
    const wchar_t* data;
    DWORD type = REG_SZ;
};

struct LookupCase {
    const char* name;
    std::optional<Value> inproc;  // the key's default value; nullopt: no key
    std::optional<Value> local;
    ole::ServerKind kind;
    std::wstring location;  // empty: the expansion of inproc's data
};

void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

class RegistryLookup : public ::testing::TestWithParam<LookupCase> {
protected:
    void SetUp() override { RegDeleteTreeW(HKEY_LOCAL_MACHINE, kClassPath); }
    void TearDown() override { RegDeleteTreeW(HKEY_LOCAL_MACHINE, kClassPath); }

    static void Plant(const wchar_t* sub, const Value& value) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(kClassPath) + sub).c_str(), 0, nullptr, 0,
                                  KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const std::wstring data = value.data;
        RegSetValueExW(key, nullptr, 0, value.type, reinterpret_cast<const BYTE*>(data.c_str()),
                       static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
};

TEST_P(RegistryLookup, FindsTheServerActivationWouldUse) {
    const LookupCase& c = GetParam();
    Plant(L"", {L"a test class"});
    if (c.inproc) Plant(L"\\InprocServer32", *c.inproc);
    if (c.local) Plant(L"\\LocalServer32", *c.local);

    std::wstring location = c.location;
    if (location.empty() && c.inproc) {
        wchar_t expanded[MAX_PATH] = {};
        ExpandEnvironmentStringsW(c.inproc->data, expanded, MAX_PATH);
        location = expanded;
    }
    const ole::ServerSource source = ole::FindServer(kLookupClass);
    EXPECT_EQ(source.kind, c.kind);
    EXPECT_EQ(std::wstring(source.location.begin(), source.location.end()),
              c.kind == ole::ServerKind::None ? L"" : location);
}

const LookupCase kLookupCases[] = {
    {"InprocServer", Value{L"C:\\Vendor\\PcPosActivex.dll"}, std::nullopt, ole::ServerKind::InprocServer32, L""},
    {"LocalServer", std::nullopt, Value{L"C:\\Vendor\\pcpos.exe /automation"}, ole::ServerKind::LocalServer32,
     L"C:\\Vendor\\pcpos.exe /automation"},
    {"InprocBeforeLocal", Value{L"C:\\Vendor\\PcPosActivex.dll"}, Value{L"C:\\Vendor\\pcpos.exe"},
     ole::ServerKind::InprocServer32, L""},
    {"ExpandedPath", Value{L"%SystemRoot%\\PcPosActivex.dll", REG_EXPAND_SZ}, std::nullopt,
     ole::ServerKind::InprocServer32, L""},
    {"EmptyInprocFallsToLocal", Value{L""}, Value{L"C:\\Vendor\\pcpos.exe"}, ole::ServerKind::LocalServer32,
     L"C:\\Vendor\\pcpos.exe"},
    {"ClassKeyWithoutServer", std::nullopt, std::nullopt, ole::ServerKind::None, L""},
};
INSTANTIATE_TEST_SUITE_P(Cases, RegistryLookup, ::testing::ValuesIn(kLookupCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
