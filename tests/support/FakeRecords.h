#pragma once
// Stand-ins for the component's result records. Each one serves the fields a
// test gives it, counts how often every field is read (so a test can prove a
// value was read once, or not at all) and can fail any field on demand.
// Fields are named by their position on the record's interface.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "PcPosActivex_TLB.h"

namespace pcpos::fakes {

// How a scripted member fails: the status it returns and, when given, the
// description it leaves in the calling thread's error information.
struct FieldFailure {
    HRESULT status = ole::E_FAIL;
    std::optional<rtl::String> description;
};

// The IDispatch part every record carries; the console never calls it.
template <class I>
class RecordObject : public ole::ComObject<I> {
public:
    HRESULT GetTypeInfoCount(std::uint32_t* pctinfo) override {
        if (!pctinfo) return ole::E_POINTER;
        *pctinfo = 0;
        return ole::S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t, ole::Lcid, void** pptinfo) override {
        if (pptinfo) *pptinfo = nullptr;
        return ole::E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(const Guid&, const char16_t* const*, std::uint32_t, ole::Lcid, ole::DispId*) override {
        return ole::E_NOTIMPL;
    }
    HRESULT Invoke(ole::DispId, const Guid&, ole::Lcid, std::uint16_t, ole::DispParams*, ole::Variant*,
                   ole::ExcepInfo*, std::uint32_t*) override {
        return ole::E_NOTIMPL;
    }
};

// Field store shared by the records: texts and integers by position, reads
// counted, failures scripted. Thread-safe, because results may be read on a
// worker while the test thread inspects them.
class FieldTable {
public:
    void SetText(int position, BStr value);
    void SetInt(int position, std::int32_t value);
    void Fail(int position, FieldFailure failure);
    void ClearFailure(int position);
    int Reads(int position) const;
    int TotalReads() const;

    HRESULT ReadText(int position, BStr* out);
    HRESULT ReadInt(int position, std::int32_t* out);

private:
    HRESULT Enter(int position);

    mutable std::mutex mutex_;
    std::map<int, BStr> texts_;
    std::map<int, std::int32_t> ints_;
    std::map<int, FieldFailure> failures_;
    std::map<int, int> reads_;
};

// Positions of the transaction record's fields.
enum class TxField : int {
    ProcessingCode = 5,
    TransactionNo = 7,
    TransactionTime = 9,
    TerminalId = 13,
    MerchantId = 15,
    OptionalField = 17,
    CardNo = 21,
    TransactionDate = 23,
    Rrn = 25,
    ResponseCode = 27,
    ResponseMsg = 29,
    PcPosStatusCode = 31,  // the one integer field
    PcPosStatus = 33,
    OrderId = 34,
};

class FakeTransactionResult final : public RecordObject<_PcPosTransactionResult> {
public:
    static ComPtr<FakeTransactionResult> Make() { return ole::MakeObject<FakeTransactionResult>(); }

    // Text fields; PcPosStatusCode takes SetStatusCode.
    FakeTransactionResult& Set(TxField field, BStr value);
    FakeTransactionResult& SetStatusCode(std::int32_t value);
    FakeTransactionResult& Fail(TxField field, HRESULT status, std::optional<rtl::String> description = {});
    int Reads(TxField field) const { return fields_.Reads(static_cast<int>(field)); }
    int TotalReads() const { return fields_.TotalReads(); }

