#include "rtl/Classes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace rtl = pcpos::rtl;

namespace {

using rtl::String;
using Entries = std::vector<String>;

std::string Show(const String& s) {
    std::string out = "\"";
    for (char16_t c : s) {
        if (c >= 0x20 && c < 0x7F && c != u'"' && c != u'\\') {
            out.push_back(static_cast<char>(c));
        } else {
            char buf[12];
            std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
            out += buf;
        }
    }
    return out + "\"";
}

std::string Show(const Entries& entries) {
    std::string out = "[";
    // Each entry keeps its own quotes, so a list with one empty entry, [""], differs from an empty
    // list, [], and a comma inside an entry is not taken for a separator.
    for (std::size_t i = 0; i < entries.size(); ++i) out += (i ? ", " : "") + Show(entries[i]);
    return out + "]";
}

// Starts from a new list each time, so no entry can leak from one table row into the next.
Entries Read(std::u16string_view text) {
    rtl::TStringList list;
    list.SetCommaText(text);
    return list.Items();
}

// Adds the entries one by one without parsing, so they may contain commas, quotes or NULs.
rtl::TStringList ListOf(const Entries& entries) {
    rtl::TStringList list;
    for (const String& e : entries) list.Add(e);
    return list;
}

TEST(SetCommaText, ReadsTheTable) {
    const struct {
        String text;
        Entries expected;
    } cases[] = {
        // Separators: commas, blanks, and both together.
        {u"COM1, COM2", {u"COM1", u"COM2"}},
        {u"COM1 COM2", {u"COM1", u"COM2"}},
        {u"COM1 ,COM2", {u"COM1", u"COM2"}},
        {u"COM1 , COM2", {u"COM1", u"COM2"}},
        {u"COM1\tCOM2\r\nCOM3", {u"COM1", u"COM2", u"COM3"}},
        {u"\t\n COM1\x01\x1F,\x01"
         u"COM2\x20",
         {u"COM1", u"COM2"}},
        {u"COM1,COM1,COM1", {u"COM1", u"COM1", u"COM1"}},
        {u"COM3,COM1,COM2", {u"COM3", u"COM1", u"COM2"}},
        // Empty entries.
        {u"", {}},
        {u"   ", {}},
        {u"\t\r\n", {}},
        {u"COM1,", {u"COM1", u""}},
        {u"COM1 ,", {u"COM1", u""}},
        {u"COM1, ", {u"COM1"}},  // the comma is not the last character
        {u"COM1,,COM2", {u"COM1", u"", u"COM2"}},
        {u"COM1, ,COM2", {u"COM1", u"", u"COM2"}},
        {u",COM1", {u"", u"COM1"}},
        {u",", {u"", u""}},
        {u",,", {u"", u"", u""}},
        // Quoted entries.
        {u"\"My Port 1\",COM2", {u"My Port 1", u"COM2"}},
        {u" \"  spaced  \" ", {u"  spaced  "}},
        {u"\"a,b\",c", {u"a,b", u"c"}},
        {u"\"a\"\"b\"", {u"a\"b"}},
        {u"\"\"\"\"", {u"\""}},
        {u"\"\"", {u""}},
        {u"\"\",\"\"", {u"", u""}},
        {u"\"a\"b", {u"a", u"b"}},
        {u"\"a\" \"b\"", {u"a", u"b"}},
        {u"\"x\",", {u"x", u""}},
        // A quote inside an unquoted entry is an ordinary character.
        {u"a\"b", {u"a\"b"}},
        {u"a\"b c\"", {u"a\"b", u"c\""}},
        // Unclosed quote: the rest of the text, doubled quotes still folded.
        {u"\"abc", {u"abc"}},
        {u"\"ab, cd", {u"ab, cd"}},
        {u"\"ab\"\"cd", {u"ab\"cd"}},
        {u"\"ab\"\"", {u"ab\""}},
        {u"\"", {u""}},
        {u"COM1,\"x y", {u"COM1", u"x y"}},
        // Texts beyond ASCII pass through unchanged.
        {u"\u067E\u0648\u0631\u062A,\U0001F600", {u"\u067E\u0648\u0631\u062A", u"\U0001F600"}},
        {u"a\u00A0b", {u"a\u00A0b"}},  // a no-break space does not separate
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c.text));
        EXPECT_EQ(Show(Read(c.text)), Show(c.expected));
    }
}

