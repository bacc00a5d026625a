// What any component may hand the console: the input becomes one event
// raised at the adapter's sink of the real window (built, never shown), with
// arguments of every shape a component could pass, and result records whose
// getters fail, hand out odd texts, or odd arrays of log entries.
//
// Checked after every event, beyond what the sanitizers see:
//   - no C++ exception comes back out of the sink into the component's call;
//   - every reference the console took on our records is given back (the
//     window may keep the one log entry it read last, and no more);
//   - the window's handler, when it ran, either filled its boxes or raised
//     exactly one error for the error box; when the sink refused the
//     arguments, nothing at all happened.
//
// Input layout (bytes, read front to back; running out reads zeros):
//   dispid selector, argument count, then per argument a shape selector and
//   what that shape needs (see Decoder below).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Unit1.h"
#include "support/FakePcPos.h"
#include "support/FakeRecords.h"
#include "toolkit/Application.h"

namespace ole = pcpos::ole;
namespace rtl = pcpos::rtl;
namespace toolkit = pcpos::toolkit;

namespace {

using ole::BSTR;
using ole::ComPtr;
using ole::HRESULT;
using pcpos::fakes::FakeLog;
using pcpos::fakes::FakeLogResult;
using pcpos::fakes::FakeTransactionResult;
using pcpos::fakes::LogField;
using pcpos::fakes::LogResultField;
using pcpos::fakes::LogsArray;
using pcpos::fakes::TxField;

const rtl::String kSentinel = u"\u2205 untouched";

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "fuzz_events: %s\n", what);
    std::abort();
}

// The window and the scripted component it activated, made once: Qt allows
// one application per process, and the window's state between events (the
// button's caption, the kept log entry) is part of what is fuzzed.
struct World {
    int argc = 1;
    char arg0[20] = "fuzz_events";
    char* argv[2] = {arg0, nullptr};
    std::unique_ptr<toolkit::TApplication> app;
    std::unique_ptr<pcpos::fakes::FakePcPosClass> component;
    std::unique_ptr<TForm1> form;
    int boxes = 0;
};

World* g_world = nullptr;

std::vector<toolkit::TEdit*> SaleBoxes(TForm1& f) {
    return {f.txtTransactionNo, f.txtOrderId,     f.txtTerminalId,     f.txtMerchantId,
            f.txtCardNo,        f.txtRrn,         f.txtProcessingCode, f.txtTransactionDateTime,
            f.txtResponseCode,  f.txtResponseMsg, f.txtStatus};
}

void MarkBoxes(TForm1& f) {
    for (toolkit::TEdit* e : SaleBoxes(f)) e->SetText(kSentinel);
    f.txtDesc->SetText(kSentinel);
    // The memo would otherwise grow with every log event of the whole run.
    f.txtLogResult->SetText(u"");
}

int Untouched(TForm1& f) {
    int n = 0;
    for (toolkit::TEdit* e : SaleBoxes(f)) n += e->Text() == kSentinel;
    n += f.txtDesc->Text() == kSentinel;
    return n;
}

// Odd texts a getter may hand out.
rtl::String OddText(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
        case 0:
            return u"";
        case 1:
            return rtl::String(in.ConsumeIntegralInRange<std::size_t>(0, 100000), u'9');
        case 2:
            return u"\xD800";  // lone high surrogate
        case 3:
            return u"a\xDC00z";  // lone low surrogate inside
        case 4:
            return u"\r\n\u2028\0x";  // line ends and a NUL
        default: {
            std::u16string s;
            for (std::size_t n = in.ConsumeIntegralInRange<std::size_t>(0, 24); n > 0; --n)
                s.push_back(in.ConsumeIntegral<char16_t>());
            return s;
        }
    }
}

HRESULT OddStatus(FuzzedDataProvider& in) {
    static constexpr HRESULT kStatuses[] = {ole::E_FAIL,
                                            ole::E_POINTER,
                                            ole::DISP_E_EXCEPTION,
                                            ole::E_OUTOFMEMORY,
                                            ole::DISP_E_TYPEMISMATCH,
                                            static_cast<HRESULT>(0x80040154),
                                            static_cast<HRESULT>(0x8007000E)};
    return kStatuses[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kStatuses) - 1)];
}

