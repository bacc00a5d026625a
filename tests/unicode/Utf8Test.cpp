// UTF-8 that arrives in pieces leaves as whole UTF-16 characters, with bad
// bytes replaced rather than passed on or dropped.
#include "unicode/Utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace pcpos::unicode {
namespace {

// Checks the decoder, the validity check and the UTF-16 to UTF-8 conversion with tables, and then
// against one another. Tables fix the exact result for chosen bytes. Loops then cut one text at
// every pair of places and compare the check with the decoder over many short strings. U+FFFD in
// decoded text is the sign of bad input that these comparisons rest on, so their sample text must
// not contain it by itself.
struct DecodeCase {
    // Also used as the test's name in GoogleTest, so it must be unique within its table and hold
    // only letters, digits and underscores.
    const char* name;
    std::string bytes;
    std::u16string text;
};

class Decodes : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decodes, AsAWhole) { EXPECT_EQ(Utf16FromUtf8(GetParam().bytes), GetParam().text); }

// A broken sequence gives one U+FFFD for the bytes that could still have begun a character. E2 82
// before D8 B3 is such a start, so it gives one and U+0633 follows intact. C0 can never lead and
// the 80 after it is stray, so C0 80 gives two; E0 cannot be followed by 80, so E0 80 AF gives
// three. Literals are split where a following letter would be read as part of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Table, Decodes,
    ::testing::Values(DecodeCase{"ascii", "Ip=127.0.0.1", u"Ip=127.0.0.1"},
                      DecodeCase{"two_bytes", "\xC2\xBB", u"\u00BB"},
                      DecodeCase{"persian_and_its_digits", "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85-\xDB\xB1\xDB\xB2\xDB\xB7",
                                 u"\u0633\u0644\u0627\u0645-\u06F1\u06F2\u06F7"},
                      DecodeCase{"three_bytes", "\xE2\x82\xAC", u"\u20AC"},
                      DecodeCase{"four_bytes_as_a_surrogate_pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
                      DecodeCase{"highest_code_point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
                      DecodeCase{"stray_continuation", "a\x80z", u"a\uFFFDz"},
                      DecodeCase{"broken_off_sequence_keeps_the_next_byte",
                                 "\xD8"
                                 "A",
                                 u"\uFFFDA"},
                      DecodeCase{"broken_off_by_a_lead_byte", "\xE2\x82\xD8\xB3", u"\uFFFD\u0633"},
                      DecodeCase{"overlong_two_bytes", "\xC0\x80", u"\uFFFD\uFFFD"},
                      DecodeCase{"overlong_three_bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
                      DecodeCase{"encoded_surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
                      DecodeCase{"past_the_last_code_point", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
                      DecodeCase{"never_a_lead_byte", "\xF5\xFF", u"\uFFFD\uFFFD"},
                      DecodeCase{"unfinished_at_the_end", "ab\xF0\x9F\x98", u"ab\uFFFD"}),
    [](const auto& info) { return std::string(info.param.name); });

// Whatever the cut, the pieces give the text of the whole, and no piece
// carries half a character (a console would show it as a box or a '?').
TEST(Utf8Decoder, EveryCutGivesTheWholeTextAndOnlyWholeCharacters) {
    // Characters of one, two, three and four bytes, 17 bytes in all, so the cuts fall at every
    // place inside each length.
    const std::string bytes = "\xC2\xBB s\xD8\xB3\xDB\xB1 \xE2\x82\xAC\xF0\x9F\x98\x80.";
    const std::u16string whole = Utf16FromUtf8(bytes);
    // Once the whole is known to decode without U+FFFD, one found in a piece can only come from
    // the cut.
    ASSERT_EQ(whole.find(u'\uFFFD'), std::u16string::npos);
    for (std::size_t first = 0; first <= bytes.size(); ++first) {
        // Starting at first lets the middle piece be empty, and the outer pieces are empty at the
        // ends of the range, so Feed must also take nothing without harm. That makes 171 pairs of
        // cuts.
        for (std::size_t second = first; second <= bytes.size(); ++second) {
            // A new decoder for each pair, so nothing held from one can leak into the next.
            Utf8Decoder decoder;
            std::u16string joined;
            for (const std::string_view piece :
                 {std::string_view(bytes).substr(0, first), std::string_view(bytes).substr(first, second - first),
                  std::string_view(bytes).substr(second)}) {
                const std::u16string part = decoder.Feed(piece);
                EXPECT_EQ(part.find(u'\uFFFD'), std::u16string::npos) << "cut at " << first << ", " << second;
                if (!part.empty()) {
                    EXPECT_FALSE(part.back() >= 0xD800 && part.back() <= 0xDBFF)
                        << "cut at " << first << ", " << second;
                }
                joined += part;
            }
            EXPECT_FALSE(decoder.Pending());
            EXPECT_EQ(joined, whole) << "cut at " << first << ", " << second;
        }
    }
}

TEST(Utf8Decoder, HoldsAnUnfinishedSequenceUntilItEndsOrIsGivenUp) {
    Utf8Decoder decoder;
    EXPECT_EQ(decoder.Feed("\xD8"), u"");
    EXPECT_TRUE(decoder.Pending());
    EXPECT_EQ(decoder.Feed("\xB3"), u"\u0633");
    EXPECT_EQ(decoder.Feed("\xF0\x9F"), u"");
    // The two bytes held from F0 9F are given up as a single U+FFFD.
    EXPECT_EQ(decoder.Finish(), u"\uFFFD");
    EXPECT_FALSE(decoder.Pending());
    // 98 would have continued F0 9F; after Finish it is a stray byte and gets a replacement of its
    // own.
    EXPECT_EQ(decoder.Feed("\x98"), u"\uFFFD") << "a finished decoder starts afresh";
}

struct CheckCase {
    const char* name;
    std::string bytes;
    // The zero-based offset of the byte where the bad sequence begins, not of the byte that broke
    // it, or nullopt when all is valid. E2 82 followed by "1" gives 0, although the fault shows
    // only at offset 2.
    std::optional<std::size_t> first_invalid;
};

class Checks : public ::testing::TestWithParam<CheckCase> {};

TEST_P(Checks, NamesTheFirstByteThatIsNotPartOfAValidSequence) {
    EXPECT_EQ(FirstInvalidUtf8(GetParam().bytes), GetParam().first_invalid);
}

// D8 B3 D8 gives 2, because the first pair is complete and the last lead byte has nothing after
// it. A correctly spelled U+FFFD, EF BF BD, is valid input. The string with a NUL is given its
// length of 6 so that the zero byte and the "z" are included.
INSTANTIATE_TEST_SUITE_P(
    Table, Checks,
    ::testing::Values(
        CheckCase{"empty", "", std::nullopt},
        CheckCase{"ascii_and_controls", std::string("a\t\x1B\x7F\0z", 6), std::nullopt},
        CheckCase{"every_length", "\xC2\xBB\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", std::nullopt},
        CheckCase{"a_spelled_replacement_character", "\xEF\xBF\xBD", std::nullopt},
        CheckCase{"overlong_digit", "\xC0\xB1\xC0\xB0", 0}, CheckCase{"overlong_after_text", "10\xC1\x80", 2},
        CheckCase{"overlong_three_bytes", "ab\xE0\x80\xAF", 2}, CheckCase{"overlong_four_bytes", "\xF0\x8F\xBF\xBF", 0},
        CheckCase{"encoded_surrogate", "x\xED\xA0\x80", 1},
        CheckCase{"past_the_last_code_point", "\xF4\x90\x80\x80", 0},
        CheckCase{"never_a_lead_byte", "ok\xF5\x80\x80\x80", 2}, CheckCase{"stray_continuation", "a\x80", 1},
        CheckCase{"missing_continuation_before_a_digit",
                  "\xC3"
                  "1",
                  0},
        CheckCase{"second_continuation_missing",
                  "\xE2\x82"
                  "1",
                  0},
        CheckCase{"cut_short_at_the_end", "ab\xF0\x9F\x98", 2},
        CheckCase{"lead_byte_alone_at_the_end", "\xD8\xB3\xD8", 2}),
    [](const auto& info) { return std::string(info.param.name); });

// The check and the decoder are one: every string of up to two bytes, and
// every three- and four-byte string over the bytes where the rules change,
// is valid exactly when it decodes without U+FFFD, and the part before the
// offset named is always valid.
TEST(FirstInvalidUtf8, AgreesWithTheDecoderOnEveryShortString) {
    const std::u16string replacement(1, u'\uFFFD');
    const auto check = [&](const std::string& bytes) {
        const std::optional<std::size_t> at = FirstInvalidUtf8(bytes);
        // EF BF BD decodes to U+FFFD while being valid, so finding that character in the result
        // does not by itself mean bad input.
        const bool decodes_clean = Utf16FromUtf8(bytes).find(u'\uFFFD') == std::u16string::npos ||
                                   bytes.find("\xEF\xBF\xBD") != std::string::npos;
        EXPECT_EQ(!at.has_value(), decodes_clean) << ::testing::PrintToString(bytes);
        if (at) {
            // A failed ASSERT leaves only this lambda, so the remaining strings are still checked.
            // It also guards the substr below.
            ASSERT_LT(*at, bytes.size());
            // Shows that the offset is not too late: everything before it must be valid. An offset
            // of 0 checks the empty string.
            EXPECT_EQ(FirstInvalidUtf8(bytes.substr(0, *at)), std::nullopt) << ::testing::PrintToString(bytes);
        }
    };
    for (int a = 0; a < 256; ++a) {
        check(std::string(1, static_cast<char>(a)));
        // With the single bytes this covers 256 + 65,536 strings.
        for (int b = 0; b < 256; ++b) check({static_cast<char>(a), static_cast<char>(b)});
    }
    // The values lie on both sides of each limit: after E0 the second byte starts at A0, after ED
    // it ends at 9F, after F0 it starts at 90 and after F4 it ends at 8F. All 256 values in four
    // places would be over four billion strings; these 25 give 15,625 of three bytes and 390,625
    // of four.
    const unsigned char edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF,
                                   0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
    for (const unsigned char a : edges)
        for (const unsigned char b : edges)
            for (const unsigned char c : edges) {
                const std::string three{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
                check(three);
                for (const unsigned char d : edges) check(three + static_cast<char>(d));
            }
}

// Windows hands the command line over as UTF-16, where a lone surrogate can
// stand; it must come out as something the UTF-8 check refuses at its place,
// while well-formed text comes out exactly as it reads.
TEST(Utf8KeepingLoneSurrogates, WellFormedTextIsExactAndALoneSurrogateIsRefusedWhereItStands) {
    struct Case {
        const char* name;
        std::u16string text;
        std::string bytes;
        // Counted in bytes of the result, not in UTF-16 units of the input.
        std::optional<std::size_t> invalid_at;
    };
    // A lone surrogate is written in the ordinary three-byte pattern: D83D becomes ED A0 BD and
    // DE00 becomes ED B8 80. UTF-8 forbids these sequences, so the check stops at the first of
    // their bytes. Two highs in a row do not form a pair, so each gets its own three bytes and the
    // offset is that of the first.
    const Case cases[] = {
        {"ascii", u"10000", "10000", std::nullopt},
        {"persian", u"\u0633\u0644\u0627\u0645", "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", std::nullopt},
        {"a pair", u"a\U0001F600b",
         "a\xF0\x9F\x98\x80"
         "b",
         std::nullopt},
        {"lone high", std::u16string(u"1") + char16_t(0xD83D) + u"0",
         "1\xED\xA0\xBD"
         "0",
         1},
        {"lone low", std::u16string(1, char16_t(0xDE00)) + u"0",
         "\xED\xB8\x80"
         "0",
         0},
        {"high at the end", std::u16string(u"12") + char16_t(0xD800), "12\xED\xA0\x80", 2},
        {"two highs", std::u16string(u"x") + char16_t(0xD800) + char16_t(0xD800), "x\xED\xA0\x80\xED\xA0\x80", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = Utf8KeepingLoneSurrogates(c.text);
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_EQ(FirstInvalidUtf8(bytes), c.invalid_at);
        // Only well-formed text can make the round trip; the bytes of a lone surrogate would
        // decode to U+FFFD.
        if (!c.invalid_at) {
            EXPECT_EQ(Utf16FromUtf8(bytes), c.text);
        }
    }
}

}  // namespace
}  // namespace pcpos::unicode
