// A third-party payment component for the end-to-end tests, written from the
// automation contract alone, the way component vendors write theirs: the
// interfaces come from PcPosStandin.idl through widl, IDispatch is answered
// by the type library embedded in this DLL, and the DLL registers itself
// machine-wide with its type library. It needs no terminal: every answer is
// made up from the settings and the amount it was given, with values the
// tests can recognise field by field.
//
// How it delivers its events is chosen per test by the environment variable
// PCPOS_STANDIN_STYLE, read when an instance is created (a host started by a
// test inherits the test's environment). The styles are listed in kStyles.
//
// With PCPOS_STANDIN_JOURNAL naming a file, the operations it is given are
// appended to it, one a line: the only way to see an abort reach a component
// that never answers, and to see how a host converted each argument. The
// console's three are noted by name alone, as they always were; every other
// operation as "Name(arg1,arg2)", or its bare name when it takes none.
//
// Amounts: "1051" is declined with response code 51 by every kind of
// payment, "3000" holds an asynchronous sale until AbortOperation ends it
// with its own sale result event, any other amount is approved.
#include <windows.h>
#include <objbase.h>
#include <ocidl.h>
#include <oleauto.h>
#include <olectl.h>

#include <atomic>
#include <cstdlib>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PcPosStandin.h"

namespace {

// Set by DllMain at process attach. The message window, the type library fallback and the path
// written to the registry are all taken from it.
HMODULE g_module = nullptr;
// DllCanUnloadNow answers S_OK at zero. Automation objects count themselves in their constructor
// and out in their destructor; a worker delivery holds one count from before its thread starts
// until the thread's last statement.
std::atomic<long> g_locks{0};  // objects, server locks and event threads alive

// ---- styles --------------------------------------------------------------

enum class Delivery { Post, Worker, None };
// How Fire and FireText pack the declared event argument into a VARIANT. Dispatch is the plain
// form; the others are forms a host's event sink may also meet, so that its unpacking can be
// tested.
enum class Argument { Dispatch, Unknown, ByRefDispatch, ByRefVariant, ExtraArgument };
// The digit is the array's lower bound. The Typed shapes come from SafeArrayCreate with a stored
// element type, the Untyped ones carry just a feature flag. Empty is built like Typed1 but has no
// elements.
enum class LogsShape { Typed0, Typed1, UntypedDispatch1, UntypedUnknown1, Empty };

// The defaults describe the plain component, the one a test gets without naming a style. The rows
// of kStyles fill these fields by position, so a new field belongs at the end; inserting one in
// the middle would shift the values of the longer rows.
struct Style {
    Delivery delivery = Delivery::Post;
    Argument argument = Argument::Dispatch;
    LogsShape logs = LogsShape::Typed0;
    bool events = true;      // false: no connection points at all
    bool putRaises = false;  // a put of Amount raises an automation exception
    bool typeInfo = true;    // false: the component and its records hide their type information
};

struct NamedStyle {
    const char* name;
    Style style;
};

// Fields that a row leaves out keep their defaults: {Delivery::Worker} still passes a VT_DISPATCH
// argument and lists logs from 0. That is why "untyped" spells out six values to reach typeInfo,
// the last field.
const NamedStyle kStyles[] = {
    {"post", {}},                    // on the creating thread, from a window message, after the call returned
    {"worker", {Delivery::Worker}},  // from a worker thread, through the global interface table
    {"unknown", {Delivery::Post, Argument::Unknown}},
    {"byref-dispatch", {Delivery::Post, Argument::ByRefDispatch}},
    {"byref-variant", {Delivery::Post, Argument::ByRefVariant}},
    {"extra-argument", {Delivery::Post, Argument::ExtraArgument}},
    {"logs-lbound1", {Delivery::Post, Argument::Dispatch, LogsShape::Typed1}},
    {"logs-untyped-dispatch", {Delivery::Post, Argument::Dispatch, LogsShape::UntypedDispatch1}},
    {"logs-untyped-unknown", {Delivery::Post, Argument::Dispatch, LogsShape::UntypedUnknown1}},
    {"logs-empty", {Delivery::Post, Argument::Dispatch, LogsShape::Empty}},
    {"silent", {Delivery::None}},
    {"no-events", {Delivery::Post, Argument::Dispatch, LogsShape::Typed0, false}},
    {"put-raises", {Delivery::Post, Argument::Dispatch, LogsShape::Typed0, true, true}},
    // As components that implement IDispatch by hand: names resolve, but a
    // host that wants to list the members has nothing to read them from.
    {"untyped", {Delivery::Post, Argument::Dispatch, LogsShape::Typed0, true, false, false}},
};

Style StyleFromEnvironment() {
    // An unset variable, an empty one and a name that is not in the table all give the default
    // style, the same as "post". A misspelt style therefore shows up as ordinary posted events and
    // not as an error.
    const char* name = std::getenv("PCPOS_STANDIN_STYLE");
    if (!name || !*name) return {};
    for (const auto& s : kStyles)
        if (std::string(name) == s.name) return s.style;
    return {};
}

// ---- helpers -------------------------------------------------------------

void Note(const std::wstring& call) {
    wchar_t path[MAX_PATH];
    // The call returns 0 when the variable is not set, and the size it would need when the path
    // does not fit. In both cases nothing is written and the operation goes on as usual.
    const DWORD n = GetEnvironmentVariableW(L"PCPOS_STANDIN_JOURNAL", path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    // UTF-8, written by hand: the C runtime's text mode converts to the code
    // page and stops at the first character it has no byte for, which cut
    // short the very arguments a test wants to read back. ASCII lines come
    // out as they always did.
    const std::wstring line = call + L"\r\n";
    // The first call just measures. The explicit length leaves the terminator out, so no NUL is
    // added to the line: "NewPcPos" with its line end measures 10 bytes, and the second call
    // writes those 10.
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), bytes.data(), size, nullptr, nullptr);
    // Append mode puts the line after what is already there, and binary mode keeps the runtime
    // from expanding the line end a second time. Opening and closing for each call means a test
    // can read the line as soon as the operation has been noted.
    if (FILE* f = _wfopen(path, L"ab")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

// The way out for the text getters: the caller receives a new BSTR and has to free it. A null BSTR
// stands for an empty string in automation, so a null result counts as out of memory only when
// there was text to copy.
HRESULT PutText(const std::wstring& text, BSTR* out) {
    if (!out) return E_POINTER;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out || text.empty() ? S_OK : E_OUTOFMEMORY;
}

// The length comes from the BSTR's own prefix, so embedded NULs survive. The null check is needed
// because a null BSTR is a valid empty string, while std::wstring must not be built from a null
// pointer.
std::wstring FromBstr(BSTR b) { return b ? std::wstring(b, SysStringLen(b)) : std::wstring(); }

// NoteCall picks one of these overloads by the argument's type. A noted operation with a parameter
// that converts to neither needs an overload of its own here.
std::wstring Arg(LONG v) { return std::to_wstring(v); }
std::wstring Arg(BSTR v) { return FromBstr(v); }

// "Name(arg1,arg2)", or the bare name: a test reads back how a host
// converted each argument it passed.
template <class... Args>
void NoteCall(const wchar_t* name, Args... args) {
    std::wstring line = name;
    if constexpr (sizeof...(args) > 0) {
        // The comma fold runs left to right, so the first argument is preceded by the bracket and
        // the later ones by a comma: SetBillInfo with "12" and "34" becomes SetBillInfo(12,34).
        // Values go in as they are, without quoting, so a comma inside an argument looks like a
        // separator.
        const wchar_t* separator = L"(";
        ((line += separator, line += Arg(args), separator = L","), ...);
        line += L")";
    }
    Note(line);
}

// Leaves an error object on the calling thread and hands code back unchanged, so that a method can
// fail with "return Raise(...)". A late-bound host gets the description because DispInvoke moves
// the object into its EXCEPINFO. If the error object cannot be made, the code still goes back,
// without a text.
HRESULT Raise(HRESULT code, const std::wstring& description) {
    ICreateErrorInfo* create = nullptr;
    if (SUCCEEDED(CreateErrorInfo(&create))) {
        create->SetDescription(const_cast<LPOLESTR>(description.c_str()));
        create->SetSource(const_cast<LPOLESTR>(L"PcPosStandin.PcPosActivex"));
        create->SetGUID(IID_IPcPosActivex);
        IErrorInfo* info = nullptr;
        if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
            // SetErrorInfo keeps a reference of its own, so the two obtained here are both
            // released.
            SetErrorInfo(0, info);
            info->Release();
        }
        create->Release();
    }
    return code;
}

// The type library embedded in this DLL: registered, or straight from the
// module when a host loads the DLL without registering it.
ITypeLib* TypeLibrary() {
    // Resolved at the first call and kept for the life of the module. A failure is kept as well:
    // InterfaceInfo then returns null for each object made afterwards.
    static ITypeLib* library = [] {
        ITypeLib* tl = nullptr;
        if (FAILED(LoadRegTypeLib(LIBID_PcPosStandinLib, 1, 0, LOCALE_NEUTRAL, &tl))) {
            wchar_t path[MAX_PATH] = {};
            GetModuleFileNameW(g_module, path, MAX_PATH);
            // REGKIND_NONE loads the library without writing to the registry, so an unregistered
            // DLL can be used and stays unregistered.
            if (FAILED(LoadTypeLibEx(path, REGKIND_NONE, &tl))) tl = nullptr;
        }
        return tl;
    }();
    return library;
}

// The vtable description of a dual interface, which DispInvoke calls through.
ITypeInfo* InterfaceInfo(REFIID iid) {
    ITypeLib* tl = TypeLibrary();
    if (!tl) return nullptr;
    ITypeInfo* info = nullptr;
    if (FAILED(tl->GetTypeInfoOfGuid(iid, &info))) return nullptr;
    TYPEATTR* attr = nullptr;
    bool dispatchSide = SUCCEEDED(info->GetTypeAttr(&attr)) && attr->typekind == TKIND_DISPATCH;
    if (attr) info->ReleaseTypeAttr(attr);
    // The GUID of a dual interface can resolve to its dispatch half, which lacks the vtable
    // layout. Implemented type number -1 is the way to ask for the other half. If that lookup
    // fails, the dispatch half is returned as it is.
    if (dispatchSide) {
        HREFTYPE ref = 0;
        ITypeInfo* vtableSide = nullptr;
        if (SUCCEEDED(info->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref)) &&
            SUCCEEDED(info->GetRefTypeInfo(ref, &vtableSide))) {
            info->Release();
            info = vtableSide;
        }
    }
    // The reference goes to the caller; Automation keeps it in info_ and releases it in its
    // destructor.
    return info;
}