// Everything the harness made for one event, so that it can count what the
// console still holds afterwards.
struct Made {
    std::vector<ComPtr<FakeLogResult>> logResults;
    std::vector<ComPtr<ole::IUnknown>> leaves;  // transaction results, log entries, other records
    std::vector<const void*> logs;              // which of the leaves are log entries
    // Storage that by-reference arguments point into; never moved once filled.
    std::vector<std::unique_ptr<ole::IDispatch*>> dispatchSlots;
    std::vector<std::unique_ptr<ole::IUnknown*>> unknownSlots;
    std::vector<std::unique_ptr<ole::VARIANT>> variantSlots;
    std::vector<std::unique_ptr<std::uint8_t[]>> scalarSlots;
    std::vector<BSTR*> stringSlots;  // scalar slots the sink may write a string into

    // What the caller owns after the call: the variants behind references
    // (with whatever the sink wrote back into them), and strings written back.
    void ClearCallerStorage() {
        for (auto& v : variantSlots) ole::VariantClear(v.get());
        for (BSTR* s : stringSlots) ole::SysFreeString(std::exchange(*s, nullptr));
    }
};

ComPtr<FakeTransactionResult> MakeTransaction(FuzzedDataProvider& in, Made& made) {
    auto r = FakeTransactionResult::Make();
    static constexpr TxField kTexts[] = {TxField::ProcessingCode, TxField::TransactionNo,   TxField::TransactionTime,
                                         TxField::TerminalId,     TxField::MerchantId,      TxField::OptionalField,
                                         TxField::CardNo,         TxField::TransactionDate, TxField::Rrn,
                                         TxField::ResponseCode,   TxField::ResponseMsg,     TxField::PcPosStatus,
                                         TxField::OrderId};
    for (TxField f : kTexts) {
        const int how = in.ConsumeIntegralInRange<int>(0, 15);
        if (how == 15)
            r->Fail(f, OddStatus(in), in.ConsumeBool() ? std::optional<rtl::String>(u"no field") : std::nullopt);
        else if (how >= 12)
            r->Set(f, OddText(in));
        else
            r->Set(f, u"f" + rtl::String(1, static_cast<char16_t>(u'a' + static_cast<int>(f) % 26)));
    }
    if (in.ConsumeIntegralInRange<int>(0, 15) == 15)
        r->Fail(TxField::PcPosStatusCode, OddStatus(in));
    else
        r->SetStatusCode(in.ConsumeIntegral<std::int32_t>());
    made.leaves.push_back(ComPtr<ole::IUnknown>(static_cast<ole::IDispatch*>(r.Get())));
    return r;
}

ComPtr<FakeLog> MakeLog(FuzzedDataProvider& in, Made& made) {
    auto l = FakeLog::Make();
    static constexpr LogField kFields[] = {LogField::TransactionNo, LogField::TransactionTime, LogField::Amount,
                                           LogField::CardNo,        LogField::TransactionDate, LogField::Rrn,
                                           LogField::ResponseCode};
    for (LogField f : kFields) {
        const int how = in.ConsumeIntegralInRange<int>(0, 31);
        if (how == 31)
            l->Fail(f, OddStatus(in));
        else if (how >= 28)
            l->Set(f, OddText(in).substr(0, 2000));  // the memo wraps long words slowly
        else
            l->Set(f, u"1");
    }
    made.logs.push_back(static_cast<ole::IDispatch*>(l.Get()));
    made.leaves.push_back(ComPtr<ole::IUnknown>(static_cast<ole::IDispatch*>(l.Get())));
    return l;
}

std::int32_t OddLowerBound(FuzzedDataProvider& in, std::size_t count) {
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
        case 0:
            return INT32_MIN;
        case 1:
            return INT32_MAX - static_cast<std::int32_t>(count);  // the last index is INT32_MAX - 1
        case 2:
            return INT32_MAX;  // one entry at the largest index; more do not fit
        default:
            return in.ConsumeIntegralInRange<std::int32_t>(-3, 3);
    }
}

