#include "Members.h"

#include <algorithm>
#include <cctype>

#include "rtl/SysUtils.h"

namespace pcpos::cli {

namespace {

using P = TPcPosActivexControl;
using Call = std::function<CallResult(P&, Arguments)>;

// Numbers go through the window's own conversion, so "1e3" or "12 " fail
// here as they would there.
std::int32_t Int(Arguments a, std::size_t i) { return rtl::StrToInt(rtl::FromUtf8(a[i])); }
rtl::String Text(Arguments a, std::size_t i) { return rtl::FromUtf8(a[i]); }

constexpr Param I(const char* name) { return {name, ParamType::Integer}; }
constexpr Param T(const char* name) { return {name, ParamType::Text}; }

CallResult Nothing() { return {}; }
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
    CallResult r;
    r.kind = Returns::Record;
    r.record = kind;
    r.object = ole::ComPtr<ole::IDispatch>(static_cast<ole::IDispatch*>(record.Get()));
    return r;
}

Member Plain(const char* name, std::vector<Param> params, Returns returns, Call call) {
    Member m;
    m.name = name;
    m.params = std::move(params);
    m.returns = returns;
    m.call = std::move(call);
    return m;
}
Member Sync(const char* name, std::vector<Param> params, RecordKind record, Call call) {
    Member m = Plain(name, std::move(params), Returns::Record, std::move(call));
    m.record = record;
    return m;
}
Member Async(const char* name, std::vector<Param> params, ole::DISPID event, Call call) {
    Member m = Plain(name, std::move(params), Returns::Nothing, std::move(call));
    m.async = true;
    m.event = event;
    return m;
}
Member TextProperty(const char* name, rtl::String (P::*read)(), void (P::*write)(const rtl::String&)) {
    Member m = Plain(name, {}, Returns::Text, [read](P& p, Arguments) { return Str((p.*read)()); });
    m.property = true;
    if (write) {
        m.writable = true;
        m.write = [write](P& p, const std::string& value) { (p.*write)(rtl::FromUtf8(value)); };
    }
    return m;
}
Member IntProperty(const char* name, std::int32_t (P::*read)(), void (P::*write)(std::int32_t)) {
    Member m = Plain(name, {}, Returns::Integer, [read](P& p, Arguments) { return Number((p.*read)()); });
    m.property = true;
    m.writable = true;
    m.write = [write](P& p, const std::string& value) { (p.*write)(rtl::StrToInt(rtl::FromUtf8(value))); };
    return m;
}

constexpr RecordKind kTx = RecordKind::Transaction;
constexpr RecordKind kLogs = RecordKind::LogResult;
// No event the contract names: the first of any answers.
constexpr ole::DISPID kAny = 0;

std::vector<Member> Build() {
    const Returns none = Returns::Nothing, boolean = Returns::Boolean;
    std::vector<Member> m;
    m.push_back(Plain("SetBillInfo", {T("billId"), T("payId")}, none, [](P& p, Arguments a) {
        p.SetBillInfo(Text(a, 0), Text(a, 1));
        return Nothing();
    }));
    m.push_back(
        Plain("SetSaleId", {T("saleId")}, boolean, [](P& p, Arguments a) { return Boolean(p.SetSaleId(Text(a, 0))); }));
    m.push_back(Async("AsyncBillPaymentTransaction", {}, kAny, [](P& p, Arguments) {
        p.AsyncBillPaymentTransaction();
        return Nothing();
    }));
    m.push_back(Plain("SetMultiMerchantsData", {T("multiMerchantValue"), I("multiMerchantMode")}, boolean,
                      [](P& p, Arguments a) { return Boolean(p.SetMultiMerchantsData(Text(a, 0), Int(a, 1))); }));
    m.push_back(Plain("AbortOperation", {}, none, [](P& p, Arguments) {
        p.AbortOperation();
        return Nothing();
    }));
    m.push_back(Async("AsyncSaleTransaction", {}, DISPID_SaleResultEvent, [](P& p, Arguments) {
        p.AsyncSaleTransaction();
        return Nothing();
    }));
    m.push_back(Plain("PcPosSearchPos", {I("Port"), I("tiemout")}, none, [](P& p, Arguments a) {
        p.PcPosSearchPos(Int(a, 0), Int(a, 1));
        return Nothing();
    }));
    m.back().collects = true;
    m.back().event = DISPID_PosDiscoveryEvent;
    m.push_back(Plain("NewPcPos", {}, none, [](P& p, Arguments) {
        p.NewPcPos();
        return Nothing();
    }));
    m.push_back(Plain("GetSerialPort", {}, Returns::Text, [](P& p, Arguments) { return Str(p.GetSerialPort()); }));
    m.push_back(Async("AsyncInquiriedIdentifiedTransaction", {}, kAny, [](P& p, Arguments) {
        p.AsyncInquiriedIdentifiedTransaction();
        return Nothing();
    }));
    m.push_back(Async("AsyncGovernmentInquiriedIdentifiedTransaction", {}, kAny, [](P& p, Arguments) {
        p.AsyncGovernmentInquiriedIdentifiedTransaction();
        return Nothing();
    }));
    m.push_back(Async("AsyncLastTransactions", {I("count"), I("type_")}, DISPID_LogResultEvent, [](P& p, Arguments a) {
        p.AsyncLastTransactions(Int(a, 0), Int(a, 1));
        return Nothing();
    }));
    m.push_back(Plain("SetCardInfo", {T("CardInfo")}, boolean,
                      [](P& p, Arguments a) { return Boolean(p.SetCardInfo(Text(a, 0))); }));
    m.push_back(Async("AsyncCardInfo", {}, kAny, [](P& p, Arguments) {
        p.AsyncCardInfo();
        return Nothing();
    }));
    m.push_back(Plain("StartGettingCardInfo", {}, none, [](P& p, Arguments) {
        p.StartGettingCardInfo();
        return Nothing();
    }));
    m.push_back(Plain("StopGettingCardInfo", {}, none, [](P& p, Arguments) {
        p.StopGettingCardInfo();
        return Nothing();
    }));
    m.push_back(Plain("SetMultiMerchantsDataWithIban",
                      {T("TerminalId"), T("MerchantId"), T("multiMerchantValue"), I("multiMerchantMode")}, boolean,
                      [](P& p, Arguments a) {
                          return Boolean(
                              p.SetMultiMerchantsDataWithIban(Text(a, 0), Text(a, 1), Text(a, 2), Int(a, 3)));
                      }));
    m.push_back(Sync("SyncCardInfo", {}, RecordKind::CardInfo,
                     [](P& p, Arguments) { return Object(RecordKind::CardInfo, p.SyncCardInfo()); }));
    m.push_back(
        Sync("SyncSaleTransaction", {}, kTx, [](P& p, Arguments) { return Object(kTx, p.SyncSaleTransaction()); }));
    m.push_back(Sync("SyncInquiriedIdentifiedTransaction", {}, kTx,
                     [](P& p, Arguments) { return Object(kTx, p.SyncInquiriedIdentifiedTransaction()); }));
    m.push_back(Sync("SyncGovernmentInquiriedIdentifiedTransaction", {}, kTx,
                     [](P& p, Arguments) { return Object(kTx, p.SyncGovernmentInquiriedIdentifiedTransaction()); }));
    m.push_back(Sync("SyncLastTransactions", {I("count"), I("type_")}, kLogs,
                     [](P& p, Arguments a) { return Object(kLogs, p.SyncLastTransactions(Int(a, 0), Int(a, 1))); }));
    m.push_back(Plain("SetOrderId", {T("OrderId")}, boolean,
                      [](P& p, Arguments a) { return Boolean(p.SetOrderId(Text(a, 0))); }));
    m.push_back(Sync("SyncSearch", {}, kLogs, [](P& p, Arguments) { return Object(kLogs, p.SyncSearch()); }));
    m.push_back(Async("AsyncSearch", {}, kAny, [](P& p, Arguments) {
        p.AsyncSearch();
        return Nothing();
    }));
    m.push_back(Sync("SyncLastTransactionsV2", {I("count"), I("type_")}, kLogs,
                     [](P& p, Arguments a) { return Object(kLogs, p.SyncLastTransactionsV2(Int(a, 0), Int(a, 1))); }));
    m.push_back(Async("AsyncLastTransactionsV2", {I("count"), I("type_")}, kAny, [](P& p, Arguments a) {
        p.AsyncLastTransactionsV2(Int(a, 0), Int(a, 1));
        return Nothing();
    }));
    m.push_back(Plain("SetSearchParam", {T("listSearchCodeValue")}, boolean,
                      [](P& p, Arguments a) { return Boolean(p.SetSearchParam(Text(a, 0))); }));
    m.push_back(Sync("SyncBillPaymentTransaction", {}, kTx,
                     [](P& p, Arguments) { return Object(kTx, p.SyncBillPaymentTransaction()); }));
    m.push_back(Sync("SyncGetAccounts", {}, RecordKind::AccountsInfo,
                     [](P& p, Arguments) { return Object(RecordKind::AccountsInfo, p.SyncGetAccounts()); }));
    m.push_back(Async("AsyncGetAccounts", {}, kAny, [](P& p, Arguments) {
        p.AsyncGetAccounts();
        return Nothing();
    }));
    m.push_back(Sync("SyncGetPosDeviceInfo", {}, RecordKind::DeviceInfo,
                     [](P& p, Arguments) { return Object(RecordKind::DeviceInfo, p.SyncGetPosDeviceInfo()); }));
    m.push_back(Async("AsyncGetPosDeviceInfo", {}, kAny, [](P& p, Arguments) {
        p.AsyncGetPosDeviceInfo();
        return Nothing();
    }));
    m.push_back(Sync("SyncFixedDutyTransaction", {}, kTx,
                     [](P& p, Arguments) { return Object(kTx, p.SyncFixedDutyTransaction()); }));
    m.push_back(Async("AsyncFixedDutyTransaction", {}, kAny, [](P& p, Arguments) {
        p.AsyncFixedDutyTransaction();
        return Nothing();
    }));
    m.push_back(Sync("SyncFixedDutyTransaction_2", {I("providerId"), I("serviceCode"), I("count"), T("OrderId")}, kTx,
                     [](P& p, Arguments a) {
                         return Object(kTx, p.SyncFixedDutyTransaction_2(Int(a, 0), Int(a, 1), Int(a, 2), Text(a, 3)));
                     }));
    m.push_back(Async("AsyncFixedDutyTransaction_2", {I("providerId"), I("serviceCode"), I("count"), T("OrderId")},
                      kAny, [](P& p, Arguments a) {
                          p.AsyncFixedDutyTransaction_2(Int(a, 0), Int(a, 1), Int(a, 2), Text(a, 3));
                          return Nothing();
                      }));
    m.push_back(Sync("SyncFoodBasket", {}, kTx, [](P& p, Arguments) { return Object(kTx, p.SyncFoodBasket()); }));
    m.push_back(Async("AsyncFoodBasket", {}, kAny, [](P& p, Arguments) {
        p.AsyncFoodBasket();
        return Nothing();
    }));
    m.push_back(Sync("SyncFoodSafety", {}, kTx, [](P& p, Arguments) { return Object(kTx, p.SyncFoodSafety()); }));
    m.push_back(Async("AsyncFoodSafety", {}, kAny, [](P& p, Arguments) {
        p.AsyncFoodSafety();
        return Nothing();
    }));
    m.push_back(Sync("SyncGovernmentInquiriedIdentifiedTransaction_2", {T("saleIdsInfo"), T("OrderId")}, kTx,
                     [](P& p, Arguments a) {
                         return Object(kTx, p.SyncGovernmentInquiriedIdentifiedTransaction_2(Text(a, 0), Text(a, 1)));
                     }));
    m.push_back(Async("AsyncGovernmentInquiriedIdentifiedTransaction_2", {T("saleIdsInfo"), T("OrderId")}, kAny,
                      [](P& p, Arguments a) {
                          p.AsyncGovernmentInquiriedIdentifiedTransaction_2(Text(a, 0), Text(a, 1));
                          return Nothing();
                      }));

    m.push_back(TextProperty("Ip", &P::Ip, &P::SetIp));
    m.push_back(IntProperty("Port", &P::Port, &P::SetPort));
    m.push_back(TextProperty("RetryTimeOut", &P::RetryTimeOut, &P::SetRetryTimeOut));
    m.push_back(TextProperty("Amount", &P::Amount, &P::SetAmount));
    m.push_back(TextProperty("PcPosDllVersion", &P::PcPosDllVersion, nullptr));
    m.push_back(TextProperty("ResponseTimeout", &P::ResponseTimeout, &P::SetResponseTimeout));
    m.push_back(TextProperty("SerialNo", &P::SerialNo, &P::SetSerialNo));
    m.push_back(TextProperty("ComPortName", &P::ComPortName, &P::SetComPortName));
    m.push_back(IntProperty("ConnectionType", &P::ConnectionType, &P::SetConnectionType));
    return m;
}

bool SameName(const std::string& a, const char* b) {
    const std::string other(b);
    return std::equal(a.begin(), a.end(), other.begin(), other.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::string RecordName(RecordKind kind) { return RecordTypeName(kind); }

}  // namespace

const std::vector<Member>& Members() {
    static const std::vector<Member> members = Build();
    return members;
}

const Member* FindMember(const std::string& name) {
    for (const Member& m : Members())
        if (SameName(name, m.name)) return &m;
    return nullptr;
}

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
