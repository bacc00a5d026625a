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
    ole::DispId dispId = 0;
    ComPtr<IDispatch> record;
    std::thread::id thread;
    std::uint32_t argCount = 0;
};

// The host's event sink: records every event with the thread it came on.
class RecordingSink final : public ole::ComObject<IDispatch> {
public:
    HRESULT GetTypeInfoCount(std::uint32_t* count) override;
    HRESULT GetTypeInfo(std::uint32_t, ole::Lcid, void** info) override;
    HRESULT GetIDsOfNames(const ole::Guid&, const char16_t* const*, std::uint32_t, ole::Lcid, ole::DispId*) override;
    HRESULT Invoke(ole::DispId id, const ole::Guid&, ole::Lcid, std::uint16_t, ole::DispParams* params,
                   ole::Variant*, ole::ExcepInfo*, std::uint32_t*) override;

    // Runs after an event is recorded, on the thread that raised it, the
    // way a host's handler would.
    std::function<void(const RecordedEvent&)> onEvent;

    std::vector<RecordedEvent> Events() const;
    std::size_t Count() const;
    void Clear();

protected:
    void* QueryInterfaceExtra(const ole::Guid& iid) override;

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

    void PutText(const char16_t* name, const BStr& value);
    // Ip and Port of the simulator, short timeouts, the given amount.
    void AimAtSimulator(const BStr& amount = u"1200");
    void AimAt(std::uint16_t port, const BStr& amount = u"1200");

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
    std::uint32_t cookie_ = 0;
};

// Every getter of a transaction result, read once, as text.
struct ResultFields {
    std::int32_t statusCode = 0;
    BStr status, processingCode, transactionNo, transactionTime, terminalId, merchantId, optionalField, cardNo,
        transactionDate, rrn, responseCode, responseMsg, orderId;
    friend bool operator==(const ResultFields&, const ResultFields&) = default;
};
ResultFields ReadFields(_PcPosTransactionResult* r);
_PcPosTransactionResult* AsTransaction(const RecordedEvent& e);
_PcPosLogResult* AsLog(const RecordedEvent& e);

std::string Utf8(const BStr& s);

}  // namespace pcpos::component::test
