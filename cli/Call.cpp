// pcpos-cli's `call` and `members`: any member of the component's default
// interface (Members.h), its result read whole (Record.h).
#include <algorithm>
#include <charconv>
#include <functional>
#include <optional>
#include <string>

#include "Commands.h"
#include "Members.h"
#include "Record.h"
#include "Steps.h"
#include "Suggest.h"
#include "Waiting.h"
#include "rtl/SysUtils.h"

namespace pcpos::cli {

namespace {

using namespace detail;

// What a transaction or log result says of its outcome, read through the
// getters the contract places, as the sale and logs commands read them.
int RecordStatus(RecordKind kind, ole::IDispatch* object) {
    // The kind alone picks the interface for the static_cast below; nothing asks the object for
    // it. It must therefore be the kind the object was handed over with, as AssignHandlers pairs
    // them.
    if (kind == RecordKind::Transaction) {
        using R = _PcPosTransactionResult;
        auto* r = static_cast<R*>(object);
        SaleReport o;
        o.PcPosStatusCode = Number(r, &R::get_PcPosStatusCode);
        // A negative status decides alone; the response code is not asked for.
        if (o.PcPosStatusCode >= 0) o.ResponseCode = Field(r, &R::get_ResponseCode);
        return SaleExitStatus(o);
    }
    if (kind == RecordKind::LogResult) {
        using R = _PcPosLogResult;
        LogReport o;
        o.StatusCode = Number(static_cast<R*>(object), &R::get_StatusCode);
        return LogsExitStatus(o);
    }
    // Card info and other records have no status that is read here, so having received one counts
    // as success.
    return kApproved;
}

// A call's answer once read: what to print and the exit status it gives.
struct Answer {
    std::optional<Value> value;  // none: the member gives nothing
    RecordKind record = RecordKind::Unknown;
    // Stays at kApproved for text, integers and members that give nothing; only a boolean or a
    // record can change it.
    int status = kApproved;
    // Filled in by ReadEvent; 0 for the answer of a direct call, and printed only when an event
    // brought the answer.
    ole::DISPID event = 0;
};

// Direct calls and events both come through here, so the same kind of result prints alike and
// gives the same exit status either way. A record result without an object throws, and the callers
// catch that as an answer they could not read.
Answer ReadAnswer(const CallResult& result) {
    Answer a;
    switch (result.kind) {
        case Returns::Nothing:
            break;
        case Returns::Boolean:
            a.value = Value::Bool(result.boolean);
            // A false answer is still printed, but the exit status says declined, so a script can
            // branch on it without parsing the output.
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
            // Kept beside the value because PrintAnswer falls back on it to name the type when the
            // value read carries no type name.
            a.record = result.record;
            a.value = ReadRecord(result.object.Get(), result.record);
            a.status = RecordStatus(result.record, result.object.Get());
            break;
    }
    return a;
}

// As `call` prints an answer; `name` is the member's (or "wait"), `event`
// whether an event brought it.
void PrintAnswer(Output io, const std::string& name, bool event, const Answer& a, bool json) {
    if (json) {
        Json j;
        j["member"] = name;
        if (event) {
            j["event"] = EventName(a.event);
            j["dispid"] = a.event;
        }
        // The key is left out, not set to null, when the member gives nothing.
        if (a.value) j["result"] = ToJson(*a.value);
        io.out << Dump(j);
    } else {
        if (event) io.out << "Event: " << EventName(a.event) << " (" << a.event << ")\n";
        if (a.value) io.out << FormatPlain(*a.value);
    }
    // Flushed per answer: a reader on a pipe gets each one as it arrives, and the note on the
    // error stream below comes after the result it speaks of.
    io.out.flush();
    // Said apart from the result, so that it never reads as one of its fields.
    if (a.value && a.value->kind == Value::Kind::Record && a.value->fields.empty()) {
        const std::string type = Shown(a.value->type.empty() ? RecordTypeName(a.record) : a.value->type);
        if (a.value->described) {
            io.err << "The payment component's type information for " << type << " lists no fields.\n";
        } else {
            io.err << "The payment component describes no fields of " << type << ", and the interface lists none.\n";
        }
    }
}

// The seven handlers, each reporting its event to `take`; with `only` set,
// just that one.
using Take = std::function<void(ole::DISPID, ole::IDispatch*, RecordKind, const rtl::String*)>;
// An `only` of 0 stands for every event. The handlers outlive this call, so each closure holds its
// own copy of `take`; whatever `take` itself captured by reference must stay alive until
// ClearHandlers has run.
void AssignHandlers(TPcPosActivexControl& pcPos, ole::DISPID only, const Take& take) {
    const auto wants = [only](ole::DISPID id) { return only == 0 || only == id; };
    // This helper refers to `take`, but the closure it returns copies it, so nothing points back
    // into this function once it has returned.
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
    // The one event that brings text instead of an object. The pointer passed on is good only
    // while the handler runs, and its not being null is what makes ReadEvent take the text branch.
    if (wants(DISPID_PosDiscoveryEvent))
        pcPos.SetOnPosDiscoveryEvent(TPcPosActivexControlOnPosDiscoveryEvent::FromCallable(
            [take](TObject*, const rtl::String& text) { take(DISPID_PosDiscoveryEvent, nullptr, {}, &text); }));
    if (wants(DISPID_LogResultEvent))
        pcPos.SetOnLogResultEvent(TPcPosActivexControlOnLogResultEvent::FromCallable(
            [take](TObject*, _PcPosLogResult* r) { take(DISPID_LogResultEvent, r, RecordKind::LogResult, nullptr); }));
    if (wants(DISPID_CardInfoResultEvent))
        pcPos.SetOnCardInfoResultEvent(
            TPcPosActivexControlOnCardInfoResultEvent::FromCallable([take](TObject*, _PcPosCardInfo* r) {
                take(DISPID_CardInfoResultEvent, r, RecordKind::CardInfo, nullptr);
            }));
}

// An event's argument read whole, while the handler runs: it is only ours
// until then.
Answer ReadEvent(ole::DISPID id, ole::IDispatch* object, RecordKind kind, const rtl::String* text) {
    // The argument is dressed as a call's result so that ReadAnswer can treat both the same. An
    // event that brings a null object therefore throws there, just as a call returning none does.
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
    return a;
}

// Connects and checks that events can arrive: a request whose answer can
// never come is not started.
bool ReadyForEvents(TPcPosActivexControl& pcPos, Output io, const std::string& what) {
    if (!HasApartment(io)) return false;
    try {
        // Whether events can arrive is known once the component is there.
        pcPos.Connect();
    } catch (...) {
        // Shown and turned into false here because the callers run this check outside any try
        // block. Both answer false with kNotStarted, before a handler is assigned or a request
        // made.
        ShowError(io.err, rtl::ExceptionMessage(std::current_exception()));
        return false;
    }
    return HearsResults(pcPos, io, rtl::FromUtf8(what).c_str());
}

// Starts a request (none for `wait`) and waits for the one event that answers
// it, or for any of the seven with `only` 0; prints it as `name`'s answer.
int Await(TPcPosActivexControl& pcPos, const std::string& name, ole::DISPID only, const std::function<void()>& start,
          bool json, const WaitLimit& wait, Output io, Interrupts& interrupts, const Seen& seen) {
    if (!ReadyForEvents(pcPos, io, name)) return kNotStarted;
    // Kept apart from `answer`: this one says that an event came, the other that it could be read.
    bool answered = false;
    std::optional<Answer> answer;
    std::optional<rtl::String> failure;
    AssignHandlers(pcPos, only, [&](ole::DISPID id, ole::IDispatch* object, RecordKind kind, const rtl::String* text) {
        if (answered) return;  // one answer per call; a later event is not ours
        // Set before the argument is read, so that an unreadable one still ends the wait. With a
        // null record, for example, `answer` stays empty, `failure` holds the message and the call
        // ends with kNoAnswer instead of running into the time limit.
        answered = true;
        try {
            answer = ReadEvent(id, object, kind, text);
        } catch (...) {
            failure = rtl::ExceptionMessage(std::current_exception());
        }
    });
    WaitStyle style;
    style.awaited = name + ": waiting for " + (only != 0 ? std::string(EventName(only)) : std::string("an event"));
    style.show = io.terminal && !json;
    // True only for `wait`, which passes an empty function; CallMember passes one that makes the
    // request.
    style.startedNothing = !start;
    Waiter waiter(pcPos, io, interrupts, name.c_str(), wait, std::move(style));
    try {
        // The handlers are already in place, so an event raised before start returns is kept and
        // not lost.
        if (start) start();
    } catch (...) {
        // The handlers write to locals of this function by reference, so they have to go before it
        // returns, here and after the wait.
        ClearHandlers(pcPos);
        ShowError(io.err, rtl::ExceptionMessage(std::current_exception()));
        return kNotStarted;
    }
    const WaitEnd end = WaitGuarded(waiter, answered, io);
    ClearHandlers(pcPos);
    if (auto status = Unanswered(end, io, wait)) return *status;
    // An event came but left nothing to print. The handler's own error is preferred, then the one
    // the waiter noted, then a general sentence.
    if (!answer) {
        ShowError(io.err, failure ? *failure
                                  : waiter.EventError().value_or(u"The result of " + rtl::FromUtf8(name) +
                                                                 u" could not be read"));
        return kNoAnswer;
    }
    PrintAnswer(io, name, true, *answer, json);
    // Called after printing, with a pointer into the local answer that is good only during the
    // call; null means the event gave no value.
    if (seen) seen(answer->event, answer->value ? &*answer->value : nullptr);
    return answer->status;
}

// A discovery may find several terminals, each answering on its own: the
// answers are printed as they come, for the whole window. No event marks the
// end of a search (a host may take every event 20's text as an address), so
// the window is the search's own time, its second argument in milliseconds,
// and a little more for the last answers to arrive.
constexpr std::chrono::milliseconds kDiscoveryWindow{10000};
constexpr std::chrono::milliseconds kDiscoveryGrace{1000};

struct Window {
    std::chrono::milliseconds length{kDiscoveryWindow};
    bool searchesOwn = false;  // the search's own time, not a guess or --timeout
};

// Without --timeout: the search's time when its second argument reads as a
// positive number, else the fixed window.
Window DiscoveryWindow(const std::vector<std::string>& args) {
    // Without a second argument there is no search time to go by, and the defaults of Window
    // apply: 10 s, not the search's own.
    if (args.size() < 2) return {};
    long long ms = 0;
    const std::string& text = args[1];
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), ms);
    // The whole argument has to be a number: "3000x" stops short of the end, while " 3000" and
    // "+3000" do not parse at all, since from_chars skips neither blanks nor a plus sign. These,
    // and zero or less, fall back to the fixed window.
    if (ec != std::errc() || end != text.data() + text.size() || ms <= 0) return {};
    // A day is far past any search a component would take, and keeps the
    // sum from overflowing.
    ms = std::min(ms, 24LL * 3600 * 1000);
    // An argument of "3000" gives 3000 + 1000 = 4000 ms. The longest window is one day and a
    // second.
    return {std::chrono::milliseconds(ms) + kDiscoveryGrace, true};
}

