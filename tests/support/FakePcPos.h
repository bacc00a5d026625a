#pragma once
// A scripted payment component. It implements every member of the default
// interface by writing the call into a journal ("put_Port(8888)",
// "byname:Ip=127.0.0.1", "AsyncSaleTransaction", "Advise", "Unadvise",
// "Destroyed"), answers from values the test set, fails any member on demand
// and raises events with whatever arguments a test wants, including wrong ones.
//
// Journal texts: a member with arguments is "Name(a,b)" with integers in
// decimal and texts as UTF-8, without quotes; a member without arguments, and
// a getter, is its bare name ("get_Ip"). A put by name is "byname:<Name>=<text>"
// with the name exactly as the caller looked it up.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "PcPosActivex_TLB.h"
#include "PcPosMembers.h"
#include "automation/Activation.h"

namespace pcpos::fakes {

// Every call, in order, as text. Shared, so it outlives the component whose
// last release it records.
class CallJournal {
public:
    void Add(std::string entry);
    std::vector<std::string> Entries() const;
    void Clear();
    int Count(std::string_view entry) const;
    int CountPrefix(std::string_view prefix) const;
    // Index of the first entry equal to `entry` at or after `from`; -1 if none.
    int Find(std::string_view entry, int from = 0) const;
    // The entries joined with "|", for readable failure output.
    std::string Joined() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
};

// How a scripted member fails.
struct MemberFailure {
    HRESULT status = ole::E_FAIL;
    // Early-bound members leave it in the caller's error information; a put by
    // name that fails with DISP_E_EXCEPTION puts it in the exception information.
    std::optional<rtl::String> description;
    // Exception information of a put by name failing with DISP_E_EXCEPTION.
    HRESULT exceptionCode = 0;
    std::uint16_t wCode = 0;
};

class FakePcPos final : public ole::ComObject<IPcPosActivex, ole::IConnectionPointContainer> {
public:
    // Properties a caller may look up by name, with the identifiers the fake answers.
#define PCPOS_FAKE_NAME(Name, Type, Access) u"" #Name,
    static constexpr const char16_t* kNamedProperties[] = {PCPOS_PROPERTIES(PCPOS_FAKE_NAME)};
#undef PCPOS_FAKE_NAME

    explicit FakePcPos(std::shared_ptr<CallJournal> journal = nullptr);
    static ComPtr<FakePcPos> Make(std::shared_ptr<CallJournal> journal = nullptr) {
        return ole::MakeObject<FakePcPos>(std::move(journal));
    }

    // Its identity (the class has two IUnknown bases).
    ole::IUnknown* Unknown() noexcept { return static_cast<IPcPosActivex*>(this); }

    // --- scripting
    CallJournal& Journal() const noexcept { return *journal_; }
    const std::shared_ptr<CallJournal>& SharedJournal() const noexcept { return journal_; }

    // Without connection points the component does not answer
    // IConnectionPointContainer at all.
    void OfferConnectionPoints(bool offer);
    // The event connection point refuses every sink (CONNECT_E_CANNOTCONNECT).
    void RefuseSink(bool refuse);
    // QueryInterface refuses the default interface (the object is something else).
    void RefuseInterface(bool refuse);

    // `member` is the interface member's name ("put_Port", "get_Ip",
    // "SyncSaleTransaction"), "lookup:<Name>" for the name lookup of a put by
    // name, or "byname:<Name>" for the put itself. Stays until cleared.
    void Fail(const std::string& member, MemberFailure failure);
    void Fail(const std::string& member, HRESULT status, std::optional<rtl::String> description = {});
    void ClearFailures();

    // Values behind the properties: texts by property name ("Ip", "Amount",
    // "PcPosDllVersion", and "GetSerialPort" for that method's result) and
    // integers ("Port", "ConnectionType"). Puts, early or by name, store here.
    void SetText(const std::string& name, rtl::String value);
    rtl::String Text(const std::string& name) const;
    void SetInt(const std::string& name, std::int32_t value);
    std::int32_t Int(const std::string& name) const;
    // Result of a Set* member; VARIANT_TRUE unless set.
    void SetBoolResult(const std::string& member, VariantBool value);
    // Result object of a Sync* member, answered for the member's record
    // interface; none set gives an empty result.
    void SetObjectResult(const std::string& member, ole::IUnknown* object);

    // Runs after every call is journalled, outside the fake's lock (raise an
    // event from inside a call, block a worker, ...).
    void OnCall(std::function<void(const std::string& entry)> hook);

    // Names looked up through GetIDsOfNames, exactly as given.
    std::vector<rtl::String> LookedUpNames() const;

    // --- events
    // Raises an event at every advised sink; `args` first-to-last.
    HRESULT FireEvent(ole::DISPID dispId, std::vector<ole::Variant> args);
    std::size_t SinkCount() const;
    // The last sink advised, kept even after it was unadvised (for late events).
    ComPtr<IDispatch> LastSink() const;

    // --- IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;

