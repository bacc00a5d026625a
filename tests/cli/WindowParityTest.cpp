// The window and pcpos-cli, given the same inputs, make the same calls in
// the same order and fail with the same text: the program is the window's
// settings step without the window.
#include <sstream>

#include "Commands.h"
#include "automation/Apartment.h"
#include "console/ConsoleFixture.h"

namespace ole = pcpos::ole;
namespace rtl = pcpos::rtl;

namespace console_test {
namespace {

// One row of inputs, kept as the raw text a user would enter. The window's boxes and the program's
// options get the same strings, so malformed ones such as "ten" compare the error texts as well as
// the calls.
struct ParityCase {
    const char* name;
    const char* ip;
    const char* port;
    const char* amount;
    const char* count;
    const char* serial;  // nullptr: the network
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in failure
// messages instead of the struct's bytes.
void PrintTo(const ParityCase& c, std::ostream* os) { *os << c.name; }

// Each test clicks the window first and keeps its slice of the journal, then runs the matching
// command through Program and compares the two.
class WindowParity : public ConsoleTest, public ::testing::WithParamInterface<ParityCase> {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        // Must be registered before an adapter is created, since it prepares the fake behind it.
        component_->OnCreate([this](pcpos::fakes::FakePcPos& fake) {
            fake.SetText("PcPosDllVersion", u"7.3.1.0");
            fake.SetText("GetSerialPort", portList_);
            // The program waits for its result; the window does not need one.
            fake.OnCall([this, &fake](const std::string& entry) {
                ole::ComPtr<ole::IDispatch> result;
                ole::DISPID id = 0;
                // The sale is recorded by its bare name, while the log request carries its
                // arguments in the entry, hence the prefix match below.
                if (entry == "AsyncSaleTransaction") {
                    auto r = pcpos::fakes::FakeTransactionResult::Make();
                    r->SetStatusCode(0).Set(pcpos::fakes::TxField::ResponseCode, u"00");
                    result = r;
                    id = pcpos::DISPID_SaleResultEvent;
                } else if (entry.rfind("AsyncLastTransactions(", 0) == 0) {
                    auto r = pcpos::fakes::FakeLogResult::Make();
                    r->SetLogs({}).SetStatusCode(0).SetStatusText(u"OK");
                    result = r;
                    id = pcpos::DISPID_LogResultEvent;
                } else {
                    return;
                }
                // Without this a window click would also queue a result event.
                if (!programRunning_) return;
                // Posted rather than fired here, so the event does not arrive inside the Async
                // call still being recorded. The lambda's copy of the pointer keeps the result
                // alive until then.
                ole::Apartment::Current()->Post(
                    [&fake, result, id] { fake.FireEvent(id, {ole::Variant::Dispatch(result.Get())}); });
            });
        });
    }

    void FillWindow(TForm1& f, const ParityCase& c) {
        f.txtIP->SetText(rtl::FromUtf8(c.ip));
        f.txtPort->SetText(rtl::FromUtf8(c.port));
        f.txtAmount->SetText(rtl::FromUtf8(c.amount));
        f.txtLogsCount->SetText(rtl::FromUtf8(c.count));
        if (c.serial) {
            f.rbSerial->SetChecked(true);
            for (int i = 0; i < f.cmbPorts->ItemCount(); ++i)
                if (f.cmbPorts->Item(i) == rtl::FromUtf8(c.serial)) f.cmbPorts->SetItemIndex(i);
            // Fails when the port is not in the list; otherwise the window would be compared using
            // a different selection.
            ASSERT_EQ(rtl::ToUtf8(f.cmbPorts->Text()), c.serial);
        }
    }

    // An empty serial means the network. The IP and port are passed even with a serial port, just
    // as the window's boxes stay filled.
    pcpos::cli::Connection ProgramConnection(const ParityCase& c) {
        pcpos::cli::Connection connection{c.ip, c.port, std::nullopt};
        if (c.serial) connection.serial = c.serial;
        return connection;
    }

    // Runs one command on a fresh adapter (a fresh component instance) and
    // returns its calls after the activation's subscription, and its stderr.
    template <class Run>
    std::pair<std::vector<std::string>, std::string> Program(Run run) {
        // The journal is shared with the window's click, so only entries added from here on belong
        // to this run.
        const auto from = Journal().Entries().size();
        std::ostringstream out, err;
        std::unique_ptr<pcpos::TPcPosActivexControl> adapter(pcpos::TPcPosActivexControl::Create(nullptr));
        programRunning_ = true;
        run(*adapter, pcpos::cli::Output{out, err});
        programRunning_ = false;
        // Released before the journal is read, so the release entries fall inside this slice and
        // are filtered out below.
        adapter.reset();
        auto calls = CallsSince(from);
        // Activation and release are the program's own: it has no window
        // that lives on between requests.
        std::erase_if(calls, [](const std::string& e) { return e == "Advise" || e == "Unadvise" || e == "Destroyed"; });
        return {calls, err.str()};
    }

