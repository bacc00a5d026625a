// The search for terminals: what it finds on 127.0.0.0/24, what it leaves
// out, how it ends, and what it refuses. Every search here is of a loopback
// /24; the whole of 127/8 is this machine's.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "ComponentFixture.h"
#include "ScriptedTerminal.h"
#include "component/Search.h"

namespace pcpos::component::test {
namespace {

namespace proto = pcpos::protocol;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Clock = std::chrono::steady_clock;

asio::ip::tcp::endpoint At(const char* address, std::uint16_t port) {
    return asio::ip::tcp::endpoint(asio::ip::make_address(address), port);
}

// Simulators at 127.0.0.1, .2, ... at one port, each with its own serial
// number and model.
struct Terminals {
    std::vector<std::unique_ptr<simulator::Simulator>> sims;
    std::uint16_t port = 0;
};

Terminals StartTerminals(int count) {
    // The port the first one gets may be taken at another address; then
    // all start again on another.
    for (int attempt = 0; attempt < 5; ++attempt) {
        Terminals t;
        try {
            for (int i = 1; i <= count; ++i) {
                simulator::Options o;
                o.listen = "127.0.0." + std::to_string(i);
                o.port = t.port;
                o.quiet = true;
                o.io_threads = 1;
                o.serial_number = "SN-" + std::to_string(i);
                o.model = std::string("Model-") + static_cast<char>('A' + i - 1);
                auto sim = std::make_unique<simulator::Simulator>(o);
                const std::uint16_t port = sim->Start();
                if (t.port == 0) t.port = port;
                t.sims.push_back(std::move(sim));
            }
            return t;
        } catch (const std::exception&) {}
    }
    ADD_FAILURE() << "could not start " << count << " simulators at one port";
    return {};
}

std::string Found(int host, std::uint16_t port) {
    return "127.0.0." + std::to_string(host) + ":" + std::to_string(port) + " serial_number=SN-" +
           std::to_string(host) + " model=Model-" + static_cast<char>('A' + host - 1) + " terminal_id=98760001";
}

class SearchTest : public ComponentTest {
protected:
    struct Run {
        std::vector<std::string> found;  // in the order raised
        bool ended = false;              // the component was ready again within the limit
        std::chrono::milliseconds took{0};
    };

    // Whether the component takes an operation again; NewPcPos is the one
    // that needs neither the network nor an event, and only resets the
    // settings, which no search needs once started.
    bool Ready() { return pos->NewPcPos() == ole::S_OK; }

    // No event marks a search's end: it is over when the component is ready
    // for the next operation. Pumps until then (or `limit` passes), then a
    // little longer, so that anything raised after it would be seen too.
    Run WaitForEnd(Clock::time_point started, std::chrono::milliseconds limit) {
        Run run;
        run.ended = Pump([&] { return Ready(); }, limit);
        run.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
        Pump([] { return false; }, 150ms);
        for (const RecordedEvent& e : sink->Events()) {
            EXPECT_EQ(e.dispId, DISPID_PosDiscoveryEvent);
            EXPECT_EQ(e.argCount, 1u);
            // Raised on the creator's thread, as every other event.
            EXPECT_EQ(e.thread, std::this_thread::get_id());
            run.found.push_back(Utf8(e.text));
        }
        return run;
    }

    Run Search(std::uint16_t port, LONG timeout, std::chrono::milliseconds limit) {
        const auto started = Clock::now();
        const HRESULT hr = pos->PcPosSearchPos(port, timeout);
        EXPECT_EQ(hr, ole::S_OK) << Utf8(ole::GetErrorInfo().value_or(u""));
        return WaitForEnd(started, limit);
    }

