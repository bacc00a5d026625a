#pragma once
// What the component's own threads may rely on from the system.

namespace pcpos::component {

// The sockets library, started on the first operation that needs the
// network rather than when the module loads. Never fails: if it cannot
// start, the operation's own socket calls fail and report why.
void StartNetworking() noexcept;

// False where waiting for another thread may never end: on Windows while
// this thread holds the loader lock (a host's DllMain, a thread's detach
// notifications) or while the process is shutting down, when every thread
// that ends needs that lock first.
bool MayWaitForThreads() noexcept;

}  // namespace pcpos::component
