#include "rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace rtl = pcpos::rtl;

namespace {

using rtl::String;

// String keeps its own length, so rows built with an explicit count can hold a NUL inside or at
// the end. Such a text must be refused as a whole, not read up to the NUL.
struct Case {
    String text;
    std::optional<std::int32_t> expected;  // nullopt: the text must be refused
};

// One table for both entry points, so StrToInt and TryStrToInt can never drift apart.
const Case kCases[] = {
    // Plain decimal, signs, leading blanks and zeros.
    {u"0", 0},
    {u"00", 0},
    {u"-0", 0},
    {u"+0", 0},
    {u"8888", 8888},
    {u"+17", 17},
    {u"-17", -17},
    {u"   42", 42},
    {u" -42", -42},
    {u"000000000000000123", 123},
    {u"-000000000000000123", -123},
    // Decimal limits.
    {u"2147483647", 2147483647},
    {u"+2147483647", 2147483647},
    {u"-2147483648", INT32_MIN},
    {u"2147483648", std::nullopt},
    {u"-2147483649", std::nullopt},
    {u"00002147483647", 2147483647},
    {u"4294967296", std::nullopt},
    {u"99999999999999999999999999", std::nullopt},
    {u"18446744073709551617", std::nullopt},  // wraps 64 bits to 1 if accumulation overflowed
    // Hexadecimal: every prefix, either case.
    {u"$ff", 255},
    {u"$FF", 255},
    {u"x1f", 31},
    {u"X1F", 31},
    {u"0x10", 16},
    {u"0XfF", 255},
    {u"0x000000000000FF", 255},
    {u"$000000000000000001", 1},
    {u"  $10", 16},
    {u"+$10", 16},
    {u"+0x10", 16},
    {u"-x10", -16},
    // Hexadecimal limits: the 32-bit pattern read as signed.
    {u"$7FFFFFFF", 2147483647},
    {u"$80000000", INT32_MIN},
    {u"$FFFFFFFF", -1},
    {u"0xFFFFFFFF", -1},
    {u"$100000000", std::nullopt},
    {u"0x0000000100000000", std::nullopt},
    {u"$10000000000000001", std::nullopt},  // wraps 64 bits to 1 if accumulation overflowed
    // A sign in front of hexadecimal negates the signed value.
    {u"-$1", -1},
    {u"-$FFFFFFFF", 1},
    {u"-$80000000", INT32_MIN},
    {u"-$7FFFFFFF", -2147483647},
    // Nothing to read.
    {u"", std::nullopt},
    {u" ", std::nullopt},
    {u"    ", std::nullopt},
    {u"+", std::nullopt},
    {u"-", std::nullopt},
    {u"$", std::nullopt},
    {u"x", std::nullopt},
    {u"0x", std::nullopt},
    {u"0X", std::nullopt},
    {u"-$", std::nullopt},
    {u"+0x", std::nullopt},
    // Anything else anywhere.
    {u"8888 ", std::nullopt},
    {u"- 1", std::nullopt},
    {u"\t1", std::nullopt},
    {u"\n1", std::nullopt},
    {u"12a", std::nullopt},
    {u"1 2", std::nullopt},
    {u"0x1G", std::nullopt},
    {u"$ 1", std::nullopt},
    {u"$-1", std::nullopt},
    {u"+-1", std::nullopt},
    {u"--1", std::nullopt},
    {u"++1", std::nullopt},
    {u"1.0", std::nullopt},
    {u"1e3", std::nullopt},
    {u"00x1", std::nullopt},
    {u"0$1", std::nullopt},
    {u"0xx1", std::nullopt},
    {u"$$1", std::nullopt},
    {u"h10", std::nullopt},
    {u"10h", std::nullopt},
    {String(u"1\0"
            u"2",
            3),
     std::nullopt},
    {String(u"7\0", 2), std::nullopt},
    {u"\uFF11\uFF12", std::nullopt},  // full-width digits
    {u"\u06F1\u06F2", std::nullopt},  // Persian digits
    {u"\u0661", std::nullopt},        // Arabic-Indic digit
    {u"\u00A01", std::nullopt},       // no-break space is not a blank here
    {u"\uFF04ff", std::nullopt},      // full-width dollar
};

std::string Show(const String& s) {
    std::string out;
    for (char16_t c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else {
            // Backslash, u, four digits and the terminator need 7 bytes; a char16_t never takes
            // more than four hex digits.
            char buf[12];
            std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
            out += buf;
        }
    }
    return "\"" + out + "\"";
}

TEST(TryStrToInt, FollowsTheConversionTable) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(Show(c.text));
        // No row expects this start value, so the test notices both a success that stores nothing
        // and a refusal that overwrites the variable.
        std::int32_t value = 12345;
        const bool ok = rtl::TryStrToInt(c.text, value);
        ASSERT_EQ(ok, c.expected.has_value());
        if (c.expected) {
            EXPECT_EQ(value, *c.expected);
        } else {
            EXPECT_EQ(value, 12345) << "a refused text must leave the value alone";
        }
    }
}

TEST(StrToInt, AgreesWithTryStrToIntAndThrowsOnRefusal) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(Show(c.text));
        if (c.expected) {
            EXPECT_EQ(rtl::StrToInt(c.text), *c.expected);
        } else {
            EXPECT_THROW(rtl::StrToInt(c.text), rtl::EConvertError);
        }
    }
}

TEST(StrToInt, ErrorMessageQuotesTheTextAsTyped) {
    // The doubled single quotes are literal characters of the message, so an empty text yields
    // four quotes in a row.
    const struct {
        String text;
        String message;
    } cases[] = {
        {u"8888 ", u"''8888 '' is not a valid integer value"},
        {u"", u"'''' is not a valid integer value"},
        {u"  \u06F1x", u"''  \u06F1x'' is not a valid integer value"},
        {u"$100000000", u"''$100000000'' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c.text));
        try {
            rtl::StrToInt(c.text);
            // Reached only when StrToInt returns; an exception of another type leaves the test
            // body and gtest reports it.
            ADD_FAILURE() << "no exception";
        } catch (const rtl::EConvertError& e) {
            // Show on both sides makes a mismatch print as readable escapes.
            EXPECT_EQ(Show(e.Message()), Show(c.message));
            EXPECT_EQ(std::string(e.what()), rtl::ToUtf8(c.message));
        }
    }
}

}  // namespace
