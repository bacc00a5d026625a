// The reference component as an in-process server: the four exports every
// in-process server has, plus DllInstall for the per-user choice.
//
//   regsvr32 pcpos-component.dll                 machine-wide (what Wine activates)
//   regsvr32 /n /i:user pcpos-component.dll      this user only
//   regsvr32 /n /i:force pcpos-component.dll     machine-wide, over another server
//   regsvr32 /u pcpos-component.dll              remove, only if it points here
#include <windows.h>
#include <oleauto.h>
#include <olectl.h>

#include <atomic>
#include <string>

#include "Registration.h"
#include "component/ReferenceComponent.h"
#include "terminal/PcPosContract.h"

namespace ole = pcpos::ole;

using pcpos::component::windows::RegistrationOutcome;
using pcpos::component::windows::RegistryScope;
using pcpos::component::windows::ServerEntry;

namespace {

HMODULE g_module = nullptr;
std::atomic<long> g_locks{0};
// Set once an instance has been made: it made this module's apartment
// window on its thread, under a window class of this module's. Nothing
// unregisters that class or destroys a window adopted on a host's thread,
// and a module unloaded under them would come back unable to register its
// class again, without a window, and so without events. From then on the
// module stays loaded.
std::atomic<bool> g_apartmentWindowMade{false};

class ClassFactory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // One static factory for the module's life; its references only keep
    // the module loaded.
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++g_locks); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--g_locks); }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        const HRESULT hr = pcpos::component::CreateReferenceComponent(riid, ppv);
        if (SUCCEEDED(hr)) g_apartmentWindowMade = true;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        if (lock)
            ++g_locks;
        else
            --g_locks;
        return S_OK;
    }
};

ClassFactory g_factory;

std::wstring ModulePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(g_module, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// What scripts create the component by: CreateObject("PcPos.PcPosActivex").
constexpr wchar_t kProgId[] = L"PcPos.PcPosActivex";
constexpr wchar_t kVersionedProgId[] = L"PcPos.PcPosActivex.1";

ServerEntry OurEntry() {
    wchar_t clsid[40] = {};
    StringFromGUID2(pcpos::CLASS_PcPosActivex, clsid, 40);
    const std::wstring module = ModulePath();
    return {clsid, L"PcPos reference payment component", module, kProgId, kVersionedProgId, module};
}

// regsvr32 shows only the status; the sentence goes to the error information
// (pcpos-cli register reads it, whatever the outcome) and to the debugger
// output.
HRESULT Report(const RegistrationOutcome& outcome) {
    OutputDebugStringW((outcome.message + L"\n").c_str());
    {
        ICreateErrorInfo* create = nullptr;
        if (SUCCEEDED(CreateErrorInfo(&create))) {
            create->SetDescription(const_cast<LPOLESTR>(outcome.message.c_str()));
            IErrorInfo* info = nullptr;
            if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
                SetErrorInfo(0, info);
                info->Release();
            }
            create->Release();
        }
    }
    return outcome.status;
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualCLSID(rclsid, pcpos::CLASS_PcPosActivex)) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(riid, ppv);
}

HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    const bool idle = g_locks.load() == 0 && ole::LiveObjectCount() == 0 &&
                      pcpos::component::LiveWorkerThreads() == 0 && !g_apartmentWindowMade.load();
    return idle ? S_OK : S_FALSE;
}

HRESULT STDAPICALLTYPE DllRegisterServer() { return Report(RegisterServer(OurEntry(), RegistryScope::Machine, false)); }

HRESULT STDAPICALLTYPE DllUnregisterServer() { return Report(UnregisterServer(OurEntry(), RegistryScope::Machine)); }

// regsvr32 /i:"user force" passes the words after /i: here. "user" chooses
// the current user's classes, "force" replaces another server.
HRESULT STDAPICALLTYPE DllInstall(BOOL install, LPCWSTR cmdLine) {
    std::wstring words = cmdLine ? cmdLine : L"";
    for (auto& c : words) c = static_cast<wchar_t>(towlower(c));
    const RegistryScope scope =
        words.find(L"user") != std::wstring::npos ? RegistryScope::User : RegistryScope::Machine;
    const bool force = words.find(L"force") != std::wstring::npos;
    return Report(install ? RegisterServer(OurEntry(), scope, force) : UnregisterServer(OurEntry(), scope));
}

}  // extern "C"
