/*
 * Runs one component against an in-process simulator and records what both of them do. SetUp
 * starts the simulator, then makes the sink, then creates the component, since Create advises that
 * sink. An event goes from the component through Invoke into a list under a mutex, and
 * WaitForEvents pumps the apartment until the list is long enough. The simulator's trace takes a
 * separate path into trace_, under its own mutex, where SimulatorSawSale searches it. The
 * functions at the end turn recorded events into values a test can compare.
 */
#include "ComponentFixture.h"
#include "ResultFields.h"

#include "automation/Activation.h"
#include "automation/Dispatch.h"
#include "automation/Errors.h"

namespace pcpos::component::test {

HRESULT STDMETHODCALLTYPE RecordingSink::GetTypeInfoCount(ole::UINT* count) {
    *count = 0;
    return ole::S_OK;
}
HRESULT STDMETHODCALLTYPE RecordingSink::GetTypeInfo(ole::UINT, ole::LCID, ole::ITypeInfo**) { return ole::E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE RecordingSink::GetIDsOfNames(REFIID, ole::LPOLESTR*, ole::UINT, ole::LCID, ole::DISPID*) {
    return ole::E_NOTIMPL;
}

// An event with several arguments, or with one of another type, is still recorded with its id,
// thread and count; its record and text just stay empty. Tests can therefore count events they did
// not expect.
HRESULT STDMETHODCALLTYPE RecordingSink::Invoke(ole::DISPID id, REFIID, ole::LCID, ole::WORD, ole::DISPPARAMS* params,
                                                ole::VARIANT*, ole::EXCEPINFO*, ole::UINT*) {
    RecordedEvent e;
    e.dispId = id;
    e.thread = std::this_thread::get_id();
    // Null params count as no arguments, which also keeps the two checks below from reading rgvarg
    // through a null pointer.
    e.argCount = params ? params->cArgs : 0;
    if (e.argCount == 1 && params->rgvarg[0].vt == ole::VT_DISPATCH)
        e.record = ComPtr<IDispatch>(params->rgvarg[0].pdispVal);
    if (e.argCount == 1 && params->rgvarg[0].vt == ole::VT_BSTR)
        e.text = rtl::String(ole::BstrText(params->rgvarg[0].bstrVal));
    {
        std::lock_guard lock(mutex_);
        events_.push_back(e);
    }
    // Called after the lock is gone, because a handler may call Events, Count or Clear and each
    // takes the same non-recursive mutex. It gets the local copy, so a Clear inside the handler
    // does not pull the event away.
    if (onEvent) onEvent(e);
    return ole::S_OK;
}

std::vector<RecordedEvent> RecordingSink::Events() const {
    std::lock_guard lock(mutex_);
    return events_;
}
std::size_t RecordingSink::Count() const {
    std::lock_guard lock(mutex_);
    return events_.size();
}
void RecordingSink::Clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
}

void* RecordingSink::QueryInterfaceExtra(REFIID iid) {
    return iid == DIID_IPcPosActivexEvents ? static_cast<IDispatch*>(this) : nullptr;
}

void ComponentTest::SetUp() {
    ASSERT_TRUE(ole::Succeeded(ole::CoInitialize()));
    apartment_ = ole::Apartment::Current();
    // Taken before the sink and the component exist, so TearDown can expect the count to fall back
    // to exactly this number.
    baselineObjects_ = ole::LiveObjectCount();

    simulator::Options options;
    options.listen = "127.0.0.1";
    // Port 0 lets the system pick a free port; Start returns the one in use.
    options.port = 0;
    options.quiet = false;
    options.io_threads = 1;
    options.late_ms = 200;
    // The lambda writes to members of the fixture, so TearDown has to stop the simulator while
    // they still exist: they are declared after sim_ and would be destroyed before it.
    options.trace_sink = [this](std::string_view line) {
        std::lock_guard lock(traceMutex_);
        trace_.emplace_back(line);
    };
    sim_ = std::make_unique<simulator::Simulator>(options);
    simPort_ = sim_->Start();

    RegisterReferenceComponent();
    sink = ole::MakeObject<RecordingSink>();
    pos = Create();
}

ComPtr<IPcPosActivex> ComponentTest::Create() {
    ComPtr<IPcPosActivex> created;
    ole::OleCheck(ole::CoCreateInstance(CLASS_PcPosActivex, IID_IPcPosActivex, created.PutVoid()));
    auto container = created.As<ole::IConnectionPointContainer>();
    ComPtr<ole::IConnectionPoint> point;
    ole::OleCheck(container->FindConnectionPoint(DIID_IPcPosActivexEvents, point.Put()));
    ole::OleCheck(point->Advise(static_cast<IDispatch*>(sink.Get()), &cookie_));
    return created;
}

// Does nothing when `pos` is empty, so a test may release the component itself and TearDown can
// call this again. Unadvise comes before Reset because the connection point is reached through
// `pos`.
void ComponentTest::ReleaseComponent() {
    if (!pos) return;
    if (auto container = pos.As<ole::IConnectionPointContainer>()) {
        ComPtr<ole::IConnectionPoint> point;
        if (ole::Succeeded(container->FindConnectionPoint(DIID_IPcPosActivexEvents, point.Put())))
            point->Unadvise(cookie_);
    }
    pos.Reset();
    apartment_->RunPending();
}

void ComponentTest::TearDown() {
    ReleaseComponent();
    if (sink) {
        // A handler may refer to locals of a test body that has already returned, so it goes
        // before anything is pumped again. Clear then drops the references the recorded events
        // hold, which would otherwise show up in the object count.
        sink->onEvent = nullptr;
        sink->Clear();
    }
    sink.Reset();
    // The null checks here and below cover a SetUp that stopped early.
    if (apartment_) apartment_->RunPending();
    EXPECT_EQ(LiveWorkerThreads(), 0) << "a released component left its worker running";
    EXPECT_EQ(ole::LiveObjectCount(), baselineObjects_) << "objects outlived the test";
    if (sim_) sim_->Stop();
    apartment_.reset();
    ole::CoUninitialize();
}

void ComponentTest::PutText(const char16_t* name, std::u16string_view value) {
    ole::PutPropertyByName(pos.Get(), name, value);
}

// Writes every connection setting again, so values a test changed before do not carry over. The
// final 0 in RetryTimeOut leaves a single connection attempt; the leading 3000 in ResponseTimeout
// is the wait for an answer in milliseconds.
void ComponentTest::AimAt(std::uint16_t port, std::u16string_view amount) {
    ole::OleCheck(pos->put_ConnectionType(0));
    ole::OleCheck(pos->put_Port(port));
    PutText(u"Ip", u"127.0.0.1");
    PutText(u"RetryTimeOut", u"500,50,0");
    PutText(u"ResponseTimeout", u"3000,500,500");
    PutText(u"Amount", amount);
}

void ComponentTest::AimAtSimulator(std::u16string_view amount) { AimAt(simPort_, amount); }

bool ComponentTest::Pump(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return apartment_->PumpUntil(done, timeout);
}

// A timeout is not reported; the caller sees it as a list shorter than n. With n = 1 and 100 ms, a
// quiet sink costs about 250 ms.
std::vector<RecordedEvent> ComponentTest::WaitForEvents(std::size_t n, std::chrono::milliseconds timeout) {
    Pump([&] { return sink->Count() >= n; }, timeout);
    // Long enough for a duplicate raised right behind the first to show up.
    Pump([] { return false; }, 150ms);
    return sink->Events();
}

// Looks through the whole trace, so one old line keeps it true until trace_ is cleared.
bool ComponentTest::SimulatorSawSale() {
    std::lock_guard lock(traceMutex_);
    for (const auto& line : trace_)
        if (line.find("<- sale ") != std::string::npos || line.find("<- transaction ") != std::string::npos)
            return true;
    return false;
}

bool ComponentTest::WaitUntilSimulatorHoldsSale() {
    return Pump([&] { return SimulatorSawSale(); });
}

ResultFields ReadFields(_PcPosTransactionResult* r) {
    ResultFields f;
    f.statusCode = pcpos::ReadInt(r, &_PcPosTransactionResult::get_PcPosStatusCode);
    f.status = pcpos::ReadText(r, &_PcPosTransactionResult::get_PcPosStatus);
    f.processingCode = pcpos::ReadText(r, &_PcPosTransactionResult::get_ProcessingCode);
    f.transactionNo = pcpos::ReadText(r, &_PcPosTransactionResult::get_TransactionNo);
    f.transactionTime = pcpos::ReadText(r, &_PcPosTransactionResult::get_TransactionTime);
    f.terminalId = pcpos::ReadText(r, &_PcPosTransactionResult::get_TerminalId);
    f.merchantId = pcpos::ReadText(r, &_PcPosTransactionResult::get_MerchantId);
    f.optionalField = pcpos::ReadText(r, &_PcPosTransactionResult::get_OptionalField);
    f.cardNo = pcpos::ReadText(r, &_PcPosTransactionResult::get_CardNo);
    f.transactionDate = pcpos::ReadText(r, &_PcPosTransactionResult::get_TransactionDate);
    f.rrn = pcpos::ReadText(r, &_PcPosTransactionResult::get_Rrn);
    f.responseCode = pcpos::ReadText(r, &_PcPosTransactionResult::get_ResponseCode);
    f.responseMsg = pcpos::ReadText(r, &_PcPosTransactionResult::get_ResponseMsg);
    f.orderId = pcpos::ReadText(r, &_PcPosTransactionResult::get_OrderId);
    return f;
}

// The console casts the event argument by asking for the interface; so do we.
_PcPosTransactionResult* AsTransaction(const RecordedEvent& e) {
    // An event without a single IDispatch argument has no record to ask.
    if (!e.record) return nullptr;
    void* p = nullptr;
    if (ole::Failed(e.record->QueryInterface(IID__PcPosTransactionResult, &p))) return nullptr;
    auto* r = static_cast<_PcPosTransactionResult*>(p);
    r->Release();  // the event record keeps it alive
    return r;
}

// Borrows the pointer as AsTransaction does: it is good only while a copy of the event, or another
// reference, holds the record.
_PcPosLogResult* AsLog(const RecordedEvent& e) {
    if (!e.record) return nullptr;
    void* p = nullptr;
    if (ole::Failed(e.record->QueryInterface(IID__PcPosLogResult, &p))) return nullptr;
    auto* r = static_cast<_PcPosLogResult*>(p);
    r->Release();
    return r;
}

std::string Utf8(std::u16string_view s) { return rtl::ToUtf8(rtl::String(s)); }

LogView Read(_PcPosLogResult* r) {
    LogView v;
    ole::OleCheck(r->get_StatusCode(&v.status));
    ole::OleCheck(r->get_StatusText(v.text.Put()));
    ole::SafeArrayPtr logs;
    ole::OleCheck(r->get_Logs(logs.Put()));  // the copy is ours
    EXPECT_EQ(logs.ElementType(), ole::VT_DISPATCH);
    ole::OleCheck(ole::SafeArrayGetLBound(logs.Get(), 1, &v.lower));
    ole::OleCheck(ole::SafeArrayGetUBound(logs.Get(), 1, &v.upper));
    // The upper bound is inclusive. An empty array reports an upper bound one below the lower,
    // such as 0 and -1, and the loop does not run.
    for (ole::LONG i = v.lower; i <= v.upper; ++i) {
        IDispatch* element = nullptr;
        // The element comes back with a reference of its own. Adopt takes that one over; adding
        // another would leave the entry alive at TearDown.
        ole::OleCheck(ole::SafeArrayGetElement(logs.Get(), &i, &element));
        // Used as _PcPosLog as is, without asking for the interface.
        v.entries.push_back(ComPtr<_PcPosLog>::Adopt(static_cast<_PcPosLog*>(element)));
    }
    return v;
}

}  // namespace pcpos::component::test
