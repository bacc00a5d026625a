// The real pcpos-simulator program: starts on a free port, serves, and exits
// cleanly on SIGTERM and SIGINT.
#include "ChildProcess.h"
#include "TestClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pcpos::simulator::test {
namespace {

namespace proto = pcpos::protocol;

/// The simulator program with its stdout and stderr on one pipe.
class Program : public ChildProcess {
public:
    explicit Program(const std::vector<std::string>& args) : ChildProcess(PCPOS_SIMULATOR_EXE, args) {}
};

std::uint16_t ListeningPort(const std::string& output) {
    const std::string marker = "listening on 127.0.0.1:";
    const auto at = output.find(marker);
    if (at == std::string::npos) return 0;
    return static_cast<std::uint16_t>(std::stoi(output.substr(at + marker.size())));
}

class Executable : public ::testing::TestWithParam<int> {};

TEST_P(Executable, ServesOnAnEphemeralPortAndExitsCleanlyOnSignal) {
    Program sim({"--port", "0", "--late-ms", "50", "--decline-code", "05", "--default-outcome", "decline",
                 "--serial-number", "SN-9", "--model", "Model-1"});
    ASSERT_TRUE(sim.WaitFor(")\n")) << sim.Output();
    const std::uint16_t port = ListeningPort(sim.Output());
    ASSERT_NE(port, 0) << sim.Output();

    {
        TestClient client(port);
        EXPECT_EQ(client.Request(proto::PingRequest{1}), proto::Message(proto::PongResponse{1}));
        EXPECT_EQ(client.Request(proto::IdentifyRequest{4}),
                  proto::Message(proto::IdentityResponse{4, "SN-9", "Model-1", "98760001"}));
        const auto m = client.Request(proto::SaleRequest{2, "10000", ""});
        ASSERT_TRUE(std::holds_alternative<proto::SaleResult>(m)) << proto::Describe(m);
        EXPECT_EQ(std::get<proto::SaleResult>(m).response_code, "05");
        // A held sale must not keep the program from stopping.
        client.Send(proto::SaleRequest{3, "3000", ""});
        ASSERT_TRUE(sim.WaitFor("<- sale id=3 amount=3000")) << sim.Output();

        if (!sim.Signal(GetParam())) {
            GTEST_SKIP() << "this platform cannot send " << (GetParam() == SIGINT ? "SIGINT" : "SIGTERM")
                         << " (a console Ctrl+C) to one child alone; serving was checked, "
                            "the clean stop is checked where it can be sent";
        }
        EXPECT_EQ(sim.WaitExit(), 0) << sim.Output();
    }
    EXPECT_THAT(sim.Output(), ::testing::HasSubstr("<- ping id=1"));
    EXPECT_THAT(sim.Output(), ::testing::HasSubstr("-> pong id=1"));
    EXPECT_THAT(sim.Output(), ::testing::HasSubstr("pcpos-simulator stopped"));
}

INSTANTIATE_TEST_SUITE_P(Signals, Executable, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return info.param == SIGTERM ? "SIGTERM" : "SIGINT"; });

// The program as an operator meets a port already taken by another
// simulator: the second start fails and says why, and the first keeps the
// port to itself.
TEST(ExecutablePort, SecondSimulatorOnTheSamePortFailsWithTheReason) {
    Program first({"--port", "0"});
    ASSERT_TRUE(first.WaitFor(")\n")) << first.Output();
    const std::uint16_t port = ListeningPort(first.Output());
    ASSERT_NE(port, 0) << first.Output();

    Program second({"--port", std::to_string(port)});
    EXPECT_EQ(second.WaitExit(), 1) << second.Output();
    EXPECT_THAT(second.Output(),
                ::testing::HasSubstr("pcpos-simulator: cannot listen on 127.0.0.1:" + std::to_string(port) + ": "));
    TestClient client(port);
    EXPECT_EQ(client.Request(proto::PingRequest{1}), proto::Message(proto::PongResponse{1}));
    EXPECT_THAT(first.Output(), ::testing::Not(::testing::HasSubstr("cannot listen")));
}

