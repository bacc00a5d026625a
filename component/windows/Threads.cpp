#include <winsock2.h>
#include <windows.h>
#include <winternl.h>

#include <cstddef>
#include <mutex>

#include "component/Threads.h"

namespace pcpos::component {

// WSAStartup must not run from DllMain, so not from a DLL's static
// initialisers either (see component/windows/ManualWinsock.cpp). Its
// counterpart never runs: WSACleanup at unload would be in DllMain again,
// and the process's end releases the library anyway.
void StartNetworking() noexcept {
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    });
}

namespace {

// The process's loader lock, from its environment block. The block's
// layout is the system's and has stayed put since Windows NT; Wine keeps
// the same field. No documented call answers "does this thread hold it".
RTL_CRITICAL_SECTION* LoaderLock() noexcept {
#ifdef _WIN64
    constexpr std::size_t kLoaderLockOffset = 0x110;
#else
    constexpr std::size_t kLoaderLockOffset = 0xA0;
#endif
    // GCC takes MinGW's segment-register read for an access to a zero-length
    // array.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
    auto* peb = reinterpret_cast<const unsigned char*>(NtCurrentTeb()->ProcessEnvironmentBlock);
#pragma GCC diagnostic pop
    return *reinterpret_cast<RTL_CRITICAL_SECTION* const*>(peb + kLoaderLockOffset);
}

bool ShutdownInProgress() noexcept {
    using Query = BOOLEAN(NTAPI*)();
    static const Query query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlDllShutdownInProgress")));
    return query && query();
}

}  // namespace

bool MayWaitForThreads() noexcept {
    if (ShutdownInProgress()) return false;
    const RTL_CRITICAL_SECTION* lock = LoaderLock();
    return !lock || lock->OwningThread != reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(GetCurrentThreadId()));
}

}  // namespace pcpos::component