// Whole seconds read as seconds, anything else in milliseconds: 4000 gives "4 s", 1500 gives "1500
// ms".
std::string ShownLength(std::chrono::milliseconds length) {
    if (length.count() % 1000 == 0) return std::to_string(length.count() / 1000) + " s";
    return std::to_string(length.count()) + " ms";
}

// Where Await keeps one answer and prints it after the wait, this prints inside the handler and
// runs its own loop, so that answers show at once and their number does not end the window.
int Collect(TPcPosActivexControl& pcPos, const Member& member, const CallOptions& options, Output io,
            Interrupts& interrupts) {
    if (!ReadyForEvents(pcPos, io, member.name)) return kNotStarted;
    int answers = 0;
    WaitingLine line;
    AssignHandlers(pcPos, member.event,
                   [&](ole::DISPID id, ole::IDispatch* object, RecordKind kind, const rtl::String* text) {
                       // The progress line is removed first, or the answer would be written onto
                       // the end of it.
                       line.Erase(io.err);
                       try {
                           const Answer a = ReadEvent(id, object, kind, text);
                           PrintAnswer(io, member.name, true, a, options.json);
                           if (options.seen) options.seen(a.event, a.value ? &*a.value : nullptr);
                           // Counted last, so an answer that could not be read is reported as an
                           // error but not counted.
                           ++answers;
                       } catch (...) {
                           ShowError(io.err, rtl::ExceptionMessage(std::current_exception()));
                       }
                   });
    try {
        // What the call itself returns is dropped; the answers come only as events, through the
        // handler above.
        member.call(pcPos, options.args);
    } catch (...) {
        ClearHandlers(pcPos);
        ShowError(io.err, rtl::ExceptionMessage(std::current_exception()));
        return kNotStarted;
    }
    // There is nothing to abort: Ctrl+C ends the window. The press arrives on
    // another thread and is handed to this one through the apartment.
    const auto apartment = ole::Apartment::Current();
    // Shared and not a local, because a task posted by a late key press may run after this
    // function has returned and must still find a flag to set.
    const auto stop = std::make_shared<bool>(false);
    // Weak, so that the listener does not keep the apartment alive, and a press after its end does
    // nothing.
    std::weak_ptr<ole::Apartment> weak = apartment;
    // Listen hands back the listener it replaces, which is put back once the window is over.
    auto previous = interrupts.Listen([weak, stop](int) {
        if (auto a = weak.lock()) a->Post([stop] { *stop = true; });
    });
    // A --timeout wins over the search's own time, even when it is shorter.
    const Window window = options.wait.given ? Window{options.wait.limit, false} : DiscoveryWindow(options.args);
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + window.length;
    // As a wait for one answer shows itself on a terminal (Waiting.h).
    const bool show = io.terminal && !options.json;
    auto tick = start + std::chrono::seconds(1);
    bool failed = false;
    try {
        // Ends on Ctrl+C, at the deadline or when the apartment closes. The handlers run inside
        // WaitAndRun, so the conditions are looked at again after each of its returns.
        for (auto now = start; !*stop && now < deadline && !apartment->IsClosed();
             now = std::chrono::steady_clock::now()) {
            if (show && now >= tick) {
                const auto waited = std::chrono::duration_cast<std::chrono::seconds>(now - start);
                line.Show(io.err, std::string(member.name) + ": collecting answers: " + std::to_string(waited.count()) +
                                      " s of " + ShownLength(window.length) + ", " + std::to_string(answers) +
                                      " so far; Ctrl+C ends");
                // Counted from the start and not from now, so that delays do not add up: a line
                // drawn at 3.2 s says 3 s and the next is due at 4 s. The new tick also lies after
                // `now`, which keeps the wait below positive.
                tick = start + waited + std::chrono::seconds(1);
            }
            const auto until = show ? std::min(deadline, tick) : deadline;
            // Rounded up: with 0.4 ms left, rounding down would ask for a wait of 0 ms and the
            // loop would spin until the deadline.
            apartment->WaitAndRun(std::chrono::ceil<std::chrono::milliseconds>(until - now));
        }
    } catch (...) {
        line.Erase(io.err);
        ShowError(io.err, rtl::ExceptionMessage(std::current_exception()));
        // Only noted here, so that a failure passes through the same cleanup below as a normal
        // end.
        failed = true;
    }
    line.Erase(io.err);
    interrupts.Listen(std::move(previous));
    ClearHandlers(pcPos);
    // Tested first, so an interrupted search reports kInterrupted even if answers had come or the
    // loop had failed.
    if (*stop) {
        io.err << "Interrupted; " << answers << (answers == 1 ? " answer" : " answers") << " before the end of the "
               << ShownLength(window.length) << ".\n";
        return kInterrupted;
    }
    // Answers already printed do not make up for a loop that broke off.
    if (failed) return kNoAnswer;
    if (answers == 0) {
        // The window here includes the extra second, so naming it would puzzle the user: a search
        // of 3000 ms would be reported as "4 s".
        if (window.searchesOwn)
            io.err << "No terminal answered the search.\n";
        else
            io.err << "No terminal answered within " << ShownLength(window.length) << ".\n";
        return kDeclined;
    }
    return kApproved;
}

}  // namespace

