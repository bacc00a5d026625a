#pragma once
// Which automation runtime the tests run on: the system's own (Windows) or
// our portable one. Status texts are the runtime's: our own English table on
// the portable runtime, the system's message table on Windows (where many
// codes have none and fall back to "OLE error XXXXXXXX"). Tests of the rules
// around a text (suffixes, trimming, which status is reported) compare with
// the text the runtime underneath gives.
#include <cstdint>
#include <string>

#include "automation/Status.h"
#include "rtl/Text.h"

namespace pcpos_test {

constexpr bool RuntimeIsSystems() {
#ifdef _WIN32
    return true;
#else
    return false;
#endif
}

// `portable` is what our own table says; on the system's runtime the
// system's text for the status is expected instead.
inline std::string ExpectedStatusText(std::uint32_t status, const char* portable) {
    if (RuntimeIsSystems()) return pcpos::rtl::ToUtf8(pcpos::ole::StatusText(pcpos::ole::MakeStatus(status)));
    return portable;
}

}  // namespace pcpos_test
