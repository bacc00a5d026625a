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
class Record : public ole::ComObject<I> {
public:
    ole::HRESULT STDMETHODCALLTYPE GetTypeInfoCount(ole::UINT* pctinfo) override {
        if (!pctinfo) return ole::E_POINTER;
        *pctinfo = 0;
        return ole::S_OK;
    }
    ole::HRESULT STDMETHODCALLTYPE GetTypeInfo(ole::UINT, ole::LCID, ole::ITypeInfo** pptinfo) override {
        if (pptinfo) *pptinfo = nullptr;
        return ole::E_NOTIMPL;
    }
    ole::HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, ole::LPOLESTR*, ole::UINT, ole::LCID, ole::DISPID*) override {
        return ole::E_NOTIMPL;
    }
    ole::HRESULT STDMETHODCALLTYPE Invoke(ole::DISPID, REFIID, ole::LCID, ole::WORD, ole::DISPPARAMS*, ole::VARIANT*,
                                          ole::EXCEPINFO*, ole::UINT*) override {
        return ole::E_NOTIMPL;
    }
};

#define BENCH_RESERVED(n) \
    ole::HRESULT STDMETHODCALLTYPE Reserved##n() override { return ole::E_NOTIMPL; }

// One journal entry, the seven texts the console lists.
struct LogTexts {
    rtl::String amount, cardNo, transactionNo, rrn, date, time, responseCode;
};

class LogEntryObject final : public Record<pcpos::_PcPosLog> {
public:
    explicit LogEntryObject(LogTexts texts) : t_(std::move(texts)) {}
    const LogTexts& Texts() const { return t_; }

    ole::HRESULT STDMETHODCALLTYPE get_TransactionNo(ole::BSTR* v) override { return Get(t_.transactionNo, v); }
    ole::HRESULT STDMETHODCALLTYPE get_TransactionTime(ole::BSTR* v) override { return Get(t_.time, v); }
    ole::HRESULT STDMETHODCALLTYPE get_Amount(ole::BSTR* v) override { return Get(t_.amount, v); }
    ole::HRESULT STDMETHODCALLTYPE get_CardNo(ole::BSTR* v) override { return Get(t_.cardNo, v); }
    ole::HRESULT STDMETHODCALLTYPE get_TransactionDate(ole::BSTR* v) override { return Get(t_.date, v); }
    ole::HRESULT STDMETHODCALLTYPE get_Rrn(ole::BSTR* v) override { return Get(t_.rrn, v); }
    ole::HRESULT STDMETHODCALLTYPE get_ResponseCode(ole::BSTR* v) override { return Get(t_.responseCode, v); }

    ole::HRESULT STDMETHODCALLTYPE get_Outcome(ole::BSTR*) override { return ole::E_NOTIMPL; }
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
    static ole::HRESULT Get(const rtl::String& from, ole::BSTR* to) {
        if (!to) return ole::E_POINTER;
        *to = ole::SysAllocStringLen(ole::OleStr(from.data()), static_cast<ole::UINT>(from.size()));
        return *to ? ole::S_OK : ole::E_OUTOFMEMORY;
    }
    LogTexts t_;
};

class LogResult final : public Record<pcpos::_PcPosLogResult> {
public:
    // `count` entries with texts that differ from entry to entry, as a real
    // journal's do (equal texts could share storage and flatter a builder).
    explicit LogResult(std::size_t count)
        : logs_(ole::SafeArrayPtr::Vector(ole::VT_DISPATCH, 0, static_cast<ole::ULONG>(count))) {
        for (std::size_t i = 0; i < count; ++i) {
            auto n = static_cast<unsigned>(i);
            auto digits = [](unsigned value, int width) {
                rtl::String s(static_cast<std::size_t>(width), u'0');
                for (int k = width - 1; k >= 0; --k, value /= 10) s[static_cast<std::size_t>(k)] += value % 10;
                return s;
            };
            LogTexts t{digits(10000 + n * 37 % 990000, 7),
                       u"603799******" + digits(n * 7919 % 10000, 4),
                       digits(n + 1, 6),
                       digits(n * 104729 % 1000000, 6) + digits(n, 6),
                       u"1403/" + digits(n % 12 + 1, 2) + u"/" + digits(n % 28 + 1, 2),
                       digits(n % 24, 2) + u":" + digits(n % 60, 2) + u":" + digits(n * 7 % 60, 2),
                       n % 10 == 9 ? rtl::String(u"51") : rtl::String(u"00")};
            auto* entry = new LogEntryObject(std::move(t));
            auto index = static_cast<ole::LONG>(i);
            // The array takes its own reference; an entry's interface pointer
            // is what the component stores, and the console relies on that.
            pcpos::_PcPosLog* asLog = entry;
            ole::SafeArrayPutElement(logs_.Get(), &index, asLog);
        }
    }

    // A fresh copy for the caller, as the component hands it out.
    ole::HRESULT STDMETHODCALLTYPE get_Logs(ole::SAFEARRAY** v) override {
        if (!v) return ole::E_POINTER;
        return ole::SafeArrayCopy(logs_.Get(), v);
    }
    ole::HRESULT STDMETHODCALLTYPE get_StatusCode(ole::LONG* v) override {
        if (!v) return ole::E_POINTER;
        *v = 0;
        return ole::S_OK;
    }
    ole::HRESULT STDMETHODCALLTYPE get_StatusText(ole::BSTR* v) override {
        if (!v) return ole::E_POINTER;
        *v = ole::SysAllocString(ole::OleStr(u"Success"));
        return *v ? ole::S_OK : ole::E_OUTOFMEMORY;
    }

    ole::HRESULT STDMETHODCALLTYPE get_Count(ole::LONG*) override { return ole::E_NOTIMPL; }
    ole::HRESULT STDMETHODCALLTYPE Item(ole::LONG, pcpos::_PcPosLog** r) override {
        if (r) *r = nullptr;
        return ole::E_NOTIMPL;
    }
    BENCH_RESERVED(3)
    BENCH_RESERVED(4)
    BENCH_RESERVED(6)
    BENCH_RESERVED(8)
    BENCH_RESERVED(10)
    BENCH_RESERVED(11)

private:
    ole::SafeArrayPtr logs_;
};

#undef BENCH_RESERVED

}  // namespace bench