// IUnknown and IDispatch for one dual interface, through the type library only.
template <class Interface, const IID* Iid>
class Automation : public Interface {
public:
    Automation() : info_(InterfaceInfo(*Iid)) { ++g_locks; }
    virtual ~Automation() {
        if (info_) info_->Release();
        --g_locks;
    }
    Automation(const Automation&) = delete;
    Automation& operator=(const Automation&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        // The three interfaces share one pointer. COM compares IUnknown pointers to tell objects
        // apart, and Component has a second IUnknown behind IConnectionPointContainer, so the
        // answer must come from this one base. Other requests go to QueryMore, which has to set
        // *ppv itself.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, *Iid)) {
            *ppv = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        return QueryMore(riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The result of the atomic decrement is kept in a local. Reading refs_ again would be
        // wrong: after the decrement another thread may drop the last reference and delete the
        // object.
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    // A count of 0 is how an automation object says that it has no type information. GetTypeInfo
    // tests the same two conditions, so the two answers agree when the types are hidden or the
    // library could not be loaded.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = info_ && typed_ ? 1 : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
        if (!info) return E_POINTER;
        *info = nullptr;
        if (index != 0 || !info_ || !typed_) return DISP_E_BADINDEX;
        // One more reference for the caller, on top of the one that info_ holds until the
        // destructor runs.
        info_->AddRef();
        *info = info_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        if (!info_) return E_UNEXPECTED;
        // Reads info_ and not typed_, so names keep resolving under the "untyped" style, where
        // GetTypeInfoCount says 0.
        return DispGetIDsOfNames(info_, names, count, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* exception, UINT* argError) override {
        if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        if (!info_) return E_UNEXPECTED;
        // DispInvoke looks the member up in info_, converts the arguments to the declared types
        // and calls through the vtable of the pointer it is given. That pointer must therefore be
        // the Interface base that info_ describes. The journal shows the arguments as they are
        // after this conversion.
        return DispInvoke(static_cast<Interface*>(this), info_, member, flags, params, result, exception, argError);
    }

    // Late binding goes on through the library; only a host asking for the
    // type information is turned away.
    void HideTypes() { typed_ = false; }

protected:
    // The hook for interfaces beyond the dual one. Component overrides it for its connection
    // points; the record classes keep this refusal. The out pointer is cleared because COM callers
    // expect null on failure.
    virtual HRESULT QueryMore(REFIID, void** ppv) {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

private:
    // May be null when the type library could not be loaded. The vtable methods still work then,
    // while GetIDsOfNames and Invoke return E_UNEXPECTED.
    ITypeInfo* info_;
    bool typed_ = true;
    // Starts at 1: whoever creates the object holds the first reference and must pass it on or
    // release it.
    std::atomic<ULONG> refs_{1};
};

// The put is defined because the interface declares one, and it refuses the write, so a record
// cannot be changed by its reader. The member expression is evaluated at each read, which lets a
// class without data put a constant there, as CardInfo does.
#define TEXT_FIELD(Name, member)                                                                  \
    HRESULT STDMETHODCALLTYPE get_##Name(BSTR* value) override { return PutText(member, value); } \
    HRESULT STDMETHODCALLTYPE put_##Name(BSTR) override { return E_ACCESSDENIED; }
// The same pair for a number. The null check is written out here because there is no PutText to
// make it.
#define LONG_FIELD(Name, member)                                 \
    HRESULT STDMETHODCALLTYPE get_##Name(LONG* value) override { \
        if (!value) return E_POINTER;                            \
        *value = member;                                         \
        return S_OK;                                             \
    }                                                            \
    HRESULT STDMETHODCALLTYPE put_##Name(LONG) override { return E_ACCESSDENIED; }

// ---- result records ------------------------------------------------------

struct Sale {
    // The texts start empty, and MakeTransaction fills them before the record is built. A bill,
    // pay or sale id that was not set before the payment thus reads as an empty string.
    std::wstring amount, processingCode, transactionNo, transactionTime, terminalId, merchantId, optionalField, cardNo,
        transactionDate, rrn, responseCode, responseMsg, status, orderId, billId, payId, saleId;
    LONG statusCode = 0;
};

// A read-only view of one payment. It keeps its own const Sale, so later puts on the component do
// not alter a record that a host still holds. PcPosStatus is written out by hand below because the
// interface has no put for it, and the macro's second override would not compile.
class TransactionResult final : public Automation<_PcPosTransactionResult, &IID__PcPosTransactionResult> {
public:
    explicit TransactionResult(Sale sale) : s_(std::move(sale)) {}
    TEXT_FIELD(Amount, s_.amount)
    TEXT_FIELD(BillId, s_.billId)
    TEXT_FIELD(ProcessingCode, s_.processingCode)
    TEXT_FIELD(TransactionNo, s_.transactionNo)
    TEXT_FIELD(TransactionTime, s_.transactionTime)
    TEXT_FIELD(PayId, s_.payId)
    TEXT_FIELD(TerminalId, s_.terminalId)
    TEXT_FIELD(MerchantId, s_.merchantId)
    TEXT_FIELD(OptionalField, s_.optionalField)
    TEXT_FIELD(SaleId, s_.saleId)
    TEXT_FIELD(CardNo, s_.cardNo)
    TEXT_FIELD(TransactionDate, s_.transactionDate)
    TEXT_FIELD(Rrn, s_.rrn)
    TEXT_FIELD(ResponseCode, s_.responseCode)
    TEXT_FIELD(ResponseMsg, s_.responseMsg)
    LONG_FIELD(PcPosStatusCode, s_.statusCode)
    HRESULT STDMETHODCALLTYPE get_PcPosStatus(BSTR* value) override { return PutText(s_.status, value); }
    TEXT_FIELD(OrderId, s_.orderId)

private:
    const Sale s_;
};

struct Entry {
    std::wstring transactionNo, transactionTime, amount, cardNo, transactionDate, rrn, responseCode;
};

// One row of a log list. The LogResult that holds it owns the first reference, and each array
// handed to a reader adds another, so a row can outlive its list.
class Log final : public Automation<_PcPosLog, &IID__PcPosLog> {
public:
    Log(LONG id, Entry e) : id_(id), e_(std::move(e)) {}
    LONG_FIELD(Id, id_)
    TEXT_FIELD(TerminalId, std::wstring(L"TERM-31"))
    TEXT_FIELD(MerchantId, std::wstring(L"MERCH-41"))
    TEXT_FIELD(TransactionNo, e_.transactionNo)
    TEXT_FIELD(TransactionTime, e_.transactionTime)
    TEXT_FIELD(Amount, e_.amount)
    TEXT_FIELD(CardNo, e_.cardNo)
    TEXT_FIELD(TransactionDate, e_.transactionDate)
    TEXT_FIELD(Rrn, e_.rrn)
    TEXT_FIELD(ResponseCode, e_.responseCode)
    TEXT_FIELD(ProcessingCode, std::wstring(L"000000"))

private:
    const LONG id_;
    const Entry e_;
};

// Takes over the references in logs and gives them back in its destructor. Count is computed from
// the vector, so it agrees with the length of the array that get_Logs builds.
class LogResult final : public Automation<_PcPosLogResult, &IID__PcPosLogResult> {
public:
    LogResult(LogsShape shape, LONG type, std::vector<Log*> logs, LONG statusCode, std::wstring statusText)
        : shape_(shape),
          type_(type),
          logs_(std::move(logs)),
          statusCode_(statusCode),
          statusText_(std::move(statusText)) {}
    ~LogResult() override {
        for (auto* l : logs_) l->Release();
    }
    LONG_FIELD(RequestType, type_)
    LONG_FIELD(Count, static_cast<LONG>(logs_.size()))
    LONG_FIELD(StatusCode, statusCode_)
    TEXT_FIELD(StatusText, statusText_)
    HRESULT STDMETHODCALLTYPE ToString(BSTR* value) override { return PutText(statusText_, value); }
    HRESULT STDMETHODCALLTYPE put_Logs(SAFEARRAY*) override { return E_ACCESSDENIED; }

    // Every read hands out a new array that the reader owns, built the same
    // way each time, so that every read delivers the same list.
    HRESULT STDMETHODCALLTYPE get_Logs(SAFEARRAY** value) override {
        if (!value) return E_POINTER;
        *value = nullptr;
        // With two entries, Typed0 spans 0 to 1 and the other shapes 1 to 2. The loop below fills
        // the slots by offset from the start of the data, so the lower bound plays no part in it.
        const LONG lower = shape_ == LogsShape::Typed0 ? 0 : 1;
        SAFEARRAYBOUND bound{static_cast<ULONG>(logs_.size()), lower};
        SAFEARRAY* array = nullptr;
        if (shape_ == LogsShape::UntypedDispatch1 || shape_ == LogsShape::UntypedUnknown1) {
            // Only the feature flag tells what the elements are: no stored
            // element type, as arrays built by hand in some components.
            if (FAILED(SafeArrayAllocDescriptor(1, &array))) return E_OUTOFMEMORY;
            // The element size and the bounds must be set before SafeArrayAllocData, which
            // computes the memory to reserve from them. The feature flag also tells
            // SafeArrayDestroy to release the elements.
            array->cbElements = sizeof(void*);
            array->fFeatures = shape_ == LogsShape::UntypedDispatch1 ? FADF_DISPATCH : FADF_UNKNOWN;
            array->rgsabound[0] = bound;
            if (FAILED(SafeArrayAllocData(array))) {
                // The data block does not exist yet, so the descriptor is freed alone.
                SafeArrayDestroyDescriptor(array);
                return E_OUTOFMEMORY;
            }
        } else {
            array = SafeArrayCreate(VT_DISPATCH, 1, &bound);
            if (!array) return E_OUTOFMEMORY;
        }
        // The slots are written directly and not through SafeArrayPutElement, so the reference for
        // each one is added by hand; destroying the array releases it again. The IDispatch pointer
        // also serves the FADF_UNKNOWN shape, since IDispatch derives from IUnknown.
        auto** slots = static_cast<IDispatch**>(array->pvData);
        for (std::size_t i = 0; i < logs_.size(); ++i) {
            logs_[i]->AddRef();
            slots[i] = logs_[i];
        }
        *value = array;
        return S_OK;
    }

private:
    const LogsShape shape_;
    const LONG type_;
    const std::vector<Log*> logs_;
    const LONG statusCode_;
    const std::wstring statusText_;
};

// The records the console never reads: fixed values, each its own, so that a
// reader is seen to have reached every field.
class CardInfo final : public Automation<_PcPosCardInfo, &IID__PcPosCardInfo> {
public:
    TEXT_FIELD(CardNo, std::wstring(L"603799******1234"))
    TEXT_FIELD(HolderName, std::wstring(L"STAND-IN HOLDER"))
    TEXT_FIELD(ExpiryDate, std::wstring(L"1408/12"))
    TEXT_FIELD(Track2, std::wstring(L"603799******1234=1408"))
    TEXT_FIELD(ServiceCode, std::wstring(L"201"))
    TEXT_FIELD(BankName, std::wstring(L"Stand-in Bank"))
    LONG_FIELD(PcPosStatusCode, 0)
    TEXT_FIELD(PcPosStatus, std::wstring(L"Succeeded"))
    TEXT_FIELD(ResponseCode, std::wstring(L"00"))
    HRESULT STDMETHODCALLTYPE ToString(BSTR* value) override {
        return PutText(L"Card 603799******1234 of Stand-in Bank, expires 1408/12", value);
    }
};

// The values agree with one another: Accounts lists two numbers, Count is 2, DefaultAccount is the
// first of them, and both StatusText and ToString repeat this. A change to one has to be made in
// the others.
class AccountsInfo final : public Automation<_PcPosAccountsInfo, &IID__PcPosAccountsInfo> {
public:
    TEXT_FIELD(Accounts, std::wstring(L"0101-77-1,0101-77-2"))
    LONG_FIELD(Count, 2)
    TEXT_FIELD(DefaultAccount, std::wstring(L"0101-77-1"))
    LONG_FIELD(StatusCode, 0)
    TEXT_FIELD(StatusText, std::wstring(L"Listed 2 accounts"))
    HRESULT STDMETHODCALLTYPE ToString(BSTR* value) override {
        return PutText(L"2 accounts, default 0101-77-1", value);
    }
};

// TerminalId and MerchantId are the same values that payments and log rows carry, and ToString
// repeats the model, serial number, firmware and terminal. Change them together.
class DeviceInfo final : public Automation<_PcPosDeviceInfo, &IID__PcPosDeviceInfo> {
public:
    TEXT_FIELD(SerialNo, std::wstring(L"SN-20871"))
    TEXT_FIELD(Model, std::wstring(L"Stand-in T9"))
    TEXT_FIELD(FirmwareVersion, std::wstring(L"4.2.0.7"))
    TEXT_FIELD(TerminalId, std::wstring(L"TERM-31"))
    TEXT_FIELD(MerchantId, std::wstring(L"MERCH-41"))
    TEXT_FIELD(MerchantName, std::wstring(L"Stand-in Store"))
    LONG_FIELD(PcPosStatusCode, 0)
    TEXT_FIELD(PcPosStatus, std::wstring(L"Succeeded"))
    TEXT_FIELD(ResponseCode, std::wstring(L"00"))
    HRESULT STDMETHODCALLTYPE ToString(BSTR* value) override {
        return PutText(L"Stand-in T9 SN-20871, firmware 4.2.0.7, terminal TERM-31", value);
    }
};

// ---- the component -------------------------------------------------------

const wchar_t kWindowClass[] = L"PcPosStandinEvents";
// The message carries no data. It says that an entry was put into queue_, and DeliverQueued takes
// the one at the front, so events arrive in the order in which they were queued.
constexpr UINT kDeliver = WM_APP + 1;

class Component;

// The one connection point: the event interface, one sink at a time.
class EventPoint final : public IConnectionPoint {
public:
    explicit EventPoint(Component& owner) : owner_(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override {
        if (!iid) return E_POINTER;
        *iid = DIID_IPcPosActivexEvents;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** c) override;
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override;
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override;
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** e) override {
        if (e) *e = nullptr;
        return E_NOTIMPL;
    }

private:
    // A plain reference is enough: this object is a member of its owner, and its AddRef and
    // Release count on the owner. A host that holds just the connection point thereby keeps the
    // whole component alive.
    Component& owner_;
};

// The object a host creates. Puts store the settings; the Sync operations build a record from them
// and hand it back, while the Async ones build theirs the same way and pass it to Deliver. Apart
// from the reference count its state has no lock, which is why a worker thread is given copies and
// not the component itself.
class Component final : public Automation<IPcPosActivex, &IID_IPcPosActivex>, public IConnectionPointContainer {
public:
    Component() : style_(StyleFromEnvironment()), point_(*this) {
        // A message-only window belongs to the thread that creates it, so posted events run there,
        // when that thread pumps messages. If the window cannot be created, the object still
        // answers its properties and Sync operations, but Deliver returns E_FAIL in the Post
        // styles.
        window_ = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, g_module, nullptr);
        if (window_) SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        // Must run in the constructor, before the host receives the object, so that it does not
        // see the type information first and lose it later.
        if (!style_.typeInfo) HideTypes();
    }
    ~Component() override {
        if (window_) DestroyWindow(window_);
        // Events that are still queued are not fired any more. Each entry owns a reference to its
        // record, which has to be given back here.
        for (auto& p : queue_)
            if (p.result) p.result->Release();
        DropSink();
    }

    // IUnknown, shared by both bases.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        return Automation::QueryInterface(riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return Automation::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return Automation::Release(); }

    // IConnectionPointContainer
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** e) override {
        if (e) *e = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
        if (!point) return E_POINTER;
        *point = nullptr;
        if (!IsEqualIID(riid, DIID_IPcPosActivexEvents)) return CONNECT_E_NOCONNECTION;
        *point = &point_;
        point_.AddRef();
        return S_OK;
    }

