// Not run: linked as a host links the reference component, so that the
// build's check can see in the program what the component brings with it.
// The whole component library goes in, not just what this file calls.
#include "PcPosContract.h"
#include "component/ReferenceComponent.h"

int main() {
    void* object = nullptr;
    return pcpos::component::CreateReferenceComponent(pcpos::IID_IPcPosActivex, &object) == 0 ? 0 : 1;
}