    HRESULT get_ProcessingCode(BStr* Value) override;
    HRESULT get_TransactionNo(BStr* Value) override;
    HRESULT get_TransactionTime(BStr* Value) override;
    HRESULT get_TerminalId(BStr* Value) override;
    HRESULT get_MerchantId(BStr* Value) override;
    HRESULT get_OptionalField(BStr* Value) override;
    HRESULT get_CardNo(BStr* Value) override;
    HRESULT get_TransactionDate(BStr* Value) override;
    HRESULT get_Rrn(BStr* Value) override;
    HRESULT get_ResponseCode(BStr* Value) override;
    HRESULT get_ResponseMsg(BStr* Value) override;
    HRESULT get_PcPosStatusCode(std::int32_t* Value) override;
    HRESULT get_PcPosStatus(BStr* Value) override;
    HRESULT get_OrderId(BStr* Value) override;

#define PCPOS_FAKE_RESERVED(n) \
    HRESULT Reserved##n() override { return ole::E_NOTIMPL; }
    PCPOS_FAKE_RESERVED(1) PCPOS_FAKE_RESERVED(2) PCPOS_FAKE_RESERVED(3) PCPOS_FAKE_RESERVED(4)
    PCPOS_FAKE_RESERVED(6) PCPOS_FAKE_RESERVED(8) PCPOS_FAKE_RESERVED(10) PCPOS_FAKE_RESERVED(11)
    PCPOS_FAKE_RESERVED(12) PCPOS_FAKE_RESERVED(14) PCPOS_FAKE_RESERVED(16) PCPOS_FAKE_RESERVED(18)
    PCPOS_FAKE_RESERVED(19) PCPOS_FAKE_RESERVED(20) PCPOS_FAKE_RESERVED(22) PCPOS_FAKE_RESERVED(24)
    PCPOS_FAKE_RESERVED(26) PCPOS_FAKE_RESERVED(28) PCPOS_FAKE_RESERVED(30) PCPOS_FAKE_RESERVED(32)
    PCPOS_FAKE_RESERVED(35)

private:
    HRESULT Text(TxField field, BStr* out) { return fields_.ReadText(static_cast<int>(field), out); }
    FieldTable fields_;
};

// Positions of a log entry's fields.
enum class LogField : int {
    TransactionNo = 7,
    TransactionTime = 9,
    Amount = 11,
    CardNo = 13,
    TransactionDate = 15,
    Rrn = 17,
    ResponseCode = 19,
};

class FakeLog final : public RecordObject<_PcPosLog> {
public:
    static ComPtr<FakeLog> Make() { return ole::MakeObject<FakeLog>(); }

    FakeLog& Set(LogField field, BStr value);
    FakeLog& Fail(LogField field, HRESULT status, std::optional<rtl::String> description = {});
    int Reads(LogField field) const { return fields_.Reads(static_cast<int>(field)); }
    int TotalReads() const { return fields_.TotalReads(); }

    HRESULT get_TransactionNo(BStr* Value) override;
    HRESULT get_TransactionTime(BStr* Value) override;
    HRESULT get_Amount(BStr* Value) override;
    HRESULT get_CardNo(BStr* Value) override;
    HRESULT get_TransactionDate(BStr* Value) override;
    HRESULT get_Rrn(BStr* Value) override;
    HRESULT get_ResponseCode(BStr* Value) override;

    PCPOS_FAKE_RESERVED(1) PCPOS_FAKE_RESERVED(2) PCPOS_FAKE_RESERVED(3) PCPOS_FAKE_RESERVED(4)
    PCPOS_FAKE_RESERVED(5) PCPOS_FAKE_RESERVED(6) PCPOS_FAKE_RESERVED(8) PCPOS_FAKE_RESERVED(10)
    PCPOS_FAKE_RESERVED(12) PCPOS_FAKE_RESERVED(14) PCPOS_FAKE_RESERVED(16) PCPOS_FAKE_RESERVED(18)
    PCPOS_FAKE_RESERVED(20) PCPOS_FAKE_RESERVED(21) PCPOS_FAKE_RESERVED(22)

private:
    HRESULT Text(LogField field, BStr* out) { return fields_.ReadText(static_cast<int>(field), out); }
    FieldTable fields_;
};

// Positions of the log result's fields.
enum class LogResultField : int { Logs = 5, StatusCode = 7, StatusText = 9 };

class FakeLogResult final : public RecordObject<_PcPosLogResult> {
public:
    static ComPtr<FakeLogResult> Make() { return ole::MakeObject<FakeLogResult>(); }

