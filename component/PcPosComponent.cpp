// The component's class: its members, the one-operation rule, and the road
// of every operation from the call to its result or event. What the host sets
// is in Settings.h, how an exchange becomes a record in ResultMapping.h.
#include <atomic>
#include <future>
#include <mutex>

#include "Exchange.h"
#include "KindCalls.h"
#include "ReferenceComponent.h"
#include "ResultMapping.h"
#include "Results.h"
#include "Search.h"
#include "SerialPorts.h"
#include "Settings.h"
#include "Timing.h"
#include "TypedDispatch.h"
#include "Worker.h"
#include "automation/Apartment.h"
#include "automation/ConnectionPoints.h"
#include "protocol/Inputs.h"

namespace pcpos::component {

namespace {

namespace proto = pcpos::protocol;
using ole::DISPID;
using ole::HRESULT;
using ole::Variant;

constexpr char16_t kVersion[] = u"1.0.0.0 (reference component)";

// Log type understood by AsyncLastTransactions: every journalled sale,
// whatever became of it.
constexpr std::int32_t kLogTypeAllSales = 1;

// One transaction operation: the kind it asks for, the event of its Async
// form, and the inputs its own parameters give (the _2 forms).
struct TransactionCall {
    proto::TransactionKind kind = proto::TransactionKind::sale;
    DISPID event = DISPID_SaleResultEvent;
    const char16_t* name = u"Sale";
    // An order id given here applies to this call alone; the one stored with SetOrderId is kept
    // for later calls.
    std::optional<rtl::String> orderId;
    // When set, these ids are sent in place of the stored sale id, which then stays for a later
    // inquiry.
    std::optional<std::string> saleIds;
    // Empty for the plain fixed duty call, whose request then goes out without duty codes.
    std::optional<proto::DutyCodes> duty;
};

TransactionCall CallOf(proto::TransactionKind kind) {
    const KindCall& row = KindCallOf(kind);
    return {kind, row.event, row.label, {}, {}, {}};
}

// A member that succeeds must not leave an older description behind: the
// host would show it with the next unrelated failure.
HRESULT Succeed() {
    ole::ClearErrorInfo();
    return ole::S_OK;
}

// Returns the status it was given, so a refusal can be written as one return statement. The
// description travels beside it in the error info, where the host or AsException picks it up.
HRESULT Fail(HRESULT hr, rtl::String description) {
    ole::SetErrorInfo(std::move(description));
    return hr;
}

HRESULT NotSupported(std::u16string_view what) {
    return Fail(ole::E_NOTIMPL, rtl::String(what) + u" is not supported by the reference component");
}

HRESULT NullOutput() { return Fail(ole::E_POINTER, u"The output parameter is a null pointer"); }

// No exception may cross the interface: it becomes a status and a description.
template <class F>
HRESULT StatusFromExceptions(F&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return Fail(ole::E_OUTOFMEMORY, u"The payment component ran out of memory");
    } catch (const std::exception& e) {
        return Fail(ole::E_FAIL, rtl::FromUtf8(e.what()));
    } catch (...) {
        return Fail(ole::E_FAIL, u"Unexpected failure in the payment component");
    }
}

using SaleSink = std::function<void(ComPtr<_PcPosTransactionResult>)>;
using LogSink = std::function<void(ComPtr<_PcPosLogResult>)>;

class PcPosComponent final : public ole::ComObject<IPcPosActivex, ole::IConnectionPointContainer> {
public:
    // The connection point gets a plain pointer back to this object, not a counted one, which
    // would form a cycle. The destructor has to detach it.
    explicit PcPosComponent(std::shared_ptr<ole::Apartment> apartment)
        : apartment_(std::move(apartment)),
          events_(ole::MakeObject<ole::ConnectionPoint>(DIID_IPcPosActivexEvents,
                                                        static_cast<ole::IConnectionPointContainer*>(this))),
          classInfo_(typed::MakeClassInfo(static_cast<IPcPosActivex*>(this))) {}

    ~PcPosComponent() override {
        // Events still queued for the apartment belong to nobody now.
        alive_->store(false);
        // Stopping the worker first guarantees no completion runs while the
        // members it touches are going away.
        worker_.Stop();
        running_.reset();
        search_.reset();
        events_->DetachContainer();
    }

    // ---- IDispatch -------------------------------------------------------------------

    // Through the type library where the module has one: every member by
    // name and DISPID. Without it (our own runtime), the settings by name.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(ole::UINT* count) override { return typed::TypeInfoCount(count); }

