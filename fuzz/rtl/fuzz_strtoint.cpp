// Differential fuzzing of TryStrToInt against a deliberately different model:
// the model classifies the text first (blanks, sign, base, digit string), then
// compares the significant digits as strings against the limits and only then
// computes the value in 64 bits. Any disagreement aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "FuzzText.h"
#include "rtl/SysUtils.h"

namespace rtl = pcpos::rtl;

namespace {

std::optional<std::int32_t> Model(const std::u16string& text) {
    std::string s;
    for (char16_t c : text) {
        if (c > 0x7F) return std::nullopt;  // no non-ASCII character is ever valid
        s.push_back(static_cast<char>(c));
    }
    const std::size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return std::nullopt;
    s.erase(0, first);

    bool negative = false;
    if (s[0] == '+' || s[0] == '-') {
        negative = s[0] == '-';
        s.erase(0, 1);
    }

    int base = 10;
    if (s.rfind("$", 0) == 0 || s.rfind("x", 0) == 0 || s.rfind("X", 0) == 0) {
        base = 16;
        s.erase(0, 1);
    } else if (s.rfind("0x", 0) == 0 || s.rfind("0X", 0) == 0) {
        base = 16;
        s.erase(0, 2);
    }
    if (s.empty()) return std::nullopt;
    const char* allowed = base == 16 ? "0123456789abcdefABCDEF" : "0123456789";
    if (s.find_first_not_of(allowed) != std::string::npos) return std::nullopt;

    const std::size_t nz = s.find_first_not_of('0');
    const std::string significant = nz == std::string::npos ? "0" : s.substr(nz);

    if (base == 16) {
        if (significant.size() > 8) return std::nullopt;
        const std::int64_t bits = static_cast<std::int64_t>(std::strtoull(significant.c_str(), nullptr, 16));
        std::int64_t v = bits >= 0x80000000LL ? bits - 0x100000000LL : bits;
        if (negative) v = -v;
        if (v > INT32_MAX) v -= 0x100000000LL;  // only -(-2^31) gets here
        return static_cast<std::int32_t>(v);
    }
    const std::string limit = negative ? "2147483648" : "2147483647";
    if (significant.size() > limit.size() || (significant.size() == limit.size() && significant > limit))
        return std::nullopt;
    const std::int64_t magnitude = std::strtoll(significant.c_str(), nullptr, 10);
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::u16string text = fuzz::DecodeText(data, size);
    std::int32_t got = 0x5EED;
    const bool ok = rtl::TryStrToInt(text, got);
    const std::optional<std::int32_t> want = Model(text);

    if (ok != want.has_value() || (ok && got != *want) || (!ok && got != 0x5EED)) {
        std::fprintf(stderr, "TryStrToInt mismatch: ok=%d got=%d model=%s%d\n", ok, got, want ? "" : "refuse/",
                     want.value_or(0));
        std::abort();
    }

    // StrToInt must agree and its message must carry the text unchanged.
    try {
        const std::int32_t v = rtl::StrToInt(text);
        if (!ok || v != got) std::abort();
    } catch (const rtl::EConvertError& e) {
        if (ok || e.Message() != u"''" + text + u"'' is not a valid integer value") std::abort();
    }
    return 0;
}
