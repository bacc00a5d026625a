#include "support/FakePcPos.h"

#include <charconv>

namespace pcpos::fakes {

// --- journal

void CallJournal::Add(std::string entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
}

std::vector<std::string> CallJournal::Entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

void CallJournal::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

int CallJournal::Count(std::string_view entry) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& e : entries_) n += e == entry;
    return n;
}

int CallJournal::CountPrefix(std::string_view prefix) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& e : entries_) n += std::string_view(e).substr(0, prefix.size()) == prefix;
    return n;
}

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
    ComPtr<FakePcPos> owner_;  // a point keeps its component alive
};

// --- component

namespace {
std::string Utf8(std::u16string_view s) { return rtl::ToUtf8(rtl::String(s)); }
std::string Show(BSTR s) { return Utf8(ole::BstrView(s)); }
std::string Show(std::int32_t v) { return std::to_string(v); }
}  // namespace

FakePcPos::FakePcPos(std::shared_ptr<CallJournal> journal)
    : journal_(journal ? std::move(journal) : std::make_shared<CallJournal>()),
      point_(ole::MakeObject<ole::ConnectionPoint>(DIID_IPcPosActivexEvents,
                                                   static_cast<ole::IConnectionPointContainer*>(this))) {}

FakePcPos::~FakePcPos() {
    point_->DetachContainer();
    journal_->Add("Destroyed");
}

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

void FakePcPos::Fail(const std::string& member, MemberFailure failure) {
    std::lock_guard lock(mutex_);
    failures_[member] = std::move(failure);
}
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
ComPtr<IDispatch> FakePcPos::LastSink() const {
    std::lock_guard lock(mutex_);
    return lastSink_;
}

HRESULT FakePcPos::Enter(const std::string& member, std::string entry) {
    journal_->Add(entry);
    std::function<void(const std::string&)> hook;
    std::optional<MemberFailure> failure;
    {
        std::lock_guard lock(mutex_);
        hook = hook_;
        if (auto it = failures_.find(member); it != failures_.end()) failure = it->second;
    }
    if (hook) hook(entry);
    if (!failure) return ole::S_OK;
    if (failure->description) ole::SetErrorInfo(*failure->description);
    return failure->status;
}

template <class... A>
HRESULT FakePcPos::Call(const char* member, const A&... args) {
    std::string entry = member;
    if constexpr (sizeof...(A) > 0) {
        std::string list;
        ((list += (list.empty() ? "" : ",") + Show(args)), ...);
        entry += "(" + list + ")";
    }
    return Enter(member, std::move(entry));
}

HRESULT FakePcPos::GetText(const char* member, const std::string& name, BSTR* out) {
    if (!out) return ole::E_POINTER;
    if (HRESULT hr = Call(member); hr != ole::S_OK) return hr;
    *out = ole::AllocBstr(Text(name));  // the caller's to free
    return ole::S_OK;
}

HRESULT FakePcPos::PutText(const char* member, const std::string& name, BSTR value) {
    if (HRESULT hr = Call(member, value); hr != ole::S_OK) return hr;
    SetText(name, ole::BstrText(value));  // borrowed: copied, never kept
    return ole::S_OK;
}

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
    ComPtr<ole::IUnknown> object;
    {
        std::lock_guard lock(mutex_);
        if (auto it = objects_.find(member); it != objects_.end()) object = it->second;
    }
    if (!object) return ole::S_OK;
    return object->QueryInterface(ole::IidOf<T>(), reinterpret_cast<void**>(out));
}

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

HRESULT STDMETHODCALLTYPE FakePcPos::FindConnectionPoint(const IID& riid, ole::IConnectionPoint** ppCP) {
    if (!ppCP) return ole::E_POINTER;
    *ppCP = nullptr;
    if (riid != DIID_IPcPosActivexEvents) return ole::CONNECT_E_NOCONNECTION;
    *ppCP = ole::MakeObject<EventPoint>(this).Detach();
    return ole::S_OK;
}

