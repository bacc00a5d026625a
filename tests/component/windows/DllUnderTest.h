#pragma once
// pcpos-component.dll as a script host meets it: loaded from its file (the
// build copies it next to the test program), its class object asked for
// directly, so neither the registry nor a registration is involved.
#include <windows.h>
#include <ole2.h>

#include <string>

namespace pcpos::component::test {

inline std::wstring ComponentDllPath() {
    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    path.resize(path.find_last_of(L"\\/") + 1);
    return path + L"pcpos-component.dll";
}

// A new instance of the class in the DLL, as IDispatch (the caller's).
inline HRESULT CreateFromDll(const CLSID& clsid, IDispatch** out) {
    *out = nullptr;
    static HMODULE module = LoadLibraryW(ComponentDllPath().c_str());  // kept for the process
    if (!module) return HRESULT_FROM_WIN32(GetLastError());
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    auto get = reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    if (!get) return HRESULT_FROM_WIN32(GetLastError());
    IClassFactory* factory = nullptr;
    HRESULT hr = get(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    hr = factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(out));
    factory->Release();
    return hr;
}

}  // namespace pcpos::component::test
