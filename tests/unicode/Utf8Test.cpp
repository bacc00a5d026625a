// UTF-8 that arrives in pieces leaves as whole UTF-16 characters, with bad
// bytes replaced rather than passed on or dropped.
#include "unicode/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace pcpos::unicode {
namespace {

// One row of the table. The name becomes part of the test's name, so it must be unique and hold
// only letters, digits and underscores.
struct DecodeCase {
  const char* name;
  std::string bytes;
  std::u16string text;
};

class Decodes : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decodes, AsAWhole) { EXPECT_EQ(Utf16FromUtf8(GetParam().bytes), GetParam().text); }

// A sequence cut off after a valid start gives one replacement for all its bytes: E2 82 before D8
// B3 yields a single U+FFFD, then U+0633. Where the second byte is not allowed after the first,
// each byte is replaced by itself: 80 cannot follow E0, so E0 80 AF yields three. The literal
// "\xD8" "A" is split because the A would otherwise be read as another hex digit of the escape.
INSTANTIATE_TEST_SUITE_P(
    Table, Decodes,
    ::testing::Values(
        DecodeCase{"ascii", "Ip=127.0.0.1", u"Ip=127.0.0.1"},
        DecodeCase{"two_bytes", "\xC2\xBB", u"\u00BB"},
        DecodeCase{"persian_and_its_digits", "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85-\xDB\xB1\xDB\xB2\xDB\xB7",
                   u"\u0633\u0644\u0627\u0645-\u06F1\u06F2\u06F7"},
        DecodeCase{"three_bytes", "\xE2\x82\xAC", u"\u20AC"},
        DecodeCase{"four_bytes_as_a_surrogate_pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
        DecodeCase{"highest_code_point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        DecodeCase{"stray_continuation", "a\x80z", u"a\uFFFDz"},
        DecodeCase{"broken_off_sequence_keeps_the_next_byte", "\xD8" "A", u"\uFFFDA"},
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
  const std::string bytes = "\xC2\xBB s\xD8\xB3\xDB\xB1 \xE2\x82\xAC\xF0\x9F\x98\x80.";
  const std::u16string whole = Utf16FromUtf8(bytes);
  // The whole text holds no replacement, so one found in a piece below can only come from the cut.
  ASSERT_EQ(whole.find(u'\uFFFD'), std::u16string::npos);
  // Tries every pair of cuts in the 17 bytes, 171 in all, including empty pieces at either end or
  // in the middle. With cuts at 1 and 2, the C2 is held back and the next piece completes it with
  // BB.
  for (std::size_t first = 0; first <= bytes.size(); ++first) {
    for (std::size_t second = first; second <= bytes.size(); ++second) {
      Utf8Decoder decoder;
      std::u16string joined;
      for (const std::string_view piece : {std::string_view(bytes).substr(0, first),
                                           std::string_view(bytes).substr(first, second - first),
                                           std::string_view(bytes).substr(second)}) {
        const std::u16string part = decoder.Feed(piece);
        EXPECT_EQ(part.find(u'\uFFFD'), std::u16string::npos) << "cut at " << first << ", " << second;
        if (!part.empty()) {
          // D800 to DBFF are first halves of surrogate pairs; one at the end of a piece would mean
          // U+1F600 was handed out as D83D without its DE00.
          EXPECT_FALSE(part.back() >= 0xD800 && part.back() <= 0xDBFF) << "cut at " << first << ", " << second;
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
  // Giving up replaces the two held bytes with one character, not two.
  EXPECT_EQ(decoder.Finish(), u"\uFFFD");
  EXPECT_FALSE(decoder.Pending());
  // 98 would have continued F0 9F; with those bytes given up it is a stray byte and gets its own
  // replacement.
  EXPECT_EQ(decoder.Feed("\x98"), u"\uFFFD") << "a finished decoder starts afresh";
}

}  // namespace
}  // namespace pcpos::unicode
