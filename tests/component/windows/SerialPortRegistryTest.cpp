// The serial ports as Windows lists them: the values of the serial device
// map, which Wine fills for its prefix (COM1, ...) and which this test adds
// to, as a driver would, with names of its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "component/SerialPorts.h"
#include "rtl/Text.h"

namespace pcpos::component::test {
namespace {

constexpr wchar_t kDeviceMap[] = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";

class SerialDeviceMap : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kDeviceMap, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                                  nullptr, &key_, nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override {
        for (const auto& name : added_) RegDeleteValueW(key_, name.c_str());
        if (key_) RegCloseKey(key_);
    }
    // A device of this process (cases may run side by side) named `port`.
    void Add(const std::wstring& port) {
        const std::wstring name = L"\\Device\\PcPosTest" + std::to_wstring(GetCurrentProcessId()) + L"_" + port;
        ASSERT_EQ(RegSetValueExW(key_, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(port.c_str()),
                                 static_cast<DWORD>((port.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
        added_.push_back(name);
    }

    HKEY key_ = nullptr;
    std::vector<std::wstring> added_;
};

std::size_t IndexOf(const std::vector<std::string>& ports, const std::string& port) {
    return static_cast<std::size_t>(std::find(ports.begin(), ports.end(), port) - ports.begin());
}

TEST_F(SerialDeviceMap, ListsEveryPortOfTheMapInNaturalOrder) {
    // Numbers no prefix has of its own, and text order would put 100 first.
    for (const wchar_t* port : {L"COM100", L"COM98", L"COM99"}) Add(port);
    const std::vector<std::string> ports = SystemSerialPorts();

    const std::size_t at98 = IndexOf(ports, "COM98"), at99 = IndexOf(ports, "COM99"), at100 = IndexOf(ports, "COM100");
    ASSERT_LT(at100, ports.size()) << rtl::ToUtf8(SerialPortText(ports));
    EXPECT_LT(at98, at99);
    EXPECT_LT(at99, at100);
    EXPECT_TRUE(
        std::is_sorted(ports.begin(), ports.end(), [](const auto& a, const auto& b) { return NaturalLess(a, b); }));
    for (const auto& port : ports) {
        SCOPED_TRACE(port);
        // Names a Windows program can open, never the Unix side's devices.
        EXPECT_EQ(port.find('/'), std::string::npos);
        EXPECT_EQ(port.find('\\'), std::string::npos);
    }
}

TEST_F(SerialDeviceMap, TwoDevicesOnOnePortNameItOnceAndTheTextIsCommaSeparated) {
    Add(L"COM97");
    Add(L"COM097");  // another device, the same value but a different spelling: both are listed
    const std::wstring second = L"\\Device\\PcPosTest" + std::to_wstring(GetCurrentProcessId()) + L"_again";
    const std::wstring port = L"COM97";
    ASSERT_EQ(RegSetValueExW(key_, second.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(port.c_str()),
                             static_cast<DWORD>((port.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    added_.push_back(second);

    const std::vector<std::string> ports = SystemSerialPorts();
    EXPECT_EQ(std::count(ports.begin(), ports.end(), "COM97"), 1);
    EXPECT_EQ(IndexOf(ports, "COM097") + 1, IndexOf(ports, "COM97"));
    const std::string text = rtl::ToUtf8(SerialPortText(ports));
    EXPECT_NE(text.find("COM097,COM97"), std::string::npos) << text;
}

}  // namespace
}  // namespace pcpos::component::test
