// The DLL as the system's runtime handles it: loaded for a class object, and
// unloaded again once DllCanUnloadNow says it may go (CoFreeUnusedLibraries
// does exactly that). A DLL that goes while its apartment window and window
// class live comes back without a window, and its events never arrive.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "PcPosActivex_TLB.h"
#include "automation/Apartment.h"

namespace ole = pcpos::ole;
namespace rtl = pcpos::rtl;

namespace {

using namespace std::chrono_literals;

std::wstring DllPath() {
    std::string path = PCPOS_COMPONENT_DLL;
    // The build records a POSIX path when it runs under Wine.
    if (!path.empty() && path.front() == '/') path = "Z:" + path;
    std::wstring wide(path.begin(), path.end());
    for (wchar_t& c : wide)
        if (c == L'/') c = L'\\';
    return wide;
}

class ServerDll : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ole::Succeeded(ole::CoInitialize())); }
    void TearDown() override { ole::CoUninitialize(); }
};

TEST_F(ServerDll, LoadedAgainAfterTheRuntimeMayHaveUnloadedItStillDeliversEvents) {
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    using CanUnloadNow = HRESULT(STDAPICALLTYPE*)();
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("load " + std::to_string(round));
        HMODULE dll = LoadLibraryW(DllPath().c_str());
        ASSERT_NE(dll, nullptr) << "cannot load " << PCPOS_COMPONENT_DLL;
        auto getClassObject =
            reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(dll, "DllGetClassObject")));
        auto canUnloadNow =
            reinterpret_cast<CanUnloadNow>(reinterpret_cast<void*>(GetProcAddress(dll, "DllCanUnloadNow")));
        ASSERT_TRUE(getClassObject && canUnloadNow);
        // Only loaded, it has nothing to keep it.
        if (round == 1) {
            EXPECT_EQ(canUnloadNow(), S_OK);
        }

        IClassFactory* factory = nullptr;
        ASSERT_EQ(getClassObject(pcpos::CLASS_PcPosActivex, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
                  S_OK);
        ole::ComPtr<pcpos::IPcPosActivex> component;
        ASSERT_EQ(factory->CreateInstance(nullptr, pcpos::IID_IPcPosActivex, component.PutVoid()), S_OK);
        factory->Release();
        {
            // A log request of a type the component does not offer is
            // answered without a terminal, by an event through the apartment.
            std::unique_ptr<pcpos::TPcPosActivexControl> pcPos(pcpos::TPcPosActivexControl::Create(nullptr));
            pcPos->ConnectTo(component);
            bool answered = false;
            pcPos->SetOnLogResultEvent(pcpos::TPcPosActivexControlOnLogResultEvent::FromCallable(
                [&](rtl::TObject*, pcpos::_PcPosLogResult*) { answered = true; }));
            pcPos->AsyncLastTransactions(1, 2);
            EXPECT_TRUE(ole::Apartment::Current()->PumpUntil([&] { return answered; }, 10s));
        }
        component.Reset();

        // The apartment window and its class outlive every object: the DLL
        // must not offer to go.
        const HRESULT idle = canUnloadNow();
        EXPECT_EQ(idle, S_FALSE);
        // What the runtime does with an idle DLL: unload it on S_OK.
        if (idle == S_OK) FreeLibrary(dll);
    }
}

}  // namespace
