#include "Results.h"

#include <string>
#include <utility>

#include "NameTable.h"
#include "TypedDispatch.h"

namespace pcpos::component {

namespace {

using ole::DISPID;
using ole::HRESULT;
using ole::Variant;

// Read-only properties by name: DISPIDs are 1-based positions in the
// record's table, and the values come in the table's order.
template <class Dynamic>
class NamedFields {
public:
    NamedFields(NameTable table, std::vector<Variant> values, Dynamic dynamic = {})
        : table_(table), values_(std::move(values)), dynamic_(std::move(dynamic)) {}

    HRESULT GetIDsOfNames(const ole::OLECHAR* const* names, ole::UINT count, DISPID* ids) const {
        return table_.GetIDsOfNames(names, count, ids);
    }

    HRESULT Invoke(DISPID id, ole::WORD flags, const ole::DISPPARAMS* params, ole::VARIANT* result) const {
        const NamedMember* field = table_.ById(id);
        if (!field) return ole::DISP_E_MEMBERNOTFOUND;
        if (!(flags & ole::DISPATCH_PROPERTYGET)) return ole::DISP_E_MEMBERNOTFOUND;
        if (params && params->cArgs != 0) return ole::DISP_E_BADPARAMCOUNT;
        if (result) {
            const Variant& stored = values_[static_cast<std::size_t>(field - table_.Members().data())];
            try {
                Variant value = stored.vt() == ole::VT_EMPTY ? dynamic_(field->name) : stored;
                ole::VariantClear(result);
                *result = value.Detach();  // the caller's to clear
            } catch (const std::bad_alloc&) {
                return ole::E_OUTOFMEMORY;
            } catch (const ole::EOleSysError& e) {
                return e.ErrorCode();
            }
        }
        return ole::S_OK;
    }

private:
    NameTable table_;
    std::vector<Variant> values_;
    Dynamic dynamic_;
};

constexpr NamedMember kTransactionFields[] = {
    {u"PcPosStatusCode", 1, ole::VT_I4, false},   {u"PcPosStatus", 2, ole::VT_BSTR, false},
    {u"Amount", 3, ole::VT_BSTR, false},          {u"OrderId", 4, ole::VT_BSTR, false},
    {u"ProcessingCode", 5, ole::VT_BSTR, false},  {u"TransactionNo", 6, ole::VT_BSTR, false},
    {u"TransactionDate", 7, ole::VT_BSTR, false}, {u"TransactionTime", 8, ole::VT_BSTR, false},
    {u"TerminalId", 9, ole::VT_BSTR, false},      {u"MerchantId", 10, ole::VT_BSTR, false},
    {u"CardNo", 11, ole::VT_BSTR, false},         {u"Rrn", 12, ole::VT_BSTR, false},
    {u"ResponseCode", 13, ole::VT_BSTR, false},   {u"ResponseMsg", 14, ole::VT_BSTR, false},
    {u"OptionalField", 15, ole::VT_BSTR, false},
};

constexpr NamedMember kLogEntryFields[] = {
    {u"TransactionNo", 1, ole::VT_BSTR, false},   {u"TransactionDate", 2, ole::VT_BSTR, false},
    {u"TransactionTime", 3, ole::VT_BSTR, false}, {u"Amount", 4, ole::VT_BSTR, false},
    {u"CardNo", 5, ole::VT_BSTR, false},          {u"Rrn", 6, ole::VT_BSTR, false},
    {u"ResponseCode", 7, ole::VT_BSTR, false},    {u"Outcome", 8, ole::VT_BSTR, false},
};

// Logs and Count are read when asked for (an empty stored value).
constexpr NamedMember kLogResultFields[] = {
    {u"Logs", 1, static_cast<ole::VARTYPE>(ole::VT_ARRAY | ole::VT_DISPATCH), false},
    {u"StatusCode", 2, ole::VT_I4, false},
    {u"StatusText", 3, ole::VT_BSTR, false},
    {u"Count", 4, ole::VT_I4, false},
};

struct NoDynamic {
    Variant operator()(const char16_t*) const { return {}; }
};

#define PCPOS_UNREAD(n) \
    HRESULT STDMETHODCALLTYPE Reserved##n() override { return ole::E_NOTIMPL; }

// Through the type library where there is one (every member, by name and
// DISPID); otherwise the record's own table of read-only fields.
#define PCPOS_DISPATCH_BY_NAME(Interface, fieldsMember)                                                             \
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(ole::UINT* count) override { return typed::TypeInfoCount(count); }   \
    HRESULT STDMETHODCALLTYPE GetTypeInfo(ole::UINT index, ole::LCID, ole::ITypeInfo** info) override {             \
        return typed::TypeInfo(Interface::iid, index, info);                                                        \
    }                                                                                                               \
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, ole::LPOLESTR* names, ole::UINT count, ole::LCID, DISPID* ids)  \
        override {                                                                                                  \
        const HRESULT hr = typed::GetIDsOfNames(Interface::iid, names, count, ids);                                 \
        return hr != ole::E_NOTIMPL ? hr : fieldsMember.GetIDsOfNames(names, count, ids);                           \
    }                                                                                                               \
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, ole::LCID, ole::WORD flags, ole::DISPPARAMS* params,        \
                                     ole::VARIANT* result, ole::EXCEPINFO* excep, ole::UINT* argErr) override {     \
        const HRESULT hr =                                                                                          \
            typed::Invoke(Interface::iid, static_cast<Interface*>(this), id, flags, params, result, excep, argErr); \
        return hr != ole::E_NOTIMPL ? hr : fieldsMember.Invoke(id, flags, params, result);                          \
    }

