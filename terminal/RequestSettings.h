#pragma once
// The settings every request of the host pushes before it starts, in the
// window's order: the connection, the two timeout texts, the amount. The
// window and pcpos-cli both go through here, so they push the same calls.
#include "PcPosActivex_TLB.h"

namespace pcpos {

// The timeout texts the window has always pushed (milliseconds): one attempt
// to connect, the pause before another, the budget for attempts; then the
// wait for the answer, the abort grace and the time to write the abort.
inline constexpr const char16_t* kRetryTimeOutText = u"5000,4000,5000";
inline constexpr const char16_t* kResponseTimeoutText = u"120000,5000,5000";

// Texts as the operator typed them. The port goes through rtl::StrToInt;
// with `serial` only the port name is pushed, the network texts are not.
struct RequestSettings {
    bool serial = false;
    rtl::String ip;
    rtl::String port;
    rtl::String comPortName;
    rtl::String amount;
};

// An error stops the step where it happens; what was pushed before stays.
void ApplyRequestSettings(TPcPosActivexControl& pcPos, const RequestSettings& settings);

}  // namespace pcpos
