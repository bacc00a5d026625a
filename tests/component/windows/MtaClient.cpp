// A client in a multithreaded apartment, as a service or a worker thread of a
// shop's program would be: the component (ThreadingModel Apartment) is made
// in the runtime's host apartment, so every call, and every event back, goes
// through the automation marshaler that the registered type library serves.
//
//   pcpos-mta-client.exe PORT AMOUNT     a sale against 127.0.0.1:PORT
//
// Prints what it saw, one line per step, and "Done" when the sale's event came;
// tests/wine/suite_scripting.py checks the lines. Exit status 0 only when all went through.
#include <windows.h>
#include <ocidl.h>
#include <oleauto.h>

#include <cstdio>
#include <string>

namespace {

// Creates the component by class id, drives it by member name through IDispatch, and turns one
// asynchronous sale into printed lines and an exit status. wmain writes the connection settings
// and the amount first, then connects a Sink to the event interface, and only then starts the
// sale. Sink::Invoke writes its text line on the delivering thread and signals an event, and wmain
// reads the line only after its wait on that event succeeds. The property helpers all go through
// Call, which resolves the name again each time.
GUID Guid(const wchar_t* text) {
    GUID g{};
    CLSIDFromString(text, &g);
    return g;
}

const GUID kClass = Guid(L"{24AF1275-4E31-4F79-AD99-80AD5945066A}");
const GUID kDefaultInterface = Guid(L"{B4C9BF96-A2B5-4B26-8D5F-F988BAD8B827}");
const GUID kEvents = Guid(L"{ECA5DD1D-096E-440C-BA6A-0118D351650B}");
constexpr DISPID kSaleResultEvent = 16;

// Late binding in two steps: the name becomes a DISPID, then Invoke runs with it. An unknown name
// returns the lookup's error before anything is invoked. The arguments stay the caller's, so
// whoever filled the VARIANTs also clears them.
HRESULT Call(IDispatch* object, const wchar_t* name, WORD kind, VARIANT* args, UINT count, VARIANT* result) {
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    // A property put must name its value argument DISPID_PROPERTYPUT, or IDispatch implementations
    // reject the call. The params point at this local, so it has to live until Invoke returns.
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{args, kind == DISPATCH_PROPERTYPUT ? &put : nullptr, count,
                      kind == DISPATCH_PROPERTYPUT ? 1u : 0u};
    return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, kind, &params, result, nullptr, nullptr);
}

// Owns the BSTR for the length of the call; VariantClear frees it whether the put succeeded or
// not.
HRESULT PutText(IDispatch* object, const wchar_t* name, const wchar_t* value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(value);
    const HRESULT hr = Call(object, name, DISPATCH_PROPERTYPUT, &v, 1, nullptr);
    VariantClear(&v);
    return hr;
}

// Needs no VariantClear: a VT_I4 holds its number inside the VARIANT and owns nothing.
HRESULT PutLong(IDispatch* object, const wchar_t* name, long value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return Call(object, name, DISPATCH_PROPERTYPUT, &v, 1, nullptr);
}

// Reads a property of whatever type as text, so a number such as 16 comes back as "16". A failed
// read or conversion gives "<error>", which then shows up in the printed line instead of stopping
// the run.
std::string Text(IDispatch* object, const wchar_t* name) {
    VARIANT v;
    VariantInit(&v);
    if (FAILED(Call(object, name, DISPATCH_PROPERTYGET, nullptr, 0, &v)) ||
        FAILED(VariantChangeType(&v, &v, 0, VT_BSTR)))
        return "<error>";
    std::string text;
    // A null BSTR counts as empty text. The cast keeps one char for each wide character, which is
    // right for ASCII values only.
    for (const wchar_t* c = v.bstrVal; c && *c; ++c) text += static_cast<char>(*c);
    VariantClear(&v);
    return text;
}

// The events arrive on one of this apartment's threads, never the one that
// waits; what they carry is read right there, through the result's proxy.
class Sink final : public IDispatch {
public:
    // Manual reset, initially unsignalled: once set it stays set, so an event that comes before
    // wmain begins to wait is not lost.
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::string line;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, kEvents)) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(InterlockedDecrement(&refs_)); }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        if (id != kSaleResultEvent || !params || params->cArgs != 1) return S_OK;
        VARIANT& arg = params->rgvarg[0];
        IDispatch* result = arg.vt == VT_DISPATCH                                 ? arg.pdispVal
                            : arg.vt == (VT_DISPATCH | VT_BYREF) && arg.ppdispVal ? *arg.ppdispVal
                                                                                  : nullptr;
        line = "Event 16";
        if (result)
            line += " ResponseCode=" + Text(result, L"ResponseCode") +
                    " PcPosStatusCode=" + Text(result, L"PcPosStatusCode");
        SetEvent(done);
        return S_OK;
    }

private:
    LONG refs_ = 1;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fputs("usage: pcpos-mta-client.exe PORT AMOUNT\n", stderr);
        return 2;
    }
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    int status = 1;
    IUnknown* unknown = nullptr;
    HRESULT hr =
        CoCreateInstance(kClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&unknown));
    std::printf("CoCreateInstance 0x%08lx\n", static_cast<unsigned long>(hr));
    if (SUCCEEDED(hr)) {
        // Only a proxy answers IMultiQI: the object lives in another apartment.
        IUnknown* multi = nullptr;
        const bool proxy = SUCCEEDED(unknown->QueryInterface(IID_IMultiQI, reinterpret_cast<void**>(&multi)));
        if (multi) multi->Release();
        IDispatch* pos = nullptr;
        hr = unknown->QueryInterface(kDefaultInterface, reinterpret_cast<void**>(&pos));
        std::printf("IPcPosActivex 0x%08lx %s\n", static_cast<unsigned long>(hr), proxy ? "proxy" : "direct");
        if (SUCCEEDED(hr)) {
            PutLong(pos, L"ConnectionType", 0);
            PutText(pos, L"Ip", L"127.0.0.1");
            PutLong(pos, L"Port", _wtol(argv[1]));
            PutText(pos, L"RetryTimeOut", L"5000,4000,5000");
            PutText(pos, L"ResponseTimeout", L"120000,5000,5000");
            PutText(pos, L"Amount", argv[2]);
            std::printf("Port %s\n", Text(pos, L"Port").c_str());

            Sink sink;
            IConnectionPointContainer* container = nullptr;
            IConnectionPoint* point = nullptr;
            DWORD cookie = 0;
            hr = unknown->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
            if (SUCCEEDED(hr)) hr = container->FindConnectionPoint(kEvents, &point);
            if (SUCCEEDED(hr)) hr = point->Advise(&sink, &cookie);
            std::printf("Advise 0x%08lx\n", static_cast<unsigned long>(hr));
            if (SUCCEEDED(hr)) {
                hr = Call(pos, L"AsyncSaleTransaction", DISPATCH_METHOD, nullptr, 0, nullptr);
                std::printf("AsyncSaleTransaction 0x%08lx\n", static_cast<unsigned long>(hr));
                if (SUCCEEDED(hr) && WaitForSingleObject(sink.done, 60000) == WAIT_OBJECT_0) {
                    std::printf("%s\nDone\n", sink.line.c_str());
                    status = 0;
                }
                point->Unadvise(cookie);
            }
            if (point) point->Release();
            if (container) container->Release();
            pos->Release();
        }
        unknown->Release();
    }
    std::fflush(stdout);
    CoUninitialize();
    return status;
}
