#include "unicode/Path.h"

#include <string>

namespace pcpos::unicode {

std::filesystem::path PathFromUtf8(std::string_view name) {
    // From char8_t the library converts UTF-8 to the platform's own form
    // (MinGW's libstdc++ to UTF-16), never through a code page.
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

}  // namespace pcpos::unicode
