#include "Junit.h"

#include <cstdio>

namespace pcpos::cli {

namespace {

// The code point starting at `i` and its length; a byte that starts none
// (a stray continuation, an overlong form, a surrogate, a cut-off sequence)
// is one byte of U+FFFD.
std::pair<char32_t, std::size_t> NextCodePoint(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    if (c < 0x80) return {c, 1};
    std::size_t length = 0;
    char32_t code = 0, least = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2, code = c & 0x1F, least = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3, code = c & 0x0F, least = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4, code = c & 0x07, least = 0x10000;
    } else {
        return {0xFFFD, 1};
    }
    if (i + length > s.size()) return {0xFFFD, 1};
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return {0xFFFD, 1};
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {0xFFFD, 1};
    return {code, length};
}

bool XmlCarries(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

std::string Seconds(double seconds) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f", seconds < 0 ? 0.0 : seconds);
    return buffer;
}

}  // namespace

std::string XmlEscaped(std::string_view text, bool attribute) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto [code, length] = NextCodePoint(text, i);
        const std::string_view bytes = text.substr(i, length);
        i += length;
        switch (code) {
            case '&':
                out += "&amp;";
                continue;
            case '<':
                out += "&lt;";
                continue;
            case '>':
                out += "&gt;";
                continue;
            case '"':
                out += attribute ? "&quot;" : "\"";
                continue;
            case '\t':
                out += attribute ? "&#9;" : "\t";
                continue;
            case '\n':
                out += attribute ? "&#10;" : "\n";
                continue;
            case '\r':
                // A parser turns a bare CR in text into a line feed.
                out += "&#13;";
                continue;
            default:
                break;
        }
        if (code == 0xFFFD && bytes != "\xEF\xBF\xBD") {
            out += "\xEF\xBF\xBD";
        } else if (!XmlCarries(code)) {
            char escape[16];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(code));
            out += escape;
        } else {
            out += bytes;
        }
    }
    return out;
}

std::string JunitXml(const std::vector<JunitSuite>& suites) {
    std::size_t tests = 0, failures = 0;
    double seconds = 0;
    for (const JunitSuite& s : suites) {
        tests += s.cases.size();
        for (const JunitCase& c : s.cases) failures += c.failure ? 1 : 0;
        seconds += s.seconds;
    }
    const auto attr = [](std::string_view text) { return XmlEscaped(text, true); };
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    x += "<testsuites name=\"pcpos-cli test\" tests=\"" + std::to_string(tests) + "\" failures=\"" +
         std::to_string(failures) + "\" errors=\"0\" time=\"" + Seconds(seconds) + "\">\n";
    for (const JunitSuite& s : suites) {
        std::size_t failed = 0;
        for (const JunitCase& c : s.cases) failed += c.failure ? 1 : 0;
        x += "  <testsuite name=\"" + attr(s.name) + "\" tests=\"" + std::to_string(s.cases.size()) + "\" failures=\"" +
             std::to_string(failed) + "\" errors=\"0\" skipped=\"0\" time=\"" + Seconds(s.seconds) + "\">\n";
        for (const JunitCase& c : s.cases) {
            x += "    <testcase name=\"" + attr(c.name) + "\" classname=\"" + attr(s.name) + "\" time=\"" +
                 Seconds(c.seconds) + "\">\n";
            if (c.failure)
                x += "      <failure message=\"" + attr(*c.failure) + "\" type=\"expectation\">" +
                     XmlEscaped(c.details, false) + "</failure>\n";
            if (!c.output.empty()) x += "      <system-out>" + XmlEscaped(c.output, false) + "</system-out>\n";
            x += "    </testcase>\n";
        }
        x += "  </testsuite>\n";
    }
    x += "</testsuites>\n";
    return x;
}

}  // namespace pcpos::cli
