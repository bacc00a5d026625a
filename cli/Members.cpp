/*
 * Turns the interface's method and property rows into one table of Member entries, and answers
 * name lookups and descriptions from it. Each entry carries a closure that converts the typed
 * strings to the adapter method's parameter types, calls the method and wraps the answer in a
 * CallResult. The adapter's own return type picks, through Gives, both the announced result kind
 * and the wrapping, so the two agree by construction. The table holds no adapter: one is passed in
 * at each call, so the same entries serve several instances one after another.
 */
#include "Members.h"

#include <algorithm>
#include <cctype>
#include <tuple>
#include <type_traits>
#include <utility>

#include "PcPosMembers.h"
#include "rtl/SysUtils.h"

namespace pcpos::cli {

namespace {

using P = TPcPosActivexControl;
using Call = std::function<CallResult(P&, Arguments)>;

// Numbers go through the window's own conversion, so "1e3" or "12 " fail
// here as they would there.
std::int32_t Int(Arguments a, std::size_t i) { return rtl::StrToInt(rtl::FromUtf8(a[i])); }
rtl::String Text(Arguments a, std::size_t i) { return rtl::FromUtf8(a[i]); }

// The pointer is kept, not the characters, so `name` must outlive the table; the macros in Build()
// pass string literals.
constexpr Param I(const char* name) { return {name, ParamType::Integer}; }
constexpr Param T(const char* name) { return {name, ParamType::Text}; }

CallResult Nothing() { return {}; }
// Tested against VARIANT_FALSE (0) rather than VARIANT_TRUE (-1), so a component that answers 1
// still counts as true.
CallResult Boolean(VariantBool value) {
    CallResult r;
    r.kind = Returns::Boolean;
    r.boolean = value != ole::VARIANT_FALSE;
    return r;
}
CallResult Str(rtl::String value) {
    CallResult r;
    r.kind = Returns::Text;
    r.text = std::move(value);
    return r;
}
CallResult Number(std::int32_t value) {
    CallResult r;
    r.kind = Returns::Integer;
    r.integer = value;
    return r;
}
template <class Record>
CallResult Object(RecordKind kind, ole::ComPtr<Record> record) {
    // The cast is settled at compile time and asks the object nothing. Once the pointer is a plain
    // IDispatch its type no longer tells which record it is, so the kind travels beside it.
    CallResult r;
    r.kind = Returns::Record;
    r.record = kind;
    r.object = ole::ComPtr<ole::IDispatch>(static_cast<ole::IDispatch*>(record.Get()));
    return r;
}

// The common part of operations and properties. Record kind, event and property flags keep their
// defaults here; the callers below set what applies to them.
Member Plain(const char* name, std::vector<Param> params, Returns returns, Call call) {
    Member m;
    m.name = name;
    m.params = std::move(params);
    m.returns = returns;
    m.call = std::move(call);
    return m;
}
// A null `write` marks a read-only property: `writable` stays false and `write` stays an empty
// function, which must be tested before it is called.
Member TextProperty(const char* name, rtl::String (P::*read)(), void (P::*write)(const rtl::String&)) {
    Member m = Plain(name, {}, Returns::Text, [read](P& p, Arguments) { return Str((p.*read)()); });
    m.property = true;
    if (write) {
        m.writable = true;
        m.write = [write](P& p, const std::string& value) { (p.*write)(rtl::FromUtf8(value)); };
    }
    return m;
}
// As TextProperty, but the write converts first, so text that is no integer does not reach the
// setter.
Member IntProperty(const char* name, std::int32_t (P::*read)(), void (P::*write)(std::int32_t)) {
    Member m = Plain(name, {}, Returns::Integer, [read](P& p, Arguments) { return Number((p.*read)()); });
    m.property = true;
    if (write) {
        m.writable = true;
        m.write = [write](P& p, const std::string& value) { (p.*write)(rtl::StrToInt(rtl::FromUtf8(value))); };
    }
    return m;
}

// What the adapter's return type says a member gives.
template <class R>
struct Gives;
// Gives has no general definition, so an adapter method with a new return type does not compile
// until it gets a specialization here. This one has no Of(), because Forward() treats void apart.
template <>
struct Gives<void> {
    static constexpr Returns kind = Returns::Nothing;
    static constexpr RecordKind record = RecordKind::Unknown;
};
template <>
struct Gives<VariantBool> {
    static constexpr Returns kind = Returns::Boolean;
    static constexpr RecordKind record = RecordKind::Unknown;
    static CallResult Of(VariantBool v) { return Boolean(v); }
};
template <>
struct Gives<rtl::String> {
    static constexpr Returns kind = Returns::Text;
    static constexpr RecordKind record = RecordKind::Unknown;
    static CallResult Of(rtl::String v) { return Str(std::move(v)); }
};
// Shared by the record specializations below, which differ only in the interface and its kind.
template <class T, RecordKind Kind>
struct GivesRecord {
    static constexpr Returns kind = Returns::Record;
    static constexpr RecordKind record = Kind;
    static CallResult Of(ole::ComPtr<T> v) { return Object(Kind, std::move(v)); }
};
template <>
struct Gives<ole::ComPtr<_PcPosTransactionResult>> : GivesRecord<_PcPosTransactionResult, RecordKind::Transaction> {};
template <>
struct Gives<ole::ComPtr<_PcPosLogResult>> : GivesRecord<_PcPosLogResult, RecordKind::LogResult> {};
template <>
struct Gives<ole::ComPtr<_PcPosCardInfo>> : GivesRecord<_PcPosCardInfo, RecordKind::CardInfo> {};
template <>
struct Gives<ole::ComPtr<_PcPosAccountsInfo>> : GivesRecord<_PcPosAccountsInfo, RecordKind::AccountsInfo> {};
template <>
struct Gives<ole::ComPtr<_PcPosDeviceInfo>> : GivesRecord<_PcPosDeviceInfo, RecordKind::DeviceInfo> {};

// An argument as the adapter's parameter of that type takes it.
template <class A>
auto Argument(Arguments a, std::size_t i) {
    // The branches return different types, which works only because the one not taken is discarded
    // at compile time. A parameter type other than std::int32_t is handed text.
    if constexpr (std::is_same_v<A, std::int32_t>)
        return Int(a, i);
    else
        return Text(a, i);
}

// Calls the adapter's member with the typed arguments, each converted in
// order (the first that does not convert is the one reported).
template <class R, class... A, std::size_t... I>
CallResult Forward(R (P::*member)(A...), P& p, [[maybe_unused]] Arguments a, std::index_sequence<I...>) {
    // Braces make the conversions run left to right; as plain function arguments their order would
    // be unspecified. The tuple is complete before the member is called, so a failed conversion
    // means no call was made. Decayed types let it own a string that the member takes by const
    // reference. Indexing a span is unchecked, so `a` must hold at least one entry per parameter.
    std::tuple<std::decay_t<A>...> args{Argument<std::decay_t<A>>(a, I)...};
    if constexpr (std::is_void_v<R>) {
        std::apply([&](auto&... v) { (p.*member)(v...); }, args);
        return Nothing();
    } else {
        return Gives<R>::Of(std::apply([&](auto&... v) { return (p.*member)(v...); }, args));
    }
}

template <class R, class... A>
Member Operation(const char* name, std::vector<Param> params, MemberAnswer answer, R (P::*member)(A...)) {
    // Only the member pointer is captured. The index sequence numbers the parameters 0, 1, ... so
    // that Forward() can pair each with its argument.
    Member m = Plain(name, std::move(params), Gives<R>::kind,
                     [member](P& p, Arguments a) { return Forward(member, p, a, std::index_sequence_for<A...>{}); });
    m.record = Gives<R>::record;
    m.async = answer.async;
    m.event = answer.event;
    m.collects = answer.collects;
    return m;
}

std::vector<Member> Build() {
    std::vector<Member> m;
// The row's type word is pasted onto the macro name, so Int picks I() and Text picks T(); another
// word would not compile.
#define PCPOS_CLI_PARAM_Int(name) I(#name)
#define PCPOS_CLI_PARAM_Text(name) T(#name)
#define PCPOS_CLI_PARAM(Type, name) PCPOS_CLI_PARAM_##Type(name)
// A row named AsyncLastTransactions with the integers count and type_ becomes
// Operation("AsyncLastTransactions", {I("count"), I("type_")}, ..., &P::AsyncLastTransactions).
// Text and pointer come from the same token, so they cannot differ.
#define PCPOS_CLI_METHOD(Name, Result, Answer, ...) \
    m.push_back(Operation(#Name, {PCPOS_MAP(PCPOS_CLI_PARAM, __VA_ARGS__)}, member_answer::Answer, &P::Name));
    PCPOS_METHODS(PCPOS_CLI_METHOD)
#define PCPOS_CLI_WRITER_ReadOnly(Name) nullptr
#define PCPOS_CLI_WRITER_ReadWrite(Name) &P::Set##Name
#define PCPOS_CLI_PROPERTY(Name, Type, Access) \
    m.push_back(Type##Property(#Name, &P::Name, PCPOS_CLI_WRITER_##Access(Name)));
    PCPOS_PROPERTIES(PCPOS_CLI_PROPERTY)
#undef PCPOS_CLI_PARAM_Int
#undef PCPOS_CLI_PARAM_Text
#undef PCPOS_CLI_PARAM
#undef PCPOS_CLI_METHOD
#undef PCPOS_CLI_WRITER_ReadOnly
#undef PCPOS_CLI_WRITER_ReadWrite
#undef PCPOS_CLI_PROPERTY
    return m;
}

// The four-iterator form of std::equal gives false for unequal lengths, so a prefix does not
// match. The casts matter because tolower is undefined for a negative char.
bool SameName(const std::string& a, const char* b) {
    const std::string other(b);
    return std::equal(a.begin(), a.end(), other.begin(), other.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::string RecordName(RecordKind kind) { return RecordTypeName(kind); }

}  // namespace

// Built at the first call and not changed afterwards, so pointers to its entries stay valid for
// the rest of the run.
const std::vector<Member>& Members() {
    static const std::vector<Member> members = Build();
    return members;
}

const Member* FindMember(const std::string& name) {
    for (const Member& m : Members())
        if (SameName(name, m.name)) return &m;
    return nullptr;
}

// An id that is none of these, 0 included, gives an empty string and not a null pointer, so
// callers can build a std::string from it directly.
const char* EventName(ole::DISPID dispId) {
    switch (dispId) {
        case DISPID_SaleResultEvent:
            return "SaleResultEvent";
        case DISPID_BillPaymentResultEvent:
            return "BillPaymentResultEvent";
        case DISPID_InquiriedIdentifiedResultEvent:
            return "InquiriedIdentifiedResultEvent";
        case DISPID_GovernmentInquiriedIdentifiedResultEvent:
            return "GovernmentInquiriedIdentifiedResultEvent";
        case DISPID_PosDiscoveryEvent:
            return "PosDiscoveryEvent";
        case DISPID_LogResultEvent:
            return "LogResultEvent";
        case DISPID_CardInfoResultEvent:
            return "CardInfoResultEvent";
        default:
            return "";
    }
}

std::string Signature(const Member& member) {
    if (member.property) return member.name;
    std::string s = std::string(member.name) + "(";
    for (std::size_t i = 0; i < member.params.size(); ++i) {
        if (i) s += ", ";
        s += std::string(member.params[i].name) + ": " +
             (member.params[i].type == ParamType::Integer ? "integer" : "text");
    }
    return s + ")";
}

// The order of the tests decides: `collects` is asked before `async`, so a member with both flags
// gets the collecting text. Event 0 on an async member means that no single event is named for it.
std::string Outcome(const Member& member) {
    if (member.property) {
        std::string type = member.returns == Returns::Integer ? "integer" : "text";
        return type + (member.writable ? ", read and --set" : ", read only");
    }
    if (member.collects)
        return "answers collected from " + std::string(EventName(member.event)) + " (" + std::to_string(member.event) +
               ") for --timeout seconds (default 10)";
    if (member.async) {
        if (member.event != 0)
            return "answered by " + std::string(EventName(member.event)) + " (" + std::to_string(member.event) + ")";
        return "answered by the first of the events 16-22";
    }
    switch (member.returns) {
        case Returns::Boolean:
            return "boolean";
        case Returns::Text:
            return "text";
        case Returns::Integer:
            return "integer";
        case Returns::Record:
            return RecordName(member.record);
        case Returns::Nothing:
            break;
    }
    return "nothing";
}

}  // namespace pcpos::cli
