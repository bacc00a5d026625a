/*
 * Serves scripted field values to code that reads result records through their COM getters. The
 * record setters cast a field to its position on the interface and store the value in that
 * record's FieldTable, returning the record so that calls can be chained. A getter makes the same
 * cast and reads through ReadText or ReadInt, which first pass Enter to count the read and apply a
 * scripted failure. The log result also keeps an array of entries under a second mutex, and sends
 * get_Logs through the table first so that its reads are counted and can fail too.
 */
#include "support/FakeRecords.h"

namespace pcpos::fakes {

void FieldTable::SetText(int position, rtl::String value) {
    std::lock_guard lock(mutex_);
    texts_[position] = std::move(value);
}

void FieldTable::SetInt(int position, std::int32_t value) {
    std::lock_guard lock(mutex_);
    ints_[position] = value;
}

// A second failure for the same position replaces the first. Stored values are untouched, so the
// field answers its old value again after ClearFailure.
void FieldTable::Fail(int position, FieldFailure failure) {
    std::lock_guard lock(mutex_);
    failures_[position] = std::move(failure);
}

void FieldTable::ClearFailure(int position) {
    std::lock_guard lock(mutex_);
    failures_.erase(position);
}

// Looks the position up with find, as operator[] would insert an entry and cannot be used on a
// const map. A position never read gives 0.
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

// The caller must already hold mutex_; locking it again here would deadlock, since std::mutex is
// not recursive. The count goes up before the failure lookup, so failed reads count as well: one
// failed and one good read give Reads() == 2. A read with a null out pointer is turned away before
// this and is not counted.
HRESULT FieldTable::Enter(int position) {
    ++reads_[position];
    auto it = failures_.find(position);
    if (it == failures_.end()) return ole::S_OK;
    // A component reports its own failures through the caller's error
    // information; leaving none is just as legal.
    if (it->second.description) ole::SetErrorInfo(*it->second.description);
    // Callers stop on anything but S_OK, so a failure scripted with S_OK still lets the stored
    // value through.
    return it->second.status;
}

HRESULT FieldTable::ReadText(int position, BSTR* out) {
    if (!out) return ole::E_POINTER;
    std::lock_guard lock(mutex_);
    if (HRESULT hr = Enter(position); hr != ole::S_OK) return hr;
    // A text never set is answered as a null BSTR with S_OK, which by COM convention means an
    // empty string.
    auto it = texts_.find(position);
    *out = it == texts_.end() ? nullptr : ole::AllocBstr(it->second);
    return ole::S_OK;
}

HRESULT FieldTable::ReadInt(int position, LONG* out) {
    if (!out) return ole::E_POINTER;
    std::lock_guard lock(mutex_);
    if (HRESULT hr = Enter(position); hr != ole::S_OK) return hr;
    // An integer never set reads as 0 with S_OK.
    auto it = ints_.find(position);
    *out = it == ints_.end() ? 0 : it->second;
    return ole::S_OK;
}

// --- transaction result

FakeTransactionResult& FakeTransactionResult::Set(TxField field, rtl::String value) {
    fields_.SetText(static_cast<int>(field), std::move(value));
    return *this;
}
FakeTransactionResult& FakeTransactionResult::SetStatusCode(std::int32_t value) {
    // Integers live in their own map. A text stored with Set at this same position, 31, would not
    // reach get_PcPosStatusCode.
    fields_.SetInt(static_cast<int>(TxField::PcPosStatusCode), value);
    return *this;
}
FakeTransactionResult& FakeTransactionResult::Fail(TxField field, HRESULT status,
                                                   std::optional<rtl::String> description) {
    // Failures are keyed by position alone, so this works for the integer field as well as the
    // text fields.
    fields_.Fail(static_cast<int>(field), {status, std::move(description)});
    return *this;
}

HRESULT STDMETHODCALLTYPE FakeTransactionResult::get_ProcessingCode(BSTR* v) {
    return Text(TxField::ProcessingCode, v);
}
HRESULT STDMETHODCALLTYPE FakeTransactionResult::get_TransactionNo(BSTR* v) { return Text(TxField::TransactionNo, v); }
HRESULT STDMETHODCALLTYPE FakeTransactionResult::get_TransactionTime(BSTR* v) {
    return Text(TxField::TransactionTime, v);
}
HRESULT STDMETHODCALLTYPE FakeTransactionResult::get_TerminalId(BSTR* v) { return Text(TxField::TerminalId, v); }
HRESULT STDMETHODCALLTYPE FakeTransactionResult::get_MerchantId(BSTR* v) { return Text(TxField::MerchantId, v); }
HRESULT STDMETHODCALLTYPE FakeTransactionResult::get_OptionalField(BSTR* v) { return Text(TxField::OptionalField, v); }
HRESULT STDMETHODCALLTYPE FakeTransactionResult::get_CardNo(BSTR* v) { return Text(TxField::CardNo, v); }
HRESULT STDMETHODCALLTYPE FakeTransactionResult::get_TransactionDate(BSTR* v) {
    return Text(TxField::TransactionDate, v);
}
HRESULT STDMETHODCALLTYPE FakeTransactionResult::get_Rrn(BSTR* v) { return Text(TxField::Rrn, v); }
HRESULT STDMETHODCALLTYPE FakeTransactionResult::get_ResponseCode(BSTR* v) { return Text(TxField::ResponseCode, v); }
HRESULT STDMETHODCALLTYPE FakeTransactionResult::get_ResponseMsg(BSTR* v) { return Text(TxField::ResponseMsg, v); }
HRESULT STDMETHODCALLTYPE FakeTransactionResult::get_PcPosStatusCode(LONG* v) {
    return fields_.ReadInt(static_cast<int>(TxField::PcPosStatusCode), v);
}
HRESULT STDMETHODCALLTYPE FakeTransactionResult::get_PcPosStatus(BSTR* v) { return Text(TxField::PcPosStatus, v); }
HRESULT STDMETHODCALLTYPE FakeTransactionResult::get_OrderId(BSTR* v) { return Text(TxField::OrderId, v); }

// --- log entry

FakeLog& FakeLog::Set(LogField field, rtl::String value) {
    fields_.SetText(static_cast<int>(field), std::move(value));
    return *this;
}
FakeLog& FakeLog::Fail(LogField field, HRESULT status, std::optional<rtl::String> description) {
    fields_.Fail(static_cast<int>(field), {status, std::move(description)});
    return *this;
}

// LogField has its own positions: CardNo is 13 here but 21 in TxField.
HRESULT STDMETHODCALLTYPE FakeLog::get_TransactionNo(BSTR* v) { return Text(LogField::TransactionNo, v); }
HRESULT STDMETHODCALLTYPE FakeLog::get_TransactionTime(BSTR* v) { return Text(LogField::TransactionTime, v); }
HRESULT STDMETHODCALLTYPE FakeLog::get_Amount(BSTR* v) { return Text(LogField::Amount, v); }
HRESULT STDMETHODCALLTYPE FakeLog::get_CardNo(BSTR* v) { return Text(LogField::CardNo, v); }
HRESULT STDMETHODCALLTYPE FakeLog::get_TransactionDate(BSTR* v) { return Text(LogField::TransactionDate, v); }
HRESULT STDMETHODCALLTYPE FakeLog::get_Rrn(BSTR* v) { return Text(LogField::Rrn, v); }
HRESULT STDMETHODCALLTYPE FakeLog::get_ResponseCode(BSTR* v) { return Text(LogField::ResponseCode, v); }

// --- log result

FakeLogResult& FakeLogResult::SetLogs(const std::vector<ComPtr<FakeLog>>& logs, std::int32_t lowerBound,
                                      LogsArray shape) {
    // DispatchBitOnly starts as a VT_DISPATCH array just like Typed; the two part only when the
    // feature bits are cleared below.
    const ole::VARTYPE vt = shape == LogsArray::UnknownBitOnly ? ole::VT_UNKNOWN : ole::VT_DISPATCH;
    ole::SafeArrayPtr array = ole::SafeArrayPtr::Vector(vt, lowerBound, static_cast<ole::ULONG>(logs.size()));
    for (std::size_t i = 0; i < logs.size(); ++i) {
        // Indices count from the lower bound, so three entries with lowerBound 1 go to 1, 2 and 3.
        LONG index = lowerBound + static_cast<LONG>(i);
        // Stored as the record interface, the way the component hands entries out.
        _PcPosLog* entry = logs[i].Get();
        // For interface elements the pointer itself is passed, not its address. The array takes
        // its own reference to each entry.
        ole::OleCheck(ole::SafeArrayPutElement(array.Get(), &index, entry));
    }
    // With both bits gone, only the dispatch or unknown feature bit still tells a reader what the
    // elements are.
    if (shape != LogsArray::Typed)
        array.Get()->fFeatures =
            static_cast<ole::USHORT>(array.Get()->fFeatures & ~(ole::FADF_HAVEVARTYPE | ole::FADF_HAVEIID));
    return SetLogsArray(std::move(array));
}

FakeLogResult& FakeLogResult::SetLogsArray(ole::SafeArrayPtr logs) {
    // Declared outside the locked block so that the previous array is destroyed after logsMutex_
    // is released. Destroying it releases its entries, which may run their destructors.
    ole::SafeArrayPtr old;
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
FakeLogResult& FakeLogResult::SetStatusText(rtl::String value) {
    fields_.SetText(static_cast<int>(LogResultField::StatusText), std::move(value));
    return *this;
}
FakeLogResult& FakeLogResult::Fail(LogResultField field, HRESULT status, std::optional<rtl::String> description) {
    fields_.Fail(static_cast<int>(field), {status, std::move(description)});
    return *this;
}

HRESULT STDMETHODCALLTYPE FakeLogResult::get_Logs(SAFEARRAY** Value) {
    if (!Value) return ole::E_POINTER;
    *Value = nullptr;
    // Counts the read and applies a scripted failure; the text slot is unused.
    ole::BStr unused;
    // The table's lock is taken and released before logsMutex_, so the two are never held
    // together. On a scripted failure the caller's pointer is already null.
    if (HRESULT hr = fields_.ReadText(static_cast<int>(LogResultField::Logs), unused.Put()); hr != ole::S_OK) return hr;
    std::lock_guard lock(logsMutex_);
    // The copy holds its own references to the entries, so a later SetLogsArray does not disturb a
    // caller still reading it.
    if (logs_) return ole::SafeArrayCopy(logs_.Get(), Value);
    return ole::S_OK;
}

HRESULT STDMETHODCALLTYPE FakeLogResult::get_StatusCode(LONG* Value) {
    return fields_.ReadInt(static_cast<int>(LogResultField::StatusCode), Value);
}

HRESULT STDMETHODCALLTYPE FakeLogResult::get_StatusText(BSTR* Value) {
    return fields_.ReadText(static_cast<int>(LogResultField::StatusText), Value);
}

}  // namespace pcpos::fakes
