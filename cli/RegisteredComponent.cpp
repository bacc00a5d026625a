// Windows: activation finds whatever the machine serves under the
// component's class id (the vendor's component, or ours through regsvr32).
// The built-in reference component is registered in the process only on
// request: a class object registered here would win over the registry.
#include <iostream>

#include "Component.h"
#include "PcPosActivex_TLB.h"
#include "automation/ServerLookup.h"
#include "component/ReferenceComponent.h"
#include "rtl/Text.h"

namespace pcpos::cli {

void ProvideComponent(bool reference) {
    if (reference) {
        pcpos::component::RegisterReferenceComponent();
        return;
    }
    // An in-process server is loaded only by a program of its bitness, and
    // activation's "Class not registered" does not say that the other
    // bitness has one. The error that follows stays as the window shows it.
    if (ole::FindServer(pcpos::CLASS_PcPosActivex).kind != ole::ServerKind::None) return;
    const ole::ServerSource other =
        ole::FindRegisteredServer(pcpos::CLASS_PcPosActivex, ole::ReadsUserClasses(), /*otherBitness=*/true);
    if (other.kind != ole::ServerKind::InprocServer32) return;
    if constexpr (sizeof(void*) == 8)
        std::cerr << "pcpos-cli: a 32-bit component is registered: use the x86 package (" << rtl::ToUtf8(other.location)
                  << ").\n";
    else
        std::cerr << "pcpos-cli: a 64-bit component is registered: use the x64 package (" << rtl::ToUtf8(other.location)
                  << ").\n";
}

std::string DescribeComponent(bool reference) {
    const ole::ServerSource source = ole::FindServer(pcpos::CLASS_PcPosActivex);
    // A running instance comes before any class object, ours included.
    if (source.kind == ole::ServerKind::RunningInstance) return "running instance";
    if (reference) return "built-in reference";
    switch (source.kind) {
        case ole::ServerKind::InprocServer32:
            return rtl::ToUtf8(source.location) + " (InprocServer32)";
        case ole::ServerKind::LocalServer32:
            return rtl::ToUtf8(source.location) + " (LocalServer32)";
        default:
            return "nothing registered";
    }
}

}  // namespace pcpos::cli
