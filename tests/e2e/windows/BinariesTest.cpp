// What the Windows binaries carry besides their code, read back from the
// built files the way Explorer and the loader read them: the version
// information (the same version and product name everywhere, as the
// generated Version.h has them) and the application manifests.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "Version.h"

namespace version = pcpos::version;

namespace {

std::wstring Wide(const char* s) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n - 1 : 0), L'\0');
    if (n > 1) MultiByteToWideChar(CP_UTF8, 0, s, -1, out.data(), n);
    return out;
}

// The build folder, from where this test program lies in it.
std::wstring BuildRoot() {
    wchar_t self[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, n);
    path.erase(path.find_last_of(L"\\/") + 1);
    return path + Wide(PCPOS_BUILD_ROOT_FROM_TEST) + L"/";
}

struct Binary {
    const char* name;
    const wchar_t* path;  // in the build folder
    DWORD fileType;
    bool window;  // the console: its own manifest with controls and DPI
};

const Binary kBinaries[] = {
    {"console", L"console/pcpos-console.exe", VFT_APP, true},
    {"cli", L"cli/pcpos-cli.exe", VFT_APP, false},
    {"simulator", L"simulator/pcpos-simulator.exe", VFT_APP, false},
    {"component", L"component/pcpos-component.dll", VFT_DLL, false},
};

class WindowsBinary : public ::testing::TestWithParam<Binary> {
protected:
    std::wstring Path() const { return BuildRoot() + GetParam().path; }
};

std::wstring StringValue(const std::vector<char>& block, const wchar_t* name) {
    // The translation the block declares names its string table.
    struct Translation {
        WORD language;
        WORD codePage;
    }* translation = nullptr;
    UINT size = 0;
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &size) ||
        size < sizeof *translation)
        return L"<no translation>";
    wchar_t query[128];
    swprintf(query, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation->language, translation->codePage, name);
    wchar_t* value = nullptr;
    if (!VerQueryValueW(block.data(), query, reinterpret_cast<void**>(&value), &size) || !value) return L"<missing>";
    return std::wstring(value);
}

TEST_P(WindowsBinary, CarriesTheConsolesVersionAndProductName) {
    const std::wstring path = Path();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version information in " << GetParam().name << " (error " << GetLastError() << ")";
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize));
    ASSERT_GE(fixedSize, sizeof *fixed);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    unsigned parts[4] = {};
    ASSERT_EQ(sscanf(version::kFileVersion, "%u.%u.%u.%u", &parts[0], &parts[1], &parts[2], &parts[3]), 4);
    EXPECT_EQ(fixed->dwFileVersionMS, (parts[0] << 16) | parts[1]);
    EXPECT_EQ(fixed->dwFileVersionLS, (parts[2] << 16) | parts[3]);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    EXPECT_EQ(fixed->dwFileType, GetParam().fileType);

    EXPECT_EQ(StringValue(block, L"FileVersion"), Wide(version::kFileVersion));
    EXPECT_EQ(StringValue(block, L"ProductVersion"), Wide(version::kProductVersion));
    EXPECT_EQ(StringValue(block, L"ProductName"), Wide(version::kProductName));
    EXPECT_EQ(StringValue(block, L"CompanyName"), Wide(version::kCompanyName));
    const std::wstring file = GetParam().path;
    EXPECT_EQ(StringValue(block, L"OriginalFilename"), file.substr(file.find_last_of(L'/') + 1));
    if (GetParam().window) {
        EXPECT_EQ(StringValue(block, L"FileDescription"), Wide(version::kFileDescription));
    } else {
        EXPECT_FALSE(StringValue(block, L"FileDescription").empty());
    }
}

TEST_P(WindowsBinary, ProgramsCarryTheirManifest) {
    HMODULE module = LoadLibraryExW(Path().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr) << GetParam().name << ": error " << GetLastError();
    // Resource 1 of type 24: the manifest the loader applies to a program.
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    std::string manifest;
    if (resource) {
        const auto* data = static_cast<const char*>(LockResource(LoadResource(module, resource)));
        manifest.assign(data, SizeofResource(module, resource));
    }
    FreeLibrary(module);

    if (GetParam().fileType == VFT_DLL) {
        // A DLL loaded by someone else's program lives in that program's
        // settings; a manifest of its own would only ask for more.
        EXPECT_TRUE(manifest.empty());
        return;
    }
    ASSERT_FALSE(manifest.empty()) << GetParam().name << " has no manifest";
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
    // Every system we run on, so that none runs the program in an older
    // system's compatibility mode.
    static constexpr struct {
        const char* system;
        const char* id;
    } kSupported[] = {
        {"Windows 7", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"},
        {"Windows 8", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"},
        {"Windows 8.1", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}"},
        {"Windows 10 and 11", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"},
    };
    for (const auto& os : kSupported) {
        EXPECT_NE(manifest.find(std::string("<supportedOS Id=\"") + os.id + "\"/>"), std::string::npos)
            << GetParam().name << " does not name " << os.system;
    }
    const bool themed =
        manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"") != std::string::npos;
    const bool dpiAware = manifest.find(">true</dpiAware>") != std::string::npos;
    EXPECT_EQ(themed, GetParam().window);
    EXPECT_EQ(dpiAware, GetParam().window);
}

INSTANTIATE_TEST_SUITE_P(Built, WindowsBinary, ::testing::ValuesIn(kBinaries),
                         [](const ::testing::TestParamInfo<Binary>& info) { return std::string(info.param.name); });

}  // namespace
