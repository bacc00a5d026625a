#pragma once
// The real main window against a scripted component registered under the
// component's class, with error boxes recorded instead of shown.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Unit1.h"
#include "support/FakePcPos.h"
#include "support/FakeRecords.h"
#include "toolkit/Application.h"

namespace console_test {

inline const pcpos::rtl::String kTitle = u"تست تراکنش بانک تولوان - زومبار";

// What a click pushes with the window's default settings, in order.
inline const std::vector<std::string> kDefaultSettingsCalls = {
    "put_ConnectionType(0)",
    "byname:Ip=192.168.1.10",
    "put_Port(8888)",
    "byname:RetryTimeOut=5000,4000,5000",
    "byname:ResponseTimeout=120000,5000,5000",
    "byname:Amount=10000",
};

inline std::vector<std::string> Then(std::vector<std::string> calls, const std::string& last) {
    calls.push_back(last);
    return calls;
}

inline std::string U8(const pcpos::rtl::String& s) { return pcpos::rtl::ToUtf8(s); }

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        app_ = std::make_unique<pcpos::toolkit::TApplication>(argc_, argv_);
        app_->SetTitle(kTitle);
        app_->SetErrorPresenter([this](const pcpos::rtl::String& caption, const pcpos::rtl::String& text) {
            EXPECT_EQ(caption, kTitle);
            boxes_.push_back(U8(text));
        });
        SerialPortText.clear();
        SerialPortList.reset();
        component_.emplace();
        component_->OnCreate([this](pcpos::fakes::FakePcPos& fake) {
            fake.SetText("PcPosDllVersion", u"7.3.1.0");
            fake.SetText("GetSerialPort", portList_);
        });
    }

    void TearDown() override {
        form_.reset();
        component_.reset();
        app_.reset();
    }

    // Builds the window (FormCreate runs inside the constructor).
    TForm1& Form() {
        if (!form_) form_ = std::make_unique<TForm1>();
        return *form_;
    }
    pcpos::fakes::FakePcPos& Fake() { return *component_->Last(); }
    pcpos::fakes::CallJournal& Journal() { return component_->Journal(); }

    // The calls made since `from`, for order checks.
    std::vector<std::string> CallsSince(std::size_t from) {
        auto all = Journal().Entries();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
    }

    int argc_ = 1;
    char arg0_[16] = "console_tests";
    char* argv_[2] = {arg0_, nullptr};
    std::unique_ptr<pcpos::toolkit::TApplication> app_;
    std::optional<pcpos::fakes::FakePcPosClass> component_;
    std::unique_ptr<TForm1> form_;
    std::vector<std::string> boxes_;
    pcpos::rtl::String portList_ = u"COM1, COM2";
};

}  // namespace console_test
