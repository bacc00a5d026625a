// Linux: the reference component is linked in and answers for the
// component's class in-process, with or without --reference.
#include "Component.h"
#include "PcPosActivex_TLB.h"
#include "automation/ServerLookup.h"
#include "component/ReferenceComponent.h"

namespace pcpos::cli {

void ProvideComponent(bool) { pcpos::component::RegisterReferenceComponent(); }

std::string DescribeComponent(bool) {
    switch (ole::FindServer(pcpos::CLASS_PcPosActivex).kind) {
        case ole::ServerKind::RunningInstance:
            return "running instance";
        case ole::ServerKind::None:
            return "nothing registered";
        default:
            return "built-in reference";
    }
}

}  // namespace pcpos::cli
