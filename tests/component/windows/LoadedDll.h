#pragma once
// pcpos-component.dll loaded by its file the way a host's runtime loads it,
// an instance made through its class object, and a pcpos-simulator program
// to sell against. Nothing here starts the sockets library: what a test
// program's own sockets can do shows what the DLL did.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "ChildProcess.h"
#include "PcPosActivex_TLB.h"
#include "automation/Apartment.h"

namespace pcpos::component::test {

using namespace std::chrono_literals;

// The build records POSIX paths when it runs under Wine.
inline std::wstring WindowsPath(std::string path) {
    if (!path.empty() && path.front() == '/') path = "Z:" + path;
    std::wstring wide(path.begin(), path.end());
    for (wchar_t& c : wide)
        if (c == L'/') c = L'\\';
    return wide;
}

inline ole::ComPtr<IPcPosActivex> CreateFrom(HMODULE dll) {
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    auto get = reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(dll, "DllGetClassObject")));
    ole::ComPtr<IPcPosActivex> component;
    IClassFactory* factory = nullptr;
    if (!get || FAILED(get(CLASS_PcPosActivex, IID_IClassFactory, reinterpret_cast<void**>(&factory))))
        return component;
    factory->CreateInstance(nullptr, IID_IPcPosActivex, component.PutVoid());
    factory->Release();
    return component;
}

// The simulator program on an ephemeral loopback port.
class SimulatorProgram {
public:
    SimulatorProgram() : program_(PCPOS_SIMULATOR_EXE, {"--port", "0"}) {
        if (!program_.WaitFor(")\n")) return;
        const std::string marker = "listening on 127.0.0.1:";
        const auto at = program_.Output().find(marker);
        if (at != std::string::npos) port_ = std::stoi(program_.Output().substr(at + marker.size()));
    }
    int Port() const { return port_; }
    bool WaitFor(const std::string& text) { return program_.WaitFor(text, 30s); }
    const std::string& Output() const { return program_.Output(); }

private:
    simulator::test::ChildProcess program_;
    int port_ = 0;
};

// The host's view of one component: its settings and its sale results.
struct Sale {
    std::unique_ptr<TPcPosActivexControl> control{TPcPosActivexControl::Create(nullptr)};
    bool answered = false;
    std::string responseCode;

    Sale(ole::ComPtr<IPcPosActivex> component, int port, const char16_t* amount) {
        control->ConnectTo(std::move(component));
        control->SetIp(u"127.0.0.1");
        control->SetPort(port);
        control->SetAmount(amount);
        control->SetOnSaleResultEvent(
            TPcPosActivexControlOnSaleResultEvent::FromCallable([this](rtl::TObject*, _PcPosTransactionResult* result) {
                ole::BStr code;
                result->get_ResponseCode(code.Put());
                responseCode = rtl::ToUtf8(code.Str());
                answered = true;
            }));
        control->AsyncSaleTransaction();
    }
    bool Wait() {
        return ole::Apartment::Current()->PumpUntil([this] { return answered; }, 30s);
    }
};

}  // namespace pcpos::component::test
