#include "support/FakePcPos.h"

#include <charconv>

namespace pcpos::fakes {

// --- journal

void CallJournal::Add(std::string entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
}

// Returns a copy taken under the lock, so the caller can walk it while other threads keep adding.
std::vector<std::string> CallJournal::Entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

void CallJournal::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

// Matches whole entries, arguments included: "put_Port(80)" is not counted when asked for
// "put_Port". CountPrefix is the one to use when the arguments don't matter.
int CallJournal::Count(std::string_view entry) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& e : entries_) n += e == entry;
    return n;
}

int CallJournal::CountPrefix(std::string_view prefix) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    // substr clamps to the entry's length, so an entry shorter than the prefix compares unequal
    // instead of throwing. An empty prefix matches every entry.
    for (const auto& e : entries_) n += std::string_view(e).substr(0, prefix.size()) == prefix;
    return n;
}

// Returns the index of the first exact match at or after from, or -1. A negative from starts at 0
// and one past the end finds nothing. To check order, pass the previous hit plus one as the next
// from.
int CallJournal::Find(std::string_view entry, int from) const {
    std::lock_guard lock(mutex_);
    for (std::size_t i = from < 0 ? 0 : static_cast<std::size_t>(from); i < entries_.size(); ++i)
        if (entries_[i] == entry) return static_cast<int>(i);
    return -1;
}

std::string CallJournal::Joined() const {
    std::lock_guard lock(mutex_);
    std::string out;
    for (const auto& e : entries_) out += (out.empty() ? "" : "|") + e;
    return out;
}

// --- the event connection point: journals what the adapter does with it and
// keeps the sinks in a runtime connection point, which also fires the events.

class FakePcPos::EventPoint final : public ole::ComObject<ole::IConnectionPoint> {
public:
    explicit EventPoint(FakePcPos* owner) : owner_(owner) {}

    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* piid) override {
        return owner_->point_->GetConnectionInterface(piid);
    }
    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(ole::IConnectionPointContainer** ppcpc) override {
        return owner_->point_->GetConnectionPointContainer(ppcpc);
    }
    HRESULT STDMETHODCALLTYPE Advise(ole::IUnknown* sink, ole::DWORD* cookie) override {
        return owner_->Advise(sink, cookie);
    }
    HRESULT STDMETHODCALLTYPE Unadvise(ole::DWORD cookie) override { return owner_->Unadvise(cookie); }
    HRESULT STDMETHODCALLTYPE EnumConnections(ole::IEnumConnections** ppEnum) override {
        return owner_->point_->EnumConnections(ppEnum);
    }

private:
    // The component holds no reference back to this object, so the two don't form a cycle that
    // would keep both alive.
    ComPtr<FakePcPos> owner_;  // a point keeps its component alive
};

// --- component

namespace {
std::string Utf8(std::u16string_view s) { return rtl::ToUtf8(rtl::String(s)); }
// Call prints each argument through these overloads: BSTR text or a 32-bit number. A member with
// another parameter type needs its own overload.
std::string Show(BSTR s) { return Utf8(ole::BstrView(s)); }
std::string Show(std::int32_t v) { return std::to_string(v); }
}  // namespace

// A null journal is replaced by a fresh one, so journal_ can be used without checks. point_ is
// told that this object is its container, a link the destructor has to cut.
FakePcPos::FakePcPos(std::shared_ptr<CallJournal> journal)
    : journal_(journal ? std::move(journal) : std::make_shared<CallJournal>()),
      point_(ole::MakeObject<ole::ConnectionPoint>(DIID_IPcPosActivexEvents,
                                                   static_cast<ole::IConnectionPointContainer*>(this))) {}

FakePcPos::~FakePcPos() {
    // point_ is a counted object that may outlast this one, so it must stop pointing at a
    // container that is going away.
    point_->DetachContainer();
    // The journal is shared, so this entry can still be read after the component is gone and shows
    // when the last reference was released.
    journal_->Add("Destroyed");
}

