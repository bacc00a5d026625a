// The two timeout texts and the serial port list: pure functions, so a table
// each, including the odd texts an operator really types.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "component/SerialPorts.h"
#include "component/Timing.h"

namespace pcpos::component::test {
namespace {

using std::chrono::milliseconds;

TEST(TimingTexts, RetryTimeOutReadsEachFieldOrFallsBackToItsDefault) {
    const ConnectTiming d;
    struct Case {
        const char16_t* text;
        ConnectTiming expected;
    };
    const Case cases[] = {
        {u"5000,4000,5000", {milliseconds(5000), milliseconds(4000), milliseconds(5000)}},
        {u" 300 , 50 , 0 ", {milliseconds(300), milliseconds(50), milliseconds(0)}},
        {u"", d},
        {u"abc", d},
        {u"700", {milliseconds(700), d.retryPause, d.budget}},
        {u"700,,900", {milliseconds(700), d.retryPause, milliseconds(900)}},
        {u"0,0,0", {d.attemptTimeout, d.retryPause, milliseconds(0)}},   // zero timeout or pause: default
        {u"-5,5,5", {d.attemptTimeout, d.retryPause, milliseconds(5)}},  // 5 ms pause would spin
        {u"1e3,2.5,99999999999", d},
        {u"3600000,3600000,3600001", {milliseconds(3600000), milliseconds(3600000), d.budget}},
        {u"100,200,300,400", {milliseconds(100), milliseconds(200), milliseconds(300)}},
        {u"\u0661\u0662,20,30", {d.attemptTimeout, milliseconds(20), milliseconds(30)}},  // Arabic-Indic digits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rtl::ToUtf8(c.text));
        EXPECT_EQ(ParseRetryTimeOut(c.text), c.expected);
    }
    EXPECT_EQ(ParseRetryTimeOut(kDefaultRetryTimeOut), d) << "the default text means the defaults";
}

TEST(TimingTexts, ResponseTimeoutReadsEachFieldOrFallsBackToItsDefault) {
    const ResponseTiming d;
    struct Case {
        const char16_t* text;
        ResponseTiming expected;
    };
    // The middle field may be 0, unlike the response and close timeouts, where 0 means the
    // default. "0,0,0" therefore keeps only its middle zero.
    const Case cases[] = {
        {u"120000,5000,5000", {milliseconds(120000), milliseconds(5000), milliseconds(5000)}},
        {u"300,100,100", {milliseconds(300), milliseconds(100), milliseconds(100)}},
        {u"300,0,100", {milliseconds(300), milliseconds(0), milliseconds(100)}},  // no grace is allowed
        {u"0,0,0", {d.response, milliseconds(0), d.closeTimeout}},
        {u",,", d},
        {u"x,y,z", d},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rtl::ToUtf8(c.text));
        EXPECT_EQ(ParseResponseTimeout(c.text), c.expected);
    }
    // Ties the default text to the default values: changing one without the other fails here.
    EXPECT_EQ(ParseResponseTimeout(kDefaultResponseTimeout), d);
}

// Gives each test an empty directory to stand in for the system's device directory, so the results
// do not depend on the ports of the machine.
class SerialPortScan : public ::testing::Test {
protected:
    void SetUp() override {
        // The run's seed and the fixture's address go into the name to make a clash with another
        // test run less likely.
        dir_ = std::filesystem::temp_directory_path() /
               ("pcpos-ports-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Creates an ordinary one-byte file, which is enough because the tests expect entries to be
    // listed by name, not by device type.
    void Touch(const std::string& name) { std::ofstream(dir_ / name).put('x'); }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
};

TEST_F(SerialPortScan, ListsSerialFamiliesInNumericOrderAndNothingElse) {
    for (const char* name :
         {"ttyS10", "ttyS2", "ttyUSB0", "ttyACM1", "ttyACM0", "tty0", "ttyS", "null", "ttyUSBextra", "ttyprintk"})
        Touch(name);
    const std::vector<std::string> expected{Path("ttyS2"),       Path("ttyS10"),  Path("ttyUSB0"),
                                            Path("ttyUSBextra"), Path("ttyACM0"), Path("ttyACM1")};
    EXPECT_EQ(ListSerialPorts(dir_), expected);
}

TEST_F(SerialPortScan, NamesWithBlanksOrQuotesStayOneEntry) {
    EXPECT_EQ(SerialPortText({}), u"");
    EXPECT_EQ(SerialPortText({"/dev/ttyS0", "/dev/ttyUSB0"}), u"/dev/ttyS0,/dev/ttyUSB0");
    EXPECT_EQ(SerialPortText({"/dev/ttyUSB my \"port\"", "/dev/ttyS0"}), u"\"/dev/ttyUSB my \"\"port\"\"\",/dev/ttyS0");
}

TEST_F(SerialPortScan, MissingDirectoryIsAnEmptyList) { EXPECT_TRUE(ListSerialPorts(dir_ / "absent").empty()); }

// Each pair is (earlier, later); the order must hold one way and not the other.
TEST(PortNameOrder, NumbersByValueLettersWithoutCase) {
    const struct {
        const char* earlier;
        const char* later;
    } cases[] = {
        {"COM2", "COM10"},  // the reason for the order
        {"COM9", "COM10"},
        {"COM10", "COM11"},
        {"COM1", "COM2"},
        {"com3", "COM10"},  // case does not decide ...
        {"COM3", "com10"},
        {"COM", "COM1"},    // a name before its numbered ones
        {"CNCA0", "COM1"},  // the letters decide first
        {"COM2", "COM10A"},
        {"COM10", "COM10A"},
        {"COM10A", "COM10B"},
        {"COM1A2", "COM1A10"},                 // every run of digits, not only the last
        {"COM99", "COM18446744073709551616"},  // longer than any number type
        {"COM18446744073709551615", "COM18446744073709551616"},
        {"COM002", "COM10"},  // leading zeros do not make it larger
        {"COM02", "COM2"},    // equal by value: still one fixed order
        {"COM1", "com1"},     // ... but equal names are still ordered
        {"/dev/ttyS2", "/dev/ttyS10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.earlier) + " < " + c.later);
        EXPECT_TRUE(NaturalLess(c.earlier, c.later));
        EXPECT_FALSE(NaturalLess(c.later, c.earlier));
        EXPECT_FALSE(NaturalLess(c.earlier, c.earlier));
    }
}

TEST(PortNameOrder, SortsAMapAsItComesFromTheSystem) {
    std::vector<std::string> ports{"COM10", "COM3", "COM1", "COM22", "com2", "COM100", "CNCB0", "COM11"};
    std::sort(ports.begin(), ports.end(), [](const auto& a, const auto& b) { return NaturalLess(a, b); });
    // "com2" lands between COM1 and COM3 despite its lower case, and CNCB0 comes first because its
    // letters sort before COM. No two names are equal, so only one order is correct.
    const std::vector<std::string> expected{"CNCB0", "COM1", "com2", "COM3", "COM10", "COM11", "COM22", "COM100"};
    EXPECT_EQ(ports, expected);
}

}  // namespace
}  // namespace pcpos::component::test
