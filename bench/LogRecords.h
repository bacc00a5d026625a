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
    ole::HRESULT GetTypeInfoCount(std::uint32_t* pctinfo) override {
        if (!pctinfo) return ole::E_POINTER;
        *pctinfo = 0;
        return ole::S_OK;
    }
    ole::HRESULT GetTypeInfo(std::uint32_t, ole::Lcid, void** pptinfo) override {
        if (pptinfo) *pptinfo = nullptr;
        return ole::E_NOTIMPL;
    }
    ole::HRESULT GetIDsOfNames(const ole::Guid&, const char16_t* const*, std::uint32_t, ole::Lcid,
                               ole::DispId*) override {
        return ole::E_NOTIMPL;
    }
    ole::HRESULT Invoke(ole::DispId, const ole::Guid&, ole::Lcid, std::uint16_t, ole::DispParams*, ole::Variant*,
                        ole::ExcepInfo*, std::uint32_t*) override {
        return ole::E_NOTIMPL;
    }
};

#define BENCH_RESERVED(n) \
    ole::HRESULT Reserved##n() override { return ole::E_NOTIMPL; }

// One journal entry, the seven texts the console lists.
struct LogTexts {
    ole::BStr amount, cardNo, transactionNo, rrn, date, time, responseCode;
};

class LogEntry final : public Record<pcpos::_PcPosLog> {
public:
    explicit LogEntry(LogTexts texts) : t_(std::move(texts)) {}
    const LogTexts& Texts() const { return t_; }

    ole::HRESULT get_TransactionNo(ole::BStr* v) override { return Get(t_.transactionNo, v); }
    ole::HRESULT get_TransactionTime(ole::BStr* v) override { return Get(t_.time, v); }
    ole::HRESULT get_Amount(ole::BStr* v) override { return Get(t_.amount, v); }
    ole::HRESULT get_CardNo(ole::BStr* v) override { return Get(t_.cardNo, v); }
    ole::HRESULT get_TransactionDate(ole::BStr* v) override { return Get(t_.date, v); }
    ole::HRESULT get_Rrn(ole::BStr* v) override { return Get(t_.rrn, v); }
    ole::HRESULT get_ResponseCode(ole::BStr* v) override { return Get(t_.responseCode, v); }

    BENCH_RESERVED(1) BENCH_RESERVED(2) BENCH_RESERVED(3) BENCH_RESERVED(4) BENCH_RESERVED(5) BENCH_RESERVED(6)
    BENCH_RESERVED(8) BENCH_RESERVED(10) BENCH_RESERVED(12) BENCH_RESERVED(14) BENCH_RESERVED(16)
    BENCH_RESERVED(18) BENCH_RESERVED(20) BENCH_RESERVED(21) BENCH_RESERVED(22)

private:
    static ole::HRESULT Get(const ole::BStr& from, ole::BStr* to) {
        if (!to) return ole::E_POINTER;
        *to = from;
        return ole::S_OK;
    }
    LogTexts t_;
};

class LogResult final : public Record<pcpos::_PcPosLogResult> {
public:
    // `count` entries with texts that differ from entry to entry, as a real
    // journal's do (equal texts could share storage and flatter a builder).
    explicit LogResult(std::size_t count) : logs_(ole::VT_DISPATCH, 0, static_cast<std::uint32_t>(count)) {
        for (std::size_t i = 0; i < count; ++i) {
            auto n = static_cast<unsigned>(i);
            auto digits = [](unsigned value, int width) {
                ole::BStr s(static_cast<std::size_t>(width), u'0');
                for (int k = width - 1; k >= 0; --k, value /= 10) s[static_cast<std::size_t>(k)] += value % 10;
                return s;
            };
            LogTexts t{digits(10000 + n * 37 % 990000, 7),
                       u"603799******" + digits(n * 7919 % 10000, 4),
                       digits(n + 1, 6),
                       digits(n * 104729 % 1000000, 6) + digits(n, 6),
                       u"1403/" + digits(n % 12 + 1, 2) + u"/" + digits(n % 28 + 1, 2),
                       digits(n % 24, 2) + u":" + digits(n % 60, 2) + u":" + digits(n * 7 % 60, 2),
                       n % 10 == 9 ? ole::BStr(u"51") : ole::BStr(u"00")};
            auto* entry = new LogEntry(std::move(t));
            const auto index = static_cast<std::int32_t>(i);
            // The array takes its own reference; an entry's interface pointer
            // is what the component stores, and the console relies on that.
            pcpos::_PcPosLog* asLog = entry;
            ole::SafeArrayPutElement(&logs_, &index, asLog);
        }
    }

    // A fresh copy for the caller, as the component hands it out.
    ole::HRESULT get_Logs(ole::SafeArray** v) override {
        if (!v) return ole::E_POINTER;
        *v = new ole::SafeArray(logs_);
        return ole::S_OK;
    }
    ole::HRESULT get_StatusCode(std::int32_t* v) override {
        if (!v) return ole::E_POINTER;
        *v = 0;
        return ole::S_OK;
    }
    ole::HRESULT get_StatusText(ole::BStr* v) override {
        if (!v) return ole::E_POINTER;
        *v = u"Success";
        return ole::S_OK;
    }

    BENCH_RESERVED(1) BENCH_RESERVED(2) BENCH_RESERVED(3) BENCH_RESERVED(4) BENCH_RESERVED(6) BENCH_RESERVED(8)
    BENCH_RESERVED(10) BENCH_RESERVED(11)

private:
    ole::SafeArray logs_;
};

#undef BENCH_RESERVED

}  // namespace bench