    // --- IDispatch: puts and gets by name
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(ole::UINT* pctinfo) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(ole::UINT itinfo, ole::LCID lcid, ole::ITypeInfo** pptinfo) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, ole::LPOLESTR* names, ole::UINT cNames, ole::LCID lcid,
                                            ole::DISPID* rgDispId) override;
    HRESULT STDMETHODCALLTYPE Invoke(ole::DISPID dispIdMember, REFIID riid, ole::LCID lcid, ole::WORD wFlags,
                                     ole::DISPPARAMS* pDispParams, ole::VARIANT* pVarResult, ole::EXCEPINFO* pExcepInfo,
                                     ole::UINT* puArgErr) override;

    // --- IConnectionPointContainer
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(ole::IEnumConnectionPoints** ppEnum) override;
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(const IID& riid, ole::IConnectionPoint** ppCP) override;

    // --- IPcPosActivex: every member, from the interface's tables
#define PCPOS_FAKE_METHOD(Name, Result, Answer, ...) \
    HRESULT STDMETHODCALLTYPE Name PCPOS_COM_PARAMS(Result, __VA_ARGS__) override;
#define PCPOS_FAKE_PROPERTY(Name, Type, Access)                                  \
    HRESULT STDMETHODCALLTYPE get_##Name(PCPOS_COM_TYPE_##Type* Value) override; \
    PCPOS_FAKE_PUT_##Access(Name, Type)
#define PCPOS_FAKE_PUT_ReadOnly(Name, Type)
#define PCPOS_FAKE_PUT_ReadWrite(Name, Type) HRESULT STDMETHODCALLTYPE put_##Name(PCPOS_COM_TYPE_##Type Value) override;
    PCPOS_METHODS(PCPOS_FAKE_METHOD)
    PCPOS_PROPERTIES(PCPOS_FAKE_PROPERTY)
#undef PCPOS_FAKE_METHOD
#undef PCPOS_FAKE_PROPERTY
#undef PCPOS_FAKE_PUT_ReadOnly
#undef PCPOS_FAKE_PUT_ReadWrite

private:
    class EventPoint;
    friend class EventPoint;
    ~FakePcPos() override;

    // Journals `entry`, runs the hook, and answers the scripted failure of
    // `member` (leaving its description in the error information) or S_OK.
    HRESULT Enter(const std::string& member, std::string entry);
    template <class... A>
    HRESULT Call(const char* member, const A&... args);
    HRESULT GetText(const char* member, const std::string& name, BSTR* out);
    HRESULT PutText(const char* member, const std::string& name, BSTR value);
    HRESULT BoolResult(const char* member, VARIANT_BOOL* out, HRESULT entered);
    template <class T>
    HRESULT ObjectResult(const char* member, T** out, HRESULT entered);

    HRESULT Advise(ole::IUnknown* sink, ole::DWORD* cookie);
    HRESULT Unadvise(ole::DWORD cookie);

    std::shared_ptr<CallJournal> journal_;
    ComPtr<ole::ConnectionPoint> point_;

    mutable std::mutex mutex_;
    bool offerPoints_ = true;
    bool refuseSink_ = false;
    bool refuseInterface_ = false;
    std::map<std::string, MemberFailure> failures_;
    std::map<std::string, rtl::String> texts_;
    std::map<std::string, std::int32_t> ints_;
    std::map<std::string, VariantBool> bools_;
    std::map<std::string, ComPtr<ole::IUnknown>> objects_;
    std::vector<rtl::String> lookedUp_;
    ComPtr<IDispatch> lastSink_;
    std::function<void(const std::string&)> hook_;
};

// Registers the fake under the component's class for as long as it lives, so
// the adapter activates it exactly as it would the real component.
class FakePcPosClass {
public:
    // A new FakePcPos for every activation; all of them journal into Journal().
    FakePcPosClass();
    // The same instance for every activation, as a component that is already running.
    explicit FakePcPosClass(ComPtr<FakePcPos> instance);
    ~FakePcPosClass();
    FakePcPosClass(const FakePcPosClass&) = delete;
    FakePcPosClass& operator=(const FakePcPosClass&) = delete;

    // Runs on each new instance before it is handed out.
    void OnCreate(std::function<void(FakePcPos&)> configure);
    // The factory answers this status instead of an instance (0: works again).
    void FailActivation(HRESULT status);

    int FactoryCalls() const;
    // The instance most recently handed out (nullptr before the first). This
    // registration holds a reference to every instance until DropInstances,
    // so a test can watch the adapter's last release only after dropping them.
    FakePcPos* Last() const;
    std::size_t InstanceCount() const;
    void DropInstances();
    CallJournal& Journal() const noexcept { return *journal_; }

private:
    HRESULT Create(const IID& iid, void** ppv);

    mutable std::mutex mutex_;
    std::shared_ptr<CallJournal> journal_;
    ComPtr<FakePcPos> served_;
    std::vector<ComPtr<FakePcPos>> instances_;
    std::function<void(FakePcPos&)> configure_;
    HRESULT activationStatus_ = ole::S_OK;
    int factoryCalls_ = 0;
    std::unique_ptr<ole::ClassRegistration> registration_;  // last: revoked before the rest goes
};

}  // namespace pcpos::fakes