// A getter's string is a new one that the caller frees.
HRESULT CopyOut(const rtl::String& from, ole::BSTR* to) {
    if (!to) return ole::E_POINTER;
    *to = ole::SysAllocStringLen(ole::OleStr(from.data()), static_cast<ole::UINT>(from.size()));
    // An empty string still gets a BSTR of length zero, so null can only mean that memory ran out.
    return *to ? ole::S_OK : ole::E_OUTOFMEMORY;
}

HRESULT CopyOut(LONG from, LONG* to) {
    if (!to) return ole::E_POINTER;
    *to = from;
    return ole::S_OK;
}

class TransactionResult final : public ole::ComObject<_PcPosTransactionResult> {
public:
    explicit TransactionResult(TransactionData d)
        : d_(std::move(d)),
          fields_(NameTable(kTransactionFields),
                  {Variant::Int(d_.statusCode), Variant::Str(d_.status), Variant::Str(d_.amount),
                   Variant::Str(d_.orderId), Variant::Str(d_.processingCode), Variant::Str(d_.transactionNo),
                   Variant::Str(d_.transactionDate), Variant::Str(d_.transactionTime), Variant::Str(d_.terminalId),
                   Variant::Str(d_.merchantId), Variant::Str(d_.cardNo), Variant::Str(d_.rrn),
                   Variant::Str(d_.responseCode), Variant::Str(d_.responseMsg), Variant::Str(d_.optionalField)}) {}

    // The table is asked only after E_NOTIMPL; any other answer from the type library, an unknown
    // name included, is final.
    PCPOS_DISPATCH_BY_NAME(_PcPosTransactionResult, fields_)

    HRESULT STDMETHODCALLTYPE get_Amount(BSTR* v) override { return CopyOut(d_.amount, v); }
    PCPOS_UNREAD(2)
    PCPOS_UNREAD(3)
    PCPOS_UNREAD(4)
    HRESULT STDMETHODCALLTYPE get_ProcessingCode(BSTR* v) override { return CopyOut(d_.processingCode, v); }
    PCPOS_UNREAD(6)
    HRESULT STDMETHODCALLTYPE get_TransactionNo(BSTR* v) override { return CopyOut(d_.transactionNo, v); }
    PCPOS_UNREAD(8)
    HRESULT STDMETHODCALLTYPE get_TransactionTime(BSTR* v) override { return CopyOut(d_.transactionTime, v); }
    PCPOS_UNREAD(10)
    PCPOS_UNREAD(11)
    PCPOS_UNREAD(12)
    HRESULT STDMETHODCALLTYPE get_TerminalId(BSTR* v) override { return CopyOut(d_.terminalId, v); }
    PCPOS_UNREAD(14)
    HRESULT STDMETHODCALLTYPE get_MerchantId(BSTR* v) override { return CopyOut(d_.merchantId, v); }
    PCPOS_UNREAD(16)
    HRESULT STDMETHODCALLTYPE get_OptionalField(BSTR* v) override { return CopyOut(d_.optionalField, v); }
    PCPOS_UNREAD(18)
    PCPOS_UNREAD(19)
    PCPOS_UNREAD(20)
    HRESULT STDMETHODCALLTYPE get_CardNo(BSTR* v) override { return CopyOut(d_.cardNo, v); }
    PCPOS_UNREAD(22)
    HRESULT STDMETHODCALLTYPE get_TransactionDate(BSTR* v) override { return CopyOut(d_.transactionDate, v); }
    PCPOS_UNREAD(24)
    HRESULT STDMETHODCALLTYPE get_Rrn(BSTR* v) override { return CopyOut(d_.rrn, v); }
    PCPOS_UNREAD(26)
    HRESULT STDMETHODCALLTYPE get_ResponseCode(BSTR* v) override { return CopyOut(d_.responseCode, v); }
    PCPOS_UNREAD(28)
    HRESULT STDMETHODCALLTYPE get_ResponseMsg(BSTR* v) override { return CopyOut(d_.responseMsg, v); }
    PCPOS_UNREAD(30)
    HRESULT STDMETHODCALLTYPE get_PcPosStatusCode(LONG* v) override { return CopyOut(d_.statusCode, v); }
    PCPOS_UNREAD(32)
    HRESULT STDMETHODCALLTYPE get_PcPosStatus(BSTR* v) override { return CopyOut(d_.status, v); }
    HRESULT STDMETHODCALLTYPE get_OrderId(BSTR* v) override { return CopyOut(d_.orderId, v); }
    PCPOS_UNREAD(35)

private:
    // Must stay declared before fields_: members are initialised in order of declaration, and the
    // table reads d_ while it is built.
    const TransactionData d_;
    const NamedFields<NoDynamic> fields_;
};