    // A peer that accepts and then never says a word.
    static ScriptedTerminal::Script Silent() {
        return [](Peer& p) { p.WaitClosed(10s); };
    }
};

TEST_F(SearchTest, FindsEveryTerminalOnceAndNothingThatIsNot) {
    const Terminals terminals = StartTerminals(3);
    ASSERT_EQ(terminals.sims.size(), 3u);
    const std::uint16_t port = terminals.port;
    // What else may listen on a network: a peer that accepts and says
    // nothing, one that answers bytes that are no frame, one that answers
    // with a frame of ours that is not an identity, one whose identity is
    // for another request, and an address that refuses.
    ScriptedTerminal silent(Silent(), At("127.0.0.4", port));
    ScriptedTerminal garbage(
        [](Peer& p) {
            (void)p.Read();
            p.Write({0, 0, 0, 5, 'h', 'e', 'l', 'l', 'o'});
            p.WaitClosed();
        },
        At("127.0.0.5", port));
    ScriptedTerminal pong(
        [](Peer& p) {
            if (auto m = p.Read()) p.Send(proto::PongResponse{proto::IdOf(*m)});
            p.WaitClosed();
        },
        At("127.0.0.6", port));
    ScriptedTerminal otherId(
        [](Peer& p) {
            if (auto m = p.Read()) p.Send(proto::IdentityResponse{proto::IdOf(*m) + 1000, "SN-X", "Model-X", "1"});
            p.WaitClosed();
        },
        At("127.0.0.7", port));
    asio::io_context io;
    asio::ip::tcp::socket refusing(io);  // bound, never listening
    refusing.open(asio::ip::tcp::v4());
    refusing.bind(At("127.0.0.8", port));

    // Any host of the /24 names it; the address itself need not answer.
    PutText(u"Ip", u" 127.0.0.200 ");
    constexpr LONG kTimeout = 1500;
    const Run run = Search(port, kTimeout, 10s);

    std::vector<std::string> found = run.found;
    std::sort(found.begin(), found.end());
    EXPECT_THAT(found, ElementsAre(Found(1, port), Found(2, port), Found(3, port)));
    EXPECT_TRUE(run.ended);
    EXPECT_LT(run.took, std::chrono::milliseconds(kTimeout) + 2s);
    // Each of the others was asked once, and none of them was reported.
    EXPECT_EQ(silent.Connections(), 1);
    EXPECT_EQ(garbage.Connections(), 1);
    EXPECT_EQ(pong.Connections(), 1);
    EXPECT_EQ(otherId.Connections(), 1);
    // A probe is no transaction.
    for (const auto& sim : terminals.sims) EXPECT_THAT(sim->Journal(), IsEmpty());

    // Done means done: a sale goes through at once (the Ip the search
    // was given went with the NewPcPos that found the component ready).
    AimAtSimulator(u"1200");
    sink->Clear();
    ASSERT_EQ(pos->AsyncSaleTransaction(), ole::S_OK) << Utf8(ole::GetErrorInfo().value_or(u""));
    const auto events = WaitForEvents(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].dispId, DISPID_SaleResultEvent);
}

TEST_F(SearchTest, ANetworkWithoutTerminalsEndsWithNoneFound) {
    // Nothing at this port on the /24 but a peer that holds its probe for
    // as long as it may.
    ScriptedTerminal silent(Silent(), At("127.0.0.1", 0));
    PutText(u"Ip", u"127.0.0.1");
    constexpr LONG kTimeout = 400;
    const Run run = Search(silent.Port(), kTimeout, 10s);
    EXPECT_THAT(run.found, IsEmpty());
    EXPECT_TRUE(run.ended);
    EXPECT_LT(run.took, std::chrono::milliseconds(kTimeout) + 2s);
    EXPECT_EQ(silent.Connections(), 1);
}

TEST_F(SearchTest, WhileItRunsEveryOtherOperationIsRefusedAndAbortEndsIt) {
    const Terminals terminals = StartTerminals(1);
    ASSERT_EQ(terminals.sims.size(), 1u);
    // Holds one probe for the search's time / 4 = 2.5 s, long past the
    // checks below.
    ScriptedTerminal silent(Silent(), At("127.0.0.4", terminals.port));
    // A terminal that answers only once the search has been aborted: its
    // answer must not be reported.
    std::atomic<bool> aborted{false};
    ScriptedTerminal late(
        [&](Peer& p) {
            const auto m = p.Read();
            for (int i = 0; i < 500 && !aborted; ++i) std::this_thread::sleep_for(10ms);
            try {
                if (m) p.Send(proto::IdentityResponse{proto::IdOf(*m), "SN-2", "Model-B", "98760001"});
            } catch (const std::exception&) {}  // the probe was closed first, as it should be
            p.WaitClosed();
        },
        At("127.0.0.2", terminals.port));
    PutText(u"Ip", u"127.0.0.1");
    ASSERT_EQ(pos->PcPosSearchPos(terminals.port, 10000), ole::S_OK);

    ComPtr<_PcPosTransactionResult> sync;
    const std::vector<std::pair<const char*, std::function<HRESULT()>>> refused = {
        {"second search", [&] { return pos->PcPosSearchPos(terminals.port, 1000); }},
        {"sale", [&] { return pos->AsyncSaleTransaction(); }},
        {"sync sale", [&] { return pos->SyncSaleTransaction(sync.Put()); }},
        {"listing", [&] { return pos->AsyncLastTransactions(5, 1); }},
    };
    for (const auto& [what, call] : refused) {
        SCOPED_TRACE(what);
        EXPECT_EQ(call(), E_PCPOS_BUSY);
        EXPECT_EQ(Utf8(ole::GetErrorInfo().value_or(u"")), "Another operation is in progress");
    }
    EXPECT_EQ(pos->NewPcPos(), E_PCPOS_BUSY);

    // The terminal that answers at once is reported before the abort.
    ASSERT_TRUE(Pump([&] { return sink->Count() >= 1 && late.Connections() == 1; }, 5s));
    ASSERT_EQ(pos->AbortOperation(), ole::S_OK);
    // Ready at once: nothing to wait for after an abort.
    EXPECT_EQ(pos->NewPcPos(), ole::S_OK);
    aborted = true;
    // Long enough for the late answer to have been reported, had the
    // search not been ended.
    Pump([] { return false; }, 500ms);
    std::vector<std::string> found;
    for (const RecordedEvent& e : sink->Events()) found.push_back(Utf8(e.text));
    EXPECT_THAT(found, ElementsAre(Found(1, terminals.port)));

    // And a new search may start straight away.
    PutText(u"Ip", u"127.0.0.1");
    sink->Clear();
    const Run again = Search(terminals.port, 300, 5s);
    EXPECT_TRUE(again.ended);
    EXPECT_THAT(again.found, ::testing::Contains(Found(1, terminals.port)));
}

TEST_F(SearchTest, AnAbortedSearchLeavesTheNextOneRunning) {
    // Holds each probe for the search's time / 4 = 1 s.
    ScriptedTerminal silent(Silent(), At("127.0.0.1", 0));
    PutText(u"Ip", u"127.0.0.1");
    ASSERT_EQ(pos->PcPosSearchPos(silent.Port(), 4000), ole::S_OK);
    ASSERT_EQ(pos->AbortOperation(), ole::S_OK);
    // Started before the aborted one has wound down on the worker: that
    // winding down must not hand the component back while this one runs.
    ASSERT_EQ(pos->PcPosSearchPos(silent.Port(), 4000), ole::S_OK);
    Pump([] { return false; }, 200ms);
    EXPECT_EQ(pos->NewPcPos(), E_PCPOS_BUSY);
    ASSERT_EQ(pos->AbortOperation(), ole::S_OK);
    EXPECT_EQ(pos->NewPcPos(), ole::S_OK);
    EXPECT_EQ(sink->Count(), 0u);
}

TEST_F(SearchTest, IsRefusedWhileATransactionRuns) {
    AimAtSimulator(u"3000");  // held until aborted
    ASSERT_EQ(pos->AsyncSaleTransaction(), ole::S_OK);
    ASSERT_TRUE(WaitUntilSimulatorHoldsSale());
    EXPECT_EQ(pos->PcPosSearchPos(simPort_, 1000), E_PCPOS_BUSY);
    EXPECT_EQ(Utf8(ole::GetErrorInfo().value_or(u"")), "Another operation is in progress");
    ASSERT_EQ(pos->AbortOperation(), ole::S_OK);
    const auto events = WaitForEvents(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].dispId, DISPID_SaleResultEvent);
}

