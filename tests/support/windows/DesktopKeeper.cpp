// pcpos-desktop-keeper: holds a Wine prefix's desktop open while the test
// suites run; scripts/wine-run.sh --start starts it, --stop ends it with the
// prefix's server.
//
// Every test program that initialises an apartment makes a message-only
// window, which needs the desktop. Wine closes the desktop one second after
// its last user leaves and its owner, explorer.exe, quits; the next program
// that needs it starts a new explorer and hands it its own standard error.
// That explorer then lives as long as other programs keep the desktop busy,
// and CTest, which waits until nobody holds a test's output pipe any more,
// sees the test that started it "hang at exit" for as long as the run goes on.
// With this program on the desktop for the whole run, the desktop never
// closes, and explorer is started once, with the keeper's handles (which
// wine-run.sh points at /dev/null).
#include <windows.h>

#include <cstdio>

int main() {
    // One keeper per prefix: a second start leaves at once.
    HANDLE single = CreateMutexW(nullptr, FALSE, L"Local\\PcPosDesktopKeeper");
    if (!single) return 1;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        std::puts("ready");
        return 0;
    }

    // A window of our own makes this thread a user of the desktop (and starts
    // explorer if it is not running).
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (!window) return 1;
    // wine-run.sh waits for this line before the tests start.
    std::puts("ready");
    std::fflush(stdout);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    DestroyWindow(window);
    CloseHandle(single);
    return 0;
}
