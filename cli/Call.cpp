// pcpos-cli's `call` and `members`: any member of the component's default
// interface (Members.h), its result read whole (Record.h).
#include <functional>
#include <optional>

#include "Commands.h"
#include "Members.h"
#include "Record.h"
#include "Waiting.h"
#include "rtl/SysUtils.h"

namespace pcpos::cli {

namespace {

using namespace detail;

// What a transaction or log result says of its outcome, read through the
// getters the contract places, as the sale and logs commands read them.
int RecordStatus(RecordKind kind, ole::IDispatch* object) {
    if (kind == RecordKind::Transaction) {
        using R = _PcPosTransactionResult;
        auto* r = static_cast<R*>(object);
        SaleOutcome o;
        o.PcPosStatusCode = Number(r, &R::get_PcPosStatusCode);
        // A negative status decides alone; the response code is not asked for.
        if (o.PcPosStatusCode >= 0) o.ResponseCode = Field(r, &R::get_ResponseCode);
        return SaleExitStatus(o);
    }
    if (kind == RecordKind::LogResult) {
        using R = _PcPosLogResult;
        LogOutcome o;
        o.StatusCode = Number(static_cast<R*>(object), &R::get_StatusCode);
        return LogsExitStatus(o);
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
                           failure = rtl::ExceptionMessage(std::current_exception());
                       }
                   });
    const rtl::String what = rtl::FromUtf8(member.name);
    try {
        // Whether events can arrive is known once the component is there.
        pcPos.Connect();
    } catch (...) {
        ClearHandlers(pcPos);
        ShowError(io.err, rtl::ExceptionMessage(std::current_exception()));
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
        ShowError(io.err, rtl::ExceptionMessage(std::current_exception()));
        return kNotStarted;
    }
    const WaitEnd end = WaitGuarded(waiter, answered, io);
    ClearHandlers(pcPos);
    if (auto status = Unanswered(end, io, options.wait)) return *status;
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
        ShowError(io.err, rtl::ExceptionMessage(std::current_exception()));
        return kNotStarted;
    }
    if (member->async) return RunAsync(pcPos, *member, options, io, interrupts);

    CallResult result;
    try {
        result = member->call(pcPos, options.args);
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