struct Refusal {
    const char* name;
    const char16_t* ip;
    LONG port;
    LONG timeout;
    const char* description;
};

class SearchRefusals : public SearchTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(SearchRefusals, SayWhyAndSendNothing) {
    const Refusal& c = GetParam();
    ScriptedTerminal listener(Silent(), At("127.0.0.1", 0));
    PutText(u"Ip", c.ip);
    const LONG port = c.port < 0 ? static_cast<LONG>(listener.Port()) : c.port;
    EXPECT_EQ(pos->PcPosSearchPos(port, c.timeout), ole::E_INVALIDARG);
    EXPECT_EQ(Utf8(ole::GetErrorInfo().value_or(u"")), std::string("PcPosSearchPos: ") + c.description);
    Pump([] { return false; }, 300ms);
    EXPECT_EQ(sink->Count(), 0u);
    EXPECT_EQ(listener.Connections(), 0);
}

// A port of -1 stands for the listener's own.
const Refusal kRefusals[] = {
    {"ip_empty", u"  ", -1, 1000, "the search needs an IPv4 address in Ip, which is empty; nothing was sent"},
    {"ip_name", u"localhost", -1, 1000,
     "the search needs an IPv4 address in Ip, and 'localhost' is not one; nothing was sent"},
    {"ip_v6", u"::1", -1, 1000, "the search needs an IPv4 address in Ip, and '::1' is not one; nothing was sent"},
    {"ip_three_parts", u"127.0.0", -1, 1000,
     "the search needs an IPv4 address in Ip, and '127.0.0' is not one; nothing was sent"},
    {"ip_with_port", u"127.0.0.1:8888", -1, 1000,
     "the search needs an IPv4 address in Ip, and '127.0.0.1:8888' is not one; nothing was sent"},
    {"port_zero", u"127.0.0.1", 0, 1000, "Port must be between 1 and 65535 (it is 0); nothing was sent"},
    {"port_too_big", u"127.0.0.1", 65536, 1000, "Port must be between 1 and 65535 (it is 65536); nothing was sent"},
    {"timeout_too_short", u"127.0.0.1", -1, 99,
     "tiemout must be between 100 and 120000 milliseconds (it is 99); nothing was sent"},
    {"timeout_negative", u"127.0.0.1", -1, -5,
     "tiemout must be between 100 and 120000 milliseconds (it is -5); nothing was sent"},
    {"timeout_too_long", u"127.0.0.1", -1, 120001,
     "tiemout must be between 100 and 120000 milliseconds (it is 120001); nothing was sent"},
};

