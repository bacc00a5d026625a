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

class Description;
HRESULT DescribedTypeInfo(const std::shared_ptr<const Description>& description, ole::UINT index,
                          ole::ITypeInfo** info);
HRESULT DescribedInvoke(const Description* description, ole::DISPID id, ole::WORD flags, ole::DISPPARAMS* params,
                        ole::VARIANT* result, ole::EXCEPINFO* excep);

// The IDispatch part every record carries; the console never calls it. By
// default a record describes nothing, as a component built by hand may give
// it; Describe() makes it answer with type information and late-bound reads
// (FakeTypeInfo.h), which only a reader of whole records uses.
template <class I>
class RecordObject : public ole::ComObject<I> {
public:
    void Describe(std::shared_ptr<const Description> description) { description_ = std::move(description); }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(ole::UINT* pctinfo) override {
        if (!pctinfo) return ole::E_POINTER;
        *pctinfo = description_ ? 1 : 0;
        return ole::S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(ole::UINT index, ole::LCID, ole::ITypeInfo** pptinfo) override {
        if (!description_) {
            if (pptinfo) *pptinfo = nullptr;
            return ole::E_NOTIMPL;
        }
        return DescribedTypeInfo(description_, index, pptinfo);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, ole::LPOLESTR*, ole::UINT, ole::LCID, ole::DISPID*) override {
        return ole::E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(ole::DISPID id, REFIID, ole::LCID, ole::WORD flags, ole::DISPPARAMS* params,
                                     ole::VARIANT* result, ole::EXCEPINFO* excep, ole::UINT*) override {
        return DescribedInvoke(description_.get(), id, flags, params, result, excep);
    }

private:
    std::shared_ptr<const Description> description_;
};

// Field store shared by the records: texts and integers by position, reads
// counted, failures scripted. Thread-safe, because results may be read on a
// worker while the test thread inspects them.
class FieldTable {
public:
    void SetText(int position, rtl::String value);
    void SetInt(int position, std::int32_t value);
    void Fail(int position, FieldFailure failure);
    void ClearFailure(int position);
    int Reads(int position) const;
    int TotalReads() const;

    // A new string for the caller, as a getter hands it out.
    HRESULT ReadText(int position, BSTR* out);
    HRESULT ReadInt(int position, LONG* out);

private:
    HRESULT Enter(int position);

    mutable std::mutex mutex_;
    std::map<int, rtl::String> texts_;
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
    FakeTransactionResult& Set(TxField field, rtl::String value);
    FakeTransactionResult& SetStatusCode(std::int32_t value);
    FakeTransactionResult& Fail(TxField field, HRESULT status, std::optional<rtl::String> description = {});
    int Reads(TxField field) const { return fields_.Reads(static_cast<int>(field)); }
    int TotalReads() const { return fields_.TotalReads(); }

    HRESULT STDMETHODCALLTYPE get_ProcessingCode(BSTR* Value) override;
    HRESULT STDMETHODCALLTYPE get_TransactionNo(BSTR* Value) override;
    HRESULT STDMETHODCALLTYPE get_TransactionTime(BSTR* Value) override;
    HRESULT STDMETHODCALLTYPE get_TerminalId(BSTR* Value) override;
    HRESULT STDMETHODCALLTYPE get_MerchantId(BSTR* Value) override;
    HRESULT STDMETHODCALLTYPE get_OptionalField(BSTR* Value) override;
    HRESULT STDMETHODCALLTYPE get_CardNo(BSTR* Value) override;
    HRESULT STDMETHODCALLTYPE get_TransactionDate(BSTR* Value) override;
    HRESULT STDMETHODCALLTYPE get_Rrn(BSTR* Value) override;
    HRESULT STDMETHODCALLTYPE get_ResponseCode(BSTR* Value) override;
    HRESULT STDMETHODCALLTYPE get_ResponseMsg(BSTR* Value) override;
    HRESULT STDMETHODCALLTYPE get_PcPosStatusCode(LONG* Value) override;
    HRESULT STDMETHODCALLTYPE get_PcPosStatus(BSTR* Value) override;
    HRESULT STDMETHODCALLTYPE get_OrderId(BSTR* Value) override;

#define PCPOS_FAKE_RESERVED(n) \
    HRESULT STDMETHODCALLTYPE Reserved##n() override { return ole::E_NOTIMPL; }
    // Never read by the console.
    HRESULT STDMETHODCALLTYPE get_Amount(BSTR*) override { return ole::E_NOTIMPL; }
    PCPOS_FAKE_RESERVED(2)
    PCPOS_FAKE_RESERVED(3)
    PCPOS_FAKE_RESERVED(4)
    PCPOS_FAKE_RESERVED(6)
    PCPOS_FAKE_RESERVED(8)
    PCPOS_FAKE_RESERVED(10)
    PCPOS_FAKE_RESERVED(11)
    PCPOS_FAKE_RESERVED(12)
    PCPOS_FAKE_RESERVED(14)
    PCPOS_FAKE_RESERVED(16)
    PCPOS_FAKE_RESERVED(18)
    PCPOS_FAKE_RESERVED(19)
    PCPOS_FAKE_RESERVED(20)
    PCPOS_FAKE_RESERVED(22)
    PCPOS_FAKE_RESERVED(24)
    PCPOS_FAKE_RESERVED(26)
    PCPOS_FAKE_RESERVED(28)
    PCPOS_FAKE_RESERVED(30)
    PCPOS_FAKE_RESERVED(32)
    PCPOS_FAKE_RESERVED(35)

private:
    HRESULT Text(TxField field, BSTR* out) { return fields_.ReadText(static_cast<int>(field), out); }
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

    FakeLog& Set(LogField field, rtl::String value);
    FakeLog& Fail(LogField field, HRESULT status, std::optional<rtl::String> description = {});
    int Reads(LogField field) const { return fields_.Reads(static_cast<int>(field)); }
    int TotalReads() const { return fields_.TotalReads(); }

    HRESULT STDMETHODCALLTYPE get_TransactionNo(BSTR* Value) override;
    HRESULT STDMETHODCALLTYPE get_TransactionTime(BSTR* Value) override;
    HRESULT STDMETHODCALLTYPE get_Amount(BSTR* Value) override;
    HRESULT STDMETHODCALLTYPE get_CardNo(BSTR* Value) override;
    HRESULT STDMETHODCALLTYPE get_TransactionDate(BSTR* Value) override;
    HRESULT STDMETHODCALLTYPE get_Rrn(BSTR* Value) override;
    HRESULT STDMETHODCALLTYPE get_ResponseCode(BSTR* Value) override;

    // Never read by the console.
    HRESULT STDMETHODCALLTYPE get_Outcome(BSTR*) override { return ole::E_NOTIMPL; }
    PCPOS_FAKE_RESERVED(2)
    PCPOS_FAKE_RESERVED(3)
    PCPOS_FAKE_RESERVED(4)
    PCPOS_FAKE_RESERVED(5)
    PCPOS_FAKE_RESERVED(6)
    PCPOS_FAKE_RESERVED(8)
    PCPOS_FAKE_RESERVED(10)
    PCPOS_FAKE_RESERVED(12)
    PCPOS_FAKE_RESERVED(14)
    PCPOS_FAKE_RESERVED(16)
    PCPOS_FAKE_RESERVED(18)
    PCPOS_FAKE_RESERVED(20)
    PCPOS_FAKE_RESERVED(21)
    PCPOS_FAKE_RESERVED(22)

private:
    HRESULT Text(LogField field, BSTR* out) { return fields_.ReadText(static_cast<int>(field), out); }
    FieldTable fields_;
};

// Positions of the log result's fields.
enum class LogResultField : int { Logs = 5, StatusCode = 7, StatusText = 9 };

// How the entries' array says what it holds: with its element type stored,
// as the runtime's SafeArrayCreateVector makes it, or only by the feature bit
// for dispatch or for unknown pointers, as an array a component built by
// hand may carry it.
enum class LogsArray { Typed, DispatchBitOnly, UnknownBitOnly };

class FakeLogResult final : public RecordObject<_PcPosLogResult> {
public:
    static ComPtr<FakeLogResult> Make() { return ole::MakeObject<FakeLogResult>(); }

    // The entries, as an array of _PcPosLog references starting at
    // `lowerBound` (the component does not promise 0): a VT_DISPATCH array,
    // or one of the shapes of LogsArray.
    FakeLogResult& SetLogs(const std::vector<ComPtr<FakeLog>>& logs, std::int32_t lowerBound = 0,
                           LogsArray shape = LogsArray::Typed);
    // Any array at all, for entries of the wrong kind or type; nullptr makes
    // get_Logs succeed with no array.
    FakeLogResult& SetLogsArray(ole::SafeArrayPtr logs);
    FakeLogResult& SetNullLogs() { return SetLogsArray(ole::SafeArrayPtr()); }
    FakeLogResult& SetStatusCode(std::int32_t value);
    FakeLogResult& SetStatusText(rtl::String value);
    FakeLogResult& Fail(LogResultField field, HRESULT status, std::optional<rtl::String> description = {});
    int Reads(LogResultField field) const { return fields_.Reads(static_cast<int>(field)); }

    // get_Logs hands out a copy that belongs to the caller.
    HRESULT STDMETHODCALLTYPE get_Logs(SAFEARRAY** Value) override;
    HRESULT STDMETHODCALLTYPE get_StatusCode(LONG* Value) override;
    HRESULT STDMETHODCALLTYPE get_StatusText(BSTR* Value) override;

    // The console reads the entries through Logs only.
    HRESULT STDMETHODCALLTYPE get_Count(LONG*) override { return ole::E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Item(LONG, _PcPosLog** Result) override {
        if (Result) *Result = nullptr;
        return ole::E_NOTIMPL;
    }
    PCPOS_FAKE_RESERVED(3)
    PCPOS_FAKE_RESERVED(4)
    PCPOS_FAKE_RESERVED(6)
    PCPOS_FAKE_RESERVED(8)
    PCPOS_FAKE_RESERVED(10)
    PCPOS_FAKE_RESERVED(11)

private:
    FieldTable fields_;
    std::mutex logsMutex_;
    ole::SafeArrayPtr logs_;
};

// Records the console passes on without reading: placeholders only.
class FakeCardInfo final : public RecordObject<_PcPosCardInfo> {
public:
    PCPOS_FAKE_RESERVED(1)
    PCPOS_FAKE_RESERVED(2)
    PCPOS_FAKE_RESERVED(3)
    PCPOS_FAKE_RESERVED(4)
    PCPOS_FAKE_RESERVED(5)
    PCPOS_FAKE_RESERVED(6)
    PCPOS_FAKE_RESERVED(7)
    PCPOS_FAKE_RESERVED(8)
    PCPOS_FAKE_RESERVED(9)
    PCPOS_FAKE_RESERVED(10)
    PCPOS_FAKE_RESERVED(11)
    PCPOS_FAKE_RESERVED(12)
    PCPOS_FAKE_RESERVED(13)
    PCPOS_FAKE_RESERVED(14)
    PCPOS_FAKE_RESERVED(15)
    PCPOS_FAKE_RESERVED(16)
    PCPOS_FAKE_RESERVED(17)
    PCPOS_FAKE_RESERVED(18)
    PCPOS_FAKE_RESERVED(19)
};

class FakeAccountsInfo final : public RecordObject<_PcPosAccountsInfo> {
public:
    PCPOS_FAKE_RESERVED(1)
    PCPOS_FAKE_RESERVED(2)
    PCPOS_FAKE_RESERVED(3)
    PCPOS_FAKE_RESERVED(4)
    PCPOS_FAKE_RESERVED(5)
    PCPOS_FAKE_RESERVED(6)
    PCPOS_FAKE_RESERVED(7)
    PCPOS_FAKE_RESERVED(8)
    PCPOS_FAKE_RESERVED(9)
    PCPOS_FAKE_RESERVED(10)
    PCPOS_FAKE_RESERVED(11)
};

class FakeDeviceInfo final : public RecordObject<_PcPosDeviceInfo> {
public:
    PCPOS_FAKE_RESERVED(1)
    PCPOS_FAKE_RESERVED(2)
    PCPOS_FAKE_RESERVED(3)
    PCPOS_FAKE_RESERVED(4)
    PCPOS_FAKE_RESERVED(5)
    PCPOS_FAKE_RESERVED(6)
    PCPOS_FAKE_RESERVED(7)
    PCPOS_FAKE_RESERVED(8)
    PCPOS_FAKE_RESERVED(9)
    PCPOS_FAKE_RESERVED(10)
    PCPOS_FAKE_RESERVED(11)
    PCPOS_FAKE_RESERVED(12)
    PCPOS_FAKE_RESERVED(13)
    PCPOS_FAKE_RESERVED(14)
    PCPOS_FAKE_RESERVED(15)
    PCPOS_FAKE_RESERVED(16)
    PCPOS_FAKE_RESERVED(17)
    PCPOS_FAKE_RESERVED(18)
    PCPOS_FAKE_RESERVED(19)
#undef PCPOS_FAKE_RESERVED
};

}  // namespace pcpos::fakes