HRESULT FakePcPos::Advise(ole::IUnknown* sink, ole::DWORD* cookie) {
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

// --- IPcPosActivex

HRESULT STDMETHODCALLTYPE FakePcPos::get_Ip(BSTR* v) { return GetText("get_Ip", "Ip", v); }
HRESULT STDMETHODCALLTYPE FakePcPos::put_Ip(BSTR v) { return PutText("put_Ip", "Ip", v); }
HRESULT STDMETHODCALLTYPE FakePcPos::get_Port(LONG* v) {
    if (!v) return ole::E_POINTER;
    if (HRESULT hr = Call("get_Port"); hr != ole::S_OK) return hr;
    *v = Int("Port");
    return ole::S_OK;
}
HRESULT STDMETHODCALLTYPE FakePcPos::put_Port(LONG v) {
    if (HRESULT hr = Call("put_Port", v); hr != ole::S_OK) return hr;
    SetInt("Port", v);
    return ole::S_OK;
}
HRESULT STDMETHODCALLTYPE FakePcPos::get_RetryTimeOut(BSTR* v) {
    return GetText("get_RetryTimeOut", "RetryTimeOut", v);
}
HRESULT STDMETHODCALLTYPE FakePcPos::put_RetryTimeOut(BSTR v) { return PutText("put_RetryTimeOut", "RetryTimeOut", v); }
HRESULT STDMETHODCALLTYPE FakePcPos::get_Amount(BSTR* v) { return GetText("get_Amount", "Amount", v); }
HRESULT STDMETHODCALLTYPE FakePcPos::put_Amount(BSTR v) { return PutText("put_Amount", "Amount", v); }
HRESULT STDMETHODCALLTYPE FakePcPos::get_PcPosDllVersion(BSTR* v) {
    return GetText("get_PcPosDllVersion", "PcPosDllVersion", v);
}
HRESULT STDMETHODCALLTYPE FakePcPos::SetBillInfo(BSTR billId, BSTR payId) { return Call("SetBillInfo", billId, payId); }
HRESULT STDMETHODCALLTYPE FakePcPos::get_ResponseTimeout(BSTR* v) {
    return GetText("get_ResponseTimeout", "ResponseTimeout", v);
}
HRESULT STDMETHODCALLTYPE FakePcPos::put_ResponseTimeout(BSTR v) {
    return PutText("put_ResponseTimeout", "ResponseTimeout", v);
}
HRESULT STDMETHODCALLTYPE FakePcPos::get_SerialNo(BSTR* v) { return GetText("get_SerialNo", "SerialNo", v); }
HRESULT STDMETHODCALLTYPE FakePcPos::put_SerialNo(BSTR v) { return PutText("put_SerialNo", "SerialNo", v); }
HRESULT STDMETHODCALLTYPE FakePcPos::get_ComPortName(BSTR* v) { return GetText("get_ComPortName", "ComPortName", v); }
HRESULT STDMETHODCALLTYPE FakePcPos::put_ComPortName(BSTR v) { return PutText("put_ComPortName", "ComPortName", v); }
HRESULT STDMETHODCALLTYPE FakePcPos::get_ConnectionType(LONG* v) {
    if (!v) return ole::E_POINTER;
    if (HRESULT hr = Call("get_ConnectionType"); hr != ole::S_OK) return hr;
    *v = Int("ConnectionType");
    return ole::S_OK;
}
HRESULT STDMETHODCALLTYPE FakePcPos::put_ConnectionType(LONG v) {
    if (HRESULT hr = Call("put_ConnectionType", v); hr != ole::S_OK) return hr;
    SetInt("ConnectionType", v);
    return ole::S_OK;
}

#define PCPOS_FAKE_BOOL(member, ...)                                    \
    do {                                                                \
        if (!Result) return ole::E_POINTER;                             \
        *Result = ole::VARIANT_FALSE;                                   \
        return BoolResult(#member, Result, Call(#member, __VA_ARGS__)); \
    } while (0)

#define PCPOS_FAKE_OBJECT(member, ...)                                                  \
    do {                                                                                \
        if (!Result) return ole::E_POINTER;                                             \
        *Result = nullptr;                                                              \
        return ObjectResult(#member, Result, Call(#member __VA_OPT__(, ) __VA_ARGS__)); \
    } while (0)

HRESULT STDMETHODCALLTYPE FakePcPos::SetSaleId(BSTR saleId, VARIANT_BOOL* Result) {
    PCPOS_FAKE_BOOL(SetSaleId, saleId);
}
HRESULT STDMETHODCALLTYPE FakePcPos::AsyncBillPaymentTransaction() { return Call("AsyncBillPaymentTransaction"); }
HRESULT STDMETHODCALLTYPE FakePcPos::SetMultiMerchantsData(BSTR value, LONG mode, VARIANT_BOOL* Result) {
    PCPOS_FAKE_BOOL(SetMultiMerchantsData, value, mode);
}
HRESULT STDMETHODCALLTYPE FakePcPos::AbortOperation() { return Call("AbortOperation"); }
HRESULT STDMETHODCALLTYPE FakePcPos::AsyncSaleTransaction() { return Call("AsyncSaleTransaction"); }
HRESULT STDMETHODCALLTYPE FakePcPos::PcPosSearchPos(LONG Port, LONG tiemout) {
    return Call("PcPosSearchPos", Port, tiemout);
}
HRESULT STDMETHODCALLTYPE FakePcPos::NewPcPos() { return Call("NewPcPos"); }
HRESULT STDMETHODCALLTYPE FakePcPos::GetSerialPort(BSTR* Result) {
    return GetText("GetSerialPort", "GetSerialPort", Result);
}
HRESULT STDMETHODCALLTYPE FakePcPos::AsyncInquiriedIdentifiedTransaction() {
    return Call("AsyncInquiriedIdentifiedTransaction");
}
HRESULT STDMETHODCALLTYPE FakePcPos::AsyncGovernmentInquiriedIdentifiedTransaction() {
    return Call("AsyncGovernmentInquiriedIdentifiedTransaction");
}
HRESULT STDMETHODCALLTYPE FakePcPos::AsyncLastTransactions(LONG count, LONG type_) {
    return Call("AsyncLastTransactions", count, type_);
}
HRESULT STDMETHODCALLTYPE FakePcPos::SetCardInfo(BSTR CardInfo, VARIANT_BOOL* Result) {
    PCPOS_FAKE_BOOL(SetCardInfo, CardInfo);
}
HRESULT STDMETHODCALLTYPE FakePcPos::AsyncCardInfo() { return Call("AsyncCardInfo"); }
HRESULT STDMETHODCALLTYPE FakePcPos::StartGettingCardInfo() { return Call("StartGettingCardInfo"); }
HRESULT STDMETHODCALLTYPE FakePcPos::StopGettingCardInfo() { return Call("StopGettingCardInfo"); }
HRESULT STDMETHODCALLTYPE FakePcPos::SetMultiMerchantsDataWithIban(BSTR TerminalId, BSTR MerchantId, BSTR value,
                                                                   LONG mode, VARIANT_BOOL* Result) {
    PCPOS_FAKE_BOOL(SetMultiMerchantsDataWithIban, TerminalId, MerchantId, value, mode);
}
HRESULT STDMETHODCALLTYPE FakePcPos::SyncCardInfo(_PcPosCardInfo** Result) { PCPOS_FAKE_OBJECT(SyncCardInfo); }
HRESULT STDMETHODCALLTYPE FakePcPos::SyncSaleTransaction(_PcPosTransactionResult** Result) {
    PCPOS_FAKE_OBJECT(SyncSaleTransaction);
}
HRESULT STDMETHODCALLTYPE FakePcPos::SyncInquiriedIdentifiedTransaction(_PcPosTransactionResult** Result) {
    PCPOS_FAKE_OBJECT(SyncInquiriedIdentifiedTransaction);
}
HRESULT STDMETHODCALLTYPE FakePcPos::SyncGovernmentInquiriedIdentifiedTransaction(_PcPosTransactionResult** Result) {
    PCPOS_FAKE_OBJECT(SyncGovernmentInquiriedIdentifiedTransaction);
}
HRESULT STDMETHODCALLTYPE FakePcPos::SyncLastTransactions(LONG count, LONG type_, _PcPosLogResult** Result) {
    PCPOS_FAKE_OBJECT(SyncLastTransactions, count, type_);
}
HRESULT STDMETHODCALLTYPE FakePcPos::SetOrderId(BSTR OrderId, VARIANT_BOOL* Result) {
    PCPOS_FAKE_BOOL(SetOrderId, OrderId);
}
HRESULT STDMETHODCALLTYPE FakePcPos::SyncSearch(_PcPosLogResult** Result) { PCPOS_FAKE_OBJECT(SyncSearch); }
HRESULT STDMETHODCALLTYPE FakePcPos::AsyncSearch() { return Call("AsyncSearch"); }
HRESULT STDMETHODCALLTYPE FakePcPos::SyncLastTransactionsV2(LONG count, LONG type_, _PcPosLogResult** Result) {
    PCPOS_FAKE_OBJECT(SyncLastTransactionsV2, count, type_);
}
HRESULT STDMETHODCALLTYPE FakePcPos::AsyncLastTransactionsV2(LONG count, LONG type_) {
    return Call("AsyncLastTransactionsV2", count, type_);
}
HRESULT STDMETHODCALLTYPE FakePcPos::SetSearchParam(BSTR value, VARIANT_BOOL* Result) {
    PCPOS_FAKE_BOOL(SetSearchParam, value);
}
HRESULT STDMETHODCALLTYPE FakePcPos::SyncBillPaymentTransaction(_PcPosTransactionResult** Result) {
    PCPOS_FAKE_OBJECT(SyncBillPaymentTransaction);
}
HRESULT STDMETHODCALLTYPE FakePcPos::SyncGetAccounts(_PcPosAccountsInfo** Result) {
    PCPOS_FAKE_OBJECT(SyncGetAccounts);
}
HRESULT STDMETHODCALLTYPE FakePcPos::AsyncGetAccounts() { return Call("AsyncGetAccounts"); }
HRESULT STDMETHODCALLTYPE FakePcPos::SyncGetPosDeviceInfo(_PcPosDeviceInfo** Result) {
    PCPOS_FAKE_OBJECT(SyncGetPosDeviceInfo);
}
HRESULT STDMETHODCALLTYPE FakePcPos::AsyncGetPosDeviceInfo() { return Call("AsyncGetPosDeviceInfo"); }
HRESULT STDMETHODCALLTYPE FakePcPos::SyncFixedDutyTransaction(_PcPosTransactionResult** Result) {
    PCPOS_FAKE_OBJECT(SyncFixedDutyTransaction);
}
HRESULT STDMETHODCALLTYPE FakePcPos::AsyncFixedDutyTransaction() { return Call("AsyncFixedDutyTransaction"); }
HRESULT STDMETHODCALLTYPE FakePcPos::SyncFixedDutyTransaction_2(LONG providerId, LONG serviceCode, LONG count,
                                                                BSTR OrderId, _PcPosTransactionResult** Result) {
    PCPOS_FAKE_OBJECT(SyncFixedDutyTransaction_2, providerId, serviceCode, count, OrderId);
}
HRESULT STDMETHODCALLTYPE FakePcPos::AsyncFixedDutyTransaction_2(LONG providerId, LONG serviceCode, LONG count,
                                                                 BSTR OrderId) {
    return Call("AsyncFixedDutyTransaction_2", providerId, serviceCode, count, OrderId);
}
HRESULT STDMETHODCALLTYPE FakePcPos::SyncFoodBasket(_PcPosTransactionResult** Result) {
    PCPOS_FAKE_OBJECT(SyncFoodBasket);
}
HRESULT STDMETHODCALLTYPE FakePcPos::AsyncFoodBasket() { return Call("AsyncFoodBasket"); }
HRESULT STDMETHODCALLTYPE FakePcPos::SyncFoodSafety(_PcPosTransactionResult** Result) {
    PCPOS_FAKE_OBJECT(SyncFoodSafety);
}
HRESULT STDMETHODCALLTYPE FakePcPos::AsyncFoodSafety() { return Call("AsyncFoodSafety"); }
HRESULT STDMETHODCALLTYPE FakePcPos::SyncGovernmentInquiriedIdentifiedTransaction_2(BSTR saleIdsInfo, BSTR OrderId,
                                                                                    _PcPosTransactionResult** Result) {
    PCPOS_FAKE_OBJECT(SyncGovernmentInquiriedIdentifiedTransaction_2, saleIdsInfo, OrderId);
}
HRESULT STDMETHODCALLTYPE FakePcPos::AsyncGovernmentInquiriedIdentifiedTransaction_2(BSTR saleIdsInfo, BSTR OrderId) {
    return Call("AsyncGovernmentInquiriedIdentifiedTransaction_2", saleIdsInfo, OrderId);
}

#undef PCPOS_FAKE_BOOL
#undef PCPOS_FAKE_OBJECT

// --- class registration

FakePcPosClass::FakePcPosClass() : journal_(std::make_shared<CallJournal>()) {
    registration_ = std::make_unique<ole::ClassRegistration>(
        CLASS_PcPosActivex, [this](const IID& iid, void** ppv) { return Create(iid, ppv); });
}

FakePcPosClass::FakePcPosClass(ComPtr<FakePcPos> instance)
    : journal_(instance->SharedJournal()), served_(std::move(instance)) {
    registration_ = std::make_unique<ole::ClassRegistration>(
        CLASS_PcPosActivex, [this](const IID& iid, void** ppv) { return Create(iid, ppv); });
}

FakePcPosClass::~FakePcPosClass() {
    registration_.reset();
    std::vector<ComPtr<FakePcPos>> instances;
    ComPtr<FakePcPos> served;
    {
        std::lock_guard lock(mutex_);
        instances.swap(instances_);
        served = std::move(served_);
    }
}

void FakePcPosClass::OnCreate(std::function<void(FakePcPos&)> configure) {
    std::lock_guard lock(mutex_);
    configure_ = std::move(configure);
}

void FakePcPosClass::FailActivation(HRESULT status) {
    std::lock_guard lock(mutex_);
    activationStatus_ = status;
}

int FakePcPosClass::FactoryCalls() const {
    std::lock_guard lock(mutex_);
    return factoryCalls_;
}

FakePcPos* FakePcPosClass::Last() const {
    std::lock_guard lock(mutex_);
    return instances_.empty() ? nullptr : instances_.back().Get();
}

std::size_t FakePcPosClass::InstanceCount() const {
    std::lock_guard lock(mutex_);
    return instances_.size();
}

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
        ++factoryCalls_;
        if (activationStatus_ != ole::S_OK) return activationStatus_;
        instance = served_ ? served_ : FakePcPos::Make(journal_);
        if (!served_) configure = configure_;
    }
    if (configure) configure(*instance);
    {
        std::lock_guard lock(mutex_);
        instances_.push_back(instance);
    }
    return instance->QueryInterface(iid, ppv);
}

}  // namespace pcpos::fakes
