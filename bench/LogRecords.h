#pragma once
// Log records for the listing benchmark. The test fakes count reads and take
// a lock per field, which would put costs into the measurement that no real
// component has, and they are only built with the tests; these hold plain
// texts and hand them out, the cheapest a component could be.
#include <memory>
#include <vector>

#include "PcPosActivex_TLB.h"

namespace bench {

template <class I>
class Record : public pcpos::ole::ComObject<I> {
public:
    pcpos::ole::HRESULT STDMETHODCALLTYPE GetTypeInfoCount(pcpos::ole::UINT* pctinfo) override {
        if (!pctinfo) return pcpos::ole::E_POINTER;
        *pctinfo = 0;
        return pcpos::ole::S_OK;
    }
    pcpos::ole::HRESULT STDMETHODCALLTYPE GetTypeInfo(pcpos::ole::UINT, pcpos::ole::LCID,
                                                      pcpos::ole::ITypeInfo** pptinfo) override {
        if (pptinfo) *pptinfo = nullptr;
        return pcpos::ole::E_NOTIMPL;
    }
    pcpos::ole::HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, pcpos::ole::LPOLESTR*, pcpos::ole::UINT,
                                                        pcpos::ole::LCID, pcpos::ole::DISPID*) override {
        return pcpos::ole::E_NOTIMPL;
    }
    pcpos::ole::HRESULT STDMETHODCALLTYPE Invoke(pcpos::ole::DISPID, REFIID, pcpos::ole::LCID, pcpos::ole::WORD,
                                                 pcpos::ole::DISPPARAMS*, pcpos::ole::VARIANT*, pcpos::ole::EXCEPINFO*,
                                                 pcpos::ole::UINT*) override {
        return pcpos::ole::E_NOTIMPL;
    }
};

#define BENCH_RESERVED(n) \
    pcpos::ole::HRESULT STDMETHODCALLTYPE Reserved##n() override { return pcpos::ole::E_NOTIMPL; }

// One journal entry, the seven texts the console lists.
struct LogTexts {
    pcpos::rtl::String amount, cardNo, transactionNo, rrn, date, time, responseCode;
};

class LogEntryObject final : public Record<pcpos::_PcPosLog> {
public:
    explicit LogEntryObject(LogTexts texts) : t_(std::move(texts)) {}
    const LogTexts& Texts() const { return t_; }

    pcpos::ole::HRESULT STDMETHODCALLTYPE get_TransactionNo(pcpos::ole::BSTR* v) override {
        return Get(t_.transactionNo, v);
    }
    pcpos::ole::HRESULT STDMETHODCALLTYPE get_TransactionTime(pcpos::ole::BSTR* v) override { return Get(t_.time, v); }
    pcpos::ole::HRESULT STDMETHODCALLTYPE get_Amount(pcpos::ole::BSTR* v) override { return Get(t_.amount, v); }
    pcpos::ole::HRESULT STDMETHODCALLTYPE get_CardNo(pcpos::ole::BSTR* v) override { return Get(t_.cardNo, v); }
    pcpos::ole::HRESULT STDMETHODCALLTYPE get_TransactionDate(pcpos::ole::BSTR* v) override { return Get(t_.date, v); }
    pcpos::ole::HRESULT STDMETHODCALLTYPE get_Rrn(pcpos::ole::BSTR* v) override { return Get(t_.rrn, v); }
    pcpos::ole::HRESULT STDMETHODCALLTYPE get_ResponseCode(pcpos::ole::BSTR* v) override {
        return Get(t_.responseCode, v);
    }

    pcpos::ole::HRESULT STDMETHODCALLTYPE get_Outcome(pcpos::ole::BSTR*) override { return pcpos::ole::E_NOTIMPL; }
    BENCH_RESERVED(2)
    BENCH_RESERVED(3)
    BENCH_RESERVED(4)
    BENCH_RESERVED(5)
    BENCH_RESERVED(6)
    BENCH_RESERVED(8)
    BENCH_RESERVED(10)
    BENCH_RESERVED(12)
    BENCH_RESERVED(14)
    BENCH_RESERVED(16)
    BENCH_RESERVED(18)
    BENCH_RESERVED(20)
    BENCH_RESERVED(21)
    BENCH_RESERVED(22)

private:
    // A new string, the caller's to free, as a component hands it out.
    static pcpos::ole::HRESULT Get(const pcpos::rtl::String& from, pcpos::ole::BSTR* to) {
        if (!to) return pcpos::ole::E_POINTER;
        *to =
            pcpos::ole::SysAllocStringLen(pcpos::ole::OleStr(from.data()), static_cast<pcpos::ole::UINT>(from.size()));
        return *to ? pcpos::ole::S_OK : pcpos::ole::E_OUTOFMEMORY;
    }
    LogTexts t_;
};

