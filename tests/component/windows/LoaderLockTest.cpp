// A host may drop its last reference to the component where it holds the
// loader lock: in its own DLL's DLL_PROCESS_DETACH, or when one of its
// threads ends (DLL_THREAD_DETACH, thread_local destructors). The component
// must not wait there for its network thread or Asio's timer thread: each of
// them needs that lock to end, so the wait would never return. A hang here
// is caught by the test's time limit.
#include <windows.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <memory>

#include "LoadedDll.h"

namespace pcpos::component::test {
namespace {

// The host DLL (tests/component/windows/HolderDll.cpp).
struct Holder {
    HMODULE dll = LoadLibraryW(WindowsPath(PCPOS_HOLDER_DLL).c_str());
    template <class F>
    F Get(const char* name) const {
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
    }
    using Hold = void (*)(IUnknown*);
};

// What the holder's last Release returned (it sets this variable), -1 before.
long LastRelease() {
    wchar_t text[32] = {};
    if (!GetEnvironmentVariableW(L"PCPOS_HOLDER_LAST_RELEASE", text, 32)) return -1;
    return std::wcstol(text, nullptr, 10);
}

struct ThreadStart {
    Holder::Hold hold;
    IUnknown* component;
    HANDLE taken;
    HANDLE mayEnd;
};

DWORD WINAPI HoldingThread(void* p) {
    auto* start = static_cast<ThreadStart*>(p);
    start->hold(start->component);
    SetEvent(start->taken);
    WaitForSingleObject(start->mayEnd, INFINITE);
    return 0;  // the holder releases it in this thread's DLL_THREAD_DETACH
}

class ReleasedUnderTheLoaderLock : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ole::Succeeded(ole::CoInitialize()));
        ASSERT_NE(component_dll_, nullptr) << "cannot load " << PCPOS_COMPONENT_DLL;
        ASSERT_NE(holder_.dll, nullptr) << "cannot load " << PCPOS_HOLDER_DLL;
        ASSERT_NE(simulator_.Port(), 0) << simulator_.Output();
        component_ = CreateFrom(component_dll_);
        ASSERT_TRUE(component_);
        // A sale the terminal holds: the network thread is running and the
        // exchange has a timer pending when the last reference goes.
        held_ = std::make_unique<Sale>(component_, simulator_.Port(), u"3000");
        ASSERT_TRUE(simulator_.WaitFor("amount=3000")) << simulator_.Output();
        SetEnvironmentVariableW(L"PCPOS_HOLDER_LAST_RELEASE", nullptr);
    }
    void TearDown() override { ole::CoUninitialize(); }

    // Only the host holds the component then.
    void DropOurReferences() {
        held_.reset();
        component_.Reset();
    }

    HMODULE component_dll_ = LoadLibraryW(WindowsPath(PCPOS_COMPONENT_DLL).c_str());
    Holder holder_;
    SimulatorProgram simulator_;
    ole::ComPtr<IPcPosActivex> component_;
    std::unique_ptr<Sale> held_;
};

TEST_F(ReleasedUnderTheLoaderLock, InAHostDllsProcessDetachTheUnloadEnds) {
    auto hold = holder_.Get<Holder::Hold>("HoldUntilUnload");
    ASSERT_TRUE(hold);
    hold(component_.Get());
    DropOurReferences();

    ASSERT_TRUE(FreeLibrary(holder_.dll));  // releases the component from its DLL_PROCESS_DETACH
    EXPECT_EQ(LastRelease(), 0) << "the holder did not have the last reference";
}

TEST_F(ReleasedUnderTheLoaderLock, WhenTheThreadHoldingItEndsTheThreadEnds) {
    auto hold = holder_.Get<Holder::Hold>("HoldUntilThreadExit");
    ASSERT_TRUE(hold);
    ThreadStart start{hold, component_.Get(), CreateEventW(nullptr, TRUE, FALSE, nullptr),
                      CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    HANDLE thread = CreateThread(nullptr, 0, HoldingThread, &start, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(start.taken, INFINITE);
    DropOurReferences();
    SetEvent(start.mayEnd);

    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(LastRelease(), 0) << "the holder did not have the last reference";
    CloseHandle(thread);
    CloseHandle(start.taken);
    CloseHandle(start.mayEnd);
}

}  // namespace
}  // namespace pcpos::component::test
