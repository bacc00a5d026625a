#include "ResultMapping.h"

#include "protocol/CardMask.h"

namespace pcpos::component {

namespace {

namespace proto = pcpos::protocol;

std::string JoinDetail(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return a + "; " + b;
}

ResultStatus StatusOfEnd(ExchangeEnd end) {
    switch (end) {
        case ExchangeEnd::ConnectFailed:
            return ResultStatus::ConnectionFailed;
        case ExchangeEnd::TimedOut:
            return ResultStatus::TimedOut;
        case ExchangeEnd::Aborted:
            return ResultStatus::Aborted;
        case ExchangeEnd::ProtocolError:
            return ResultStatus::ProtocolError;
        case ExchangeEnd::ConnectionLost:
            return ResultStatus::ConnectionLost;
        case ExchangeEnd::Answered:
            break;
    }
    return ResultStatus::TerminalError;  // an answer that is neither result nor error
}

ResultStatus StatusOfSale(proto::SaleOutcome outcome) {
    switch (outcome) {
        case proto::SaleOutcome::approved:
            return ResultStatus::Approved;
        case proto::SaleOutcome::declined:
            return ResultStatus::Declined;
        case proto::SaleOutcome::aborted:
            break;
    }
    return ResultStatus::Aborted;
}

}  // namespace

TransactionData SaleData(const ExchangeOutcome& o, const Settings& s) {
    TransactionData d;
    d.amount = s.amount;
    d.orderId = s.orderId;
    ResultStatus status = StatusOfEnd(o.end);
    std::string optional = o.detail;
    if (o.answer) {
        if (const auto* r = std::get_if<proto::SaleResult>(&*o.answer)) {
            if (o.end == ExchangeEnd::Answered) status = StatusOfSale(r->outcome);
            d.processingCode = rtl::FromUtf8(r->processing_code);
            d.transactionNo = rtl::FromUtf8(r->transaction_no);
            d.transactionDate = rtl::FromUtf8(r->date);
            d.transactionTime = rtl::FromUtf8(r->time);
            d.terminalId = rtl::FromUtf8(r->terminal_id);
            d.merchantId = rtl::FromUtf8(r->merchant_id);
            d.cardNo = rtl::FromUtf8(r->card_no);
            d.rrn = rtl::FromUtf8(r->rrn);
            d.responseCode = rtl::FromUtf8(r->response_code);
            d.responseMsg = rtl::FromUtf8(r->response_msg);
            if (!r->order_id.empty()) d.orderId = rtl::FromUtf8(r->order_id);
            optional = JoinDetail(r->optional_field, o.detail);
        } else if (const auto* e = std::get_if<proto::ErrorResponse>(&*o.answer)) {
            status = ResultStatus::TerminalError;
            optional = JoinDetail(e->code + ": " + e->message, o.detail);
        }
    }
    d.statusCode = static_cast<std::int32_t>(status);
    d.status = ResultStatusText(status);
    d.optionalField = rtl::FromUtf8(optional);
    return d;
}

ExchangeOutcome Masked(const ExchangeOutcome& o) {
    ExchangeOutcome masked{o.end, o.answer, proto::MaskCardNumbers(o.detail)};
    if (masked.answer) proto::MaskCardNumbersIn(*masked.answer);
    return masked;
}

LogData FailedLog(ResultStatus status, const std::string& detail) {
    LogData d;
    d.statusCode = static_cast<std::int32_t>(status);
    d.statusText = ResultStatusText(status);
    if (!detail.empty()) d.statusText += u": " + rtl::FromUtf8(detail);
    return d;
}

LogData LogDataOf(const ExchangeOutcome& o) {
    if (o.end == ExchangeEnd::Answered && o.answer) {
        if (const auto* r = std::get_if<proto::LogResult>(&*o.answer)) {
            LogData d;
            d.statusCode = r->status_code;
            d.statusText = rtl::FromUtf8(r->status_text);
            d.entries.reserve(r->entries.size());
            for (const auto& e : r->entries)
                d.entries.push_back(
                    LogEntryData{rtl::FromUtf8(e.amount), rtl::FromUtf8(e.card_no), rtl::FromUtf8(e.transaction_no),
                                 rtl::FromUtf8(e.rrn), rtl::FromUtf8(e.date), rtl::FromUtf8(e.time),
                                 rtl::FromUtf8(e.response_code), rtl::FromUtf8(proto::ToString(e.outcome))});
            return d;
        }
        if (const auto* e = std::get_if<proto::ErrorResponse>(&*o.answer))
            return FailedLog(ResultStatus::TerminalError, e->code + ": " + e->message);
    }
    return FailedLog(StatusOfEnd(o.end), o.detail);
}

const char16_t* ResultStatusText(ResultStatus status) {
    switch (status) {
        case ResultStatus::Approved:
            return u"approved";
        case ResultStatus::Declined:
            return u"declined";
        case ResultStatus::ConnectionFailed:
            return u"connection failed";
        case ResultStatus::TimedOut:
            return u"timed out";
        case ResultStatus::Aborted:
            return u"aborted";
        case ResultStatus::ProtocolError:
            return u"protocol error";
        case ResultStatus::ConnectionLost:
            return u"connection lost";
        case ResultStatus::TerminalError:
            return u"terminal error";
        case ResultStatus::InvalidRequest:
            return u"invalid request";
    }
    return u"unknown";
}

}  // namespace pcpos::component