// This switch and the two after it are read at the time of each request. Flipping one affects
// later calls, while interface pointers and sinks already handed out keep working.
void FakePcPos::OfferConnectionPoints(bool offer) {
    std::lock_guard lock(mutex_);
    offerPoints_ = offer;
}
void FakePcPos::RefuseSink(bool refuse) {
    std::lock_guard lock(mutex_);
    refuseSink_ = refuse;
}
void FakePcPos::RefuseInterface(bool refuse) {
    std::lock_guard lock(mutex_);
    refuseInterface_ = refuse;
}

// The key is the bare member name without arguments, such as "put_Ip", or for late-bound use
// "byname:Port", "byname-get:Port" or "lookup:Port". Arming the same key again replaces the
// earlier failure, and it stays armed for every later call until ClearFailures.
void FakePcPos::Fail(const std::string& member, MemberFailure failure) {
    std::lock_guard lock(mutex_);
    failures_[member] = std::move(failure);
}
// Shorthand for the common case; the exception codes in MemberFailure keep their defaults. It
// takes no lock itself because the overload it ends in does.
void FakePcPos::Fail(const std::string& member, HRESULT status, std::optional<rtl::String> description) {
    MemberFailure f;
    f.status = status;
    f.description = std::move(description);
    Fail(member, std::move(f));
}
void FakePcPos::ClearFailures() {
    std::lock_guard lock(mutex_);
    failures_.clear();
}

void FakePcPos::SetText(const std::string& name, rtl::String value) {
    std::lock_guard lock(mutex_);
    texts_[name] = std::move(value);
}
// A name that was never set reads as empty text, just as Int below gives 0, so a test need only
// set the values it cares about.
rtl::String FakePcPos::Text(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = texts_.find(name);
    return it == texts_.end() ? rtl::String() : it->second;
}
void FakePcPos::SetInt(const std::string& name, std::int32_t value) {
    std::lock_guard lock(mutex_);
    ints_[name] = value;
}
std::int32_t FakePcPos::Int(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = ints_.find(name);
    return it == ints_.end() ? 0 : it->second;
}
void FakePcPos::SetBoolResult(const std::string& member, VariantBool value) {
    std::lock_guard lock(mutex_);
    bools_[member] = value;
}
// Locals are destroyed in reverse order, so old must be declared before the guard: the mutex is
// unlocked first and the release runs after it. Swapping the two lines would run the old object's
// cleanup under the lock.
void FakePcPos::SetObjectResult(const std::string& member, ole::IUnknown* object) {
    ComPtr<ole::IUnknown> old;  // released outside the lock
    std::lock_guard lock(mutex_);
    old = std::exchange(objects_[member], ComPtr<ole::IUnknown>(object));
}
void FakePcPos::OnCall(std::function<void(const std::string&)> hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
}
std::vector<rtl::String> FakePcPos::LookedUpNames() const {
    std::lock_guard lock(mutex_);
    return lookedUp_;
}

HRESULT FakePcPos::FireEvent(ole::DISPID dispId, std::vector<ole::Variant> args) { return point_->Fire(dispId, args); }
std::size_t FakePcPos::SinkCount() const { return point_->SinkCount(); }
// Holds the sink of the latest successful Advise. Unadvise doesn't clear it, so a test can still
// reach a sink that has been disconnected.
ComPtr<IDispatch> FakePcPos::LastSink() const {
    std::lock_guard lock(mutex_);
    return lastSink_;
}

