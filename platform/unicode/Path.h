// File names arrive as UTF-8 (ProgramArguments); the platform's file calls
// need them in its own form: bytes on Linux, UTF-16 on Windows, where a
// narrow name would go through the ANSI code page and lose what it lacks.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string_view>

namespace pcpos::unicode {

/// The path named by UTF-8 text, for std::fstream, std::filesystem and the like.
std::filesystem::path PathFromUtf8(std::string_view name);

/// std::fopen for a UTF-8 name.
std::FILE* OpenFile(std::string_view name, const char* mode);

}  // namespace pcpos::unicode
