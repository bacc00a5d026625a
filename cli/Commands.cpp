#include "Commands.h"

#include <chrono>
#include <exception>
#include <memory>
#include <nlohmann/json.hpp>

#include "LogWalk.h"
#include "RequestSettings.h"
#include "ResultFields.h"
#include "Shown.h"
#include "Waiting.h"
#include "automation/Apartment.h"
#include "rtl/Classes.h"
#include "rtl/Errors.h"
#include "rtl/SysUtils.h"

namespace pcpos::cli {

namespace {

using namespace detail;

// Starts with a line break although the block before it already ends with one, so a blank line
// stands between a block and the rule.
const rtl::String kLogSeparator = u"\n=====================\n";

}  // namespace

SaleReport ReadSaleReport(_PcPosTransactionResult* r) {
    using R = _PcPosTransactionResult;
    SaleReport o;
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

LogReport ReadLogReport(_PcPosLogResult* r) {
    using R = _PcPosLogResult;
    using L = _PcPosLog;
    LogReport o;
    LogWalk(r).Visit([&](L* log, ole::LONG) {
        LogReportEntry e;
        e.Amount = Field(log, &L::get_Amount);
        e.CardNo = Field(log, &L::get_CardNo);
        e.TransactionNo = Field(log, &L::get_TransactionNo);
        e.Rrn = Field(log, &L::get_Rrn);
        e.TransactionDate = Field(log, &L::get_TransactionDate);
        e.TransactionTime = Field(log, &L::get_TransactionTime);
        e.ResponseCode = Field(log, &L::get_ResponseCode);
        o.entries.push_back(std::move(e));
    });
    o.StatusText = Field(r, &R::get_StatusText);
    o.StatusCode = Number(r, &R::get_StatusCode);
    return o;
}

std::string FormatSale(const SaleReport& o) {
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
        {"Status",
         u"[ PcPosStatusCode ] \u00BB " + Decimal(o.PcPosStatusCode) + u" - [ PcPosStatus ] \u00BB " + o.PcPosStatus},
        {"Description", u"[ OptionalField ] \u00BB " + o.OptionalField + u" - [ PcPosStatus ] \u00BB " + o.PcPosStatus +
                            u" - [ ResponseCode ] \u00BB " + o.ResponseCode},
    };
    std::string text;
    for (const auto& [label, value] : lines) text += std::string(label) + ": " + Shown(U8(value)) + "\n";
    return text;
}

std::string FormatSaleJson(const SaleReport& o) {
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

std::string FormatLogs(const LogReport& o) {
    // The blocks the window appends to its memo, with the terminal's line
    // breaks instead of the memo's CR LF.
    // The terminal's own texts are shown escaped; the line breaks are ours.
    const auto shown = [](const rtl::String& value) { return rtl::FromUtf8(Shown(U8(value))); };
    rtl::String text;
    for (std::size_t i = 0; i < o.entries.size(); ++i) {
        const LogReportEntry& e = o.entries[i];
        text += u"Amount: " + shown(e.Amount) + u"\n";
        text += u"Card No: " + shown(e.CardNo) + u"\n";
        text += u"TransactionNo: " + shown(e.TransactionNo) + u"\n";
        text += u"Rrn: " + shown(e.Rrn) + u"\n";
        text += u"TransactionDate: " + shown(e.TransactionDate) + u"\n";
        text += u"TransactionTime: " + shown(e.TransactionTime) + u"\n";
        text += u"ResponseCode: " + shown(e.ResponseCode) + u"\n";
        if (i + 1 != o.entries.size()) text += kLogSeparator;
    }
    // The status as the window's status box shows it, set off from the list.
    if (!o.entries.empty()) text += u"\n";
    text += Decimal(o.StatusCode) + u" - " + shown(o.StatusText) + u"\n";
    return U8(text);
}

std::string FormatLogsJson(const LogReport& o) {
    Json entries = Json::array();
    for (const LogReportEntry& e : o.entries) {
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

int SaleExitStatus(const SaleReport& o) {
    if (o.PcPosStatusCode < 0) return kNoAnswer;
    return o.PcPosStatusCode == 0 && o.ResponseCode == u"00" ? kApproved : kDeclined;
}

int LogsExitStatus(const LogReport& o) {
    if (o.StatusCode < 0) return kNoAnswer;
    return o.StatusCode == 0 ? kApproved : kDeclined;
}

void ApplyRequestSettings(TPcPosActivexControl& pcPos, const Connection& c, const std::string& amount) {
    RequestSettings settings;
    settings.serial = c.serial.has_value();
    if (!settings.serial) {
        settings.ip = rtl::FromUtf8(c.ip);
        settings.port = rtl::FromUtf8(c.port);
    } else {
        settings.comPortName = rtl::FromUtf8(*c.serial);
    }
    settings.amount = rtl::FromUtf8(amount);
    pcpos::ApplyRequestSettings(pcPos, settings);
}

int RunSale(TPcPosActivexControl& pcPos, const SaleOptions& options, Output io, Interrupts& interrupts) {
    if (!HasApartment(io)) return kNotStarted;
    bool answered = false;
    std::optional<SaleReport> outcome;
    std::optional<rtl::String> failure;
    try {
        ApplyRequestSettings(pcPos, options.connection, options.amount);
        pcPos.SetOnSaleResultEvent(
            TPcPosActivexControlOnSaleResultEvent::FromCallable([&](TObject*, _PcPosTransactionResult* result) {
                if (answered) return;  // one result per sale; a second one is not ours
                answered = true;
                // The result is only ours while the handler runs.
                if (!result) {
                    failure = u"The payment component sent no result for the sale";
                    return;
                }
                try {
                    outcome = ReadSaleReport(result);
                } catch (...) {
                    failure = rtl::ExceptionMessage(std::current_exception());
                }
            }));
    } catch (...) {
        ShowError(io.err, rtl::ExceptionMessage(std::current_exception()));
        return kNotStarted;
    }
    if (!HearsResults(pcPos, io, u"sale")) {
        pcPos.SetOnSaleResultEvent({});
        return kNotStarted;
    }

    Waiter waiter(pcPos, io, interrupts, "sale", options.wait,
                  {"sale: waiting for the terminal's answer", io.terminal && !options.json});
    try {
        pcPos.AsyncSaleTransaction();
    } catch (...) {
        pcPos.SetOnSaleResultEvent({});
        ShowError(io.err, rtl::ExceptionMessage(std::current_exception()));
        return kNotStarted;
    }
    const WaitEnd end = WaitGuarded(waiter, answered, io);
    pcPos.SetOnSaleResultEvent({});
    if (auto status = Unanswered(end, io, options.wait)) return *status;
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
    std::optional<LogReport> outcome;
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
                    outcome = ReadLogReport(result);
                } catch (...) {
                    failure = rtl::ExceptionMessage(std::current_exception());
                }
            }));
        count = rtl::StrToInt(rtl::FromUtf8(options.count));
    } catch (...) {
        pcPos.SetOnLogResultEvent({});
        ShowError(io.err, rtl::ExceptionMessage(std::current_exception()));
        return kNotStarted;
    }
    if (!HearsResults(pcPos, io, u"log request")) {
        pcPos.SetOnLogResultEvent({});
        return kNotStarted;
    }

    Waiter waiter(pcPos, io, interrupts, "log request", options.wait,
                  {"logs: waiting for the terminal's list", io.terminal && !options.json});
    try {
        pcPos.AsyncLastTransactions(count, 1);
    } catch (...) {
        pcPos.SetOnLogResultEvent({});
        ShowError(io.err, rtl::ExceptionMessage(std::current_exception()));
        return kNotStarted;
    }
    const WaitEnd end = WaitGuarded(waiter, answered, io);
    pcPos.SetOnLogResultEvent({});
    if (auto status = Unanswered(end, io, options.wait)) return *status;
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
        io.out << Shown(U8(version)) << '\n';
        if (answeredBy) io.out << "Answered by: " << Shown(source) << '\n';
    } catch (...) {
        ShowError(io.err, rtl::ExceptionMessage(std::current_exception()));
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
        for (const rtl::String& entry : ports.Items()) io.out << Shown(U8(rtl::Trim(entry))) << '\n';
    } catch (...) {
        ShowError(io.err, rtl::ExceptionMessage(std::current_exception()));
        return kNotStarted;
    }
    io.out.flush();
    return kApproved;
}

}  // namespace pcpos::cli
