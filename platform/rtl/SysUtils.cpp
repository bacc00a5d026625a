#include "SysUtils.h"

namespace pcpos::rtl {
namespace {

int HexDigit(char16_t c) noexcept {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Digits are accumulated in 64 bits and the loop stops as soon as the value
// passes the limit, so any number of leading zeros is fine and no overflow can
// happen however long the text is.
bool ParseHex(std::u16string_view digits, std::uint32_t& out) noexcept {
    if (digits.empty()) return false;
    std::uint64_t v = 0;
    for (char16_t c : digits) {
        const int d = HexDigit(c);
        if (d < 0) return false;
        v = v * 16 + static_cast<unsigned>(d);
        if (v > 0xFFFFFFFFu) return false;
    }
    out = static_cast<std::uint32_t>(v);
    return true;
}

bool ParseDecimal(std::u16string_view digits, std::uint64_t limit, std::uint64_t& out) noexcept {
    if (digits.empty()) return false;
    std::uint64_t v = 0;
    for (char16_t c : digits) {
        // Only ASCII digits: full-width and other script digits are refused.
        if (c < u'0' || c > u'9') return false;
        v = v * 10 + static_cast<unsigned>(c - u'0');
        if (v > limit) return false;
    }
    out = v;
    return true;
}

}  // namespace

bool TryStrToInt(std::u16string_view text, std::int32_t& value) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == u' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    const std::u16string_view rest = text.substr(i);

    std::size_t hexPrefix = 0;
    if (!rest.empty() && (rest[0] == u'$' || rest[0] == u'x' || rest[0] == u'X')) {
        hexPrefix = 1;
    } else if (rest.size() >= 2 && rest[0] == u'0' && (rest[1] == u'x' || rest[1] == u'X')) {
        hexPrefix = 2;
    }

    if (hexPrefix != 0) {
        std::uint32_t bits = 0;
        if (!ParseHex(rest.substr(hexPrefix), bits)) return false;
        // Negating in unsigned arithmetic gives the wrap-around the console has
        // always shown ("-$80000000" stays -2147483648) without signed overflow.
        if (negative) bits = 0u - bits;
        value = static_cast<std::int32_t>(bits);
        return true;
    }

    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    std::uint64_t magnitude = 0;
    if (!ParseDecimal(rest, limit, magnitude)) return false;
    value = negative ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(magnitude))
                     : static_cast<std::int32_t>(magnitude);
    return true;
}

std::int32_t StrToInt(std::u16string_view text) {
    std::int32_t v = 0;
    if (!TryStrToInt(text, v)) throw EConvertError(u"''" + String(text) + u"'' is not a valid integer value");
    return v;
}

}  // namespace pcpos::rtl
