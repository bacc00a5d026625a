#include "Commands.h"

#include <chrono>
#include <exception>
#include <memory>
#include <nlohmann/json.hpp>

#include "Members.h"
#include "Record.h"
#include "ResultFields.h"
#include "automation/Apartment.h"
#include "rtl/Classes.h"
#include "rtl/Errors.h"
#include "rtl/SysUtils.h"

namespace pcpos::cli {

namespace {

using Json = nlohmann::ordered_json;

const rtl::String kLogSeparator = u"\n=====================\n";

// Every field read goes through the adapter's helpers, whatever the
// component's string type is underneath.
template <class Record>
rtl::String Field(Record* record, ole::HRESULT (STDMETHODCALLTYPE Record::*getter)(ole::BSTR*)) {
    return rtl::String(pcpos::ReadText(record, getter));
}
template <class Record>
std::int32_t Number(Record* record, ole::HRESULT (STDMETHODCALLTYPE Record::*getter)(ole::LONG*)) {
    return pcpos::ReadInt(record, getter);
}

std::string U8(const rtl::String& text) { return rtl::ToUtf8(text); }
rtl::String Decimal(std::int32_t value) { return rtl::FromUtf8(std::to_string(value)); }

rtl::String Message(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const rtl::Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return rtl::FromUtf8(e.what());
    } catch (...) {
        return u"Unknown error";
    }
}

// What the window's error box would say.
void ShowError(std::ostream& err, const rtl::String& message) { err << U8(rtl::ErrorBoxText(message)) << '\n'; }

std::string Dump(const Json& json) {
    // Texts the component hands over are not checked for valid UTF-16; a
    // broken one must not cost the whole answer.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

enum class WaitEnd { Answered, Interrupted, ApartmentClosed, Failed, TimedOut };

// Runs the apartment until `answered` (set by an event handler) or a second
// Ctrl+C. The presses arrive on another thread; the abort they ask for is
// posted here, so the adapter is only ever called on its own thread. State
// that posted work touches outlives the wait, which it checks before acting.
class Waiter {
public:
    Waiter(TPcPosActivexControl& pcPos, Output io, Interrupts& interrupts, const char* what, WaitLimit limit)
        : apartment_(ole::Apartment::Current()),
          interrupts_(interrupts),
          state_(std::make_shared<State>()),
          limit_(limit) {
        state_->pcPos = &pcPos;
        state_->err = &io.err;
        state_->what = what;
        std::weak_ptr<ole::Apartment> apartment = apartment_;
        previous_ = interrupts_.Listen([apartment, state = state_](int presses) {
            if (auto a = apartment.lock()) a->Post([state, presses] { state->Press(presses); });
        });
        // An error on the way to a handler (a result of the wrong kind) ends
        // the wait as well: nothing else would.
        ole::SetEventErrorHandler([state = state_](std::exception_ptr e) {
            if (!state->active) return;
            state->eventError = Message(e);
        });
    }
    ~Waiter() {
        ole::SetEventErrorHandler(nullptr);
        interrupts_.Listen(std::move(previous_));
        state_->active = false;
    }
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;

    WaitEnd Wait(const bool& answered) {
        using Clock = std::chrono::steady_clock;
        auto deadline = Clock::now() + limit_.limit;
        bool expired = false;
        while (!answered && !state_->eventError && !state_->leave) {
            if (apartment_->IsClosed()) return WaitEnd::ApartmentClosed;
            const auto now = Clock::now();
            if (now >= deadline) {
                if (expired) return WaitEnd::TimedOut;
                // A component that never answers: ask it to abort, as the
                // operator would, and take its result if it still comes.
                expired = true;
                deadline = now + limit_.grace;
                state_->Expire(limit_);
                continue;
            }
            apartment_->WaitAndRun(std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
        }
        if (answered || state_->eventError) return WaitEnd::Answered;
        return WaitEnd::Interrupted;
    }
    const std::optional<rtl::String>& EventError() const { return state_->eventError; }

private:
    struct State {
        TPcPosActivexControl* pcPos = nullptr;
        std::ostream* err = nullptr;
        const char* what = "";
        bool active = true;
        bool leave = false;
        bool abortAsked = false;
        std::optional<rtl::String> eventError;

        void Press(int presses) {
            if (!active) return;
            if (presses >= 2) {
                leave = true;
                return;
            }
            *err << "Aborting the " << what << "; waiting for its result (Ctrl+C again leaves at once).\n";
            Abort();
        }
        void Expire(const WaitLimit& limit) {
            *err << "No result within " << limit.limit.count() << " s; ";
            if (abortAsked) {
                *err << "the abort asked for is still unanswered; ";
            } else {
                *err << "aborting the " << what << "; ";
            }
            *err << "waiting " << std::chrono::duration<double>(limit.grace).count() << " s more for its result.\n";
            if (!abortAsked) Abort();
        }
        void Abort() {
            abortAsked = true;
            // As a click on the busy sale button: a failing abort is shown and
            // the wait goes on.
            try {
                pcPos->AbortOperation();
            } catch (...) {
                ShowError(*err, Message(std::current_exception()));
            }
        }
    };

    std::shared_ptr<ole::Apartment> apartment_;
    Interrupts& interrupts_;
    std::shared_ptr<State> state_;
    WaitLimit limit_;
    Interrupts::Listener previous_;
};

// Other work on the apartment may fail too; the handler that points into the
// command's frame must still be cleared, so the failure ends the wait here.
WaitEnd WaitGuarded(Waiter& waiter, const bool& answered, Output io) {
    try {
        return waiter.Wait(answered);
    } catch (...) {
        ShowError(io.err, Message(std::current_exception()));
        return WaitEnd::Failed;
    }
}

// The part every waiting command shares once its request has started.
int Interrupted(Output io) {
    io.err << "Interrupted; the result was not awaited.\n";
    return kInterrupted;
}
int TimedOut(Output io, const WaitLimit& limit) {
    ShowError(io.err, u"No result within " + Decimal(static_cast<std::int32_t>(limit.limit.count())) + u" s");
    return kTimedOut;
}
int ApartmentGone(Output io) {
    ShowError(io.err, u"The apartment was closed before the result arrived");
    return kNoAnswer;
}

// A component without a connection for events can never deliver the result:
// a request started anyway would leave its outcome at the terminal (a card
// charged or not) unknown to the caller, so it is not started.
bool HearsResults(TPcPosActivexControl& pcPos, Output io, const char16_t* what) {
    if (pcPos.EventsConnected()) return true;
    ShowError(io.err, u"The payment component offers no events, so the result of the " + rtl::String(what) +
                          u" could never arrive; nothing was started");
    return false;
}

bool HasApartment(Output io) {
    if (ole::Apartment::Current()) return true;
    ShowError(io.err, u"This thread has no apartment for the component's events");
    return false;
}

}  // namespace

SaleOutcome ReadSaleOutcome(_PcPosTransactionResult* r) {
    using R = _PcPosTransactionResult;
    SaleOutcome o;
    o.TransactionNo = Field(r, &R::get_TransactionNo);
    o.OrderId = Field(r, &R::get_OrderId);
    o.TerminalId = Field(r, &R::get_TerminalId);
    o.MerchantId = Field(r, &R::get_MerchantId);
    o.CardNo = Field(r, &R::get_CardNo);
    o.Rrn = Field(r, &R::get_Rrn);
    o.ProcessingCode = Field(r, &R::get_ProcessingCode);
    o.TransactionDate = Field(r, &R::get_TransactionDate);
    o.TransactionTime = Field(r, &R::get_TransactionTime);
    o.ResponseCode = Field(r, &R::get_ResponseCode);
    o.ResponseMsg = Field(r, &R::get_ResponseMsg);
    o.PcPosStatusCode = Number(r, &R::get_PcPosStatusCode);
    o.PcPosStatus = Field(r, &R::get_PcPosStatus);
    o.OptionalField = Field(r, &R::get_OptionalField);
    return o;
}

LogOutcome ReadLogOutcome(_PcPosLogResult* r) {
    using R = _PcPosLogResult;
    using L = _PcPosLog;
    LogOutcome o;
    ole::SafeArrayPtr logs;  // the caller's copy
    ole::OleCheck(r->get_Logs(logs.Put()));
    if (!logs) throw rtl::Exception(u"The payment component's log result holds no list of transactions");
    ole::LONG lower = 0, upper = 0;
    if (ole::HRESULT hr = ole::SafeArrayGetLBound(logs.Get(), 1, &lower); ole::Failed(hr))
        throw ole::EOleSysError(u"The bounds of the transaction list cannot be read: " + ole::StatusText(hr), hr);
    if (ole::HRESULT hr = ole::SafeArrayGetUBound(logs.Get(), 1, &upper); ole::Failed(hr))
        throw ole::EOleSysError(u"The bounds of the transaction list cannot be read: " + ole::StatusText(hr), hr);
    if (upper >= lower) {
        // Elements are fetched as object references; anything else in the
        // array would be written over a pointer.
        if (!logs.HoldsObjectReferences())
            throw rtl::Exception(u"The transaction list does not hold log entries");
        for (std::int64_t index = lower; index <= upper; ++index) {
            auto i = static_cast<ole::LONG>(index);
            ole::IUnknown* element = nullptr;
            if (ole::HRESULT hr = ole::SafeArrayGetElement(logs.Get(), &i, &element); ole::Failed(hr))
                throw ole::EOleSysError(
                    u"Transaction " + Decimal(i) + u" of the list cannot be fetched: " + ole::StatusText(hr), hr);
            if (!element) throw rtl::Exception(u"Transaction " + Decimal(i) + u" of the list is empty");
            // Elements are the entries' own interface pointers.
            auto log = ole::ComPtr<L>::Adopt(static_cast<L*>(static_cast<ole::IDispatch*>(element)));
            LogEntry e;
            e.Amount = Field(log.Get(), &L::get_Amount);
            e.CardNo = Field(log.Get(), &L::get_CardNo);
            e.TransactionNo = Field(log.Get(), &L::get_TransactionNo);
            e.Rrn = Field(log.Get(), &L::get_Rrn);
            e.TransactionDate = Field(log.Get(), &L::get_TransactionDate);
            e.TransactionTime = Field(log.Get(), &L::get_TransactionTime);
            e.ResponseCode = Field(log.Get(), &L::get_ResponseCode);
            o.entries.push_back(std::move(e));
        }
    }
    o.StatusText = Field(r, &R::get_StatusText);
    o.StatusCode = Number(r, &R::get_StatusCode);
    return o;
}

std::string FormatSale(const SaleOutcome& o) {
    // The window's "Response" boxes, in the order OnPcPosResult fills them.
    const std::pair<const char*, rtl::String> lines[] = {
        {"Transaction No", o.TransactionNo},
        {"Order Id", o.OrderId},
        {"Terminal Id", o.TerminalId},
        {"Merchant Id", o.MerchantId},
        {"Card No", o.CardNo},
        {"RRN", o.Rrn},
        {"Processing Code", o.ProcessingCode},
        {"Date and Time",
         u"[ TransactionDate ] \u00BB " + o.TransactionDate + u" [ TransactionTime ] \u00BB " + o.TransactionTime},
        {"Response Code", o.ResponseCode},
        {"Response Message", o.ResponseMsg},
        {"Status", u"[ PcPosStatusCode ] \u00BB " + Decimal(o.PcPosStatusCode) + u" - [ PcPosStatus ] \u00BB " +
                       o.PcPosStatus},
        {"Description", u"[ OptionalField ] \u00BB " + o.OptionalField + u" - [ PcPosStatus ] \u00BB " +
                            o.PcPosStatus + u" - [ ResponseCode ] \u00BB " + o.ResponseCode},
    };
    std::string text;
    for (const auto& [label, value] : lines) text += std::string(label) + ": " + U8(value) + "\n";
    return text;
}

std::string FormatSaleJson(const SaleOutcome& o) {
    Json j;
    j["TransactionNo"] = U8(o.TransactionNo);
    j["OrderId"] = U8(o.OrderId);
    j["TerminalId"] = U8(o.TerminalId);
    j["MerchantId"] = U8(o.MerchantId);
    j["CardNo"] = U8(o.CardNo);
    j["Rrn"] = U8(o.Rrn);
    j["ProcessingCode"] = U8(o.ProcessingCode);
    j["TransactionDate"] = U8(o.TransactionDate);
    j["TransactionTime"] = U8(o.TransactionTime);
    j["ResponseCode"] = U8(o.ResponseCode);
    j["ResponseMsg"] = U8(o.ResponseMsg);
    j["PcPosStatusCode"] = o.PcPosStatusCode;
    j["PcPosStatus"] = U8(o.PcPosStatus);
    j["OptionalField"] = U8(o.OptionalField);
    return Dump(j);
}

std::string FormatLogs(const LogOutcome& o) {
    // The blocks the window appends to its memo, with the terminal's line
    // breaks instead of the memo's CR LF.
    rtl::String text;
    for (std::size_t i = 0; i < o.entries.size(); ++i) {
        const LogEntry& e = o.entries[i];
        text += u"Amount: " + e.Amount + u"\n";
        text += u"Card No: " + e.CardNo + u"\n";
        text += u"TransactionNo: " + e.TransactionNo + u"\n";
        text += u"Rrn: " + e.Rrn + u"\n";
        text += u"TransactionDate: " + e.TransactionDate + u"\n";
        text += u"TransactionTime: " + e.TransactionTime + u"\n";
        text += u"ResponseCode: " + e.ResponseCode + u"\n";
        if (i + 1 != o.entries.size()) text += kLogSeparator;
    }
    // The status as the window's status box shows it, set off from the list.
    if (!o.entries.empty()) text += u"\n";
    text += Decimal(o.StatusCode) + u" - " + o.StatusText + u"\n";
    return U8(text);
}

std::string FormatLogsJson(const LogOutcome& o) {
    Json entries = Json::array();
    for (const LogEntry& e : o.entries) {
        Json j;
        j["Amount"] = U8(e.Amount);
        j["CardNo"] = U8(e.CardNo);
        j["TransactionNo"] = U8(e.TransactionNo);
        j["Rrn"] = U8(e.Rrn);
        j["TransactionDate"] = U8(e.TransactionDate);
        j["TransactionTime"] = U8(e.TransactionTime);
        j["ResponseCode"] = U8(e.ResponseCode);
        entries.push_back(std::move(j));
    }
    Json j;
    j["entries"] = std::move(entries);
    j["StatusCode"] = o.StatusCode;
    j["StatusText"] = U8(o.StatusText);
    return Dump(j);
}

int SaleExitStatus(const SaleOutcome& o) {
    if (o.PcPosStatusCode < 0) return kNoAnswer;
    return o.PcPosStatusCode == 0 && o.ResponseCode == u"00" ? kApproved : kDeclined;
}

int LogsExitStatus(const LogOutcome& o) {
    if (o.StatusCode < 0) return kNoAnswer;
    return o.StatusCode == 0 ? kApproved : kDeclined;
}

void ApplyRequestSettings(TPcPosActivexControl& pcPos, const Connection& c, const std::string& amount) {
    if (!c.serial) {
        pcPos.SetConnectionType(0);
        pcPos.SetIp(rtl::FromUtf8(c.ip));
        pcPos.SetPort(rtl::StrToInt(rtl::FromUtf8(c.port)));
    } else {
        pcPos.SetConnectionType(1);
        pcPos.SetComPortName(rtl::FromUtf8(*c.serial));
    }
    pcPos.SetRetryTimeOut(u"5000,4000,5000");
    pcPos.SetResponseTimeout(u"120000,5000,5000");
    pcPos.SetAmount(rtl::FromUtf8(amount));
}

int RunSale(TPcPosActivexControl& pcPos, const SaleOptions& options, Output io, Interrupts& interrupts) {
    if (!HasApartment(io)) return kNotStarted;
    bool answered = false;
    std::optional<SaleOutcome> outcome;
    std::optional<rtl::String> failure;
    try {
        ApplyRequestSettings(pcPos, options.connection, options.amount);
        pcPos.SetOnSaleResultEvent(TPcPosActivexControlOnSaleResultEvent::FromCallable(
            [&](TObject*, _PcPosTransactionResult* result) {
                if (answered) return;  // one result per sale; a second one is not ours
                answered = true;
                // The result is only ours while the handler runs.
                if (!result) {
                    failure = u"The payment component sent no result for the sale";
                    return;
                }
                try {
                    outcome = ReadSaleOutcome(result);
                } catch (...) {
                    failure = Message(std::current_exception());
                }
            }));
    } catch (...) {
        ShowError(io.err, Message(std::current_exception()));
        return kNotStarted;
    }
    if (!HearsResults(pcPos, io, u"sale")) {
        pcPos.SetOnSaleResultEvent({});
        return kNotStarted;
    }

    Waiter waiter(pcPos, io, interrupts, "sale", options.wait);
    try {
        pcPos.AsyncSaleTransaction();
    } catch (...) {
        pcPos.SetOnSaleResultEvent({});
        ShowError(io.err, Message(std::current_exception()));
        return kNotStarted;
    }
    const WaitEnd end = WaitGuarded(waiter, answered, io);
    pcPos.SetOnSaleResultEvent({});
    if (end == WaitEnd::Interrupted) return Interrupted(io);
    if (end == WaitEnd::TimedOut) return TimedOut(io, options.wait);
    if (end == WaitEnd::ApartmentClosed) return ApartmentGone(io);
    if (end == WaitEnd::Failed) return kNoAnswer;
    if (!outcome) {
        ShowError(io.err, failure ? *failure : waiter.EventError().value_or(u"The sale's result could not be read"));
        return kNoAnswer;
    }
    io.out << (options.json ? FormatSaleJson(*outcome) : FormatSale(*outcome));
    io.out.flush();
    return SaleExitStatus(*outcome);
}

int RunLogs(TPcPosActivexControl& pcPos, const LogsOptions& options, Output io, Interrupts& interrupts) {
    if (!HasApartment(io)) return kNotStarted;
    bool answered = false;
    std::optional<LogOutcome> outcome;
    std::optional<rtl::String> failure;
    std::int32_t count = 0;
    try {
        ApplyRequestSettings(pcPos, options.connection, options.amount);
        pcPos.SetOnLogResultEvent(
            TPcPosActivexControlOnLogResultEvent::FromCallable([&](TObject*, _PcPosLogResult* result) {
                if (answered) return;
                answered = true;
                if (!result) {
                    failure = u"The payment component sent no result for the log request";
                    return;
                }
                try {
                    outcome = ReadLogOutcome(result);
                } catch (...) {
                    failure = Message(std::current_exception());
                }
            }));
        count = rtl::StrToInt(rtl::FromUtf8(options.count));
    } catch (...) {
        pcPos.SetOnLogResultEvent({});
        ShowError(io.err, Message(std::current_exception()));
        return kNotStarted;
    }
    if (!HearsResults(pcPos, io, u"log request")) {
        pcPos.SetOnLogResultEvent({});
        return kNotStarted;
    }

    Waiter waiter(pcPos, io, interrupts, "log request", options.wait);
    try {
        pcPos.AsyncLastTransactions(count, 1);
    } catch (...) {
        pcPos.SetOnLogResultEvent({});
        ShowError(io.err, Message(std::current_exception()));
        return kNotStarted;
    }
    const WaitEnd end = WaitGuarded(waiter, answered, io);
    pcPos.SetOnLogResultEvent({});
    if (end == WaitEnd::Interrupted) return Interrupted(io);
    if (end == WaitEnd::TimedOut) return TimedOut(io, options.wait);
    if (end == WaitEnd::ApartmentClosed) return ApartmentGone(io);
    if (end == WaitEnd::Failed) return kNoAnswer;
    if (!outcome) {
        ShowError(io.err,
                  failure ? *failure : waiter.EventError().value_or(u"The log request's result could not be read"));
        return kNoAnswer;
    }
    io.out << (options.json ? FormatLogsJson(*outcome) : FormatLogs(*outcome));
    io.out.flush();
    return LogsExitStatus(*outcome);
}

int RunVersion(TPcPosActivexControl& pcPos, Output io, const std::function<std::string()>& answeredBy) {
    try {
        // Asked first: a component may register itself as running once it
        // is made, and would then pass for a running instance.
        const std::string source = answeredBy ? answeredBy() : std::string();
        const rtl::String version = pcPos.PcPosDllVersion();
        io.out << U8(version) << '\n';
        if (answeredBy) io.out << "Answered by: " << source << '\n';
    } catch (...) {
        ShowError(io.err, Message(std::current_exception()));
        return kNotStarted;
    }
    io.out.flush();
    return kApproved;
}

int RunPorts(TPcPosActivexControl& pcPos, Output io) {
    try {
        // Split and trimmed as the window fills its port list.
        rtl::TStringList ports;
        ports.SetCommaText(pcPos.GetSerialPort());
        for (const rtl::String& entry : ports.Items()) io.out << U8(rtl::Trim(entry)) << '\n';
    } catch (...) {
        ShowError(io.err, Message(std::current_exception()));
        return kNotStarted;
    }
    io.out.flush();
    return kApproved;
}

namespace {

// What a transaction or log result says of its outcome, read through the
// getters the contract places, as the sale and logs commands read them.
int RecordStatus(RecordKind kind, ole::IDispatch* object) {
    if (kind == RecordKind::Transaction) {
        using R = _PcPosTransactionResult;
        auto* r = static_cast<R*>(object);
        const std::int32_t status = Number(r, &R::get_PcPosStatusCode);
        if (status < 0) return kNoAnswer;
        return status == 0 && Field(r, &R::get_ResponseCode) == u"00" ? kApproved : kDeclined;
    }
    if (kind == RecordKind::LogResult) {
        using R = _PcPosLogResult;
        const std::int32_t status = Number(static_cast<R*>(object), &R::get_StatusCode);
        if (status < 0) return kNoAnswer;
        return status == 0 ? kApproved : kDeclined;
    }
    return kApproved;
}

// A call's answer once read: what to print and the exit status it gives.
struct Answer {
    std::optional<Value> value;  // none: the member gives nothing
    int status = kApproved;
    ole::DISPID event = 0;
};

Answer ReadAnswer(const CallResult& result) {
    Answer a;
    switch (result.kind) {
        case Returns::Nothing:
            break;
        case Returns::Boolean:
            a.value = Value::Bool(result.boolean);
            a.status = result.boolean ? kApproved : kDeclined;
            break;
        case Returns::Text:
            a.value = Value::Str(U8(result.text));
            break;
        case Returns::Integer:
            a.value = Value::Int(result.integer);
            break;
        case Returns::Record:
            if (!result.object)
                throw rtl::Exception(u"The payment component returned no " +
                                     rtl::FromUtf8(RecordTypeName(result.record)));
            a.value = ReadRecord(result.object.Get(), result.record);
            a.status = RecordStatus(result.record, result.object.Get());
            break;
    }
    return a;
}

void PrintAnswer(Output io, const Member& member, const Answer& a, bool json) {
    if (json) {
        Json j;
        j["member"] = member.name;
        if (member.async) {
            j["event"] = EventName(a.event);
            j["dispid"] = a.event;
        }
        if (a.value) j["result"] = ToJson(*a.value);
        io.out << Dump(j);
    } else {
        if (member.async) io.out << "Event: " << EventName(a.event) << " (" << a.event << ")\n";
        if (a.value) io.out << FormatPlain(*a.value);
    }
    io.out.flush();
    // Said apart from the result, so that it never reads as one of its fields.
    if (a.value && a.value->kind == Value::Kind::Record && a.value->fields.empty()) {
        const std::string type = a.value->type.empty() ? RecordTypeName(member.record) : a.value->type;
        if (a.value->described) {
            io.err << "The payment component's type information for " << type << " lists no fields.\n";
        } else {
            io.err << "The payment component describes no fields of " << type << ", and the interface lists none.\n";
        }
    }
}

bool CheckCall(const CallOptions& options, Output io, const Member*& member) {
    member = FindMember(options.member);
    if (!member) {
        io.err << "Unknown member '" << options.member << "'; `pcpos-cli members` lists them.\n";
        return false;
    }
    if (options.args.size() != member->params.size()) {
        const std::string signature = Signature(*member);
        const std::string params = signature.substr(signature.find('(') + 1, signature.size() - signature.find('(') - 2);
        io.err << member->name << " takes " << member->params.size()
               << (member->params.size() == 1 ? " argument" : " arguments")
               << (params.empty() ? "" : " (" + params + ")") << ", " << options.args.size() << " given.\n";
        return false;
    }
    for (const auto& [name, value] : options.sets) {
        const Member* property = FindMember(name);
        if (!property || !property->property) {
            io.err << "--set " << name << ": the component has no such property; `pcpos-cli members` lists them.\n";
            return false;
        }
        if (!property->writable) {
            io.err << "--set " << name << ": the property can only be read.\n";
            return false;
        }
    }
    return true;
}

void ApplyCallSettings(TPcPosActivexControl& pcPos, const CallOptions& options) {
    if (options.connection) {
        ApplyRequestSettings(pcPos, *options.connection, options.amount.value_or(kDefaultAmount));
    } else if (options.amount) {
        pcPos.SetAmount(rtl::FromUtf8(*options.amount));
    }
    for (const auto& [name, value] : options.sets) FindMember(name)->write(pcPos, value);
}

// The seven handlers, each reporting its event to `take`; with `only` set,
// just that one.
using Take = std::function<void(ole::DISPID, ole::IDispatch*, RecordKind, const rtl::String*)>;
void AssignHandlers(TPcPosActivexControl& pcPos, ole::DISPID only, const Take& take) {
    const auto wants = [only](ole::DISPID id) { return only == 0 || only == id; };
    const auto tx = [&take](ole::DISPID id) {
        return [take, id](TObject*, _PcPosTransactionResult* r) { take(id, r, RecordKind::Transaction, nullptr); };
    };
    if (wants(DISPID_SaleResultEvent))
        pcPos.SetOnSaleResultEvent(TPcPosActivexControlOnSaleResultEvent::FromCallable(tx(DISPID_SaleResultEvent)));
    if (wants(DISPID_BillPaymentResultEvent))
        pcPos.SetOnBillPaymentResultEvent(
            TPcPosActivexControlOnBillPaymentResultEvent::FromCallable(tx(DISPID_BillPaymentResultEvent)));
    if (wants(DISPID_InquiriedIdentifiedResultEvent))
        pcPos.SetOnInquiriedIdentifiedResultEvent(TPcPosActivexControlOnInquiriedIdentifiedResultEvent::FromCallable(
            tx(DISPID_InquiriedIdentifiedResultEvent)));
    if (wants(DISPID_GovernmentInquiriedIdentifiedResultEvent))
        pcPos.SetOnGovernmentInquiriedIdentifiedResultEvent(
            TPcPosActivexControlOnGovernmentInquiriedIdentifiedResultEvent::FromCallable(
                tx(DISPID_GovernmentInquiriedIdentifiedResultEvent)));
    if (wants(DISPID_PosDiscoveryEvent))
        pcPos.SetOnPosDiscoveryEvent(TPcPosActivexControlOnPosDiscoveryEvent::FromCallable(
            [take](TObject*, const rtl::String& text) { take(DISPID_PosDiscoveryEvent, nullptr, {}, &text); }));
    if (wants(DISPID_LogResultEvent))
        pcPos.SetOnLogResultEvent(TPcPosActivexControlOnLogResultEvent::FromCallable(
            [take](TObject*, _PcPosLogResult* r) { take(DISPID_LogResultEvent, r, RecordKind::LogResult, nullptr); }));
    if (wants(DISPID_CardInfoResultEvent))
        pcPos.SetOnCardInfoResultEvent(TPcPosActivexControlOnCardInfoResultEvent::FromCallable(
            [take](TObject*, _PcPosCardInfo* r) { take(DISPID_CardInfoResultEvent, r, RecordKind::CardInfo, nullptr); }));
}

void ClearHandlers(TPcPosActivexControl& pcPos) {
    pcPos.SetOnSaleResultEvent({});
    pcPos.SetOnBillPaymentResultEvent({});
    pcPos.SetOnInquiriedIdentifiedResultEvent({});
    pcPos.SetOnGovernmentInquiriedIdentifiedResultEvent({});
    pcPos.SetOnPosDiscoveryEvent({});
    pcPos.SetOnLogResultEvent({});
    pcPos.SetOnCardInfoResultEvent({});
}

int RunAsync(TPcPosActivexControl& pcPos, const Member& member, const CallOptions& options, Output io,
             Interrupts& interrupts) {
    if (!HasApartment(io)) return kNotStarted;
    bool answered = false;
    std::optional<Answer> answer;
    std::optional<rtl::String> failure;
    AssignHandlers(pcPos, member.event,
                   [&](ole::DISPID id, ole::IDispatch* object, RecordKind kind, const rtl::String* text) {
                       if (answered) return;  // one answer per call; a later event is not ours
                       answered = true;
                       // The result is only ours while the handler runs: read it all now.
                       try {
                           CallResult result;
                           if (text) {
                               result.kind = Returns::Text;
                               result.text = *text;
                           } else {
                               result.kind = Returns::Record;
                               result.record = kind;
                               result.object = ole::ComPtr<ole::IDispatch>(object);
                           }
                           Answer a = ReadAnswer(result);
                           a.event = id;
                           answer = std::move(a);
                       } catch (...) {
                           failure = Message(std::current_exception());
                       }
                   });
    const rtl::String what = rtl::FromUtf8(member.name);
    try {
        // Whether events can arrive is known once the component is there.
        pcPos.Connect();
    } catch (...) {
        ClearHandlers(pcPos);
        ShowError(io.err, Message(std::current_exception()));
        return kNotStarted;
    }
    if (!HearsResults(pcPos, io, what.c_str())) {
        ClearHandlers(pcPos);
        return kNotStarted;
    }
    Waiter waiter(pcPos, io, interrupts, member.name, options.wait);
    try {
        member.call(pcPos, options.args);
    } catch (...) {
        ClearHandlers(pcPos);
        ShowError(io.err, Message(std::current_exception()));
        return kNotStarted;
    }
    const WaitEnd end = WaitGuarded(waiter, answered, io);
    ClearHandlers(pcPos);
    if (end == WaitEnd::Interrupted) return Interrupted(io);
    if (end == WaitEnd::TimedOut) return TimedOut(io, options.wait);
    if (end == WaitEnd::ApartmentClosed) return ApartmentGone(io);
    if (end == WaitEnd::Failed) return kNoAnswer;
    if (!answer) {
        ShowError(io.err, failure ? *failure
                                  : waiter.EventError().value_or(u"The result of " + what + u" could not be read"));
        return kNoAnswer;
    }
    PrintAnswer(io, member, *answer, options.json);
    return answer->status;
}

}  // namespace

int RunCall(TPcPosActivexControl& pcPos, const CallOptions& options, Output io, Interrupts& interrupts) {
    const Member* member = nullptr;
    if (!CheckCall(options, io, member)) return kUsage;
    try {
        ApplyCallSettings(pcPos, options);
    } catch (...) {
        ShowError(io.err, Message(std::current_exception()));
        return kNotStarted;
    }
    if (member->async) return RunAsync(pcPos, *member, options, io, interrupts);

    CallResult result;
    try {
        result = member->call(pcPos, options.args);
    } catch (...) {
        ShowError(io.err, Message(std::current_exception()));
        return kNotStarted;
    }
    Answer answer;
    try {
        answer = ReadAnswer(result);
    } catch (...) {
        ShowError(io.err, Message(std::current_exception()));
        return kNoAnswer;
    }
    PrintAnswer(io, *member, answer, options.json);
    return answer.status;
}

int RunMembers(Output io, bool json) {
    if (json) {
        Json list = Json::array();
        for (const Member& m : Members()) {
            Json j;
            j["name"] = m.name;
            j["kind"] = m.property ? "property" : "operation";
            Json params = Json::array();
            for (const Param& p : m.params)
                params.push_back({{"name", p.name}, {"type", p.type == ParamType::Integer ? "integer" : "text"}});
            j["parameters"] = std::move(params);
            j["gives"] = Outcome(m);
            list.push_back(std::move(j));
        }
        io.out << Dump(list);
    } else {
        io.out << "Operations (pcpos-cli call NAME [ARG...]):\n";
        for (const Member& m : Members())
            if (!m.property) io.out << "  " << Signature(m) << " -> " << Outcome(m) << '\n';
        io.out << "Properties (pcpos-cli call NAME reads one; --set NAME=VALUE writes one before a call):\n";
        for (const Member& m : Members())
            if (m.property) io.out << "  " << Signature(m) << ": " << Outcome(m) << '\n';
    }
    io.out.flush();
    return kApproved;
}

}  // namespace pcpos::cli