// A NUL outside quotes ends the text; inside quotes it is kept. Whatever
// follows the NUL must neither be read nor make the reader spin.
TEST(SetCommaText, NulEndsTheTextOutsideQuotes) {
    // The lengths are explicit because a string built from a bare literal would stop at the first
    // NUL and the row would test nothing.
    const struct {
        String text;
        Entries expected;
    } cases[] = {
        {String(u"\0", 1), {}},
        {String(u"\0COM1", 5), {}},
        {String(u"COM1\0COM2", 9), {u"COM1"}},
        {String(u"COM1 \0COM2", 10), {u"COM1"}},
        {String(u"COM1,\0", 6), {u"COM1", u""}},  // the comma is the last character read
        {String(u"COM1, \0", 7), {u"COM1"}},
        {String(u"\"a\"\0\"b\"", 7), {u"a"}},
        {String(u"\"a\0b\",c", 7), {String(u"a\0b", 3), u"c"}},
        {String(u"\"a\0b", 4), {String(u"a\0b", 3)}},
        {String(u",\0\0\0", 4), {u"", u""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c.text));
        EXPECT_EQ(Show(Read(c.text)), Show(c.expected));
    }
}

TEST(SetCommaText, ReplacesEarlierEntries) {
    rtl::TStringList list;
    list.Add(u"old");
    list.SetCommaText(u"a,b");
    EXPECT_EQ(Show(list.Items()), Show(Entries{u"a", u"b"}));
    // Empty text means no entries, not one empty entry, and the old ones must still go.
    list.SetCommaText(u"");
    EXPECT_EQ(list.Count(), 0);
}

TEST(CommaText, WritesTheTable) {
    // An entry is quoted when it is empty or holds a blank, control character, comma or quote, and
    // inner quotes are doubled. The list with one empty entry needs its quotes: written as
    // nothing, it would read back as no entries.
    const struct {
        Entries entries;
        String expected;
    } cases[] = {
        {{}, u""},
        {{u""}, u"\"\""},
        {{u"", u""}, u"\"\",\"\""},
        {{u"COM1", u"COM2"}, u"COM1,COM2"},
        {{u"COM1", u""}, u"COM1,\"\""},
        {{u"My Port 1", u"COM2"}, u"\"My Port 1\",COM2"},
        {{u"a,b"}, u"\"a,b\""},
        {{u"a\"b"}, u"\"a\"\"b\""},
        {{u"\t"}, u"\"\t\""},
        {{String(u"a\0b", 3)}, String(u"\"a\0b\"", 5)},
        {{u"\u067E\u0648\u0631\u062A"}, u"\u067E\u0648\u0631\u062A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c.entries));
        EXPECT_EQ(Show(ListOf(c.entries).CommaText()), Show(c.expected));
    }
}

// Whatever the console stores it must read back unchanged, including entries
// that only survive because they are quoted.
TEST(CommaText, ReadsBackToTheSameEntries) {
    // Entries chosen to break if written bare: blanks at the edges would be trimmed, a leading
    // quote would open a quoted entry, and a NUL would end the text. The lone surrogate 0xD800 is
    // not valid UTF-16 and must pass through untouched.
    const Entries lists[] = {
        {},
        {u""},
        {u"", u""},
        {u"", u"x"},
        {u"x", u""},
        {u"COM1", u"COM1"},
        {u" lead", u"trail ", u"  "},
        {u"\"", u"\"\"", u"\"quoted\"", u"a\"b"},
        {u",", u",,", u", "},
        {u"\x01", u"\x1F", u"\r\n", u"\x7F"},
        {String(u"\0", 1), String(u"\0\0x", 3), String(u"x\0", 2)},
        {u"\"unclosed"},
        {u"\U0001F600", String(1, char16_t(0xD800)), u"\u00A0"},
    };
    for (const Entries& entries : lists) {
        SCOPED_TRACE(Show(entries));
        // Kept in a variable so that a failure can show the written form and tell a writing error
        // from a reading error.
        const String text = ListOf(entries).CommaText();
        EXPECT_EQ(Show(Read(text)), Show(entries)) << "written as " << Show(text);
    }
}

}  // namespace
