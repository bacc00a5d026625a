// The registered server as activation finds it, read from the real registry
// of the test's own Wine prefix under a class id of the test's own. Wine
// activates from the machine's classes only, so the cases plant them there.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "automation/ServerLookup.h"

namespace ole = pcpos::ole;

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

// Which views the lookup reads: the current user's classes over the
// machine's only where the process reads them (an elevated one does not, and
// must not name a per-user DLL that activation will not load), and the other
// bitness's view only when asked, for the hint that names it. Wine itself
// reports every process elevated and activates from the machine's classes
// only, so only this seam shows the non-elevated side.
class RegistryViews : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }

    static void Clear() {
        RegDeleteTreeW(HKEY_CURRENT_USER, kClassPath);
        RegDeleteKeyW(HKEY_CURRENT_USER, kClassPath);
        for (REGSAM view : {REGSAM(0), OtherView()}) {
            HKEY key = nullptr;
            if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kClassPath, 0, KEY_ALL_ACCESS | view, &key) == ERROR_SUCCESS) {
                RegDeleteTreeW(key, nullptr);
                RegCloseKey(key);
            }
            RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kClassPath, view, 0);
        }
    }
    // The flag of the other bitness's view; 0 where the process has none.
    static REGSAM OtherView() {
        if (sizeof(void*) == 8) return KEY_WOW64_32KEY;
        BOOL wow64 = FALSE;
        return IsWow64Process(GetCurrentProcess(), &wow64) && wow64 ? KEY_WOW64_64KEY : 0;
    }
    static void Plant(HKEY root, REGSAM view, const std::wstring& file) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(root, (std::wstring(kClassPath) + L"\\InprocServer32").c_str(), 0, nullptr, 0,
                                  KEY_WRITE | view, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(file.c_str()),
                       static_cast<DWORD>((file.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    static std::wstring Found(bool userClasses, bool otherBitness = false) {
        const ole::ServerSource s = ole::FindRegisteredServer(kLookupClass, userClasses, otherBitness);
        return s.kind == ole::ServerKind::None ? L"none" : std::wstring(s.location.begin(), s.location.end());
    }
};

TEST_F(RegistryViews, TheUsersClassesComeFirstOnlyWhereTheProcessReadsThem) {
    Plant(HKEY_CURRENT_USER, 0, L"C:\\Users\\me\\pcpos-component.dll");
    EXPECT_EQ(Found(true), L"C:\\Users\\me\\pcpos-component.dll");
    EXPECT_EQ(Found(false), L"none");
    Plant(HKEY_LOCAL_MACHINE, 0, L"C:\\Vendor\\PcPosActivex.dll");
    EXPECT_EQ(Found(true), L"C:\\Users\\me\\pcpos-component.dll");
    EXPECT_EQ(Found(false), L"C:\\Vendor\\PcPosActivex.dll");
    // The process's own lookup follows its token (under Wine: elevated).
    const ole::ServerSource own = ole::FindServer(kLookupClass);
    EXPECT_EQ(std::wstring(own.location.begin(), own.location.end()), Found(ole::ReadsUserClasses()));
}

TEST_F(RegistryViews, TheOtherBitnessIsReadOnlyWhenAskedAndOnlyWhereItExists) {
    const REGSAM other = OtherView();
    Plant(HKEY_LOCAL_MACHINE, other, L"C:\\Other\\pcpos-component.dll");
    if (other == 0) {
        // 32-bit Windows: one view; the other bitness finds nothing, so no
        // hint can name a component this program could load itself.
        EXPECT_EQ(Found(false), L"C:\\Other\\pcpos-component.dll");
        EXPECT_EQ(Found(false, true), L"none");
        return;
    }
    EXPECT_EQ(Found(false), L"none");
    EXPECT_EQ(Found(true), L"none");
    EXPECT_EQ(Found(false, true), L"C:\\Other\\pcpos-component.dll");
    EXPECT_EQ(ole::FindServer(kLookupClass).kind, ole::ServerKind::None);
}

}  // namespace
