#pragma once
// The reference payment component: an in-process automation class that
// speaks our wire protocol over TCP to a terminal (in practice the simulator).
// Hosts activate it by class identifier (CLASS_PcPosActivex) once it is
// registered; nothing else about it is public. Behaviour, timeouts and status
// codes are described in docs/component.md.
#include <cstdint>
#include <memory>

#include "automation/Activation.h"
#include "automation/Status.h"

namespace pcpos::component {

// Refusal of a second operation while one is running, and of NewPcPos while
// an operation runs. The description travels in the thread's error info.
inline constexpr ole::HRESULT E_PCPOS_BUSY = ole::MakeStatus(0x80040A01u);

// Refusal of an operation whose inputs were not set first (a bill payment
// without SetBillInfo, a search without SetSearchParam): nothing is sent and
// no event follows.
inline constexpr ole::HRESULT E_PCPOS_MISSING_INPUT = ole::MakeStatus(0x80040A02u);

// PcPosStatusCode of a transaction result and StatusCode of a log result
// produced by the component itself (a log result may also carry the
// terminal's own status code, see docs/component.md).
enum class ResultStatus : std::int32_t {
    Approved = 0,
    Declined = 1,
    ConnectionFailed = -1,  // nothing was sent: safe to try again
    TimedOut = -2,          // sent, no answer in time: outcome unknown
    Aborted = -3,
    ProtocolError = -4,   // the answer could not be understood: outcome unknown
    ConnectionLost = -5,  // sent, then the connection broke: outcome unknown
    TerminalError = -6,   // the terminal refused the request with an error frame
    InvalidRequest = -7,  // a log request of a type this component does not offer
};

// The text that accompanies a status ("approved", "connection failed", ...).
const char16_t* ResultStatusText(ResultStatus status);

// Registers the class factory under CLASS_PcPosActivex. Safe to call any
// number of times, from any thread. On our own runtime the registration lasts
// for the rest of the process; on the system's runtime it lasts as long as
// the calling thread's apartment, so a thread calls it again after a new
// CoInitialize, and every apartment thread that activates the class calls it.
void RegisterReferenceComponent();

// Scoped registration for tests: stacks on top of any earlier registration
// for the class and is revoked when it goes out of scope.
class ReferenceComponentRegistration {
public:
    ReferenceComponentRegistration();
    ReferenceComponentRegistration(const ReferenceComponentRegistration&) = delete;
    ReferenceComponentRegistration& operator=(const ReferenceComponentRegistration&) = delete;

private:
    ole::ClassRegistration registration_;
};

// The factory itself: a new instance answered for `iid`. Fails with
// CO_E_NOTINITIALIZED on a thread without an apartment, because events are
// raised on the creating thread's apartment.
ole::HRESULT CreateReferenceComponent(const ole::Guid& iid, void** ppv);

// Network worker threads alive across all instances. A released component
// joins its worker before it is gone, so hosts and tests can prove that
// nothing keeps running behind their back.
long LiveWorkerThreads() noexcept;

}  // namespace pcpos::component