// An array of the wrong kind for the log list: plain values, or entries of
// the right kind with no type stored at all.
ole::SafeArrayPtr OddArray(FuzzedDataProvider& in, Made& made) {
    static constexpr ole::VARTYPE kTypes[] = {ole::VT_I4, ole::VT_BSTR, ole::VT_VARIANT, ole::VT_DISPATCH,
                                              ole::VT_UNKNOWN};
    const ole::VARTYPE vt = kTypes[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kTypes) - 1)];
    const auto count = in.ConsumeIntegralInRange<ole::ULONG>(0, 3);
    const std::int32_t lower = in.ConsumeIntegralInRange<std::int32_t>(-2, 2);
    ole::SafeArrayPtr array = ole::SafeArrayPtr::Vector(vt, lower, count);
    if (!array) return array;
    for (ole::ULONG i = 0; i < count; ++i) {
        ole::LONG index = lower + static_cast<ole::LONG>(i);
        if (vt == ole::VT_I4) {
            ole::LONG v = in.ConsumeIntegral<std::int32_t>();
            ole::SafeArrayPutElement(array.Get(), &index, &v);
        } else if (vt == ole::VT_BSTR) {
            ole::BStr s(OddText(in).substr(0, 100));
            ole::SafeArrayPutElement(array.Get(), &index, s.Get());
        } else if (vt == ole::VT_VARIANT) {
            ole::Variant v = ole::Variant::Int(7);
            ole::SafeArrayPutElement(array.Get(), &index, v.Ptr());
        } else if (in.ConsumeBool()) {  // an entry, or a hole
            ComPtr<FakeLog> l = MakeLog(in, made);
            ole::SafeArrayPutElement(array.Get(), &index, static_cast<ole::IDispatch*>(l.Get()));
        }
    }
    // No stored type: arrays of object references keep only their feature
    // bit, as some components make them; plain numbers say nothing at all.
    // (Strings or variants with nothing said about them could not even be
    // destroyed rightly, by anyone.)
    if (in.ConsumeBool() && (vt == ole::VT_I4 || vt == ole::VT_DISPATCH || vt == ole::VT_UNKNOWN))
        array.Get()->fFeatures =
            static_cast<ole::USHORT>(array.Get()->fFeatures & ~(ole::FADF_HAVEVARTYPE | ole::FADF_HAVEIID));
    return array;
}

ComPtr<FakeLogResult> MakeLogResult(FuzzedDataProvider& in, Made& made) {
    auto r = FakeLogResult::Make();
    switch (in.ConsumeIntegralInRange<int>(0, 9)) {
        case 0:
            r->SetNullLogs();
            break;
        case 1:
            r->Fail(LogResultField::Logs, OddStatus(in));
            break;
        case 2:
            r->SetLogsArray(OddArray(in, made));
            break;
        default: {
            std::vector<ComPtr<FakeLog>> logs;
            for (std::size_t n = in.ConsumeIntegralInRange<std::size_t>(0, 4); n > 0; --n)
                logs.push_back(MakeLog(in, made));
            const std::int32_t lower = OddLowerBound(in, logs.size());
            const auto shape = static_cast<LogsArray>(in.ConsumeIntegralInRange<int>(0, 2));
            // Bounds whose last index would not fit are not an array anyone can make.
            if (static_cast<std::int64_t>(lower) + static_cast<std::int64_t>(logs.size()) - 1 > INT32_MAX) break;
            r->SetLogs(logs, lower, shape);
        }
    }
    if (in.ConsumeIntegralInRange<int>(0, 15) == 15)
        r->Fail(LogResultField::StatusCode, OddStatus(in));
    else
        r->SetStatusCode(in.ConsumeIntegral<std::int32_t>());
    if (in.ConsumeIntegralInRange<int>(0, 15) == 15)
        r->Fail(LogResultField::StatusText, OddStatus(in));
    else
        r->SetStatusText(OddText(in).substr(0, 1000));
    made.logResults.push_back(r);
    return r;
}

// One record as the object a component would pass: the dispatch of one of
// the result records, or of one the event does not take.
ole::IDispatch* MakeRecord(FuzzedDataProvider& in, Made& made) {
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
            return MakeTransaction(in, made).Get();
        case 1:
            return MakeLogResult(in, made).Get();
        case 2:
            return MakeLog(in, made).Get();
        default: {
            auto other = ole::MakeObject<pcpos::fakes::FakeCardInfo>();
            made.leaves.push_back(ComPtr<ole::IUnknown>(static_cast<ole::IDispatch*>(other.Get())));
            return other.Get();
        }
    }
}

