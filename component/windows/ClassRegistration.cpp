// The system's class table is the apartment's: its last CoUninitialize
// revokes what was registered there, and another thread's apartment never
// sees it. So a registration counts for the apartment that made it, as long
// as that apartment is open.
#include <memory>

#include "PcPosContract.h"
#include "automation/Apartment.h"
#include "automation/Errors.h"
#include "component/ReferenceComponent.h"

namespace pcpos::component {

namespace {

thread_local std::weak_ptr<ole::Apartment> t_registeredIn;

}  // namespace

void RegisterReferenceComponent() {
    auto apartment = ole::Apartment::Current();
    if (const auto registered = t_registeredIn.lock(); registered && registered == apartment && !registered->IsClosed())
        return;
    ole::DWORD cookie = 0;
    ole::OleCheck(ole::CoRegisterClass(CLASS_PcPosActivex, CreateReferenceComponent, &cookie));
    t_registeredIn = apartment;
}

}  // namespace pcpos::component