    // The entries, as a VT_DISPATCH array of _PcPosLog references starting at
    // `lowerBound` (the component does not promise 0).
    FakeLogResult& SetLogs(const std::vector<ComPtr<FakeLog>>& logs, std::int32_t lowerBound = 0);
    // Any array at all, for entries of the wrong kind or type; nullptr makes
    // get_Logs succeed with no array.
    FakeLogResult& SetLogsArray(std::unique_ptr<ole::SafeArray> logs);
    FakeLogResult& SetNullLogs() { return SetLogsArray(nullptr); }
    FakeLogResult& SetStatusCode(std::int32_t value);
    FakeLogResult& SetStatusText(BStr value);
    FakeLogResult& Fail(LogResultField field, HRESULT status, std::optional<rtl::String> description = {});
    int Reads(LogResultField field) const { return fields_.Reads(static_cast<int>(field)); }

    // get_Logs hands out a copy that belongs to the caller.
    HRESULT get_Logs(ole::SafeArray** Value) override;
    HRESULT get_StatusCode(std::int32_t* Value) override;
    HRESULT get_StatusText(BStr* Value) override;

    PCPOS_FAKE_RESERVED(1) PCPOS_FAKE_RESERVED(2) PCPOS_FAKE_RESERVED(3) PCPOS_FAKE_RESERVED(4)
    PCPOS_FAKE_RESERVED(6) PCPOS_FAKE_RESERVED(8) PCPOS_FAKE_RESERVED(10) PCPOS_FAKE_RESERVED(11)

private:
    FieldTable fields_;
    std::mutex logsMutex_;
    std::unique_ptr<ole::SafeArray> logs_;
};

// Records the console passes on without reading: placeholders only.
class FakeCardInfo final : public RecordObject<_PcPosCardInfo> {
public:
    PCPOS_FAKE_RESERVED(1) PCPOS_FAKE_RESERVED(2) PCPOS_FAKE_RESERVED(3) PCPOS_FAKE_RESERVED(4)
    PCPOS_FAKE_RESERVED(5) PCPOS_FAKE_RESERVED(6) PCPOS_FAKE_RESERVED(7) PCPOS_FAKE_RESERVED(8)
    PCPOS_FAKE_RESERVED(9) PCPOS_FAKE_RESERVED(10) PCPOS_FAKE_RESERVED(11) PCPOS_FAKE_RESERVED(12)
    PCPOS_FAKE_RESERVED(13) PCPOS_FAKE_RESERVED(14) PCPOS_FAKE_RESERVED(15) PCPOS_FAKE_RESERVED(16)
    PCPOS_FAKE_RESERVED(17) PCPOS_FAKE_RESERVED(18) PCPOS_FAKE_RESERVED(19)
};

class FakeAccountsInfo final : public RecordObject<_PcPosAccountsInfo> {
public:
    PCPOS_FAKE_RESERVED(1) PCPOS_FAKE_RESERVED(2) PCPOS_FAKE_RESERVED(3) PCPOS_FAKE_RESERVED(4)
    PCPOS_FAKE_RESERVED(5) PCPOS_FAKE_RESERVED(6) PCPOS_FAKE_RESERVED(7) PCPOS_FAKE_RESERVED(8)
    PCPOS_FAKE_RESERVED(9) PCPOS_FAKE_RESERVED(10) PCPOS_FAKE_RESERVED(11)
};

class FakeDeviceInfo final : public RecordObject<_PcPosDeviceInfo> {
public:
    PCPOS_FAKE_RESERVED(1) PCPOS_FAKE_RESERVED(2) PCPOS_FAKE_RESERVED(3) PCPOS_FAKE_RESERVED(4)
    PCPOS_FAKE_RESERVED(5) PCPOS_FAKE_RESERVED(6) PCPOS_FAKE_RESERVED(7) PCPOS_FAKE_RESERVED(8)
    PCPOS_FAKE_RESERVED(9) PCPOS_FAKE_RESERVED(10) PCPOS_FAKE_RESERVED(11) PCPOS_FAKE_RESERVED(12)
    PCPOS_FAKE_RESERVED(13) PCPOS_FAKE_RESERVED(14) PCPOS_FAKE_RESERVED(15) PCPOS_FAKE_RESERVED(16)
    PCPOS_FAKE_RESERVED(17) PCPOS_FAKE_RESERVED(18) PCPOS_FAKE_RESERVED(19)
#undef PCPOS_FAKE_RESERVED
};

}  // namespace pcpos::fakes
