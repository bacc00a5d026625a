// What reaches the console's wide write: whole characters, each line as it
// ends, and the stream's failure when the console refuses it.
#include "unicode/ConsoleStream.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace pcpos::unicode {
namespace {

// Sends UTF-8 bytes through an ostream into a ConsoleStreambuf whose writer records each UTF-16
// piece. Most checks join the pieces, because where the text is split does not matter so long as
// no character is cut. The writer reads the refuse flag on each call, so a test can make the
// console fail. The members it uses are declared before the buffer, and the buffer before the
// stream.
class ConsoleStream : public ::testing::Test {
protected:
    std::u16string Shown() const {
        std::u16string all;
        for (const auto& w : writes) all += w;
        return all;
    }

    std::vector<std::u16string> writes;
    bool refuse = false;
    std::unique_ptr<ConsoleStreambuf> buffer = std::make_unique<ConsoleStreambuf>([this](std::u16string_view text) {
        if (refuse) return false;
        writes.emplace_back(text);
        return true;
    });
    std::ostream out{buffer.get()};
};

TEST_F(ConsoleStream, ALineLeavesWhenItEndsAndTheRestOnFlush) {
    out << "Status: [ PcPosStatusCode ] \xC2\xBB 0";
    EXPECT_TRUE(writes.empty());
    out << "\nRRN";
    // The newline releases what was held before it, and the start of the next line goes out with
    // it.
    EXPECT_EQ(Shown(), u"Status: [ PcPosStatusCode ] \u00BB 0\nRRN");
    out << ": \xD8\xB3";
    out.put('\n');
    EXPECT_EQ(Shown(), u"Status: [ PcPosStatusCode ] \u00BB 0\nRRN: \u0633\n");
    out << "\xDB\xB1";
    EXPECT_EQ(Shown(), u"Status: [ PcPosStatusCode ] \u00BB 0\nRRN: \u0633\n");
    out.flush();
    EXPECT_EQ(Shown(), u"Status: [ PcPosStatusCode ] \u00BB 0\nRRN: \u0633\n\u06F1");
}

// A character cut by a flush, or by the buffer's end, is written once whole.
TEST_F(ConsoleStream, NeverWritesHalfACharacter) {
    const std::string bytes = "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xF0\x9F\x98\x80";
    for (const char c : bytes) {
        out.put(c);
        out.flush();
    }
    std::string long_text;
    // Five bytes a round make 15,000 bytes of two- and three-byte characters.
    for (int i = 0; i < 3000; ++i) long_text += "\xDB\xB1\xE2\x82\xAC";  // past any buffer's size
    out << long_text << std::flush;
    for (const auto& w : writes) {
        EXPECT_EQ(w.find(u'\uFFFD'), std::u16string::npos);
        // A last unit from D800 to DBFF would be the first half of a surrogate pair.
        EXPECT_FALSE(w.back() >= 0xD800 && w.back() <= 0xDBFF);
    }
    std::u16string expected = u"\u0633\u0644\u0627\u0645 \U0001F600";
    for (int i = 0; i < 3000; ++i) expected += u"\u06F1\u20AC";
    EXPECT_EQ(Shown(), expected);
}

TEST_F(ConsoleStream, ARefusedWriteFailsTheStream) {
    refuse = true;
    out << "Declined\n";
    EXPECT_TRUE(out.bad());
}

TEST_F(ConsoleStream, AnUnfinishedCharacterAtTheEndShowsAsAReplacement) {
    out << "ok \xD8";
    out.flush();
    // The flush holds the lone lead byte back; only the buffer's destruction gives it up as
    // U+FFFD.
    buffer.reset();
    EXPECT_EQ(Shown(), u"ok \uFFFD");
}

}  // namespace
}  // namespace pcpos::unicode
