#include "component/Threads.h"

namespace pcpos::component {

void StartNetworking() noexcept {}

bool MayWaitForThreads() noexcept { return true; }

}  // namespace pcpos::component