class LogEntryObject final : public ole::ComObject<_PcPosLog> {
public:
    explicit LogEntryObject(LogEntryData d)
        : d_(std::move(d)),
          fields_(NameTable(kLogEntryFields),
                  {Variant::Str(d_.transactionNo), Variant::Str(d_.transactionDate), Variant::Str(d_.transactionTime),
                   Variant::Str(d_.amount), Variant::Str(d_.cardNo), Variant::Str(d_.rrn),
                   Variant::Str(d_.responseCode), Variant::Str(d_.outcome)}) {}

    PCPOS_DISPATCH_BY_NAME(_PcPosLog, fields_)

    HRESULT STDMETHODCALLTYPE get_Outcome(BSTR* v) override { return CopyOut(d_.outcome, v); }
    PCPOS_UNREAD(2)
    PCPOS_UNREAD(3)
    PCPOS_UNREAD(4)
    PCPOS_UNREAD(5)
    PCPOS_UNREAD(6)
    HRESULT STDMETHODCALLTYPE get_TransactionNo(BSTR* v) override { return CopyOut(d_.transactionNo, v); }
    PCPOS_UNREAD(8)
    HRESULT STDMETHODCALLTYPE get_TransactionTime(BSTR* v) override { return CopyOut(d_.transactionTime, v); }
    PCPOS_UNREAD(10)
    HRESULT STDMETHODCALLTYPE get_Amount(BSTR* v) override { return CopyOut(d_.amount, v); }
    PCPOS_UNREAD(12)
    HRESULT STDMETHODCALLTYPE get_CardNo(BSTR* v) override { return CopyOut(d_.cardNo, v); }
    PCPOS_UNREAD(14)
    HRESULT STDMETHODCALLTYPE get_TransactionDate(BSTR* v) override { return CopyOut(d_.transactionDate, v); }
    PCPOS_UNREAD(16)
    HRESULT STDMETHODCALLTYPE get_Rrn(BSTR* v) override { return CopyOut(d_.rrn, v); }
    PCPOS_UNREAD(18)
    HRESULT STDMETHODCALLTYPE get_ResponseCode(BSTR* v) override { return CopyOut(d_.responseCode, v); }
    PCPOS_UNREAD(20)
    PCPOS_UNREAD(21)
    PCPOS_UNREAD(22)

private:
    const LogEntryData d_;
    const NamedFields<NoDynamic> fields_;
};

class LogResult;

// "Logs" by name answers a fresh array, like get_Logs; "Count" the number of entries.
struct LogsByName {
    // Not counted: the table that holds this pointer is a member of the owner, and a counted
    // reference would keep the owner alive for good.
    const LogResult* owner = nullptr;
    Variant operator()(const char16_t* name) const;
};

class LogResult final : public ole::ComObject<_PcPosLogResult> {
public:
    explicit LogResult(LogData d)
        : statusCode_(d.statusCode),
          statusText_(std::move(d.statusText)),
          fields_(NameTable(kLogResultFields),
                  {Variant(), Variant::Int(statusCode_), Variant::Str(statusText_), Variant()}, LogsByName{this}) {
        entries_.reserve(d.entries.size());
        for (auto& e : d.entries) entries_.push_back(ole::MakeObject<LogEntryObject>(std::move(e)));
    }