    // Settings
    HRESULT STDMETHODCALLTYPE get_Ip(BSTR* v) override { return PutText(ip_, v); }
    // Texts are stored as they come, without parsing. Settings() later joins the address, port,
    // connection type and the two timeouts into the record of a payment; the serial number and the
    // port name can be read back through their getters alone.
    HRESULT STDMETHODCALLTYPE put_Ip(BSTR v) override { return Set(ip_, v); }
    HRESULT STDMETHODCALLTYPE get_Port(LONG* v) override { return GetLong(port_, v); }
    HRESULT STDMETHODCALLTYPE put_Port(LONG v) override {
        port_ = v;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_RetryTimeOut(BSTR* v) override { return PutText(retry_, v); }
    HRESULT STDMETHODCALLTYPE put_RetryTimeOut(BSTR v) override { return Set(retry_, v); }
    HRESULT STDMETHODCALLTYPE get_Amount(BSTR* v) override { return PutText(amount_, v); }
    HRESULT STDMETHODCALLTYPE put_Amount(BSTR v) override {
        // Raise returns before Set is reached, so amount_ keeps its earlier value. The refused
        // text is part of the description, which lets a test see what arrived.
        if (style_.putRaises) return Raise(E_INVALIDARG, L"The stand-in refuses the amount '" + FromBstr(v) + L"'.");
        return Set(amount_, v);
    }
    HRESULT STDMETHODCALLTYPE get_PcPosDllVersion(BSTR* v) override { return PutText(L"Stand-in 4.2.0.7", v); }
    HRESULT STDMETHODCALLTYPE get_ResponseTimeout(BSTR* v) override { return PutText(response_, v); }
    HRESULT STDMETHODCALLTYPE put_ResponseTimeout(BSTR v) override { return Set(response_, v); }
    HRESULT STDMETHODCALLTYPE get_SerialNo(BSTR* v) override { return PutText(serialNo_, v); }
    HRESULT STDMETHODCALLTYPE put_SerialNo(BSTR v) override { return Set(serialNo_, v); }
    HRESULT STDMETHODCALLTYPE get_ComPortName(BSTR* v) override { return PutText(comPort_, v); }
    HRESULT STDMETHODCALLTYPE put_ComPortName(BSTR v) override { return Set(comPort_, v); }
    HRESULT STDMETHODCALLTYPE get_ConnectionType(LONG* v) override { return GetLong(connectionType_, v); }
    HRESULT STDMETHODCALLTYPE put_ConnectionType(LONG v) override {
        connectionType_ = v;
        return S_OK;
    }

    // The operations the console uses
    HRESULT STDMETHODCALLTYPE NewPcPos() override {
        // Noted and nothing more: the settings, a held sale and queued events all stay as they
        // were.
        NoteCall(L"NewPcPos");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSerialPort(BSTR* ports) override { return PutText(L"COM7,COM9", ports); }
    HRESULT STDMETHODCALLTYPE AsyncSaleTransaction() override {
        Note(L"AsyncSaleTransaction");
        // The text is compared exactly, so "3000" is held and "03000" is approved. Nothing is
        // queued for a held sale; held_ alone remembers it, and the host gets S_OK as for any
        // other sale.
        if (amount_ == L"3000") {
            held_ = true;
            return S_OK;
        }
        // The first argument is the event's dispatch id. Fixed duty and food payments use 16 as
        // well, so a sink tells them from a sale by the processing code in the record.
        return Deliver(16, MakeSale(ByAmount()));
    }
    HRESULT STDMETHODCALLTYPE AbortOperation() override {
        Note(L"AbortOperation");
        // An abort with nothing held still reaches the journal, but it returns S_OK without an
        // event. Clearing held_ means that a second abort finds nothing and raises no second
        // event.
        if (!held_) return S_OK;
        held_ = false;
        // The record is made now, from the present settings: an amount put after the sale was
        // started shows up in the aborted result.
        return Deliver(16, MakeSale(Outcome::Aborted));
    }
    HRESULT STDMETHODCALLTYPE AsyncLastTransactions(LONG count, LONG type) override {
        Note(L"AsyncLastTransactions");
        return Deliver(21, MakeLogs(count, type));
    }

    // The rest of the contract. Values set here show up in the records of
    // the payments that follow.
    HRESULT STDMETHODCALLTYPE SetBillInfo(BSTR billId, BSTR payId) override {
        NoteCall(L"SetBillInfo", billId, payId);
        // Both ids are replaced by whatever comes, an empty text included. SetSaleId and
        // SetOrderId differ: they go through Accept, which keeps the old value when the new one is
        // empty.
        billId_ = FromBstr(billId);
        payId_ = FromBstr(payId);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSaleId(BSTR saleId, VARIANT_BOOL* ok) override {
        NoteCall(L"SetSaleId", saleId);
        return Accept(ok, saleId_, saleId);
    }
    HRESULT STDMETHODCALLTYPE SetMultiMerchantsData(BSTR value, LONG mode, VARIANT_BOOL* ok) override {
        NoteCall(L"SetMultiMerchantsData", value, mode);
        // The answer depends on whether a text was given. Neither argument is stored, so the
        // journal line is where a test can see them; SetCardInfo works the same way.
        return Answer(ok, Given(value));
    }
    HRESULT STDMETHODCALLTYPE SetCardInfo(BSTR cardInfo, VARIANT_BOOL* ok) override {
        NoteCall(L"SetCardInfo", cardInfo);
        return Answer(ok, Given(cardInfo));
    }
    HRESULT STDMETHODCALLTYPE SetMultiMerchantsDataWithIban(BSTR terminalId, BSTR merchantId, BSTR value, LONG mode,
                                                            VARIANT_BOOL* ok) override {
        NoteCall(L"SetMultiMerchantsDataWithIban", terminalId, merchantId, value, mode);
        // One null or empty text among the three is enough for VARIANT_FALSE. The mode is noted
        // but does not count.
        return Answer(ok, Given(terminalId) && Given(merchantId) && Given(value));
    }
    HRESULT STDMETHODCALLTYPE SetOrderId(BSTR orderId, VARIANT_BOOL* ok) override {
        NoteCall(L"SetOrderId", orderId);
        return Accept(ok, orderId_, orderId);
    }
    HRESULT STDMETHODCALLTYPE SetSearchParam(BSTR value, VARIANT_BOOL* ok) override {
        NoteCall(L"SetSearchParam", value);
        return Accept(ok, search_, value);
    }

    HRESULT STDMETHODCALLTYPE PcPosSearchPos(LONG port, LONG timeout) override {
        NoteCall(L"PcPosSearchPos", port, timeout);
        // An event that carries a text: with a null record, Fire goes on to FireText. No search
        // takes place; a port of 8888 is reported as the loopback literal followed by that number,
        // and the timeout shows up just in the journal.
        return Deliver(20, nullptr, L"127.0.0.1:" + std::to_wstring(port));
    }
    HRESULT STDMETHODCALLTYPE AsyncBillPaymentTransaction() override {
        NoteCall(L"AsyncBillPaymentTransaction");
        return Deliver(17, MakePayment(kBillPayment));
    }
    HRESULT STDMETHODCALLTYPE AsyncInquiriedIdentifiedTransaction() override {
        NoteCall(L"AsyncInquiriedIdentifiedTransaction");
        return Deliver(18, MakePayment(kIdentified));
    }
    HRESULT STDMETHODCALLTYPE AsyncGovernmentInquiriedIdentifiedTransaction() override {
        NoteCall(L"AsyncGovernmentInquiriedIdentifiedTransaction");
        return Deliver(19, MakePayment(kGovernment));
    }
    HRESULT STDMETHODCALLTYPE AsyncGovernmentInquiriedIdentifiedTransaction_2(BSTR saleIdsInfo, BSTR orderId) override {
        NoteCall(L"AsyncGovernmentInquiriedIdentifiedTransaction_2", saleIdsInfo, orderId);
        return Deliver(19, MakeGovernment2(saleIdsInfo, orderId));
    }
    HRESULT STDMETHODCALLTYPE AsyncFixedDutyTransaction() override {
        NoteCall(L"AsyncFixedDutyTransaction");
        return Deliver(16, MakePayment(kFixedDuty));
    }
    HRESULT STDMETHODCALLTYPE AsyncFixedDutyTransaction_2(LONG providerId, LONG serviceCode, LONG count,
                                                          BSTR orderId) override {
        NoteCall(L"AsyncFixedDutyTransaction_2", providerId, serviceCode, count, orderId);
        return Deliver(16, MakeFixedDuty2(providerId, serviceCode, count, orderId));
    }
    HRESULT STDMETHODCALLTYPE AsyncFoodBasket() override {
        NoteCall(L"AsyncFoodBasket");
        return Deliver(16, MakePayment(kFoodBasket));
    }
    HRESULT STDMETHODCALLTYPE AsyncFoodSafety() override {
        NoteCall(L"AsyncFoodSafety");
        return Deliver(16, MakePayment(kFoodSafety));
    }
    HRESULT STDMETHODCALLTYPE AsyncCardInfo() override {
        NoteCall(L"AsyncCardInfo");
        return Deliver(22, Made(new CardInfo));
    }
    HRESULT STDMETHODCALLTYPE StartGettingCardInfo() override {
        NoteCall(L"StartGettingCardInfo");
        // Reports the card at once, through the same event id as AsyncCardInfo. By the time
        // StopGettingCardInfo is called there is nothing left to stop, so that method just notes
        // the call.
        return Deliver(22, Made(new CardInfo));
    }
    HRESULT STDMETHODCALLTYPE StopGettingCardInfo() override {
        NoteCall(L"StopGettingCardInfo");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AsyncSearch() override {
        NoteCall(L"AsyncSearch");
        return Deliver(21, MakeSearch());
    }
    HRESULT STDMETHODCALLTYPE AsyncLastTransactionsV2(LONG count, LONG type) override {
        NoteCall(L"AsyncLastTransactionsV2", count, type);
        return Deliver(21, MakeLogs(count, type));
    }
    // Some terminals answer these only while the caller waits; a host has to
    // show the refusal with its reason.
    HRESULT STDMETHODCALLTYPE AsyncGetAccounts() override {
        NoteCall(L"AsyncGetAccounts");
        return Raise(E_NOTIMPL, L"Account listing is answered only synchronously by this terminal.");
    }
    HRESULT STDMETHODCALLTYPE AsyncGetPosDeviceInfo() override {
        NoteCall(L"AsyncGetPosDeviceInfo");
        return Raise(E_NOTIMPL, L"Device information is answered only synchronously by this terminal.");
    }

    HRESULT STDMETHODCALLTYPE SyncSaleTransaction(_PcPosTransactionResult** r) override {
        NoteCall(L"SyncSaleTransaction");
        // The Sync forms ignore the delivery style: the record goes straight to the caller, even
        // under "silent". The held amount has no effect here either, because MakePayment asks
        // ByAmount, which approves "3000".
        return Hand(r, MakePayment(kSale));
    }
    HRESULT STDMETHODCALLTYPE SyncBillPaymentTransaction(_PcPosTransactionResult** r) override {
        NoteCall(L"SyncBillPaymentTransaction");
        return Hand(r, MakePayment(kBillPayment));
    }
    HRESULT STDMETHODCALLTYPE SyncInquiriedIdentifiedTransaction(_PcPosTransactionResult** r) override {
        NoteCall(L"SyncInquiriedIdentifiedTransaction");
        return Hand(r, MakePayment(kIdentified));
    }
    HRESULT STDMETHODCALLTYPE SyncGovernmentInquiriedIdentifiedTransaction(_PcPosTransactionResult** r) override {
        NoteCall(L"SyncGovernmentInquiriedIdentifiedTransaction");
        return Hand(r, MakePayment(kGovernment));
    }
    HRESULT STDMETHODCALLTYPE SyncGovernmentInquiriedIdentifiedTransaction_2(BSTR saleIdsInfo, BSTR orderId,
                                                                             _PcPosTransactionResult** r) override {
        NoteCall(L"SyncGovernmentInquiriedIdentifiedTransaction_2", saleIdsInfo, orderId);
        return Hand(r, MakeGovernment2(saleIdsInfo, orderId));
    }
    HRESULT STDMETHODCALLTYPE SyncFixedDutyTransaction(_PcPosTransactionResult** r) override {
        NoteCall(L"SyncFixedDutyTransaction");
        return Hand(r, MakePayment(kFixedDuty));
    }
    HRESULT STDMETHODCALLTYPE SyncFixedDutyTransaction_2(LONG providerId, LONG serviceCode, LONG count, BSTR orderId,
                                                         _PcPosTransactionResult** r) override {
        NoteCall(L"SyncFixedDutyTransaction_2", providerId, serviceCode, count, orderId);
        return Hand(r, MakeFixedDuty2(providerId, serviceCode, count, orderId));
    }
    HRESULT STDMETHODCALLTYPE SyncFoodBasket(_PcPosTransactionResult** r) override {
        NoteCall(L"SyncFoodBasket");
        return Hand(r, MakePayment(kFoodBasket));
    }
    HRESULT STDMETHODCALLTYPE SyncFoodSafety(_PcPosTransactionResult** r) override {
        NoteCall(L"SyncFoodSafety");
        return Hand(r, MakePayment(kFoodSafety));
    }
    HRESULT STDMETHODCALLTYPE SyncLastTransactions(LONG count, LONG type, _PcPosLogResult** r) override {
        NoteCall(L"SyncLastTransactions", count, type);
        return Hand(r, MakeLogs(count, type));
    }
    HRESULT STDMETHODCALLTYPE SyncLastTransactionsV2(LONG count, LONG type, _PcPosLogResult** r) override {
        NoteCall(L"SyncLastTransactionsV2", count, type);
        return Hand(r, MakeLogs(count, type));
    }
    HRESULT STDMETHODCALLTYPE SyncSearch(_PcPosLogResult** r) override {
        NoteCall(L"SyncSearch");
        return Hand(r, MakeSearch());
    }
    HRESULT STDMETHODCALLTYPE SyncCardInfo(_PcPosCardInfo** r) override {
        NoteCall(L"SyncCardInfo");
        return Hand(r, Made(new CardInfo));
    }
    HRESULT STDMETHODCALLTYPE SyncGetAccounts(_PcPosAccountsInfo** r) override {
        NoteCall(L"SyncGetAccounts");
        return Hand(r, Made(new AccountsInfo));
    }
    HRESULT STDMETHODCALLTYPE SyncGetPosDeviceInfo(_PcPosDeviceInfo** r) override {
        NoteCall(L"SyncGetPosDeviceInfo");
        return Hand(r, Made(new DeviceInfo));
    }

    // The connection point's side.
    HRESULT Advise(IUnknown* sink, DWORD* cookie) {
        if (!sink || !cookie) return E_POINTER;
        *cookie = 0;
        // A second sink is refused until Unadvise has dropped the first. That is also why a
        // constant can serve as the cookie: there is at most one connection to name.
        if (sink_) return CONNECT_E_ADVISELIMIT;
        IDispatch* dispatch = nullptr;
        // A sink may answer for the event interface or just for IDispatch. Events are sent through
        // Invoke, so either pointer is used as an IDispatch.
        if (FAILED(sink->QueryInterface(DIID_IPcPosActivexEvents, reinterpret_cast<void**>(&dispatch))) &&
            FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))))
            return CONNECT_E_CANNOTCONNECT;
        // Worker threads run in another apartment and must not use sink_ directly. The global
        // interface table gives them a pointer that is valid there. The registration comes before
        // sink_ is set, so that a failure leaves the component unconnected and ready for another
        // Advise.
        if (style_.delivery == Delivery::Worker) {
            IGlobalInterfaceTable* git = GlobalTable();
            HRESULT hr = git ? git->RegisterInterfaceInGlobal(dispatch, IID_IDispatch, &gitCookie_) : E_FAIL;
            if (git) git->Release();
            if (FAILED(hr)) {
                dispatch->Release();
                return hr;
            }
        }
        // Takes over the reference that QueryInterface added; DropSink releases it.
        sink_ = dispatch;
        *cookie = 1;
        return S_OK;
    }
    HRESULT Unadvise(DWORD cookie) {
        if (cookie != 1 || !sink_) return CONNECT_E_NOCONNECTION;
        DropSink();
        return S_OK;
    }

    // A queued event, delivered from the window message.
    void DeliverQueued() {
        if (queue_.empty()) return;
        // The entry is copied and removed before the sink is called. The handler may start another
        // operation or pump messages and so come back into this method, which must then find the
        // next event and not this one again.
        Pending p = queue_.front();
        queue_.pop_front();
        AddRef();  // a handler may release the component
        // Without a sink the event is lost, not kept for a later Advise. Its record is released
        // either way.
        if (sink_) Fire(sink_, p.dispid, p.result, p.text, style_.argument);
        if (p.result) p.result->Release();
        // Must stay the last statement: this may be the final reference, and then the object no
        // longer exists.
        Release();
    }

protected:
    HRESULT QueryMore(REFIID riid, void** ppv) override {
        *ppv = nullptr;
        // With events switched off the container interface is refused, so a host sees a component
        // without connection points and does not get as far as FindConnectionPoint.
        if (style_.events && IsEqualIID(riid, IID_IConnectionPointContainer)) {
            *ppv = static_cast<IConnectionPointContainer*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }

private:
    enum class Outcome { Approved, Declined, Aborted };
    // Owns one reference to result. DeliverQueued gives it back after the event, or the destructor
    // does if the event was not delivered.
    struct Pending {
        DISPID dispid;
        IDispatch* result;  // null for an event that carries a text
        std::wstring text;
    };

    // Each kind of payment by its processing code, so that a result tells
    // which operation made it.
    static constexpr const wchar_t* kSale = L"000000";
    static constexpr const wchar_t* kBillPayment = L"170000";
    static constexpr const wchar_t* kIdentified = L"310000";
    static constexpr const wchar_t* kGovernment = L"320000";
    static constexpr const wchar_t* kFixedDuty = L"500000";
    static constexpr const wchar_t* kFoodBasket = L"510000";
    static constexpr const wchar_t* kFoodSafety = L"520000";

    static HRESULT Set(std::wstring& field, BSTR v) {
        field = FromBstr(v);
        return S_OK;
    }
    static HRESULT GetLong(LONG field, LONG* v) {
        if (!v) return E_POINTER;
        *v = field;
        return S_OK;
    }
    // SysStringLen gives 0 for a null BSTR, so null and empty both count as not given.
    static bool Given(BSTR text) { return SysStringLen(text) > 0; }
    static HRESULT Answer(VARIANT_BOOL* ok, bool accepted) {
        // A refusal is a successful call that returns VARIANT_FALSE; a late-bound host sees a
        // return value and no exception.
        if (!ok) return E_POINTER;
        *ok = accepted ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    // A refused value leaves the one set before in place.
    static HRESULT Accept(VARIANT_BOOL* ok, std::wstring& field, BSTR value) {
        // Checked before the field is touched, so a call that fails with E_POINTER changes
        // nothing.
        if (!ok) return E_POINTER;
        if (Given(value)) field = FromBstr(value);
        return Answer(ok, Given(value));
    }
    // Takes over the reference to record.
    template <class Interface, class Record>
    static HRESULT Hand(Interface** out, Record* record) {
        if (!out) {
            // The record was already built when the null pointer is noticed. With nobody to
            // receive it, its one reference is dropped here, which deletes it.
            record->Release();
            return E_POINTER;
        }
        *out = record;
        return S_OK;
    }
    template <class Record>
    Record* Made(Record* record) const {
        // The records given to a host, log rows included, are created through this method. One
        // made without it would still show its type information under the "untyped" style.
        if (!style_.typeInfo) record->HideTypes();
        return record;
    }
    static IGlobalInterfaceTable* GlobalTable() {
        // The caller must release what it gets. The table is one for the whole process, which is
        // what makes a cookie registered on one thread usable on another.
        IGlobalInterfaceTable* git = nullptr;
        if (FAILED(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IGlobalInterfaceTable, reinterpret_cast<void**>(&git))))
            return nullptr;
        return git;
    }
    void DropSink() {
        // The cookie is 0 unless the worker style registered the sink. A worker thread that has
        // not fetched its pointer yet finds the cookie revoked and ends without firing.
        if (gitCookie_) {
            if (IGlobalInterfaceTable* git = GlobalTable()) {
                git->RevokeInterfaceFromGlobal(gitCookie_);
                git->Release();
            }
            gitCookie_ = 0;
        }
        if (sink_) sink_->Release();
        // Cleared so that a later Advise is accepted and a second DropSink, such as the one in the
        // destructor after an Unadvise, does nothing.
        sink_ = nullptr;
    }

    // An exact comparison of texts: "1051" is declined and "01051" approved. Aborted does not come
    // from here; AbortOperation passes it to MakeSale itself.
    Outcome ByAmount() const { return amount_ == L"1051" ? Outcome::Declined : Outcome::Approved; }
    // The settings as the component received them, so a test can tell that
    // each one arrived.
    std::wstring Settings() const {
        // With address "A", port 5, connection type 1, retry "3" and response "60" this gives "A:5
        // type 1 retry 3 response 60". The text travels in the record's optional field.
        return ip_ + L":" + std::to_wstring(port_) + L" type " + std::to_wstring(connectionType_) + L" retry " +
               retry_ + L" response " + response_;
    }
    // Without an order id the record still gets one that can be recognised: amount "1200" gives
    // "ORDER-1200".
    std::wstring OrderId() const { return orderId_.empty() ? L"ORDER-" + amount_ : orderId_; }

    TransactionResult* MakeSale(Outcome outcome) const {
        // Takes the outcome from its caller, unlike MakePayment, because an aborted sale cannot be
        // told from the amount.
        return MakeTransaction(kSale, outcome, Settings(), OrderId());
    }
    TransactionResult* MakePayment(const wchar_t* processingCode) const {
        return MakeTransaction(processingCode, ByAmount(), Settings(), OrderId());
    }
    TransactionResult* MakeFixedDuty2(LONG providerId, LONG serviceCode, LONG count, BSTR orderId) const {
        // The optional field carries the call's own arguments in place of the settings: provider
        // 7, service 8, count 2 and order "A1" give
        // "providerId=7;serviceCode=8;count=2;OrderId=A1". The order id is used as passed, with no
        // "ORDER-" fallback when it is empty, and the stored orderId_ is neither read nor changed.
        return MakeTransaction(kFixedDuty, ByAmount(),
                               L"providerId=" + Arg(providerId) + L";serviceCode=" + Arg(serviceCode) + L";count=" +
                                   Arg(count) + L";OrderId=" + Arg(orderId),
                               Arg(orderId));
    }
    TransactionResult* MakeGovernment2(BSTR saleIdsInfo, BSTR orderId) const {
        // As in MakeFixedDuty2, the arguments replace the settings, and the order id is the one
        // passed in this call.
        return MakeTransaction(kGovernment, ByAmount(),
                               L"saleIdsInfo=" + Arg(saleIdsInfo) + L";OrderId=" + Arg(orderId), Arg(orderId));
    }

    TransactionResult* MakeTransaction(const wchar_t* processingCode, Outcome outcome, std::wstring optionalField,
                                       std::wstring orderId) const {
        Sale s;
        // The amount goes into three fields, so a test can tie a result to its payment: "1200"
        // also gives "TN-1200" and "RRN-1200". The ids come from the last successful setter calls
        // and stay in place for the payments that follow.
        s.amount = amount_;
        s.processingCode = processingCode;
        s.transactionNo = L"TN-" + amount_;
        s.transactionTime = L"20:15:30";
        s.terminalId = L"TERM-31";
        s.merchantId = L"MERCH-41";
        s.optionalField = std::move(optionalField);
        s.orderId = std::move(orderId);
        s.billId = billId_;
        s.payId = payId_;
        s.saleId = saleId_;
        s.cardNo = L"603799******1234";
        s.transactionDate = L"1403/09/24";
        s.rrn = L"RRN-" + amount_;
        // The code, message, status number and status text are set together, so they describe the
        // same outcome. An aborted sale has no response code or message and is recognised by its
        // status number, -3, and its status text.
        switch (outcome) {
            case Outcome::Approved:
                s.responseCode = L"00", s.responseMsg = L"Approved", s.statusCode = 0, s.status = L"Succeeded";
                break;
            case Outcome::Declined:
                s.responseCode = L"51", s.responseMsg = L"Insufficient funds", s.statusCode = 1, s.status = L"Declined";
                break;
            case Outcome::Aborted:
                s.responseCode = L"", s.responseMsg = L"", s.statusCode = -3, s.status = L"Aborted by the operator";
                break;
        }
        return Made(new TransactionResult(std::move(s)));
    }

    std::vector<Log*> MakeEntries(LONG count) const {
        std::vector<Log*> logs;
        // Limits the list to between 0 and 50 rows: -1 gives none, 3 gives three and 60 gives
        // fifty. The "logs-empty" style gives none whatever was asked for.
        const LONG n = style_.logs == LogsShape::Empty ? 0 : (count < 0 ? 0 : (count > 50 ? 50 : count));
        // Counts from 1, so the number in a row's texts equals its Id. The third row has Id 3,
        // "tn-3", "rrn-3" and the amount "300", which lets a reader be checked for both the order
        // of rows and the mapping of fields.
        for (LONG k = 1; k <= n; ++k) {
            const std::wstring i = std::to_wstring(k);
            logs.push_back(Made(new Log(
                k, Entry{L"tn-" + i, L"time-" + i, i + L"00", L"card-" + i, L"date-" + i, L"rrn-" + i, L"rc-" + i})));
        }
        return logs;
    }
    LogResult* MakeLogs(LONG count, LONG type) const {
        auto logs = MakeEntries(count);
        // Taken from the list and not from count, and before the list is moved away. Three rows of
        // type 2 give status 73 and "Listed 3 of type 2"; a request for 60 gives status 120 and
        // "Listed 50".
        const LONG n = static_cast<LONG>(logs.size());
        std::wstring text = L"Listed " + std::to_wstring(n) + L" of type " + std::to_wstring(type);
        return Made(new LogResult(style_.logs, type, std::move(logs), 70 + n, std::move(text)));
    }
    // A search finds two entries, and says what it searched for.
    LogResult* MakeSearch() const {
        // Goes through the same row builder as the log lists, so under "logs-empty" the text says
        // "Found 0" and the status is 70 where it would otherwise be 72.
        auto logs = MakeEntries(2);
        const LONG n = static_cast<LONG>(logs.size());
        std::wstring text = L"Found " + std::to_wstring(n) + L" for '" + search_ + L"'";
        return Made(new LogResult(style_.logs, 0, std::move(logs), 70 + n, std::move(text)));
    }

    // Takes over the reference to result; without one, the event carries text.
    HRESULT Deliver(DISPID dispid, IDispatch* result, std::wstring text = {}) {
        switch (style_.delivery) {
            case Delivery::None:
                // The operation reports success and the event does not come, which is what a host
                // waiting for an answer has to cope with. The record is released because nobody
                // else will do it.
                if (result) result->Release();
                return S_OK;
            case Delivery::Post:
                // Queued before the message is posted, so the message finds its entry. From here
                // on the queue owns the record's reference. The event is raised later from the
                // message loop, after this call has returned to the host.
                queue_.push_back({dispid, result, std::move(text)});
                if (!window_ || !PostMessageW(window_, kDeliver, 0, 0)) return E_FAIL;
                return S_OK;
            case Delivery::Worker: {
                // A cookie of 0 means that no sink was registered, so there is nobody to call and
                // no thread is started.
                if (!gitCookie_) {
                    if (result) result->Release();
                    return S_OK;
                }
                // Counted on this thread, before the new one exists. If the thread counted itself,
                // DllCanUnloadNow could answer S_OK between its creation and its first statement.
                ++g_locks;
                // The captures are copies and "this" is not among them, since the component may be
                // deleted before the detached thread runs. The reference to result moves to the
                // thread, which gives it back on each path.
                std::thread([cookie = gitCookie_, dispid, result, text = std::move(text), argument = style_.argument] {
                    // The thread needs COM before it can use the table. It joins the multithreaded
                    // apartment; for a sink that lives in a single-threaded one, the table
                    // supplies a proxy, and the call then runs on the sink's own thread.
                    if (SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
                        if (IGlobalInterfaceTable* git = GlobalTable()) {
                            IDispatch* sink = nullptr;
                            if (SUCCEEDED(git->GetInterfaceFromGlobal(cookie, IID_IDispatch,
                                                                      reinterpret_cast<void**>(&sink)))) {
                                Fire(sink, dispid, result, text, argument);
                                sink->Release();
                            }
                            git->Release();
                        }
                        // Released while COM is still initialised on this thread, whether or not
                        // the event could be fired.
                        if (result) result->Release();
                        CoUninitialize();
                    } else if (result) {
                        // COM could not be started, so the event is dropped and just the reference
                        // is given back.
                        result->Release();
                    }
                    --g_locks;
                }).detach();
                return S_OK;
            }
        }
        return E_UNEXPECTED;
    }

    // One event call, its one declared argument passed the way the style says.
    static void Fire(IDispatch* sink, DISPID dispid, IDispatch* result, const std::wstring& text, Argument argument) {
        if (!result) return FireText(sink, dispid, text, argument);
        VARIANT args[2];
        VariantInit(&args[0]);
        VariantInit(&args[1]);
        VARIANT inner;
        VariantInit(&inner);
        // The by-reference style passes the address of this copy. The sink may overwrite it, and
        // result stays unchanged for the comparison after the call.
        IDispatch* held = result;
        IUnknown* unknown = nullptr;
        DISPPARAMS params{args, nullptr, 1, 0};
        switch (argument) {
            case Argument::Dispatch:
                // The variant borrows the pointer without AddRef and is not cleared afterwards.
                // Fire's caller keeps its reference until the call is over.
                V_VT(&args[0]) = VT_DISPATCH, V_DISPATCH(&args[0]) = result;
                break;
            case Argument::Unknown:
                // This one does add a reference, and it is released at the end of the method.
                result->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown));
                V_VT(&args[0]) = VT_UNKNOWN, V_UNKNOWN(&args[0]) = unknown;
                break;
            case Argument::ByRefDispatch:
                V_VT(&args[0]) = VT_BYREF | VT_DISPATCH, V_DISPATCHREF(&args[0]) = &held;
                break;
            case Argument::ByRefVariant:
                V_VT(&inner) = VT_DISPATCH, V_DISPATCH(&inner) = result;
                V_VT(&args[0]) = VT_BYREF | VT_VARIANT, V_VARIANTREF(&args[0]) = &inner;
                break;
            case Argument::ExtraArgument:
                // Arguments travel last first: the declared one stays the first.
                V_VT(&args[1]) = VT_DISPATCH, V_DISPATCH(&args[1]) = result;
                V_VT(&args[0]) = VT_I4, V_I4(&args[0]) = 4242;
                params.cArgs = 2;
                break;
        }
        Call(sink, dispid, params);
        // A sink may have swapped what a by-reference argument points to.
        if (argument == Argument::ByRefDispatch && held != result && held) held->Release();
        // An untouched inner still borrows result, and clearing it would release a reference that
        // belongs to the caller. A value the sink put there is owned by this method and has to be
        // cleared.
        if (argument == Argument::ByRefVariant && !(V_VT(&inner) == VT_DISPATCH && V_DISPATCH(&inner) == result))
            VariantClear(&inner);
        if (unknown) unknown->Release();
    }

