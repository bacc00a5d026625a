// A host's DLL that keeps a reference to an object and lets it go where the
// loader lock is held: at its own unload, or when the thread that handed it
// over ends. Only a DLL gets those notifications.
#include <windows.h>
#include <unknwn.h>

#include <string>

namespace {

IUnknown* g_untilUnload = nullptr;
IUnknown* g_untilThreadExit = nullptr;
DWORD g_holdingThread = 0;

// What the last Release returned, for the test program to read after this
// DLL has gone: 0 means the last reference went inside its notification.
constexpr wchar_t kResult[] = L"PCPOS_HOLDER_LAST_RELEASE";

void Release(IUnknown*& object) {
    const ULONG left = object->Release();
    object = nullptr;
    SetEnvironmentVariableW(kResult, std::to_wstring(left).c_str());
}

}  // namespace

extern "C" {

__declspec(dllexport) void HoldUntilUnload(IUnknown* object) {
    object->AddRef();
    g_untilUnload = object;
}

__declspec(dllexport) void HoldUntilThreadExit(IUnknown* object) {
    object->AddRef();
    g_holdingThread = GetCurrentThreadId();
    g_untilThreadExit = object;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_THREAD_DETACH && g_untilThreadExit && GetCurrentThreadId() == g_holdingThread)
        Release(g_untilThreadExit);
    // Only an unload by FreeLibrary: at process exit the test is over.
    if (reason == DLL_PROCESS_DETACH && !reserved && g_untilUnload) Release(g_untilUnload);
    return TRUE;
}

}  // extern "C"
