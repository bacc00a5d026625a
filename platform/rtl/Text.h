#pragma once
// The console's texts are UTF-16, as on the platform it was written for.
#include <string>
#include <string_view>

namespace pcpos::rtl {

using String = std::u16string;

// Decoded by platform/unicode's decoder: a byte that is not part of valid
// UTF-8 becomes U+FFFD, never another character.
String FromUtf8(std::string_view utf8);
std::string ToUtf8(std::u16string_view text);

// Removes from both ends every character whose code is 32 or below.
String Trim(std::u16string_view text);

}  // namespace pcpos::rtl
