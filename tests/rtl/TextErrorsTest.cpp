#include "rtl/Errors.h"
#include "rtl/Text.h"

#include <gtest/gtest.h>

#include <string>

namespace rtl = pcpos::rtl;

namespace {

using rtl::String;

TEST(Trim, RemovesControlCodesAndBlanksAtBothEndsOnly) {
    const struct {
        String text;
        String expected;
    } cases[] = {
        {u"", u""},
        {u"   ", u""},
        {u"abc", u"abc"},
        {u"  abc  ", u"abc"},
        {u"\t\r\n abc \r\n", u"abc"},
        {u"\x01"
         u"a b\x1F",
         u"a b"},  // every code up to 32 goes, inner blanks stay
        {u"a  b", u"a  b"},
        {String(u"\0x\0", 3), u"x"},
        {u"!x!", u"!x!"},                      // '!' is code 33
        {u"\u00A0x\u00A0", u"\u00A0x\u00A0"},  // a no-break space is above 32
        {u" \u0633\u0644\u0627\u0645 ", u"\u0633\u0644\u0627\u0645"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rtl::ToUtf8(c.text));
        EXPECT_EQ(rtl::ToUtf8(rtl::Trim(c.text)), rtl::ToUtf8(c.expected));
        EXPECT_EQ(rtl::Trim(c.text).size(), c.expected.size());
    }
}

// The last character decides: '2' (0x32) lies above '.' (0x2E) and gains a full stop, while a
// trailing space (0x20) lies below it and the text stays as it is.
TEST(ErrorBoxText, AddsFullStopOnlyAfterCharactersAboveIt) {
    const struct {
        String message;
        String expected;
    } cases[] = {
        {u"", u""},
        {u"abc", u"abc."},
        {u"abc.", u"abc."},
        {u"abc!", u"abc!"},   // '!' sorts below '.'
        {u"abc-", u"abc-"},   // '-' is 0x2D
        {u"abc/", u"abc/."},  // '/' is 0x2F
        {u"abc ", u"abc "},
        {u"42", u"42."},
        {u"\u062E\u0637\u0627", u"\u062E\u0637\u0627."},  // Persian text gains one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rtl::ToUtf8(c.message));
        EXPECT_EQ(rtl::ToUtf8(rtl::ErrorBoxText(c.message)), rtl::ToUtf8(c.expected));
    }
}

TEST(Utf8, RoundTripsAcrossAllEncodedLengths) {
    const struct {
        std::string utf8;
        String utf16;
    } cases[] = {
        {"", u""},
        {"COM1", u"COM1"},
        {"caf\xC3\xA9", u"caf\u00E9"},                                      // two bytes
        {"\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", u"\u0633\u0644\u0627\u0645"},  // Persian
        {"\xE2\x82\xAC", u"\u20AC"},                                        // three bytes
        {"\xEF\xBF\xBF", u"\uFFFF"},
        {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},  // four bytes: a surrogate pair
        {"a\xF4\x8F\xBF\xBFz", u"a\xDBFF\xDFFFz"},
        {std::string("\0", 1), String(u"\0", 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_TRUE(rtl::FromUtf8(c.utf8) == c.utf16);
        EXPECT_EQ(rtl::ToUtf8(c.utf16), c.utf8);
        EXPECT_EQ(rtl::ToUtf8(rtl::FromUtf8(c.utf8)), c.utf8);
    }
}

TEST(Utf8, LoneSurrogatesBecomeReplacementCharacter) {
    // D800 is a high half and z is no low half, so the half alone is replaced and z is kept.
    EXPECT_EQ(rtl::ToUtf8(u"a\xD800z"), "a\xEF\xBF\xBDz");
    EXPECT_EQ(rtl::ToUtf8(u"\xDC00"), "\xEF\xBF\xBD");
    EXPECT_EQ(rtl::ToUtf8(u"\xD83D"), "\xEF\xBF\xBD");  // high half cut off at the end
}

// Bytes that are not UTF-8 must never be read as some other character: an
// overlong "1" is not a digit, and a lead byte whose continuation is missing
// does not swallow the character after it.
TEST(Utf8, InvalidBytesBecomeReplacementCharactersNotOtherText) {
    const struct {
        const char* what;
        std::string utf8;
        String utf16;
    } cases[] = {
        {"overlong digits", "\xC0\xB1\xC0\xB0", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"overlong three-byte slash", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"lead byte before a digit",
         "\xC3"
         "1",
         u"\uFFFD"
         "1"},
        {"three-byte lead before digits",
         "\xE2"
         "12",
         u"\uFFFD"
         "12"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"stray continuation", "a\x80z", u"a\uFFFDz"},
        {"cut short at the end", "ab\xF0\x9F\x98", u"ab\uFFFD"},
        {"overlong dots in an address",
         "127\xC0\xAE"
         "0",
         u"127\uFFFD\uFFFD"
         "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rtl::ToUtf8(rtl::FromUtf8(c.utf8)), rtl::ToUtf8(c.utf16));
        EXPECT_EQ(rtl::FromUtf8(c.utf8).size(), c.utf16.size());
    }
}

TEST(Exception, CarriesMessageAndUtf8Copy) {
    const rtl::EConvertError e(u"\u062E\u0637\u0627 1");
    EXPECT_TRUE(e.Message() == u"\u062E\u0637\u0627 1");
    EXPECT_STREQ(e.what(), "\xD8\xAE\xD8\xB7\xD8\xA7 1");
}

}  // namespace
