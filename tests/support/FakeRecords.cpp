#include "support/FakeRecords.h"

namespace pcpos::fakes {

void FieldTable::SetText(int position, BStr value) {
    std::lock_guard lock(mutex_);
    texts_[position] = std::move(value);
}

void FieldTable::SetInt(int position, std::int32_t value) {
    std::lock_guard lock(mutex_);
    ints_[position] = value;
}

void FieldTable::Fail(int position, FieldFailure failure) {
    std::lock_guard lock(mutex_);
    failures_[position] = std::move(failure);
}

void FieldTable::ClearFailure(int position) {
    std::lock_guard lock(mutex_);
    failures_.erase(position);
}

int FieldTable::Reads(int position) const {
    std::lock_guard lock(mutex_);
    auto it = reads_.find(position);
    return it == reads_.end() ? 0 : it->second;
}

int FieldTable::TotalReads() const {
    std::lock_guard lock(mutex_);
    int total = 0;
    for (const auto& [position, n] : reads_) total += n;
    return total;
}

HRESULT FieldTable::Enter(int position) {
    ++reads_[position];
    auto it = failures_.find(position);
    if (it == failures_.end()) return ole::S_OK;
    // A component reports its own failures through the caller's error
    // information; leaving none is just as legal.
    if (it->second.description) ole::SetErrorInfo(*it->second.description);
    return it->second.status;
}

HRESULT FieldTable::ReadText(int position, BStr* out) {
    if (!out) return ole::E_POINTER;
    std::lock_guard lock(mutex_);
    if (HRESULT hr = Enter(position); hr != ole::S_OK) return hr;
    auto it = texts_.find(position);
    *out = it == texts_.end() ? BStr() : it->second;
    return ole::S_OK;
}

HRESULT FieldTable::ReadInt(int position, std::int32_t* out) {
    if (!out) return ole::E_POINTER;
    std::lock_guard lock(mutex_);
    if (HRESULT hr = Enter(position); hr != ole::S_OK) return hr;
    auto it = ints_.find(position);
    *out = it == ints_.end() ? 0 : it->second;
    return ole::S_OK;
}

// --- transaction result

FakeTransactionResult& FakeTransactionResult::Set(TxField field, BStr value) {
    fields_.SetText(static_cast<int>(field), std::move(value));
    return *this;
}
FakeTransactionResult& FakeTransactionResult::SetStatusCode(std::int32_t value) {
    fields_.SetInt(static_cast<int>(TxField::PcPosStatusCode), value);
    return *this;
}
FakeTransactionResult& FakeTransactionResult::Fail(TxField field, HRESULT status,
                                                   std::optional<rtl::String> description) {
    fields_.Fail(static_cast<int>(field), {status, std::move(description)});
    return *this;
}

HRESULT FakeTransactionResult::get_ProcessingCode(BStr* v) { return Text(TxField::ProcessingCode, v); }
HRESULT FakeTransactionResult::get_TransactionNo(BStr* v) { return Text(TxField::TransactionNo, v); }
HRESULT FakeTransactionResult::get_TransactionTime(BStr* v) { return Text(TxField::TransactionTime, v); }
HRESULT FakeTransactionResult::get_TerminalId(BStr* v) { return Text(TxField::TerminalId, v); }
HRESULT FakeTransactionResult::get_MerchantId(BStr* v) { return Text(TxField::MerchantId, v); }
HRESULT FakeTransactionResult::get_OptionalField(BStr* v) { return Text(TxField::OptionalField, v); }
HRESULT FakeTransactionResult::get_CardNo(BStr* v) { return Text(TxField::CardNo, v); }
HRESULT FakeTransactionResult::get_TransactionDate(BStr* v) { return Text(TxField::TransactionDate, v); }
HRESULT FakeTransactionResult::get_Rrn(BStr* v) { return Text(TxField::Rrn, v); }
HRESULT FakeTransactionResult::get_ResponseCode(BStr* v) { return Text(TxField::ResponseCode, v); }
HRESULT FakeTransactionResult::get_ResponseMsg(BStr* v) { return Text(TxField::ResponseMsg, v); }
HRESULT FakeTransactionResult::get_PcPosStatusCode(std::int32_t* v) {
    return fields_.ReadInt(static_cast<int>(TxField::PcPosStatusCode), v);
}
HRESULT FakeTransactionResult::get_PcPosStatus(BStr* v) { return Text(TxField::PcPosStatus, v); }
HRESULT FakeTransactionResult::get_OrderId(BStr* v) { return Text(TxField::OrderId, v); }

// --- log entry

FakeLog& FakeLog::Set(LogField field, BStr value) {
    fields_.SetText(static_cast<int>(field), std::move(value));
    return *this;
}
FakeLog& FakeLog::Fail(LogField field, HRESULT status, std::optional<rtl::String> description) {
    fields_.Fail(static_cast<int>(field), {status, std::move(description)});
    return *this;
}

HRESULT FakeLog::get_TransactionNo(BStr* v) { return Text(LogField::TransactionNo, v); }
HRESULT FakeLog::get_TransactionTime(BStr* v) { return Text(LogField::TransactionTime, v); }
HRESULT FakeLog::get_Amount(BStr* v) { return Text(LogField::Amount, v); }
HRESULT FakeLog::get_CardNo(BStr* v) { return Text(LogField::CardNo, v); }
HRESULT FakeLog::get_TransactionDate(BStr* v) { return Text(LogField::TransactionDate, v); }
HRESULT FakeLog::get_Rrn(BStr* v) { return Text(LogField::Rrn, v); }
HRESULT FakeLog::get_ResponseCode(BStr* v) { return Text(LogField::ResponseCode, v); }

// --- log result

FakeLogResult& FakeLogResult::SetLogs(const std::vector<ComPtr<FakeLog>>& logs, std::int32_t lowerBound) {
    auto array = std::make_unique<ole::SafeArray>(ole::VT_DISPATCH, lowerBound, static_cast<std::uint32_t>(logs.size()));
    for (std::size_t i = 0; i < logs.size(); ++i) {
        const std::int32_t index = lowerBound + static_cast<std::int32_t>(i);
        // Stored as the record interface, the way the component hands entries out.
        _PcPosLog* entry = logs[i].Get();
        ole::OleCheck(ole::SafeArrayPutElement(array.get(), &index, entry));
    }
    return SetLogsArray(std::move(array));
}

FakeLogResult& FakeLogResult::SetLogsArray(std::unique_ptr<ole::SafeArray> logs) {
    std::unique_ptr<ole::SafeArray> old;
    {
        std::lock_guard lock(logsMutex_);
        old = std::exchange(logs_, std::move(logs));
    }
    return *this;
}

FakeLogResult& FakeLogResult::SetStatusCode(std::int32_t value) {
    fields_.SetInt(static_cast<int>(LogResultField::StatusCode), value);
    return *this;
}
FakeLogResult& FakeLogResult::SetStatusText(BStr value) {
    fields_.SetText(static_cast<int>(LogResultField::StatusText), std::move(value));
    return *this;
}
FakeLogResult& FakeLogResult::Fail(LogResultField field, HRESULT status, std::optional<rtl::String> description) {
    fields_.Fail(static_cast<int>(field), {status, std::move(description)});
    return *this;
}

HRESULT FakeLogResult::get_Logs(ole::SafeArray** Value) {
    if (!Value) return ole::E_POINTER;
    *Value = nullptr;
    // Counts the read and applies a scripted failure; the text slot is unused.
    BStr unused;
    if (HRESULT hr = fields_.ReadText(static_cast<int>(LogResultField::Logs), &unused); hr != ole::S_OK) return hr;
    std::lock_guard lock(logsMutex_);
    if (logs_) *Value = new ole::SafeArray(*logs_);
    return ole::S_OK;
}

HRESULT FakeLogResult::get_StatusCode(std::int32_t* Value) {
    return fields_.ReadInt(static_cast<int>(LogResultField::StatusCode), Value);
}

HRESULT FakeLogResult::get_StatusText(BStr* Value) {
    return fields_.ReadText(static_cast<int>(LogResultField::StatusText), Value);
}

}  // namespace pcpos::fakes