// The common path of the typed members. The entry is journaled before anything can fail, so
// failing calls are recorded too. The hook gets the full entry, such as "put_Port(80)", while the
// failure is looked up by the bare member, "put_Port".
HRESULT FakePcPos::Enter(const std::string& member, std::string entry) {
    journal_->Add(entry);
    std::function<void(const std::string&)> hook;
    std::optional<MemberFailure> failure;
    {
        // Both are copied out so that the hook runs unlocked and may call setters on this object.
        // The failure is picked before the hook runs, so one armed inside the hook takes effect
        // from the next call.
        std::lock_guard lock(mutex_);
        hook = hook_;
        if (auto it = failures_.find(member); it != failures_.end()) failure = it->second;
    }
    if (hook) hook(entry);
    if (!failure) return ole::S_OK;
    // A typed call has no EXCEPINFO to fill, so the description travels as COM error info next to
    // the returned status.
    if (failure->description) ole::SetErrorInfo(*failure->description);
    return failure->status;
}

template <class... A>
HRESULT FakePcPos::Call(const char* member, const A&... args) {
    // Builds the entry text: Call("AsyncLastTransactions", 5, 0) gives
    // "AsyncLastTransactions(5,0)", and a member without arguments gives just its name, with no
    // brackets.
    std::string entry = member;
    if constexpr (sizeof...(A) > 0) {
        std::string list;
        ((list += (list.empty() ? "" : ",") + Show(args)), ...);
        entry += "(" + list + ")";
    }
    return Enter(member, std::move(entry));
}

// member is the name for the journal and failures, name the key of the stored text. A null out is
// turned away before Call and so leaves no journal entry. When a failure is armed, *out is left as
// it was.
HRESULT FakePcPos::GetText(const char* member, const std::string& name, BSTR* out) {
    if (!out) return ole::E_POINTER;
    if (HRESULT hr = Call(member); hr != ole::S_OK) return hr;
    *out = ole::AllocBstr(Text(name));  // the caller's to free
    return ole::S_OK;
}

HRESULT FakePcPos::PutText(const char* member, const std::string& name, BSTR value) {
    // An armed failure returns before the store, so a failed put keeps the old value.
    if (HRESULT hr = Call(member, value); hr != ole::S_OK) return hr;
    SetText(name, ole::BstrText(value));  // borrowed: copied, never kept
    return ole::S_OK;
}

// entered is the outcome of Call, which has already run when this starts. On failure *out keeps
// the VARIANT_FALSE the macro wrote; on success a member with no set result answers VARIANT_TRUE.
HRESULT FakePcPos::BoolResult(const char* member, VARIANT_BOOL* out, HRESULT entered) {
    if (entered != ole::S_OK) return entered;
    std::lock_guard lock(mutex_);
    auto it = bools_.find(member);
    *out = it == bools_.end() ? ole::VARIANT_TRUE : it->second;
    return ole::S_OK;
}

template <class T>
HRESULT FakePcPos::ObjectResult(const char* member, T** out, HRESULT entered) {
    if (entered != ole::S_OK) return entered;
    // The reference is copied under the lock and queried after it, since QueryInterface runs the
    // object's own code.
    ComPtr<ole::IUnknown> object;
    {
        std::lock_guard lock(mutex_);
        if (auto it = objects_.find(member); it != objects_.end()) object = it->second;
    }
    // With no object set, the call succeeds and leaves the null that the macro wrote, so callers
    // meet the case of success without a result.
    if (!object) return ole::S_OK;
    // The stored object is asked for the interface this member returns; if it doesn't support it,
    // its error becomes the member's status.
    return object->QueryInterface(ole::IidOf<T>(), reinterpret_cast<void**>(out));
}

// Hides an interface the class does implement, so a caller's handling of a missing one can be
// tested. Interfaces that aren't refused go to the base class.
HRESULT STDMETHODCALLTYPE FakePcPos::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return ole::E_POINTER;
    *ppv = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (refuseInterface_ && riid == IPcPosActivex::iid) return ole::E_NOINTERFACE;
        if (!offerPoints_ && riid == ole::IID_IConnectionPointContainer) return ole::E_NOINTERFACE;
    }
    return ComObject::QueryInterface(riid, ppv);
}

// --- IDispatch