namespace detail {

// Checks the words of the call against the member table without touching the component, and
// reports only the first thing wrong. `member` is set as soon as the name is found, even if a
// later check fails. `alsoKnown` adds names to the suggestions only; it does not make them
// callable.
bool CheckCall(const CallOptions& options, std::ostream& err, const Member*& member,
               const std::vector<std::string>& alsoKnown) {
    member = FindMember(options.member);
    if (!member) {
        std::vector<std::string> names = alsoKnown;
        for (const Member& m : Members()) names.emplace_back(m.name);
        const std::string nearest = DidYouMean(NearestNames(options.member, names));
        err << "Unknown member '" << Shown(options.member) << "'" << (nearest.empty() ? ";" : nearest)
            << " `pcpos-cli members` lists them.\n";
        return false;
    }
    if (options.args.size() != member->params.size()) {
        const std::string signature = Signature(*member);
        // Cuts out what stands between the brackets: "Pay(ip, port)" has 13 characters with the
        // bracket at 3, so 13 - 3 - 2 = 8 characters from position 4 give "ip, port".
        const std::string params =
            signature.substr(signature.find('(') + 1, signature.size() - signature.find('(') - 2);
        err << member->name << " takes " << member->params.size()
            << (member->params.size() == 1 ? " argument" : " arguments") << (params.empty() ? "" : " (" + params + ")")
            << ", " << options.args.size() << " given.\n";
        return false;
    }
    // CallMember looks these names up again and writes through the result without a null test, so
    // each must pass here first. The values are not looked at; a bad one shows when it is written.
    for (const auto& [name, value] : options.sets) {
        const Member* property = FindMember(name);
        if (!property || !property->property) {
            // Only writable properties are suggested, since a read-only one would be refused by
            // the next check.
            std::vector<std::string> writable;
            for (const Member& m : Members())
                if (m.writable) writable.emplace_back(m.name);
            const std::string nearest = DidYouMean(NearestNames(name, writable));
            err << "--set " << Shown(name) << ": the component has no such property"
                << (nearest.empty() ? ";" : nearest) << " `pcpos-cli members` lists them.\n";
            return false;
        }
        if (!property->writable) {
            err << "--set " << name << ": the property can only be read.\n";
            return false;
        }
    }
    return true;
}

// With neither a connection nor an amount, the component keeps the settings it has. An
// address-only connection changes the address and leaves the other connection settings alone.
void ApplySettings(TPcPosActivexControl& pcPos, const std::optional<Connection>& connection,
                   const std::optional<std::string>& amount) {
    if (connection && connection->ipOnly) {
        pcPos.SetIp(rtl::FromUtf8(connection->ip));
        if (amount) pcPos.SetAmount(rtl::FromUtf8(*amount));
    } else if (connection) {
        // Unlike the other branches, this one sets an amount even when none was given: the default
        // one.
        ApplyRequestSettings(pcPos, *connection, amount.value_or(kDefaultAmount));
    } else if (amount) {
        pcPos.SetAmount(rtl::FromUtf8(*amount));
    }
}

// Clears every handler AssignHandlers can set, whichever it did set. An event added there must be
// added here too, or its closure would outlive the locals it refers to.
void ClearHandlers(TPcPosActivexControl& pcPos) {
    pcPos.SetOnSaleResultEvent({});
    pcPos.SetOnBillPaymentResultEvent({});
    pcPos.SetOnInquiriedIdentifiedResultEvent({});
    pcPos.SetOnGovernmentInquiriedIdentifiedResultEvent({});
    pcPos.SetOnPosDiscoveryEvent({});
    pcPos.SetOnLogResultEvent({});
    pcPos.SetOnCardInfoResultEvent({});
}

// Returns with the handlers still in place, which is why the closure copies all it needs. They
// stay until ClearHandlers is called or others replace them.
void ShowEvents(TPcPosActivexControl& pcPos, bool json, Output io, const Printer& around) {
    AssignHandlers(
        pcPos, 0, [json, io, around](ole::DISPID id, ole::IDispatch* object, RecordKind kind, const rtl::String* text) {
            // Read here, on the apartment's thread, while the argument is ours;
            // only the printing is handed to `around`.
            std::optional<Answer> answer;
            std::optional<rtl::String> failure;
            try {
                answer = ReadEvent(id, object, kind, text);
            } catch (...) {
                failure = rtl::ExceptionMessage(std::current_exception());
            }
            // Refers to locals of the handler, so `around` has to run it before returning and must
            // not keep it for later.
            const std::function<void()> print = [&] {
                if (answer) {
                    PrintAnswer(io, "wait", true, *answer, json);
                } else {
                    // Exactly one of the two is set by the block above, so without an answer there
                    // is a failure to show.
                    ShowError(io.err, *failure);
                }
            };
            if (around) {
                around(print);
            } else {
                print();
            }
        });
}

int CallMember(TPcPosActivexControl& pcPos, const Member& member, const CallOptions& options, Output io,
               Interrupts& interrupts) {
    try {
        ApplySettings(pcPos, options.connection, options.amount);
        // Written after the connection and the amount, so a --set of the same property has the
        // last word. The names must have passed CheckCall.
        for (const auto& [name, value] : options.sets) FindMember(name)->write(pcPos, value);
    } catch (...) {
        ShowError(io.err, rtl::ExceptionMessage(std::current_exception()));
        return kNotStarted;
    }
    // Tested before `async`, so that a member marked as both collects its answers and does not
    // stop at the first.
    if (member.collects) return Collect(pcPos, member, options, io, interrupts);
    if (member.async)
        return Await(
            pcPos, member.name, member.event, [&] { member.call(pcPos, options.args); }, options.json, options.wait, io,
            interrupts, options.seen);

    CallResult result;
    try {
        // The call and the reading of its result are guarded apart because they mean different
        // things to the user: a throw here gives kNotStarted, while one below gives kNoAnswer,
        // when the member has already run.
        result = member.call(pcPos, options.args);
    } catch (...) {
        ShowError(io.err, rtl::ExceptionMessage(std::current_exception()));
        return kNotStarted;
    }
    Answer answer;
    try {
        answer = ReadAnswer(result);
    } catch (...) {
        ShowError(io.err, rtl::ExceptionMessage(std::current_exception()));
        return kNoAnswer;
    }
    PrintAnswer(io, member.name, false, answer, options.json);
    // The 0 tells the receiver that no event brought this value.
    if (options.seen) options.seen(0, answer.value ? &*answer.value : nullptr);
    return answer.status;
}

int WaitForEvent(TPcPosActivexControl& pcPos, ole::DISPID event, bool json, const WaitLimit& wait, Output io,
                 Interrupts& interrupts, const Seen& seen) {
    // The empty function makes no request, so only an event from elsewhere can end this wait
    // before its limit; an `event` of 0 accepts whichever comes first.
    return Await(pcPos, "wait", event, {}, json, wait, io, interrupts, seen);
}

}  // namespace detail

int RunCall(TPcPosActivexControl& pcPos, const CallOptions& options, Output io, Interrupts& interrupts) {
    const Member* member = nullptr;
    // A mistyped call ends here, before any setting is written to the component.
    if (!CheckCall(options, io.err, member)) return kUsage;
    return CallMember(pcPos, *member, options, io, interrupts);
}

int RunMembers(Output io, bool json) {
    if (json) {
        Json list = Json::array();
        for (const Member& m : Members()) {
            Json j;
            j["name"] = m.name;
            j["kind"] = m.property ? "property" : "operation";
            // An explicit array, so that a member without parameters lists [] and not null.
            Json params = Json::array();
            for (const Param& p : m.params)
                params.push_back({{"name", p.name}, {"type", p.type == ParamType::Integer ? "integer" : "text"}});
            j["parameters"] = std::move(params);
            j["gives"] = Outcome(m);
            list.push_back(std::move(j));
        }
        io.out << Dump(list);
    } else {
        // Two passes over the table group the operations before the properties; the JSON form
        // keeps the table's order and marks each entry's kind instead.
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