ole::Variant MakeArgument(FuzzedDataProvider& in, Made& made, int depth) {
    switch (in.ConsumeIntegralInRange<int>(0, 15)) {
        case 0:
            return {};
        case 1: {
            ole::VARIANT v{};
            v.vt = ole::VT_NULL;
            return ole::Variant::Attach(v);
        }
        case 2:
            return ole::Variant::Int(in.ConsumeIntegral<std::int32_t>());
        case 3:
            return ole::Variant::Str(OddText(in));
        case 4:
        case 5:
            return ole::Variant::Dispatch(MakeRecord(in, made));
        case 6:
            return ole::Variant::Unknown(MakeRecord(in, made));
        case 7: {
            made.dispatchSlots.push_back(
                std::make_unique<ole::IDispatch*>(in.ConsumeBool() ? MakeRecord(in, made) : nullptr));
            ole::VARIANT v{};
            v.vt = ole::VT_BYREF | ole::VT_DISPATCH;
            v.ppdispVal = made.dispatchSlots.back().get();
            return ole::Variant::Attach(v);
        }
        case 8: {
            made.unknownSlots.push_back(std::make_unique<ole::IUnknown*>(MakeRecord(in, made)));
            ole::VARIANT v{};
            v.vt = ole::VT_BYREF | ole::VT_UNKNOWN;
            v.ppunkVal = made.unknownSlots.back().get();
            return ole::Variant::Attach(v);
        }
        case 9: {
            // A variant by reference holding any of the others (one level deep
            // as components do it, deeper only rarely).
            auto slot = std::make_unique<ole::VARIANT>();
            ole::Variant inner = depth < 2 ? MakeArgument(in, made, depth + 1) : ole::Variant::Int(1);
            *slot = inner.Detach();
            made.variantSlots.push_back(std::move(slot));
            return ole::Variant::RefVariant(made.variantSlots.back().get());
        }
        case 10:
            return ole::Variant::Array(OddArray(in, made));
        case 11: {
            // A record by value: nothing the events take, and copying one would
            // call into its description, which this one does not have.
            ole::VARIANT v{};
            v.vt = ole::VT_RECORD;
            return ole::Variant::Attach(v);
        }
        case 12: {
            // Plain values of types the events never take (numbers: not every
            // runtime names them): I8, DATE, R8, CY, R4, UI4, INT, I1, UI2, UI8,
            // and the ones it does know but no event expects.
            static constexpr ole::VARTYPE kTypes[] = {
                20, 7, 5, 6, 4, 19, 22, 16, 18, 21, ole::VT_ERROR, ole::VT_BOOL, ole::VT_I2, ole::VT_UI1};
            ole::VARIANT v{};
            v.vt = kTypes[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kTypes) - 1)];
            v.llVal = in.ConsumeIntegral<std::int64_t>();
            return ole::Variant::Attach(v);
        }
        case 13: {
            // A reference to a plain value of any type, pointing at zeroed
            // storage: no type reads a wild pointer from it.
            made.scalarSlots.push_back(std::make_unique<std::uint8_t[]>(64));
            ole::VARIANT v{};
            v.vt = static_cast<ole::VARTYPE>(ole::VT_BYREF | in.ConsumeIntegralInRange<int>(0, 0x4F));
            if ((v.vt & ~ole::VT_BYREF) == ole::VT_VARIANT) v.vt = ole::VT_BYREF | ole::VT_I4;  // case 9 does those
            v.byref = made.scalarSlots.back().get();
            if ((v.vt & ~ole::VT_BYREF) == ole::VT_BSTR) made.stringSlots.push_back(static_cast<BSTR*>(v.byref));
            return ole::Variant::Attach(v);
        }
        default: {
            // A type number that no runtime knows.
            ole::VARIANT v{};
            v.vt = static_cast<ole::VARTYPE>(in.ConsumeIntegralInRange<int>(0x50, 0x0FFF));
            return ole::Variant::Attach(v);
        }
    }
}

ole::DISPID MakeDispId(FuzzedDataProvider& in) {
    const auto b = in.ConsumeIntegral<std::uint8_t>();
    if (b < 0xE0) return 16 + b % 7;
    static constexpr ole::DISPID kOdd[] = {0, -1, 1, 15, 23, 1000, -4, INT32_MIN, INT32_MAX};
    return kOdd[b % std::size(kOdd)];
}

