// A UTF-8 file name names exactly that file, in any script: on Windows a
// narrow name would pass through the ANSI code page and lose what it lacks.
#include "unicode/Path.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace pcpos::unicode {
namespace {

namespace fs = std::filesystem;

std::string Utf8(const std::u8string& text) { return std::string(text.begin(), text.end()); }

TEST(Utf8FileNames, OpenAndNameExactlyTheFileGiven) {
    const fs::path dir = fs::temp_directory_path() / "pcpos-unicode-test";
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Persian letters and digits (outside cp1252), a Latin letter outside
    // cp1256, and a character outside the BMP.
    const std::string name =
        "\xD9\xBE\xDB\x8C\xDA\xAF\xDB\x8C\xD8\xB1\xDB\x8C-\xDB\xB1\xDB\xB2\xDB\xB7-\xC3\xA5-\xF0\x9F\x98\x80.jsonl";
    const std::string full = Utf8((dir / PathFromUtf8(name)).u8string());

    EXPECT_EQ(Utf8(PathFromUtf8(name).u8string()), name);
    std::FILE* file = OpenFile(full, "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("{}\n", file);
    std::fclose(file);

    // GoogleTest prints no u8string here: compare the bytes.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(Utf8(entry.path().filename().u8string()));
    EXPECT_EQ(names, std::vector<std::string>{name});
    EXPECT_EQ(fs::file_size(PathFromUtf8(full)), 3u);
    EXPECT_EQ(OpenFile(full + ".missing/x", "r"), nullptr);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace pcpos::unicode