    // The text event in the same shapes; a text has no IUnknown form, so the
    // unknown style passes it as it is, and a by-reference one is a BSTR*.
    static void FireText(IDispatch* sink, DISPID dispid, const std::wstring& text, Argument argument) {
        // The text belongs to this method in all styles. It must be freed exactly once after the
        // call, either through held or through inner.
        BSTR held = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        VARIANT args[2];
        VariantInit(&args[0]);
        VariantInit(&args[1]);
        VARIANT inner;
        VariantInit(&inner);
        DISPPARAMS params{args, nullptr, 1, 0};
        switch (argument) {
            case Argument::Dispatch:
            case Argument::Unknown:
                V_VT(&args[0]) = VT_BSTR, V_BSTR(&args[0]) = held;
                break;
            case Argument::ByRefDispatch:
                // The sink gets the address of held. After the call held is either the original
                // text or the sink's replacement, and the one SysFreeString at the end fits both
                // cases.
                V_VT(&args[0]) = VT_BYREF | VT_BSTR, V_BSTRREF(&args[0]) = &held;
                break;
            case Argument::ByRefVariant:
                // From here inner owns the text. After the call VariantClear frees whatever inner
                // holds by then, and held must not be freed as well.
                V_VT(&inner) = VT_BSTR, V_BSTR(&inner) = held;
                V_VT(&args[0]) = VT_BYREF | VT_VARIANT, V_VARIANTREF(&args[0]) = &inner;
                break;
            case Argument::ExtraArgument:
                V_VT(&args[1]) = VT_BSTR, V_BSTR(&args[1]) = held;
                V_VT(&args[0]) = VT_I4, V_I4(&args[0]) = 4242;
                params.cArgs = 2;
                break;
        }
        Call(sink, dispid, params);
        // A sink that swaps a by-reference text frees the one it replaces.
        if (argument == Argument::ByRefVariant)
            VariantClear(&inner);
        else
            SysFreeString(held);
    }

