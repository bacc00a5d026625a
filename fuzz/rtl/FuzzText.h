#pragma once
// Turns fuzzer bytes into a UTF-16 text: a byte below 0xF0 is one code unit,
// so ASCII inputs stay readable in the corpus; 0xF0 and above takes the next
// two bytes as a code unit (little endian), which reaches full-width digits,
// surrogates and every other code the console might be handed.
#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

inline std::u16string DecodeText(const std::uint8_t* data, std::size_t size) {
    std::u16string out;
    out.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] < 0xF0) {
            out.push_back(static_cast<char16_t>(data[i]));
        } else if (i + 2 < size) {
            out.push_back(static_cast<char16_t>(data[i + 1] | (data[i + 2] << 8)));
            i += 2;
        } else {
            break;
        }
    }
    return out;
}

}  // namespace fuzz
