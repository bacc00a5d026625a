#include "Guid.h"

#include <cstdio>

namespace pcpos::ole {

rtl::String GuidToString(const GUID& g) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned>(g.Data1),
                  g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                  g.Data4[7]);
    return rtl::FromUtf8(buf);
}

std::optional<GUID> ParseGuid(std::u16string_view t) {
    // Two braces, 32 digits and 4 dashes make 38; this check is what keeps the unchecked reads
    // below inside the text.
    if (t.size() != 38 || t.front() != u'{' || t.back() != u'}') return std::nullopt;
    auto hex = [](char16_t c) -> int {
        if (c >= u'0' && c <= u'9') return c - u'0';
        if (c >= u'a' && c <= u'f') return c - u'a' + 10;
        if (c >= u'A' && c <= u'F') return c - u'A' + 10;
        return -1;
    };
    std::size_t pos = 1;
    auto read = [&](int digits, std::uint64_t& out) {
        out = 0;
        for (int i = 0; i < digits; ++i) {
            int v = hex(t[pos++]);
            if (v < 0) return false;
            // Each digit shifts the earlier ones up: "1F" gives 1 * 16 + 15 = 31.
            out = out * 16 + static_cast<unsigned>(v);
        }
        return true;
    };
    auto dash = [&] { return t[pos++] == u'-'; };
    GUID g{};
    std::uint64_t v = 0;
    if (!read(8, v)) return std::nullopt;
    g.Data1 = static_cast<std::uint32_t>(v);
    if (!dash() || !read(4, v)) return std::nullopt;
    g.Data2 = static_cast<std::uint16_t>(v);
    if (!dash() || !read(4, v)) return std::nullopt;
    g.Data3 = static_cast<std::uint16_t>(v);
    if (!dash()) return std::nullopt;
    for (int i = 0; i < 8; ++i) {
        // The last dash follows the first two bytes of Data4.
        if (i == 2 && !dash()) return std::nullopt;
        if (!read(2, v)) return std::nullopt;
        g.Data4[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v);
    }
    return g;
}

}  // namespace pcpos::ole