    static void Call(IDispatch* sink, DISPID dispid, DISPPARAMS& params) {
        EXCEPINFO exception{};
        UINT argError = 0;
        // The result of Invoke is ignored: a sink that rejects an event does not turn the
        // operation into a failure. If it raised an exception, the strings in EXCEPINFO belong to
        // the caller and are freed below; the structure starts zeroed, and SysFreeString accepts
        // null.
        sink->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, &exception, &argError);
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
    }

    const Style style_;
    EventPoint point_;
    HWND window_ = nullptr;
    IDispatch* sink_ = nullptr;
    DWORD gitCookie_ = 0;
    std::deque<Pending> queue_;
    std::wstring ip_, retry_, amount_, response_, serialNo_, comPort_;
    std::wstring billId_, payId_, saleId_, orderId_, search_;
    LONG port_ = 0, connectionType_ = 0;
    bool held_ = false;
};

HRESULT EventPoint::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    // The connection point has an identity of its own: it does not answer for the component's
    // interfaces. The way back to the component is GetConnectionPointContainer.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IConnectionPoint)) {
        *ppv = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}
ULONG EventPoint::AddRef() { return owner_.AddRef(); }
ULONG EventPoint::Release() { return owner_.Release(); }
HRESULT EventPoint::GetConnectionPointContainer(IConnectionPointContainer** c) {
    if (!c) return E_POINTER;
    return owner_.QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(c));
}
HRESULT EventPoint::Advise(IUnknown* sink, DWORD* cookie) { return owner_.Advise(sink, cookie); }
HRESULT EventPoint::Unadvise(DWORD cookie) { return owner_.Unadvise(cookie); }