HRESULT STDMETHODCALLTYPE FakePcPos::GetTypeInfoCount(ole::UINT* pctinfo) {
    if (!pctinfo) return ole::E_POINTER;
    *pctinfo = 0;
    return ole::S_OK;
}

HRESULT STDMETHODCALLTYPE FakePcPos::GetTypeInfo(ole::UINT, ole::LCID, ole::ITypeInfo** pptinfo) {
    if (pptinfo) *pptinfo = nullptr;
    return ole::E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE FakePcPos::GetIDsOfNames(REFIID, ole::LPOLESTR* names, ole::UINT cNames, ole::LCID,
                                                   ole::DISPID* rgDispId) {
    if (!names || !rgDispId || cNames == 0) return ole::E_INVALIDARG;
    const rtl::String name = names[0] ? ole::U16Str(names[0]) : u"";
    std::optional<MemberFailure> failure;
    {
        std::lock_guard lock(mutex_);
        lookedUp_.push_back(name);
        if (auto it = failures_.find("lookup:" + Utf8(name)); it != failures_.end()) failure = it->second;
    }
    for (std::uint32_t i = 0; i < cNames; ++i) rgDispId[i] = ole::DISPID_UNKNOWN;
    if (failure) return failure->status;
    // Exact spelling only: a caller that gets a name's case wrong must notice here.
    for (std::size_t i = 0; i < std::size(kNamedProperties); ++i)
        if (name == kNamedProperties[i]) {
            rgDispId[0] = static_cast<ole::DISPID>(i + 1);
            return cNames == 1 ? ole::S_OK : ole::DISP_E_UNKNOWNNAME;
        }
    return ole::DISP_E_UNKNOWNNAME;
}

HRESULT STDMETHODCALLTYPE FakePcPos::Invoke(ole::DISPID dispIdMember, REFIID, ole::LCID, ole::WORD wFlags,
                                            ole::DISPPARAMS* p, ole::VARIANT* pVarResult, ole::EXCEPINFO* pExcepInfo,
                                            ole::UINT* puArgErr) {
    if (dispIdMember < 1 || dispIdMember > static_cast<ole::DISPID>(std::size(kNamedProperties)))
        return ole::DISP_E_MEMBERNOTFOUND;
    const rtl::String wide = kNamedProperties[dispIdMember - 1];
    const std::string name = Utf8(wide);
    const bool isInt = name == "Port" || name == "ConnectionType";

    if (wFlags & ole::DISPATCH_PROPERTYGET) {
        if (!pVarResult) return ole::E_POINTER;
        if (HRESULT hr = Enter("byname-get:" + name, "byname-get:" + name); hr != ole::S_OK) return hr;
        ole::VariantClear(pVarResult);
        *pVarResult = (isInt ? ole::Variant::Int(Int(name)) : ole::Variant::Str(Text(name))).Detach();
        return ole::S_OK;
    }
    if (!(wFlags & ole::DISPATCH_PROPERTYPUT)) return ole::DISP_E_MEMBERNOTFOUND;
    // A put carries exactly one value, named as the value being put.
    if (!p || p->cArgs != 1 || !p->rgvarg) return ole::DISP_E_BADPARAMCOUNT;
    if (p->cNamedArgs != 1 || !p->rgdispidNamedArgs || p->rgdispidNamedArgs[0] != ole::DISPID_PROPERTYPUT)
        return ole::DISP_E_PARAMNOTFOUND;
    const ole::Variant value = ole::Variant(p->rgvarg[0]).Dereferenced();
    if (value.vt() != ole::VT_BSTR && !(isInt && value.vt() == ole::VT_I4)) {
        if (puArgErr) *puArgErr = 0;
        return ole::DISP_E_TYPEMISMATCH;
    }
    const rtl::String text = ole::VariantToText(value);

    const std::string member = "byname:" + name;
    journal_->Add(member + "=" + Utf8(text));
    std::function<void(const std::string&)> hook;
    std::optional<MemberFailure> failure;
    {
        std::lock_guard lock(mutex_);
        hook = hook_;
        if (auto it = failures_.find(member); it != failures_.end()) failure = it->second;
    }
    if (hook) hook(member + "=" + Utf8(text));
    if (failure) {
        if (failure->status == ole::DISP_E_EXCEPTION && pExcepInfo) {
            // The strings are the caller's to free.
            *pExcepInfo = ole::EXCEPINFO{};
            pExcepInfo->scode = failure->exceptionCode;
            pExcepInfo->wCode = failure->wCode;
            pExcepInfo->bstrSource = ole::AllocBstr(u"PcPos");
            if (failure->description) pExcepInfo->bstrDescription = ole::AllocBstr(*failure->description);
        }
        return failure->status;
    }
    if (isInt) {
        const std::string digits = Utf8(text);
        std::int32_t v = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
        if (ec != std::errc() || end != digits.data() + digits.size()) return ole::DISP_E_TYPEMISMATCH;
        SetInt(name, v);
    } else {
        SetText(name, text);
    }
    return ole::S_OK;
}

// --- connection points

HRESULT STDMETHODCALLTYPE FakePcPos::EnumConnectionPoints(ole::IEnumConnectionPoints** ppEnum) {
    if (ppEnum) *ppEnum = nullptr;
    return ole::E_NOTIMPL;
}

// Makes a new EventPoint for each request and hands its only reference to the caller. This works
// because the sinks are kept in point_, so a cookie from one EventPoint can be used on another.
HRESULT STDMETHODCALLTYPE FakePcPos::FindConnectionPoint(const IID& riid, ole::IConnectionPoint** ppCP) {
    if (!ppCP) return ole::E_POINTER;
    *ppCP = nullptr;
    if (riid != DIID_IPcPosActivexEvents) return ole::CONNECT_E_NOCONNECTION;
    *ppCP = ole::MakeObject<EventPoint>(this).Detach();
    return ole::S_OK;
}

HRESULT FakePcPos::Advise(ole::IUnknown* sink, ole::DWORD* cookie) {
    // Journaled ahead of the refusal check, so a refused attempt still shows up.
    journal_->Add("Advise");
    bool refuse;
    {
        std::lock_guard lock(mutex_);
        refuse = refuseSink_;
    }
    if (refuse) {
        if (cookie) *cookie = 0;
        return ole::CONNECT_E_CANNOTCONNECT;
    }
    HRESULT hr = point_->Advise(sink, cookie);
    if (ole::Succeeded(hr)) {
        // held is declared before the guard, so after the swap it carries the previous sink past
        // the unlock and releases it there. If the new sink has no IDispatch, held stays empty and
        // LastSink becomes null.
        ComPtr<IDispatch> held;
        sink->QueryInterface(ole::IID_IDispatch, held.PutVoid());
        std::lock_guard lock(mutex_);
        std::swap(lastSink_, held);
    }
    return hr;
}

HRESULT FakePcPos::Unadvise(ole::DWORD cookie) {
    journal_->Add("Unadvise");
    return point_->Unadvise(cookie);
}

// --- IPcPosActivex: every member journals its call and answers what the
// test set, by the shape of its result.

#define PCPOS_FAKE_ARGS(...) __VA_OPT__(, PCPOS_MAP(PCPOS_PARAM_NAME, __VA_ARGS__))
#define PCPOS_FAKE_BODY_NoResult(Name, ...) return Call(#Name PCPOS_FAKE_ARGS(__VA_ARGS__));
#define PCPOS_FAKE_BODY_BoolResult(Name, ...) \
    if (!Result) return ole::E_POINTER;       \
    *Result = ole::VARIANT_FALSE;             \
    return BoolResult(#Name, Result, Call(#Name PCPOS_FAKE_ARGS(__VA_ARGS__)));
#define PCPOS_FAKE_BODY_TextResult(Name, ...) return GetText(#Name, #Name, Result);
#define PCPOS_FAKE_BODY_OBJECT(Name, ...) \
    if (!Result) return ole::E_POINTER;   \
    *Result = nullptr;                    \
    return ObjectResult(#Name, Result, Call(#Name PCPOS_FAKE_ARGS(__VA_ARGS__)));
#define PCPOS_FAKE_BODY_TxResult PCPOS_FAKE_BODY_OBJECT
#define PCPOS_FAKE_BODY_LogsResult PCPOS_FAKE_BODY_OBJECT
#define PCPOS_FAKE_BODY_CardResult PCPOS_FAKE_BODY_OBJECT
#define PCPOS_FAKE_BODY_AccountsResult PCPOS_FAKE_BODY_OBJECT
#define PCPOS_FAKE_BODY_DeviceResult PCPOS_FAKE_BODY_OBJECT
#define PCPOS_FAKE_METHOD(Name, Result, Answer, ...)                                  \
    HRESULT STDMETHODCALLTYPE FakePcPos::Name PCPOS_COM_PARAMS(Result, __VA_ARGS__) { \
        PCPOS_FAKE_BODY_##Result(Name, __VA_ARGS__)                                   \
    }
PCPOS_METHODS(PCPOS_FAKE_METHOD)

// Texts live under the property's name; integers too, with their own journal
// entry before the value is read.
#define PCPOS_FAKE_GET_Text(Name) return GetText("get_" #Name, #Name, Value);
#define PCPOS_FAKE_GET_Int(Name)                                     \
    if (!Value) return ole::E_POINTER;                               \
    if (HRESULT hr = Call("get_" #Name); hr != ole::S_OK) return hr; \
    *Value = Int(#Name);                                             \
    return ole::S_OK;
#define PCPOS_FAKE_PUT_Text(Name) return PutText("put_" #Name, #Name, Value);
#define PCPOS_FAKE_PUT_Int(Name)                                            \
    if (HRESULT hr = Call("put_" #Name, Value); hr != ole::S_OK) return hr; \
    SetInt(#Name, Value);                                                   \
    return ole::S_OK;
#define PCPOS_FAKE_PUT_ReadOnly(Name, Type)
#define PCPOS_FAKE_PUT_ReadWrite(Name, Type) \
    HRESULT STDMETHODCALLTYPE FakePcPos::put_##Name(PCPOS_COM_TYPE_##Type Value) { PCPOS_FAKE_PUT_##Type(Name) }
#define PCPOS_FAKE_PROPERTY(Name, Type, Access)                                    \
    HRESULT STDMETHODCALLTYPE FakePcPos::get_##Name(PCPOS_COM_TYPE_##Type* Value){ \
        PCPOS_FAKE_GET_##Type(Name)} PCPOS_FAKE_PUT_##Access(Name, Type)
PCPOS_PROPERTIES(PCPOS_FAKE_PROPERTY)

#undef PCPOS_FAKE_ARGS
#undef PCPOS_FAKE_BODY_NoResult
#undef PCPOS_FAKE_BODY_BoolResult
#undef PCPOS_FAKE_BODY_TextResult
#undef PCPOS_FAKE_BODY_OBJECT
#undef PCPOS_FAKE_BODY_TxResult
#undef PCPOS_FAKE_BODY_LogsResult
#undef PCPOS_FAKE_BODY_CardResult
#undef PCPOS_FAKE_BODY_AccountsResult
#undef PCPOS_FAKE_BODY_DeviceResult
#undef PCPOS_FAKE_METHOD
#undef PCPOS_FAKE_GET_Text
#undef PCPOS_FAKE_GET_Int
#undef PCPOS_FAKE_PUT_Text
#undef PCPOS_FAKE_PUT_Int
#undef PCPOS_FAKE_PUT_ReadOnly
#undef PCPOS_FAKE_PUT_ReadWrite
#undef PCPOS_FAKE_PROPERTY

// --- class registration

FakePcPosClass::FakePcPosClass() : journal_(std::make_shared<CallJournal>()) {
    // Registered last, in the body, because an activation may call Create as soon as the
    // registration exists and needs the other members ready. The callback captures this, so the
    // registration must not outlive the object.
    registration_ = std::make_unique<ole::ClassRegistration>(
        CLASS_PcPosActivex, [this](const IID& iid, void** ppv) { return Create(iid, ppv); });
}

// Serves one ready-made component, which must not be null, and adopts its journal. The journal is
// read before the pointer is moved away, which depends on journal_ being declared before served_.
FakePcPosClass::FakePcPosClass(ComPtr<FakePcPos> instance)
    : journal_(instance->SharedJournal()), served_(std::move(instance)) {
    registration_ = std::make_unique<ole::ClassRegistration>(
        CLASS_PcPosActivex, [this](const IID& iid, void** ppv) { return Create(iid, ppv); });
}

FakePcPosClass::~FakePcPosClass() {
    // Goes first so that no new activation can reach Create while the members are being taken
    // apart.
    registration_.reset();
    std::vector<ComPtr<FakePcPos>> instances;
    ComPtr<FakePcPos> served;
    {
        std::lock_guard lock(mutex_);
        // The references are moved to locals and released after the lock is gone. Components that
        // a client still holds live on.
        instances.swap(instances_);
        served = std::move(served_);
    }
}

// Applies to instances created from now on; a served instance never passes through it.
void FakePcPosClass::OnCreate(std::function<void(FakePcPos&)> configure) {
    std::lock_guard lock(mutex_);
    configure_ = std::move(configure);
}

// The status is returned by each later activation until S_OK is set again. Those attempts still
// count in FactoryCalls but add no instance.
void FakePcPosClass::FailActivation(HRESULT status) {
    std::lock_guard lock(mutex_);
    activationStatus_ = status;
}

int FakePcPosClass::FactoryCalls() const {
    std::lock_guard lock(mutex_);
    return factoryCalls_;
}

// The pointer carries no reference: it is good only while the class or a client holds the
// instance, so don't keep it across DropInstances.
FakePcPos* FakePcPosClass::Last() const {
    std::lock_guard lock(mutex_);
    return instances_.empty() ? nullptr : instances_.back().Get();
}

// Counts hand-outs, not distinct objects: a served instance activated twice gives 2.
std::size_t FakePcPosClass::InstanceCount() const {
    std::lock_guard lock(mutex_);
    return instances_.size();
}

// Once the class gives up its references, only clients keep a component alive, so "Destroyed"
// appears in the journal when the last of them lets go. dropped stands before the guard so that it
// is emptied after the unlock.
void FakePcPosClass::DropInstances() {
    std::vector<ComPtr<FakePcPos>> dropped;  // released outside the lock
    std::lock_guard lock(mutex_);
    dropped.swap(instances_);
    if (served_) dropped.push_back(std::move(served_));
}

HRESULT FakePcPosClass::Create(const IID& iid, void** ppv) {
    if (!ppv) return ole::E_POINTER;
    *ppv = nullptr;
    ComPtr<FakePcPos> instance;
    std::function<void(FakePcPos&)> configure;
    {
        std::lock_guard lock(mutex_);
        // Counted before the status check, so failed activations are included; a null ppv is not,
        // as it returned earlier.
        ++factoryCalls_;
        if (activationStatus_ != ole::S_OK) return activationStatus_;
        instance = served_ ? served_ : FakePcPos::Make(journal_);
        if (!served_) configure = configure_;
    }
    // Runs unlocked, so the callback may use this class's own methods, and before QueryInterface,
    // so a RefuseInterface set here already affects this activation.
    if (configure) configure(*instance);
    {
        std::lock_guard lock(mutex_);
        // Stored before the query, so a test can reach the instance through Last() even when the
        // requested interface is refused.
        instances_.push_back(instance);
    }
    return instance->QueryInterface(iid, ppv);
}

}  // namespace pcpos::fakes