    HRESULT STDMETHODCALLTYPE GetTypeInfo(ole::UINT index, ole::LCID, ole::ITypeInfo** info) override {
        return typed::TypeInfo(IID_IPcPosActivex, index, info);
    }

    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, ole::LPOLESTR* names, ole::UINT count, ole::LCID,
                                            DISPID* ids) override {
        if (const HRESULT hr = typed::GetIDsOfNames(IID_IPcPosActivex, names, count, ids); hr != ole::E_NOTIMPL)
            return hr;
        return PropertyIdsOfNames(names, count, ids);
    }

    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, ole::LCID, ole::WORD flags, ole::DISPPARAMS* params,
                                     ole::VARIANT* result, ole::EXCEPINFO* excep, ole::UINT* argErr) override {
        if (const HRESULT hr = typed::Invoke(IID_IPcPosActivex, static_cast<IPcPosActivex*>(this), id, flags, params,
                                             result, excep, argErr);
            hr != ole::E_NOTIMPL)
            return hr;
        return InvokeProperty(*this, id, flags, params, result, excep, argErr);
    }

    // ---- IConnectionPointContainer -----------------------------------------------------

    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(ole::IEnumConnectionPoints** ppEnum) override {
        // The out pointer is cleared although the call is refused, so the host does not see an old
        // value. The event interface is reached through FindConnectionPoint.
        if (ppEnum) *ppEnum = nullptr;
        return ole::E_NOTIMPL;
    }

    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, ole::IConnectionPoint** ppCP) override {
        if (!ppCP) return ole::E_POINTER;
        *ppCP = nullptr;
        // There is one event interface and so one connection point. It is handed out with a
        // reference added, which the caller has to release.
        if (riid != DIID_IPcPosActivexEvents) return ole::CONNECT_E_NOCONNECTION;
        *ppCP = events_.Get();
        (*ppCP)->AddRef();
        return ole::S_OK;
    }

    // ---- properties ------------------------------------------------------------------------

    HRESULT STDMETHODCALLTYPE get_Ip(BSTR* v) override { return GetText(&Settings::ip, v); }
    HRESULT STDMETHODCALLTYPE put_Ip(BSTR v) override { return PutText(&Settings::ip, v); }
    HRESULT STDMETHODCALLTYPE get_Port(LONG* v) override { return GetInt(&Settings::port, v); }
    HRESULT STDMETHODCALLTYPE put_Port(LONG v) override {
        if (v < 0 || v > 65535) return Fail(ole::E_INVALIDARG, u"Port must be between 1 and 65535 (0 leaves it unset)");
        return PutInt(&Settings::port, v);
    }
    HRESULT STDMETHODCALLTYPE get_RetryTimeOut(BSTR* v) override { return GetText(&Settings::retryTimeOut, v); }
    HRESULT STDMETHODCALLTYPE put_RetryTimeOut(BSTR v) override { return PutText(&Settings::retryTimeOut, v); }
    HRESULT STDMETHODCALLTYPE get_Amount(BSTR* v) override { return GetText(&Settings::amount, v); }
    HRESULT STDMETHODCALLTYPE put_Amount(BSTR v) override { return PutText(&Settings::amount, v); }
    HRESULT STDMETHODCALLTYPE get_PcPosDllVersion(BSTR* v) override {
        if (!v) return NullOutput();
        *v = ole::SysAllocString(ole::OleStr(kVersion));  // the caller's to free
        return *v ? Succeed() : Fail(ole::E_OUTOFMEMORY, u"The payment component ran out of memory");
    }
    HRESULT STDMETHODCALLTYPE get_ResponseTimeout(BSTR* v) override { return GetText(&Settings::responseTimeout, v); }
    HRESULT STDMETHODCALLTYPE put_ResponseTimeout(BSTR v) override { return PutText(&Settings::responseTimeout, v); }
    HRESULT STDMETHODCALLTYPE get_SerialNo(BSTR* v) override { return GetText(&Settings::serialNo, v); }
    HRESULT STDMETHODCALLTYPE put_SerialNo(BSTR v) override { return PutText(&Settings::serialNo, v); }
    HRESULT STDMETHODCALLTYPE get_ComPortName(BSTR* v) override { return GetText(&Settings::comPortName, v); }
    HRESULT STDMETHODCALLTYPE put_ComPortName(BSTR v) override { return PutText(&Settings::comPortName, v); }
    HRESULT STDMETHODCALLTYPE get_ConnectionType(LONG* v) override { return GetInt(&Settings::connectionType, v); }
    HRESULT STDMETHODCALLTYPE put_ConnectionType(LONG v) override {
        if (v != kNetwork && v != kSerial)
            return Fail(ole::E_INVALIDARG, u"ConnectionType must be 0 (network) or 1 (serial)");
        return PutInt(&Settings::connectionType, v);
    }

    // ---- inputs for the next operation ------------------------------------------------
    // A malformed value is refused (false, or a failure where the member has
    // no result) and the value kept before stays. Formats: docs/component.md.

    HRESULT STDMETHODCALLTYPE SetOrderId(BSTR orderId, VARIANT_BOOL* result) override {
        // Unlike the bill, shares, sale id and card, the order id is not used up by a transaction.
        // It stays until it is replaced, also by an empty one, or until NewPcPos.
        return SetIf(result, [&](Settings& s) {
            rtl::String id = ole::BstrText(orderId);
            if (!IsValidOrderId(id)) return false;
            s.orderId = std::move(id);
            return true;
        });
    }

    HRESULT STDMETHODCALLTYPE SetSaleId(BSTR saleId, VARIANT_BOOL* result) override {
        return SetIf(result, [&](Settings& s) {
            std::string id = Utf8(saleId);
            if (!proto::IsDigitId(id)) return false;
            s.saleId = std::move(id);
            return true;
        });
    }

    HRESULT STDMETHODCALLTYPE SetBillInfo(BSTR billId, BSTR payId) override {
        return StatusFromExceptions([&] {
            std::string bill = Utf8(billId), pay = Utf8(payId);
            if (!proto::IsDigitId(bill) || !proto::IsDigitId(pay))
                return Fail(ole::E_INVALIDARG, u"SetBillInfo takes a bill id and a payment id of 1 to 64 digits each");
            std::lock_guard lock(mutex_);
            settings_.bill = Settings::Bill{std::move(bill), std::move(pay)};
            return Succeed();
        });
    }

    HRESULT STDMETHODCALLTYPE SetMultiMerchantsData(BSTR value, LONG mode, VARIANT_BOOL* result) override {
        // The shares without IBAN carry no terminal or merchant id of their own, so both are
        // passed empty and SetShares skips their check.
        return SetShares({}, {}, Utf8(value), mode, false, result);
    }

    HRESULT STDMETHODCALLTYPE SetMultiMerchantsDataWithIban(BSTR terminalId, BSTR merchantId, BSTR value, LONG mode,
                                                            VARIANT_BOOL* result) override {
        return SetShares(Utf8(terminalId), Utf8(merchantId), Utf8(value), mode, true, result);
    }

    HRESULT STDMETHODCALLTYPE SetCardInfo(BSTR cardInfo, VARIANT_BOOL* result) override {
        return SetIf(result, [&](Settings& s) {
            std::string card = Utf8(cardInfo);
            // Only a masked number: a full one must never reach the wire.
            if (card.size() < 16 || !proto::IsMaskedCardNumber(card)) {
                if (!card.empty()) return false;
            }
            s.cardInfo = std::move(card);
            return true;
        });
    }

    HRESULT STDMETHODCALLTYPE SetSearchParam(BSTR param, VARIANT_BOOL* result) override {
        return SetIf(result, [&](Settings& s) {
            std::string query = Utf8(param), problem;
            proto::ParseSearchQuery(query, problem);
            if (!problem.empty()) return false;
            s.searchParam = std::move(query);
            return true;
        });
    }

    // ---- transactions ----------------------------------------------------------------
    // Every kind takes the sale's road: one request, exactly one result.

    HRESULT STDMETHODCALLTYPE AsyncSaleTransaction() override {
        return AsyncTransaction(CallOf(proto::TransactionKind::sale));
    }
    HRESULT STDMETHODCALLTYPE SyncSaleTransaction(_PcPosTransactionResult** r) override {
        return SyncTransaction(CallOf(proto::TransactionKind::sale), r);
    }
    HRESULT STDMETHODCALLTYPE AsyncBillPaymentTransaction() override {
        return AsyncTransaction(CallOf(proto::TransactionKind::bill_payment));
    }
    HRESULT STDMETHODCALLTYPE SyncBillPaymentTransaction(_PcPosTransactionResult** r) override {
        return SyncTransaction(CallOf(proto::TransactionKind::bill_payment), r);
    }
    HRESULT STDMETHODCALLTYPE AsyncInquiriedIdentifiedTransaction() override {
        return AsyncTransaction(CallOf(proto::TransactionKind::identified_inquiry));
    }
    HRESULT STDMETHODCALLTYPE SyncInquiriedIdentifiedTransaction(_PcPosTransactionResult** r) override {
        return SyncTransaction(CallOf(proto::TransactionKind::identified_inquiry), r);
    }
    HRESULT STDMETHODCALLTYPE AsyncGovernmentInquiriedIdentifiedTransaction() override {
        return AsyncTransaction(CallOf(proto::TransactionKind::government_inquiry));
    }
    HRESULT STDMETHODCALLTYPE SyncGovernmentInquiriedIdentifiedTransaction(_PcPosTransactionResult** r) override {
        return SyncTransaction(CallOf(proto::TransactionKind::government_inquiry), r);
    }
    HRESULT STDMETHODCALLTYPE AsyncGovernmentInquiriedIdentifiedTransaction_2(BSTR saleIds, BSTR orderId) override {
        return AsyncTransaction(GovernmentCall(saleIds, orderId));
    }
    HRESULT STDMETHODCALLTYPE SyncGovernmentInquiriedIdentifiedTransaction_2(BSTR saleIds, BSTR orderId,
                                                                             _PcPosTransactionResult** r) override {
        return SyncTransaction(GovernmentCall(saleIds, orderId), r);
    }
    HRESULT STDMETHODCALLTYPE AsyncFixedDutyTransaction() override {
        return AsyncTransaction(CallOf(proto::TransactionKind::fixed_duty));
    }
    HRESULT STDMETHODCALLTYPE SyncFixedDutyTransaction(_PcPosTransactionResult** r) override {
        return SyncTransaction(CallOf(proto::TransactionKind::fixed_duty), r);
    }
    HRESULT STDMETHODCALLTYPE AsyncFixedDutyTransaction_2(LONG providerId, LONG serviceCode, LONG count,
                                                          BSTR orderId) override {
        return AsyncTransaction(DutyCall(providerId, serviceCode, count, orderId));
    }
    HRESULT STDMETHODCALLTYPE SyncFixedDutyTransaction_2(LONG providerId, LONG serviceCode, LONG count, BSTR orderId,
                                                         _PcPosTransactionResult** r) override {
        return SyncTransaction(DutyCall(providerId, serviceCode, count, orderId), r);
    }
    HRESULT STDMETHODCALLTYPE AsyncFoodBasket() override {
        return AsyncTransaction(CallOf(proto::TransactionKind::food_basket));
    }
    HRESULT STDMETHODCALLTYPE SyncFoodBasket(_PcPosTransactionResult** r) override {
        return SyncTransaction(CallOf(proto::TransactionKind::food_basket), r);
    }
    HRESULT STDMETHODCALLTYPE AsyncFoodSafety() override {
        return AsyncTransaction(CallOf(proto::TransactionKind::food_safety));
    }
    HRESULT STDMETHODCALLTYPE SyncFoodSafety(_PcPosTransactionResult** r) override {
        return SyncTransaction(CallOf(proto::TransactionKind::food_safety), r);
    }

    HRESULT STDMETHODCALLTYPE AbortOperation() override {
        return StatusFromExceptions([&] {
            std::shared_ptr<Exchange> running;
            std::shared_ptr<Search> search;
            {
                std::lock_guard lock(mutex_);
                running = running_;
                // A search has no result to wait for, so the component is
                // ready again as soon as this returns.
                search = std::move(search_);
                if (searchLive_) {
                    searchLive_->store(false);
                    searchLive_.reset();
                    busy_ = false;
                }
            }
            if (running) running->Abort();
            if (search) search->Abort();
            return Succeed();
        });
    }

    // ---- logs ----------------------------------------------------------------------------

    HRESULT STDMETHODCALLTYPE AsyncLastTransactions(LONG count, LONG type_) override {
        return StatusFromExceptions([&] {
            return StartLog(count, type_, [this](ComPtr<_PcPosLogResult> r) { Raise(DISPID_LogResultEvent, r.Get()); });
        });
    }

    HRESULT STDMETHODCALLTYPE SyncLastTransactions(LONG count, LONG type_, _PcPosLogResult** result) override {
        if (!result) return NullOutput();
        *result = nullptr;
        return StatusFromExceptions([&] {
            return Wait<_PcPosLogResult>(result, [count, type_](PcPosComponent* self, LogSink sink) {
                return self->StartLog(count, type_, std::move(sink));
            });
        });
    }

    // The terminal keeps a single journal; both versions read it the same way.
    HRESULT STDMETHODCALLTYPE AsyncLastTransactionsV2(LONG count, LONG type_) override {
        return AsyncLastTransactions(count, type_);
    }
    HRESULT STDMETHODCALLTYPE SyncLastTransactionsV2(LONG count, LONG type_, _PcPosLogResult** result) override {
        return SyncLastTransactions(count, type_, result);
    }

    // ---- the search for terminals ----------------------------------------------------
    // Event 20 once per terminal found, and nothing else: a host may take
    // every event 20's text as the Ip and Port to use. The search counts as
    // the running operation until its tiemout (or until every address has
    // answered or given up, or AbortOperation): a transaction, a listing,
    // NewPcPos or a second search is refused until then.

    HRESULT STDMETHODCALLTYPE PcPosSearchPos(LONG port, LONG tiemout) override {
        return StatusFromExceptions([&] {
            std::lock_guard lock(mutex_);
            const SearchCheck check = CheckSearch(rtl::ToUtf8(rtl::Trim(settings_.ip)), port, tiemout);
            if (!check.problem.empty())
                return Fail(ole::E_INVALIDARG,
                            u"PcPosSearchPos: " + rtl::FromUtf8(check.problem) + u"; nothing was sent");
            if (busy_) return Busy();
            // Cleared by AbortOperation: a terminal's answer still waiting
            // for the apartment is then dropped, not raised after the abort.
            auto live = std::make_shared<std::atomic<bool>>(true);
            auto found = [this, live](std::string text) {
                auto work = [points = events_, alive = alive_, live, arg = rtl::FromUtf8(text)] {
                    if (alive->load() && live->load()) points->Fire(DISPID_PosDiscoveryEvent, {Variant::Str(arg)});
                };
                (void)apartment_->Post(std::move(work));
            };
            auto done = [this, live](SearchEnd) {
                std::lock_guard lock(mutex_);
                // An aborted search has already handed the component back,
                // perhaps to a newer search that this must not end.
                if (searchLive_ != live) return;
                busy_ = false;
                search_.reset();
                searchLive_.reset();
            };
            search_ = Search::Start(worker_.Context(), check.plan, std::move(found), std::move(done));
            searchLive_ = std::move(live);
            busy_ = true;
            return Succeed();
        });
    }

    HRESULT STDMETHODCALLTYPE NewPcPos() override {
        return StatusFromExceptions([&] {
            std::lock_guard lock(mutex_);
            if (busy_)
                return Fail(E_PCPOS_BUSY,
                            u"NewPcPos cannot reset the component while an operation is in progress; abort it and "
                            u"wait for its result first");
            settings_ = Settings{};
            return Succeed();
        });
    }

    HRESULT STDMETHODCALLTYPE GetSerialPort(BSTR* result) override {
        if (!result) return NullOutput();
        return StatusFromExceptions([&] {
            *result = ole::AllocBstr(SerialPortText(SystemSerialPorts()));  // the caller's to free
            return Succeed();
        });
    }

    HRESULT STDMETHODCALLTYPE AsyncSearch() override {
        return StatusFromExceptions(
            [&] { return StartSearch([this](ComPtr<_PcPosLogResult> r) { Raise(DISPID_LogResultEvent, r.Get()); }); });
    }

    HRESULT STDMETHODCALLTYPE SyncSearch(_PcPosLogResult** result) override {
        if (!result) return NullOutput();
        *result = nullptr;
        return StatusFromExceptions([&] { return Wait<_PcPosLogResult>(result, &PcPosComponent::StartSearch); });
    }

    // ---- not offered by this component -------------------------------------------------
    // Each fails at once with E_NOTIMPL and a description naming the feature,
    // so the host shows why instead of waiting for an event that never comes.
    // The records of card, account and device information have no fields an
    // integrator could rely on.

    HRESULT STDMETHODCALLTYPE AsyncCardInfo() override { return NotSupported(u"Card information"); }
    HRESULT STDMETHODCALLTYPE SyncCardInfo(_PcPosCardInfo** r) override { return RefuseObject(r, u"Card information"); }
    HRESULT STDMETHODCALLTYPE StartGettingCardInfo() override { return NotSupported(u"Card information"); }
    HRESULT STDMETHODCALLTYPE StopGettingCardInfo() override { return NotSupported(u"Card information"); }
    HRESULT STDMETHODCALLTYPE SyncGetAccounts(_PcPosAccountsInfo** r) override {
        return RefuseObject(r, u"Account listing");
    }
    HRESULT STDMETHODCALLTYPE AsyncGetAccounts() override { return NotSupported(u"Account listing"); }
    HRESULT STDMETHODCALLTYPE SyncGetPosDeviceInfo(_PcPosDeviceInfo** r) override {
        return RefuseObject(r, u"Device information");
    }
    HRESULT STDMETHODCALLTYPE AsyncGetPosDeviceInfo() override { return NotSupported(u"Device information"); }