// References the console holds on `object` beyond the harness's own one.
ole::ULONG HeldByOthers(ole::IUnknown* object) {
    const ole::ULONG count = object->AddRef();
    object->Release();
    return count - 2;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Never destroyed: at exit the runtime's class table may already be gone
    // before a static window would let go of its registration.
    g_world = new World;
    World& world = *g_world;
    world.app = std::make_unique<toolkit::TApplication>(world.argc, world.argv);
    world.app->SetErrorPresenter([](const rtl::String&, const rtl::String&) { ++g_world->boxes; });
    world.component = std::make_unique<pcpos::fakes::FakePcPosClass>();
    world.component->OnCreate([](pcpos::fakes::FakePcPos& fake) {
        fake.SetText("PcPosDllVersion", u"1.0");
        fake.SetText("GetSerialPort", u"COM1");
    });
    world.form = std::make_unique<TForm1>();
    if (world.boxes != 0 || world.component->InstanceCount() != 1) Broken("the window did not come up");
    // Both handlers assigned, as after a click on each button. The scripted
    // component talks to nobody; the address is loopback all the same.
    TForm1& f = *world.form;
    f.txtIP->SetText(u"127.0.0.1");
    f.Btn_SaleClick(&f);
    f.btnRequestLogsClick(&f);
    if (world.boxes != 0) Broken("the clicks raised an error");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    TForm1& form = *g_world->form;
    const ComPtr<ole::IDispatch> sink = g_world->component->Last()->LastSink();
    if (!sink) Broken("the window has no sink at the component");

    Made made;
    const ole::DISPID dispId = MakeDispId(in);
    std::vector<ole::Variant> args;
    for (int n = in.ConsumeIntegralInRange<int>(0, 3); n > 0; --n) args.push_back(MakeArgument(in, made, 0));

    static const bool trace = std::getenv("FUZZ_EVENTS_TRACE") != nullptr;
    if (trace) {
        std::fprintf(stderr, "event %d:", static_cast<int>(dispId));
        for (const ole::Variant& a : args) std::fprintf(stderr, " vt=0x%04x", static_cast<unsigned>(a.vt()));
        std::fprintf(stderr, "\n");
    }

    MarkBoxes(form);
    g_world->boxes = 0;
    // Straight into the sink, the arguments last to first as a caller lays
    // them out, not copied on the way: a copy would refuse the odd ones
    // before the sink ever saw them.
    std::vector<ole::VARIANT> laidOut;
    for (auto it = args.rbegin(); it != args.rend(); ++it) laidOut.push_back(it->Raw());
    ole::DISPPARAMS params{laidOut.empty() ? nullptr : laidOut.data(), nullptr, static_cast<ole::UINT>(laidOut.size()),
                           0};
    ole::UINT argErr = 0;
    HRESULT hr = ole::S_OK;
    try {
        hr = sink->Invoke(dispId, ole::IID_NULL, ole::LOCALE_USER_DEFAULT, ole::DISPATCH_METHOD, &params, nullptr,
                          nullptr, &argErr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzz_events: %s\n", e.what());
        Broken("a C++ exception came back out of the event sink");
    } catch (...) {
        Broken("a C++ exception came back out of the event sink");
    }
    if (ole::Failed(hr) && argErr >= laidOut.size() && !laidOut.empty())
        Broken("a refused argument's position is wrong");
    // The arguments are the caller's again.
    args.clear();

    const int boxes = g_world->boxes;
    const int untouched = Untouched(form);
    const int allBoxes = static_cast<int>(SaleBoxes(form).size()) + 1;
    if (boxes > 1) Broken("one event raised more than one error");
    if (ole::Failed(hr)) {
        // The sink refused the arguments before any handler ran.
        if (boxes != 0 || untouched != allBoxes) Broken("a refused event still reached the window");
    } else if (dispId == 16) {
        if (boxes == 0 && untouched != 0) Broken("a sale result left boxes unfilled without an error");
    } else if (dispId == 21) {
        if (boxes == 0 && (form.txtResponseCode->Text() == kSentinel || form.txtStatus->Text() == kSentinel))
            Broken("a log result left its status unshown without an error");
    } else if (boxes != 0 || untouched != allBoxes) {
        Broken("an event the window does not handle changed it");
    }

    made.ClearCallerStorage();
    // Every reference given back: the log results first (they hold their
    // entries), then the rest, of which the window may keep one log entry.
    for (auto& r : made.logResults)
        if (HeldByOthers(static_cast<ole::IDispatch*>(r.Get())) != 0) Broken("a log result was not released");
    made.logResults.clear();
    int kept = 0;
    for (auto& leaf : made.leaves) {
        const ole::ULONG held = HeldByOthers(leaf.Get());
        if (held == 0) continue;
        bool isLog = false;
        for (const void* l : made.logs) isLog |= l == static_cast<const void*>(leaf.Get());
        if (held > 1 || !isLog || dispId != 21) Broken("a record was not released");
        ++kept;
    }
    if (kept > 1) Broken("the window kept more than one log entry");
    if (trace) {
        const rtl::String listed = form.txtLogResult->Text();
        std::size_t entries = 0;
        for (std::size_t at = listed.find(u"Amount: "); at != rtl::String::npos; at = listed.find(u"Amount: ", at + 1))
            ++entries;
        std::fprintf(stderr, "  -> status 0x%08x, %d error box(es), %d box(es) untouched, %zu log entries listed\n",
                     static_cast<unsigned>(hr), boxes, untouched, entries);
    }
    return 0;
}
