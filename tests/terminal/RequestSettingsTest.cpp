// The settings step the window and pcpos-cli share: what reaches the
// component, in which order, and where a bad port stops it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AdapterFixture.h"
#include "RequestSettings.h"
#include "rtl/Errors.h"

namespace rtl = pcpos::rtl;

namespace adapter_tests {
namespace {

struct SettingsCase {
    const char* name;
    pcpos::RequestSettings settings;
    std::vector<std::string> calls;
    std::optional<std::string> error;  // what stops the step, if anything
};

const SettingsCase kSettingsCases[] = {
    // The port name is not pushed for a network connection, and the texts
    // go as typed: blanks and digits of other scripts included.
    {"Network",
     {false, u" 127.0.0.1 ", u"$22B8", u"COM9", u"\u06F1\u06F2\u06F3"},
     {"put_ConnectionType(0)", "byname:Ip= 127.0.0.1 ", "put_Port(8888)", "byname:RetryTimeOut=5000,4000,5000",
      "byname:ResponseTimeout=120000,5000,5000", "byname:Amount=\u06F1\u06F2\u06F3"},
     std::nullopt},
    // A serial connection neither pushes nor converts the network texts.
    {"Serial",
     {true, u"not an address", u"not a port", u"COM9", u"2500"},
     {"put_ConnectionType(1)", "byname:ComPortName=COM9", "byname:RetryTimeOut=5000,4000,5000",
      "byname:ResponseTimeout=120000,5000,5000", "byname:Amount=2500"},
     std::nullopt},
    // The port fails after the address went: the rest is never pushed.
    {"BadPortStopsAfterTheAddress",
     {false, u"127.0.0.1", u"88 88", u"", u"10000"},
     {"put_ConnectionType(0)", "byname:Ip=127.0.0.1"},
     "''88 88'' is not a valid integer value"},
};

void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

class RequestSettingsTest : public Registered, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(RequestSettingsTest, PushesTheWindowsCallsInItsOrder) {
    const SettingsCase& c = GetParam();
    auto* a = Connected();
    std::optional<std::string> error;
    try {
        pcpos::ApplyRequestSettings(*a, c.settings);
    } catch (const rtl::Exception& e) {
        error = U8(e.Message());
    }
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(Journal().Entries(), c.calls);
}

INSTANTIATE_TEST_SUITE_P(Table, RequestSettingsTest, ::testing::ValuesIn(kSettingsCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace adapter_tests
