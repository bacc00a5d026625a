// The apartment on the system's runtime: OleInitialize on the thread, and a
// message-only window that the thread's own message loop dispatches, so work
// that a worker posts runs between the messages of whatever loop the host
// runs (a window's, a dialog's, a console tool's pump). A component loaded by
// a host that never called our CoInitialize still finds an apartment when the
// thread is single-threaded: it is adopted on first use.
#include <windows.h>
#include <objbase.h>
#include <ole2.h>

#include "automation/Apartment.h"
#include "automation/EventErrors.h"

#include <cstdint>
#include <string>
#include <utility>

namespace pcpos::ole {

namespace {

constexpr UINT kWorkMessage = WM_APP + 0x2F1;
constexpr wchar_t kWindowClass[] = L"PcPosApartmentWindow";

// A plain pointer on purpose: a thread_local with a destructor is destroyed
// at thread exit, under the loader lock and possibly after the thread's last
// CoUninitialize, and the apartment's queue may hold the last reference to
// an object whose release waits for threads. An apartment whose thread ends
// without our CoUninitialize (a host's thread that adopted it) is left to
// the process; its window goes with the thread.
thread_local std::shared_ptr<Apartment>* t_apartment = nullptr;

std::shared_ptr<Apartment>& ThisThreadsApartment() {
    if (!t_apartment) t_apartment = new std::shared_ptr<Apartment>();
    return *t_apartment;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kWorkMessage) {
        // Exceptions never cross a window procedure: what work throws goes
        // where event errors go, and the rest of the queue gets another turn.
        if (auto apartment = Apartment::Current()) {
            try {
                apartment->RunPending();
            } catch (...) {
                ReportEventError(std::current_exception());
                if (apartment->PendingCount() > 0) PostMessageW(window, kWorkMessage, 0, 0);
            }
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The module this code is linked into: the host program, or a component DLL
// that carries its own copy of the runtime. Each copy needs its own window
// class, or the second registration fails and that copy gets no window.
HINSTANCE ThisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&WindowProc), &module);
    return module;
}

HWND CreateApartmentWindow() {
    static const std::wstring className =
        std::wstring(kWindowClass) + L"." + std::to_wstring(reinterpret_cast<std::uintptr_t>(ThisModule()));
    static const ATOM atom = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = WindowProc;
        wc.hInstance = ThisModule();
        wc.lpszClassName = className.c_str();
        return RegisterClassExW(&wc);
    }();
    if (!atom) return nullptr;
    return CreateWindowExW(0, className.c_str(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, ThisModule(), nullptr);
}

bool ThreadIsSingleThreadedApartment() {
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    if (FAILED(CoGetApartmentType(&type, &qualifier))) return false;
    return type == APTTYPE_STA || type == APTTYPE_MAINSTA;
}

}  // namespace

struct ApartmentBackend {
    static std::shared_ptr<Apartment> Make() {
        auto apartment = std::make_shared<Apartment>();
        apartment->native_ = CreateApartmentWindow();
        return apartment;
    }
};

namespace {
std::shared_ptr<Apartment> MakeApartment() { return ApartmentBackend::Make(); }
}  // namespace

Apartment::Apartment() : owner_(std::this_thread::get_id()) {}
Apartment::~Apartment() = default;

std::shared_ptr<Apartment> Apartment::Current() {
    if (t_apartment && *t_apartment) return *t_apartment;
    if (!ThreadIsSingleThreadedApartment()) return nullptr;
    return ThisThreadsApartment() = MakeApartment();
}

bool Apartment::Post(std::function<void()> work) {
    Waker waker;
    bool first;
    HWND window;
    {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        first = queue_.empty();
        queue_.push_back(std::move(work));
        waker = waker_;
        window = static_cast<HWND>(native_);
    }
    cv_.notify_all();
    if (first && window) PostMessageW(window, kWorkMessage, 0, 0);
    if (waker) waker();
    return true;
}

std::size_t Apartment::WaitAndRun(std::chrono::milliseconds timeout) {
    // Window messages count as much as our own queue: calls marshalled into
    // this apartment and another component's events arrive as messages.
    if (PendingCount() == 0) {
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(timeout.count()), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop that owns it
            break;
        }
        if (msg.hwnd == static_cast<HWND>(native_) && msg.message == kWorkMessage) continue;  // run below
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return RunPending();
}

// Runs on the owner thread (CoUninitialize), which owns the window.
void Apartment::Close() {
    std::deque<std::function<void()>> dropped;
    HWND window;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        dropped.swap(queue_);
        waker_ = nullptr;
        window = static_cast<HWND>(std::exchange(native_, nullptr));
    }
    cv_.notify_all();
    if (window) DestroyWindow(window);
}

HRESULT CoInitialize() {
    const HRESULT hr = ::OleInitialize(nullptr);
    if (FAILED(hr)) return hr;
    auto& apartment = ThisThreadsApartment();
    if (!apartment) apartment = MakeApartment();
    ++apartment->initCount_;
    return hr;
}

void CoUninitialize() {
    if (t_apartment && *t_apartment && --(*t_apartment)->initCount_ <= 0) {
        auto apartment = std::move(*t_apartment);
        delete std::exchange(t_apartment, nullptr);
        apartment->Close();
    }
    ::OleUninitialize();
}

}  // namespace pcpos::ole