    pcpos::cli::Interrupts interrupts_;
    // Read by the OnCall hook; true only while Program runs a command.
    bool programRunning_ = false;
};

TEST_P(WindowParity, SaleMakesTheWindowsCalls) {
    const ParityCase& c = GetParam();
    TForm1& f = Form();
    FillWindow(f, c);
    const auto from = Journal().Entries().size();
    f.Btn_Sale->Click();
    const auto window = CallsSince(from);
    // The program ends its message with a newline. Without a message box, stderr must be empty.
    const std::string box = boxes_.empty() ? "" : boxes_.front() + "\n";

    const auto [program, err] = Program([&](pcpos::TPcPosActivexControl& a, pcpos::cli::Output io) {
        pcpos::cli::RunSale(a, {ProgramConnection(c), c.amount, false}, io, interrupts_);
    });
    // Compares whole vectors, so an extra, missing or reordered call fails.
    EXPECT_EQ(program, window);
    EXPECT_EQ(err, box);
}

TEST_P(WindowParity, LogRequestMakesTheWindowsCalls) {
    const ParityCase& c = GetParam();
    TForm1& f = Form();
    FillWindow(f, c);
    const auto from = Journal().Entries().size();
    f.btnRequestLogs->Click();
    const auto window = CallsSince(from);
    const std::string box = boxes_.empty() ? "" : boxes_.front() + "\n";

    const auto [program, err] = Program([&](pcpos::TPcPosActivexControl& a, pcpos::cli::Output io) {
        // Takes the count as well as the amount, both unparsed.
        pcpos::cli::RunLogs(a, {ProgramConnection(c), c.amount, c.count, false}, io, interrupts_);
    });
    EXPECT_EQ(program, window);
    EXPECT_EQ(err, box);
}

// 0x22b8 is 8888, so the hex row names the same port as the defaults. The Serial row pairs COM2
// with an unusable port text, which shows whether both sides treat that text alike.
const ParityCase kParityCases[] = {
    {"WindowDefaults", "192.168.1.10", "8888", "10000", "10", nullptr},
    {"HexPortAndOddAmount", "127.0.0.1", " 0x22b8", " 12 ", "$A", nullptr},
    {"NegativeCount", "127.0.0.1", "8888", "", "-3", nullptr},
    {"BadPort", "127.0.0.1", "8888 ", "10000", "10", nullptr},
    {"BadCount", "127.0.0.1", "8888", "10000", "ten", nullptr},
    {"Serial", "127.0.0.1", "not a port", "5", "1", "COM2"},
};
// The row's name becomes part of the test name, so it must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, WindowParity, ::testing::ValuesIn(kParityCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The window's defaults give exactly the settings the window's own tests
// expect of a click.
TEST_F(ConsoleTest, ProgramWithTheWindowsDefaultsPushesItsSettings) {
    pcpos::fakes::FakePcPosClass& cls = *component_;
    cls.OnCreate([](pcpos::fakes::FakePcPos& fake) {
        fake.OnCall([&fake](const std::string& entry) {
            if (entry != "AsyncSaleTransaction") return;
            auto r = pcpos::fakes::FakeTransactionResult::Make();
            r->SetStatusCode(0).Set(pcpos::fakes::TxField::ResponseCode, u"00");
            // RunSale waits for this event. No flag guards it, because no window is clicked in
            // this test.
            ole::Apartment::Current()->Post(
                [&fake, r] { fake.FireEvent(pcpos::DISPID_SaleResultEvent, {ole::Variant::Dispatch(r.Get())}); });
        });
    });
    std::ostringstream out, err;
    pcpos::cli::Interrupts interrupts;
    std::unique_ptr<pcpos::TPcPosActivexControl> adapter(pcpos::TPcPosActivexControl::Create(nullptr));
    EXPECT_EQ(pcpos::cli::RunSale(*adapter, {{"192.168.1.10", "8888", std::nullopt}, "10000", false},
                                  pcpos::cli::Output{out, err}, interrupts),
              0)
        << err.str();
    auto calls = Journal().Entries();
    ASSERT_FALSE(calls.empty());
    // The adapter is still alive here, so its subscription is the only lifetime entry to strip
    // before comparing.
    EXPECT_EQ(calls.front(), "Advise");
    calls.erase(calls.begin());
    EXPECT_EQ(calls, Then(kDefaultSettingsCalls, "AsyncSaleTransaction"));
}

}  // namespace
}  // namespace console_test