TEST(ExecutableCommandLine, HelpAndBadArguments) {
    {
        Program help({"--help"});
        EXPECT_EQ(help.WaitExit(), 0);
        EXPECT_THAT(help.Output(), ::testing::HasSubstr("--default-outcome"));
        EXPECT_THAT(help.Output(), ::testing::HasSubstr("--trace-json"));
        EXPECT_THAT(help.Output(), ::testing::HasSubstr("1051"));
        EXPECT_THAT(help.Output(), ::testing::HasSubstr("--serial-number"));
    }
    const std::vector<std::vector<std::string>> bad = {
        {"--default-outcome", "maybe"},
        {"--decline-code", "00"},
        {"--port", "70000"},
        {"--port", ""},
        {"--port", "+0"},
        {"--port", "-1"},
        {"--late-ms", "-1"},
        {"--journal-size", "x"},
        {"--model", "two words"},
        {"--serial-number", ""},
        {"--serial-number", std::string(33, 'S')},
        {"--listen", "not-an-address", "--port", "0"},
        {"--trace-json", "/nonexistent-dir/t.jsonl", "--port", "0"},
    };
    for (const auto& args : bad) {
        Program p(args);
        const int status = p.WaitExit();
        EXPECT_NE(status, 0) << args[0] << " " << args[1] << "\n" << p.Output();
        EXPECT_NE(status, -1) << args[0] << " did not exit";
    }
}

// A value that is not UTF-8 is refused by its option's name, with the status
// of any other bad value, before anything listens: overlong digits are not
// an address.
TEST(ExecutableCommandLine, ArgumentsThatAreNotUtf8AreRefusedByName) {
#ifdef _WIN32
    // A Windows command line is UTF-16: the bytes below are turned into
    // U+FFFD by the system before the program starts, so they cannot reach
    // it. What can reach it there, a lone surrogate, is checked by the
    // unicode tests (Utf8KeepingLoneSurrogates).
    GTEST_SKIP() << "a Windows command line cannot carry bytes that are not UTF-8";
#endif
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--listen", "\xC0\xB1\xC0\xB2\xC0\xB7.0.0.1", "--port", "0"}, "--listen is not valid UTF-8 (byte 0)"},
        {{"--port", "0", "--trace-json=t\xC3"}, "--trace-json is not valid UTF-8 (byte 1)"},
        {{"--port", "0", "--quiet", "\xFF"}, "argument 4 is not valid UTF-8 (byte 0)"},
    };
    for (const auto& c : cases) {
        Program p(c.args);
        EXPECT_EQ(p.WaitExit(), 105) << c.message << "\n" << p.Output();
        EXPECT_THAT(p.Output(), ::testing::HasSubstr("pcpos-simulator: " + c.message + "\n"));
        EXPECT_THAT(p.Output(), ::testing::Not(::testing::HasSubstr("listening")));
    }
}

// The JSON trace goes to the file named, in any script: on Windows the name
// crosses the command line and the file call as UTF-16, never the ANSI code
// page. The folder is in the build tree, so under Wine the file is made
// through Z: and the name listed is the one on the Linux side.
TEST(ExecutableTraceFile, IsMadeUnderExactlyTheNameGiven) {
    namespace fs = std::filesystem;
    const auto utf8 = [](const fs::path& p) {
        const std::u8string s = p.u8string();
        return std::string(s.begin(), s.end());
    };
    const fs::path dir = fs::path(PCPOS_TEST_SCRATCH) / "trace-name";
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Persian letters and digits, and a Latin letter outside cp1256.
    const std::string name = "\xD9\xBE\xDB\x8C\xDA\xAF\xDB\x8C\xD8\xB1\xDB\x8C-\xDB\xB1\xDB\xB2\xDB\xB7-\xC3\xA5.jsonl";
    const std::u8string name8(name.begin(), name.end());
    {
        Program sim({"--port", "0", "--quiet", "--trace-json", utf8(dir / fs::path(name8))});
        ASSERT_TRUE(sim.WaitFor(")\n")) << sim.Output();
        const std::uint16_t port = ListeningPort(sim.Output());
        ASSERT_NE(port, 0) << sim.Output();
        TestClient client(port);
        EXPECT_EQ(client.Request(proto::PingRequest{7}), proto::Message(proto::PongResponse{7}));
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(utf8(entry.path().filename()));
    ASSERT_EQ(names, std::vector<std::string>{name});
    std::ifstream trace(dir / fs::path(name8));
    const std::string text((std::istreambuf_iterator<char>(trace)), std::istreambuf_iterator<char>());
    EXPECT_THAT(text, ::testing::HasSubstr(R"("dir":"in","frame":)"));
    trace.close();
    fs::remove_all(dir);
}

}  // namespace
}  // namespace pcpos::simulator::test
