#pragma once
// Drives the reference component the way the console does: a plain apartment
// pump on the test thread, activation by class identifier, a sink advised at
// the component's connection point, settings written by name. The in-process
// simulator listens on an ephemeral loopback port; every test points the
// component at it (or at a scripted terminal) before it sells anything.
//
// Tear-down proves that nothing outlives the component: every object
// released, every worker thread joined.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PcPosActivex_TLB.h"
#include "automation/Apartment.h"
#include "automation/ConnectionPoints.h"
#include "component/ReferenceComponent.h"
#include "simulator/Simulator.h"

namespace pcpos::component::test {

using namespace std::chrono_literals;

struct RecordedEvent {
    ole::DISPID dispId = 0;
    ComPtr<IDispatch> record;
    std::thread::id thread;
    std::uint32_t argCount = 0;
    rtl::String text;  // the argument of an event that carries one text
};

// The host's event sink: records every event with the thread it came on.
class RecordingSink final : public ole::ComObject<IDispatch> {
public:
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(ole::UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(ole::UINT, ole::LCID, ole::ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, ole::LPOLESTR*, ole::UINT, ole::LCID, ole::DISPID*) override;
    HRESULT STDMETHODCALLTYPE Invoke(ole::DISPID id, REFIID, ole::LCID, ole::WORD, ole::DISPPARAMS* params,
                                     ole::VARIANT*, ole::EXCEPINFO*, ole::UINT*) override;

    // Runs after an event is recorded, on the thread that raised it, the
    // way a host's handler would.
    std::function<void(const RecordedEvent&)> onEvent;

    std::vector<RecordedEvent> Events() const;
    std::size_t Count() const;
    void Clear();

protected:
    void* QueryInterfaceExtra(REFIID iid) override;

private:
    mutable std::mutex mutex_;
    std::vector<RecordedEvent> events_;
};

class ComponentTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A fresh component, advised. The fixture already made one in `pos`.
    ComPtr<IPcPosActivex> Create();
    // Releases `pos` (and its advice), then drains what its worker posted.
    void ReleaseComponent();

    void PutText(const char16_t* name, std::u16string_view value);
    // Ip and Port of the simulator, short timeouts, the given amount.
    void AimAtSimulator(std::u16string_view amount = u"1200");
    void AimAt(std::uint16_t port, std::u16string_view amount = u"1200");

    // Pumps the apartment until `n` events arrived (or the timeout passes),
    // then a little longer so that an extra event would be seen too.
    std::vector<RecordedEvent> WaitForEvents(std::size_t n, std::chrono::milliseconds timeout = 5s);
    bool Pump(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s);
    // Whether the simulator has read a sale frame yet; safe from any thread.
    bool SimulatorSawSale();
    // Pumps until it has.
    bool WaitUntilSimulatorHoldsSale();

    std::shared_ptr<ole::Apartment> apartment_;
    long baselineObjects_ = 0;
    std::unique_ptr<simulator::Simulator> sim_;
    std::uint16_t simPort_ = 0;
    std::mutex traceMutex_;
    std::vector<std::string> trace_;

    ComPtr<IPcPosActivex> pos;
    ComPtr<RecordingSink> sink;
    ole::DWORD cookie_ = 0;
};

// Every getter of a transaction result, read once, as text.
struct ResultFields {
    std::int32_t statusCode = 0;
    rtl::String status, processingCode, transactionNo, transactionTime, terminalId, merchantId, optionalField, cardNo,
        transactionDate, rrn, responseCode, responseMsg, orderId;
    friend bool operator==(const ResultFields&, const ResultFields&) = default;
};
ResultFields ReadFields(_PcPosTransactionResult* r);
_PcPosTransactionResult* AsTransaction(const RecordedEvent& e);
_PcPosLogResult* AsLog(const RecordedEvent& e);

// A log result's status and its entries, read through the getters.
struct LogView {
    ole::LONG status = -100;
    ole::BStr text;
    ole::LONG lower = 0, upper = 0;
    std::vector<ComPtr<_PcPosLog>> entries;
};
LogView Read(_PcPosLogResult* r);

std::string Utf8(std::u16string_view s);

// Strings the component hands out, owned by the test.
using ole::BStr;

}  // namespace pcpos::component::test

namespace pcpos::ole {
// Readable failure output for the strings above.
inline void PrintTo(const BStr& s, std::ostream* os) { *os << '"' << rtl::ToUtf8(s.Str()) << '"'; }
}  // namespace pcpos::ole
