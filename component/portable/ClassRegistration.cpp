// Our own class table is the process's and outlives every apartment, so one
// registration serves every thread for the rest of the process.
#include <mutex>

#include "PcPosContract.h"
#include "automation/Errors.h"
#include "component/ReferenceComponent.h"

namespace pcpos::component {

namespace {

std::mutex g_registrationMutex;
bool g_registered = false;

}  // namespace

void RegisterReferenceComponent() {
    std::lock_guard lock(g_registrationMutex);
    if (g_registered) return;
    ole::DWORD cookie = 0;
    ole::OleCheck(ole::CoRegisterClass(CLASS_PcPosActivex, CreateReferenceComponent, &cookie));
    g_registered = true;
}

}  // namespace pcpos::component