INSTANTIATE_TEST_SUITE_P(Table, SearchRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// The checks alone, for the addresses no search here may be aimed at: a
// network's own "this host", multicast and reserved ranges are refused
// before anything could be sent.
TEST(SearchCheck, RefusesAddressesNoTerminalHasAndKeepsTheSearchInsideThe24) {
    for (const char* ip : {"0.0.0.0", "0.1.2.3", "224.0.0.1", "239.255.255.250", "240.0.0.1", "255.255.255.255"}) {
        SCOPED_TRACE(ip);
        EXPECT_THAT(CheckSearch(ip, 8888, 1000).problem, HasSubstr("the IPv4 address of a host"));
    }
    // Only four dotted decimal parts, as on every system: some readers take
    // fewer parts, a port, hexadecimal or octal.
    for (const char* ip : {"127.1", "127.0.1", "127.0.0.1.", ".127.0.0.1", "127.0.0.256", "127.0.0.1:8888",
                           "127.0.0.0x1", "127.0.0.01", "127.0.0.1 x", "127..0.1", "1270.0.0.1", "+127.0.0.1"}) {
        SCOPED_TRACE(ip);
        EXPECT_THAT(CheckSearch(ip, 8888, 1000).problem, HasSubstr("is not one"));
    }
    EXPECT_EQ(CheckSearch("127.0.0.0", 8888, 1000).problem, "");
    EXPECT_EQ(CheckSearch("127.255.10.255", 8888, 1000).plan.network.to_string(), "127.255.10.0");
    const SearchCheck ok = CheckSearch("127.0.5.77", 8888, 1000);
    ASSERT_EQ(ok.problem, "");
    EXPECT_EQ(ok.plan.network.to_string(), "127.0.5.0");
    EXPECT_EQ(ok.plan.port, 8888);
    // Every round of probes fits in the search's time, however short.
    EXPECT_EQ(ProbeTime(Millis(1000)), Millis(250));
    EXPECT_EQ(ProbeTime(Millis(100)), Millis(25));
    EXPECT_LE(
        ProbeTime(Millis(kMinSearchTimeout)) * ((kSearchAddresses + kSearchProbesAtOnce - 1) / kSearchProbesAtOnce),
        Millis(kMinSearchTimeout));
}

TEST_F(SearchTest, ReleasingTheComponentMidSearchLeavesNothingRunning) {
    ScriptedTerminal silent(Silent(), At("127.0.0.1", 0));
    PutText(u"Ip", u"127.0.0.1");
    ASSERT_EQ(pos->PcPosSearchPos(silent.Port(), 5000), ole::S_OK);
    ASSERT_TRUE(Pump([&] { return silent.Connections() == 1; }, 5s));
    // TearDown proves every object released and every worker joined.
    ReleaseComponent();
    EXPECT_EQ(LiveWorkerThreads(), 0);
}

}  // namespace
}  // namespace pcpos::component::test