private:
    // ---- settings ------------------------------------------------------------------------

    // Out-strings are new ones that the caller frees; in-strings are borrowed
    // for the call and copied.
    HRESULT GetText(rtl::String Settings::*field, BSTR* out) {
        if (!out) return NullOutput();
        *out = nullptr;
        return StatusFromExceptions([&] {
            std::lock_guard lock(mutex_);
            *out = ole::AllocBstr(settings_.*field);
            return Succeed();
        });
    }
    HRESULT PutText(rtl::String Settings::*field, BSTR value) {
        return StatusFromExceptions([&] {
            std::lock_guard lock(mutex_);
            settings_.*field = ole::BstrText(value);
            return Succeed();
        });
    }
    HRESULT GetInt(std::int32_t Settings::*field, LONG* out) {
        if (!out) return NullOutput();
        std::lock_guard lock(mutex_);
        *out = settings_.*field;
        return Succeed();
    }
    HRESULT PutInt(std::int32_t Settings::*field, LONG value) {
        std::lock_guard lock(mutex_);
        settings_.*field = value;
        return Succeed();
    }

    static HRESULT Refuse(VariantBool* result, std::u16string_view what) {
        if (result) *result = ole::VARIANT_FALSE;
        return NotSupported(what);
    }
    template <class T>
    static HRESULT RefuseObject(T** result, std::u16string_view what) {
        // The host's object pointer is cleared before the refusal, so that a host which ignores
        // the status does not use or release what was in it before.
        if (result) *result = nullptr;
        return NotSupported(what);
    }

    // ---- operations ------------------------------------------------------------------------

    // Posts "raise this event" to the creator's apartment. The work keeps the
    // connection point and the record alive, never the component, so a
    // component released meanwhile is not kept or revived by its own event.
    void Raise(DISPID dispId, IDispatch* record) {
        auto work = [points = events_, alive = alive_, dispId, arg = ComPtr<IDispatch>(record)] {
            // Checked when the event is delivered, not when it is posted: the component may have
            // been destroyed in between, and its destructor has then set the flag to false.
            if (alive->load()) points->Fire(dispId, {Variant::Dispatch(arg.Get())});
        };
        // A closed apartment has nobody left to tell: the event is dropped.
        (void)apartment_->Post(std::move(work));
    }

    // As Raise, for an event whose one argument is a text.
    void RaiseText(DISPID dispId, const std::string& text) {
        auto work = [points = events_, alive = alive_, dispId, arg = rtl::FromUtf8(text)] {
            if (alive->load()) points->Fire(dispId, {Variant::Str(arg)});
        };
        (void)apartment_->Post(std::move(work));
    }

    // Runs an operation and blocks until its result is ready; no event.
    template <class Record, class Starter>
    HRESULT Wait(Record** result, Starter start) {
        // The promise is shared because the sink is stored in a std::function, which needs a
        // copyable callable, and a promise can only be moved.
        auto promise = std::make_shared<std::promise<ComPtr<Record>>>();
        auto future = promise->get_future();
        // The starter takes and releases mutex_ before the wait below, so the completion can get
        // the lock. The sink may already have run by the time this returns, and the future is then
        // ready at once.
        const HRESULT hr = std::invoke(start, this, [promise](ComPtr<Record> r) { promise->set_value(std::move(r)); });
        // A failed start means that the sink will not be called, and waiting for it would block
        // for good. Otherwise the record comes straight from the worker and not through the
        // apartment, so blocking the apartment's own thread does not hold it up.
        if (ole::Failed(hr)) return hr;
        *result = future.get().Detach();
        return Succeed();
    }

    HRESULT Busy() { return Fail(E_PCPOS_BUSY, u"Another operation is in progress"); }

    static std::string Utf8(BSTR text) { return rtl::ToUtf8(ole::BstrText(text)); }

    // A Set... member with a boolean result: `apply` checks the value and
    // stores it into the settings, or leaves them as they were.
    template <class Apply>
    HRESULT SetIf(VariantBool* result, Apply apply) {
        if (!result) return NullOutput();
        *result = ole::VARIANT_FALSE;
        return StatusFromExceptions([&] {
            std::lock_guard lock(mutex_);
            Settings s = settings_;
            if (apply(s)) {
                settings_ = std::move(s);
                *result = ole::VARIANT_TRUE;
            }
            return Succeed();
        });
    }

    HRESULT SetShares(std::string terminalId, std::string merchantId, std::string value, LONG mode, bool withIban,
                      VariantBool* result) {
        return SetIf(result, [&](Settings& s) {
            // No shares: the next sale is paid to the terminal's own merchant.
            if (value.empty()) {
                s.shares.reset();
                return true;
            }
            if (withIban && (!proto::IsDigitId(terminalId, 8) || !proto::IsDigitId(merchantId, 15))) return false;
            if (!proto::ProblemWithShares(value, mode, withIban).empty()) return false;
            s.shares = Settings::Shares{std::move(value), mode, std::move(terminalId), std::move(merchantId)};
            return true;
        });
    }

    // The parameters are set in the call even when they are empty texts, so the stored sale id and
    // order id are not used as a fallback. StartTransaction checks them.
    static TransactionCall GovernmentCall(BSTR saleIds, BSTR orderId) {
        TransactionCall call = CallOf(proto::TransactionKind::government_inquiry);
        call.saleIds = Utf8(saleIds);
        call.orderId = ole::BstrText(orderId);
        return call;
    }

    // The three codes are only packed here. StartTransaction checks them before anything is sent
    // and reports a bad one as E_INVALIDARG.
    static TransactionCall DutyCall(LONG providerId, LONG serviceCode, LONG count, BSTR orderId) {
        TransactionCall call = CallOf(proto::TransactionKind::fixed_duty);
        call.duty = proto::DutyCodes{providerId, serviceCode, count};
        call.orderId = ole::BstrText(orderId);
        return call;
    }

    HRESULT AsyncTransaction(TransactionCall call) {
        return StatusFromExceptions([&] {
            return StartTransaction(call, [this, event = call.event](ComPtr<_PcPosTransactionResult> r) {
                Raise(event, static_cast<IDispatch*>(r.Get()));
            });
        });
    }

    HRESULT SyncTransaction(TransactionCall call, _PcPosTransactionResult** result) {
        if (!result) return NullOutput();
        *result = nullptr;
        return StatusFromExceptions([&] {
            return Wait<_PcPosTransactionResult>(result, [&call](PcPosComponent* self, SaleSink sink) {
                return self->StartTransaction(call, std::move(sink));
            });
        });
    }

    // Refusals come first and send nothing: a malformed parameter, another
    // operation running, an input that was not set.
    HRESULT StartTransaction(const TransactionCall& call, SaleSink sink) {
        if (call.orderId && !IsValidOrderId(*call.orderId))
            return Fail(ole::E_INVALIDARG,
                        rtl::String(call.name) + u": the order id must be at most 64 printable characters");
        if (call.saleIds && !proto::IsValidSaleIds(*call.saleIds))
            return Fail(ole::E_INVALIDARG,
                        rtl::String(call.name) + u": the sale ids must be ids of digits separated by commas");
        if (call.duty) {
            if (const std::string problem = proto::ProblemWithDuty(*call.duty); !problem.empty())
                return Fail(ole::E_INVALIDARG, rtl::String(call.name) + u": " + rtl::FromUtf8(problem));
        }
        std::lock_guard lock(mutex_);
        if (busy_) return Busy();
        if (proto::Carries(call.kind, proto::input::bill) && !settings_.bill)
            return Fail(E_PCPOS_MISSING_INPUT,
                        rtl::String(call.name) + u" needs SetBillInfo(billId, payId) first; nothing was sent");
        Settings s = settings_;
        if (call.orderId) s.orderId = *call.orderId;

        proto::SaleRequest request{nextId_++, rtl::ToUtf8(s.amount), rtl::ToUtf8(s.orderId), call.kind};
        request.card = s.cardInfo;
        settings_.cardInfo.clear();
        // Each input set for a kind is used up by a request of that kind only.
        if (proto::Carries(call.kind, proto::input::shares)) {
            if (s.shares) {
                request.shares = s.shares->value;
                request.share_mode = s.shares->mode;
                request.share_terminal_id = s.shares->terminalId;
                request.share_merchant_id = s.shares->merchantId;
            }
            settings_.shares.reset();
        }
        if (proto::Carries(call.kind, proto::input::bill)) {
            request.bill_id = s.bill->billId;
            request.payment_id = s.bill->payId;
            settings_.bill.reset();
        }
        if (proto::Carries(call.kind, proto::input::sale_ids)) {
            if (call.saleIds) {
                request.sale_ids = *call.saleIds;
            } else {
                request.sale_ids = s.saleId;
                settings_.saleId.clear();
            }
        }
        // Only the member's own parameters give the duty codes.
        if (proto::Carries(call.kind, proto::input::duty)) request.duty = call.duty;
        auto finish = [s, sink = std::move(sink)](const ExchangeOutcome& o) {
            sink(MakeTransactionResult(SaleData(o, s)));
        };
        const std::uint32_t abortId = nextId_++;
        return Launch(s, std::move(request), abortId, std::move(finish));
    }

    HRESULT StartSearch(LogSink sink) {
        std::lock_guard lock(mutex_);
        if (busy_) return Busy();
        // The query is not cleared after use, so a search can be repeated without setting it
        // again.
        if (settings_.searchParam.empty())
            return Fail(E_PCPOS_MISSING_INPUT, u"Transaction search needs SetSearchParam first; nothing was sent");
        const Settings s = settings_;
        auto finish = [sink = std::move(sink)](const ExchangeOutcome& o) { sink(MakeLogResult(LogDataOf(o))); };
        const std::uint32_t id = nextId_++;
        // No abort id is given, because a search holds nothing at the terminal. AbortOperation
        // then closes the connection without sending an abort frame.
        return Launch(s, proto::SearchRequest{id, s.searchParam}, std::nullopt, std::move(finish));
    }

    HRESULT StartLog(std::int32_t count, std::int32_t type_, LogSink sink) {
        std::lock_guard lock(mutex_);
        if (busy_) return Busy();
        // Answered without the terminal: nothing to ask for, or nothing the
        // terminal could answer. Still one event, raised after the call returns.
        if (type_ != kLogTypeAllSales) {
            sink(MakeLogResult(FailedLog(
                ResultStatus::InvalidRequest,
                "log type " + std::to_string(type_) + " is not supported by the reference component (1 = all sales)")));
            return Succeed();
        }
        if (count <= 0) {
            sink(MakeLogResult(LogData{0, u"OK", {}}));
            return Succeed();
        }
        const Settings s = settings_;
        auto finish = [sink = std::move(sink)](const ExchangeOutcome& o) { sink(MakeLogResult(LogDataOf(o))); };
        const std::uint32_t id = nextId_++;
        return Launch(s, proto::LastTransactionsRequest{id, count, type_}, std::nullopt, std::move(finish));
    }

    // Called with mutex_ held. The outcome always reaches `finish` exactly
    // once: at once for a setting that rules the operation out, else from the
    // worker when the exchange ends.
    HRESULT Launch(const Settings& s, proto::Message request, std::optional<std::uint32_t> abortId,
                   std::function<void(const ExchangeOutcome&)> finishClear) {
        // Everything the terminal said, and every reason given for a failure,
        // passes here once before it becomes a result field or a description.
        auto finish = [finishClear = std::move(finishClear)](const ExchangeOutcome& o) { finishClear(Masked(o)); };
        const Target target = TargetOf(s);
        if (!target.problem.empty()) {
            finish(ExchangeOutcome{ExchangeEnd::ConnectFailed, std::nullopt, target.problem});
            return Succeed();
        }
        ExchangeRequest req{target.destination, std::move(request), abortId, ParseRetryTimeOut(s.retryTimeOut),
                            ParseResponseTimeout(s.responseTimeout)};
        // Shared, because the request may still turn out unframeable after
        // the completion has been handed over.
        auto report = std::make_shared<std::function<void(const ExchangeOutcome&)>>(std::move(finish));
        try {
            running_ = Exchange::Start(worker_.Context(), std::move(req), [this, report](ExchangeOutcome o) {
                {
                    std::lock_guard lock(mutex_);
                    busy_ = false;
                    running_.reset();
                }
                // Ready for the next operation before anyone hears of this one.
                (*report)(o);
            });
        } catch (const proto::ProtocolError& e) {
            (*report)(ExchangeOutcome{ExchangeEnd::ProtocolError, std::nullopt,
                                      std::string("the request cannot be sent: ") + e.what()});
            return Succeed();
        }
        busy_ = true;
        return Succeed();
    }

    void* QueryInterfaceExtra(REFIID riid) override { return typed::QueryClassInfo(classInfo_.get(), riid); }

    // The apartment of the creating thread. Events are posted there, whichever thread the result
    // came from.
    const std::shared_ptr<ole::Apartment> apartment_;
    // Counted, so that work queued by Raise can keep the connection point beyond the component's
    // life.
    const ComPtr<ole::ConnectionPoint> events_;
    const typed::ClassInfoPtr classInfo_;
    // Owned jointly with the queued events, since they have to read it after the component is
    // gone. It is atomic because setting and reading it may happen on different threads.
    const std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);

    std::mutex mutex_;
    Settings settings_;
    bool busy_ = false;
    std::shared_ptr<Exchange> running_;
    std::shared_ptr<Search> search_;
    std::shared_ptr<std::atomic<bool>> searchLive_;  // set while search_ runs
    // Starts at 1 because an error frame with id 0 is accepted by an exchange as an answer to
    // whatever it asked.
    std::uint32_t nextId_ = 1;
    Worker worker_;
};

}  // namespace

ole::HRESULT CreateReferenceComponent(const ole::Guid& iid, void** ppv) {
    if (!ppv) return ole::E_POINTER;
    *ppv = nullptr;
    return StatusFromExceptions([&] {
        auto apartment = ole::Apartment::Current();
        if (!apartment)
            return Fail(ole::CO_E_NOTINITIALIZED,
                        u"The payment component must be created on a thread with an initialised apartment");
        ComPtr<IPcPosActivex> component(new PcPosComponent(std::move(apartment)));
        const HRESULT hr = component->QueryInterface(iid, ppv);
        if (ole::Failed(hr)) return Fail(hr, ole::StatusText(hr));
        return Succeed();
    });
}

// Registers the same class and factory as RegisterReferenceComponent, but through a member of this
// object. The notes that function keeps about earlier registrations are neither read nor changed
// here.
ReferenceComponentRegistration::ReferenceComponentRegistration()
    : registration_(CLASS_PcPosActivex, CreateReferenceComponent) {}

}  // namespace pcpos::component