class LogResult final : public Record<pcpos::_PcPosLogResult> {
public:
    // `count` entries with texts that differ from entry to entry, as a real
    // journal's do (equal texts could share storage and flatter a builder).
    explicit LogResult(std::size_t count)
        : logs_(pcpos::ole::SafeArrayPtr::Vector(pcpos::ole::VT_DISPATCH, 0, static_cast<pcpos::ole::ULONG>(count))) {
        for (std::size_t i = 0; i < count; ++i) {
            auto n = static_cast<unsigned>(i);
            auto digits = [](unsigned value, int width) {
                pcpos::rtl::String s(static_cast<std::size_t>(width), u'0');
                for (int k = width - 1; k >= 0; --k, value /= 10) s[static_cast<std::size_t>(k)] += value % 10;
                return s;
            };
            LogTexts t{digits(10000 + n * 37 % 990000, 7),
                       u"603799******" + digits(n * 7919 % 10000, 4),
                       digits(n + 1, 6),
                       digits(n * 104729 % 1000000, 6) + digits(n, 6),
                       u"1403/" + digits(n % 12 + 1, 2) + u"/" + digits(n % 28 + 1, 2),
                       digits(n % 24, 2) + u":" + digits(n % 60, 2) + u":" + digits(n * 7 % 60, 2),
                       n % 10 == 9 ? pcpos::rtl::String(u"51") : pcpos::rtl::String(u"00")};
            auto* entry = new LogEntryObject(std::move(t));
            auto index = static_cast<pcpos::ole::LONG>(i);
            // The array takes its own reference; an entry's interface pointer
            // is what the component stores, and the console relies on that.
            pcpos::_PcPosLog* asLog = entry;
            pcpos::ole::SafeArrayPutElement(logs_.Get(), &index, asLog);
        }
    }

    // A fresh copy for the caller, as the component hands it out.
    pcpos::ole::HRESULT STDMETHODCALLTYPE get_Logs(pcpos::ole::SAFEARRAY** v) override {
        if (!v) return pcpos::ole::E_POINTER;
        return pcpos::ole::SafeArrayCopy(logs_.Get(), v);
    }
    pcpos::ole::HRESULT STDMETHODCALLTYPE get_StatusCode(pcpos::ole::LONG* v) override {
        if (!v) return pcpos::ole::E_POINTER;
        *v = 0;
        return pcpos::ole::S_OK;
    }
    pcpos::ole::HRESULT STDMETHODCALLTYPE get_StatusText(pcpos::ole::BSTR* v) override {
        if (!v) return pcpos::ole::E_POINTER;
        *v = pcpos::ole::SysAllocString(pcpos::ole::OleStr(u"Success"));
        return *v ? pcpos::ole::S_OK : pcpos::ole::E_OUTOFMEMORY;
    }

    pcpos::ole::HRESULT STDMETHODCALLTYPE get_Count(pcpos::ole::LONG*) override { return pcpos::ole::E_NOTIMPL; }
    pcpos::ole::HRESULT STDMETHODCALLTYPE Item(pcpos::ole::LONG, pcpos::_PcPosLog** r) override {
        if (r) *r = nullptr;
        return pcpos::ole::E_NOTIMPL;
    }
    BENCH_RESERVED(3)
    BENCH_RESERVED(4)
    BENCH_RESERVED(6)
    BENCH_RESERVED(8)
    BENCH_RESERVED(10)
    BENCH_RESERVED(11)

private:
    pcpos::ole::SafeArrayPtr logs_;
};

#undef BENCH_RESERVED

}  // namespace bench
