#pragma once
// The records the component hands to its host: a transaction result, a log
// result and its entries. They are immutable once made, so a host may keep
// them, read them from any thread and read them again with the same answers.
// Besides the contract's getters, every field (including those without a
// getter slot, such as a sale's Amount) can be read by name through IDispatch.
#include <vector>

#include "PcPosContract.h"
#include "automation/Errors.h"

namespace pcpos::component {

struct TransactionData {
    std::int32_t statusCode = 0;
    rtl::String status;
    rtl::String amount;
    rtl::String orderId;
    rtl::String processingCode;
    rtl::String transactionNo;
    rtl::String transactionDate;
    rtl::String transactionTime;
    rtl::String terminalId;
    rtl::String merchantId;
    rtl::String cardNo;
    rtl::String rrn;
    rtl::String responseCode;
    rtl::String responseMsg;
    rtl::String optionalField;
};

struct LogEntryData {
    rtl::String amount;
    rtl::String cardNo;
    rtl::String transactionNo;
    rtl::String rrn;
    rtl::String transactionDate;
    rtl::String transactionTime;
    rtl::String responseCode;
    rtl::String outcome;
};

struct LogData {
    std::int32_t statusCode = 0;
    rtl::String statusText;
    std::vector<LogEntryData> entries;  // newest first
};

ComPtr<_PcPosTransactionResult> MakeTransactionResult(TransactionData data);
ComPtr<_PcPosLogResult> MakeLogResult(LogData data);

// Lower bound of the array that get_Logs hands out. One, so that code which
// assumes zero fails at once instead of skipping the newest entry.
inline constexpr std::int32_t kLogsLowerBound = 1;

}  // namespace pcpos::component