    PCPOS_DISPATCH_BY_NAME(_PcPosLogResult, fields_)

    std::int32_t EntryCount() const { return static_cast<std::int32_t>(entries_.size()); }

    // A VT_DISPATCH vector of the entries; throws EOleSysError when the
    // runtime cannot make one.
    ole::SafeArrayPtr CopyLogs() const {
        ole::SafeArrayPtr array =
            ole::SafeArrayPtr::Vector(ole::VT_DISPATCH, kLogsLowerBound, static_cast<ole::ULONG>(entries_.size()));
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            LONG index = kLogsLowerBound + static_cast<LONG>(i);
            // The element is the entry's own interface pointer, so a host can
            // use it as _PcPosLog without asking for the interface again.
            IDispatch* element = static_cast<IDispatch*>(static_cast<_PcPosLog*>(entries_[i].Get()));
            if (HRESULT hr = ole::SafeArrayPutElement(array.Get(), &index, element); ole::Failed(hr)) ole::OleError(hr);
        }
        return array;
    }

    HRESULT STDMETHODCALLTYPE get_Count(LONG* v) override { return CopyOut(static_cast<LONG>(entries_.size()), v); }
    // Same bounds as Logs, so a script's loop and a reader of the array
    // agree on which entry is which.
    HRESULT STDMETHODCALLTYPE Item(LONG index, _PcPosLog** v) override {
        if (!v) return ole::E_POINTER;
        *v = nullptr;
        // For three entries last is 3; for none it is 0, below the lower bound, so every index is
        // refused.
        const LONG last = kLogsLowerBound + static_cast<LONG>(entries_.size()) - 1;
        if (index < kLogsLowerBound || index > last) {
            ole::SetErrorInfo(u"Item " + rtl::FromUtf8(std::to_string(index)) +
                              u" does not exist: the entries are numbered from " +
                              rtl::FromUtf8(std::to_string(kLogsLowerBound)) + u" to Count");
            return ole::DISP_E_BADINDEX;
        }
        *v = entries_[static_cast<std::size_t>(index - kLogsLowerBound)].Get();
        (*v)->AddRef();  // the caller's to release
        return ole::S_OK;
    }
    PCPOS_UNREAD(3)
    PCPOS_UNREAD(4)
    HRESULT STDMETHODCALLTYPE get_Logs(SAFEARRAY** v) override {
        if (!v) return ole::E_POINTER;
        *v = nullptr;
        // Each call builds a new array, so a host may change its own without touching the list
        // held here. *v stays null on failure.
        try {
            *v = CopyLogs().Detach();  // the caller's to destroy
        } catch (const std::bad_alloc&) {
            return ole::E_OUTOFMEMORY;
        } catch (const ole::EOleSysError& e) {
            return e.ErrorCode();
        }
        return ole::S_OK;
    }
    PCPOS_UNREAD(6)
    HRESULT STDMETHODCALLTYPE get_StatusCode(LONG* v) override { return CopyOut(statusCode_, v); }
    PCPOS_UNREAD(8)
    HRESULT STDMETHODCALLTYPE get_StatusText(BSTR* v) override { return CopyOut(statusText_, v); }
    PCPOS_UNREAD(10)
    PCPOS_UNREAD(11)

private:
    const LONG statusCode_;
    const rtl::String statusText_;
    std::vector<ComPtr<LogEntryObject>> entries_;
    const NamedFields<LogsByName> fields_;
};

// Only fields left empty in the table get here, which are Logs and Count. Any name but Count
// answers the array, so a further computed field needs its own branch before that.
Variant LogsByName::operator()(const char16_t* name) const {
    if (SameName(u"Count", name)) return Variant::Int(owner->EntryCount());
    return Variant::Array(owner->CopyLogs());
}

#undef PCPOS_UNREAD
#undef PCPOS_DISPATCH_BY_NAME

}  // namespace

// Hands out the interface, since the class is private to this source. Running out of memory is
// thrown here, not returned as an HRESULT.
ComPtr<_PcPosTransactionResult> MakeTransactionResult(TransactionData data) {
    return ComPtr<_PcPosTransactionResult>(new TransactionResult(std::move(data)));
}

ComPtr<_PcPosLogResult> MakeLogResult(LogData data) { return ComPtr<_PcPosLogResult>(new LogResult(std::move(data))); }

}  // namespace pcpos::component