// Runs on the thread that created the component, because windows get their messages there. The
// constructor stores the component pointer after the window exists, so messages sent during
// creation arrive without one; they go to DefWindowProcW and do not need it.
LRESULT CALLBACK EventWindow(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == kDeliver) {
        if (auto* c = reinterpret_cast<Component*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) c->DeliverQueued();
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// One static object serves all requests, so AddRef and Release return constants and nothing is
// deleted. For the same reason QueryInterface does not count. A host that wants the DLL to stay
// loaded between objects uses LockServer, which adds to g_locks.
class Factory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *ppv = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* c = new Component;
        // The constructor's reference keeps the object alive during the query and is then dropped.
        // On success the caller's reference remains; on failure this Release deletes the object.
        HRESULT hr = c->QueryInterface(riid, ppv);
        c->Release();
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
Factory g_factory;

// ---- registration --------------------------------------------------------

const wchar_t kProgId[] = L"PcPosStandin.PcPosActivex";
const wchar_t kDescription[] = L"PcPos stand-in component";

std::wstring GuidText(REFGUID g) {
    // The text form has 38 characters, braces and hyphens included, so with its terminator it fits
    // into 40.
    wchar_t text[40] = {};
    StringFromGUID2(g, text, 40);
    return text;
}

// Creates the key when it is missing and overwrites an existing value. A null name addresses the
// key's default value.
bool SetValue(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY h = nullptr;
    if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr) != ERROR_SUCCESS)
        return false;
    // The size of a REG_SZ value is given in bytes and includes the terminator: "1.0" is 4
    // characters and so 8 bytes.
    const LONG rc = RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(h);
    return rc == ERROR_SUCCESS;
}

// DllRegisterServer writes this path to the registry, and DllUnregisterServer compares the
// registered one with it to see whether the entry belongs to this file.
std::wstring ModulePath() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(g_module, path, MAX_PATH);
    return path;
}

std::wstring RegisteredServer(const std::wstring& clsidKey) {
    wchar_t value[MAX_PATH] = {};
    DWORD size = sizeof value;
    // The size goes in as bytes. A missing key, a value that is not a plain string and one too
    // long for the buffer all end in an empty result, which the caller takes as no other owner.
    if (RegGetValueW(HKEY_LOCAL_MACHINE, (clsidKey + L"\\InprocServer32").c_str(), nullptr, RRF_RT_REG_SZ, nullptr,
                     value, &size) != ERROR_SUCCESS)
        return {};
    return value;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        // DllMain has no use for thread notifications, and the worker style starts a thread for
        // each event.
        DisableThreadLibraryCalls(instance);
        WNDCLASSW wc{};
        wc.lpfnWndProc = EventWindow;
        wc.hInstance = instance;
        wc.lpszClassName = kWindowClass;
        // The class has to exist before the first Component creates its window. It is registered
        // under the same module handle that CreateWindowExW is given.
        RegisterClassW(&wc);
    }
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualCLSID(clsid, CLSID_PcPosActivex)) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(riid, ppv);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return g_locks == 0 ? S_OK : S_FALSE; }

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
    const std::wstring path = ModulePath();
    ITypeLib* tl = nullptr;
    HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &tl);
    if (FAILED(hr)) return hr;
    // The type library goes first, because late binding looks for the registered one before it
    // falls back to the file. If this step fails, no class keys are written.
    hr = RegisterTypeLib(tl, const_cast<LPOLESTR>(path.c_str()), nullptr);
    tl->Release();
    if (FAILED(hr)) return hr;
    const std::wstring clsid = GuidText(CLSID_PcPosActivex);
    const std::wstring key = L"Software\\Classes\\CLSID\\" + clsid;
    const std::wstring progKey = std::wstring(L"Software\\Classes\\") + kProgId;
    // The chain stops at the first value that cannot be written, and those already written stay.
    // "Both" lets COM create the object in the caller's own apartment, so the event window belongs
    // to the host's thread, whose message loop then delivers the posted events.
    const bool ok = SetValue(HKEY_LOCAL_MACHINE, key, nullptr, kDescription) &&
                    SetValue(HKEY_LOCAL_MACHINE, key + L"\\InprocServer32", nullptr, path) &&
                    SetValue(HKEY_LOCAL_MACHINE, key + L"\\InprocServer32", L"ThreadingModel", L"Both") &&
                    SetValue(HKEY_LOCAL_MACHINE, key + L"\\ProgID", nullptr, kProgId) &&
                    SetValue(HKEY_LOCAL_MACHINE, key + L"\\TypeLib", nullptr, GuidText(LIBID_PcPosStandinLib)) &&
                    SetValue(HKEY_LOCAL_MACHINE, key + L"\\Version", nullptr, L"1.0") &&
                    SetValue(HKEY_LOCAL_MACHINE, progKey, nullptr, kDescription) &&
                    SetValue(HKEY_LOCAL_MACHINE, progKey + L"\\CLSID", nullptr, clsid);
    return ok ? S_OK : SELFREG_E_CLASS;
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
    const std::wstring key = L"Software\\Classes\\CLSID\\" + GuidText(CLSID_PcPosActivex);
    // Another file's registration of the class is not ours to remove.
    const std::wstring server = RegisteredServer(key);
    // Compared without regard to case, as Windows file names are. An empty text means that no
    // server is registered, and the clean-up goes on.
    if (!server.empty() && lstrcmpiW(server.c_str(), ModulePath().c_str()) != 0) return SELFREG_E_CLASS;
    // Removes the subkeys along with the key. The results are not checked, so keys that are
    // already gone do not make a second run fail.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, (std::wstring(L"Software\\Classes\\") + kProgId).c_str());
    // Type libraries are registered per platform, and the pointer size tells which this build is:
    // 8 bytes means the 64-bit entry, otherwise the 32-bit one.
    UnRegisterTypeLib(LIBID_PcPosStandinLib, 1, 0, LOCALE_NEUTRAL, sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32);
    return S_OK;
}
