// What any component may hand pcpos-cli's `call` as a result object: the
// input becomes a graph of objects that describe themselves in type
// information (any member kinds, flags and argument counts; getters that
// fail; values of every variant type, arrays of them with any bounds, nested
// and shared objects, objects that hold themselves), or that describe nothing
// and stand for the contract's records with fields that fail. The reader
// reads the root whole and both formats print it.
//
// Checked beyond what the sanitizers see:
//   - only the reader's own errors (rtl::Exception) come out of a read;
//   - printing never throws, whatever the texts hold;
//   - every object reference the reader took is given back.
//
// Input layout: bytes read front to back by FuzzedDataProvider (running out
// reads zeros); see Builder.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Record.h"
#include "support/FakeRecords.h"
#include "support/FakeTypeInfo.h"

namespace ole = pcpos::ole;
namespace rtl = pcpos::rtl;

namespace {

using ole::ComPtr;
using ole::Variant;
using pcpos::cli::RecordKind;
using pcpos::fakes::DescribedMember;
using pcpos::fakes::Description;
using pcpos::fakes::FakeDescribed;

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "fuzz_records: %s\n", what);
    std::abort();
}

constexpr int kMaxObjects = 24;

class Builder {
public:
    explicit Builder(FuzzedDataProvider& in) : in_(in) {}

    // Breaks the cycles objects may form through their descriptions, so that
    // everything made can go.
    ~Builder() {
        for (auto& o : described_) o->Describe(nullptr);
    }

    ComPtr<ole::IDispatch> Object(int depth) {
        const int shape = in_.ConsumeIntegralInRange<int>(0, 9);
        // An object made before: shared, or (through its description) itself.
        if (shape == 0 && !all_.empty()) return all_[in_.ConsumeIntegralInRange<std::size_t>(0, all_.size() - 1)];
        if (shape == 1 || depth > 5 || all_.size() >= kMaxObjects) return Listed();
        auto object = FakeDescribed::Make(nullptr, {pcpos::IID__PcPosCardInfo});
        ComPtr<ole::IDispatch> result(static_cast<ole::IDispatch*>(object.Get()));
        all_.push_back(result);
        described_.push_back(object);
        std::vector<DescribedMember> members;
        for (int n = in_.ConsumeIntegralInRange<int>(0, 6); n > 0; --n) members.push_back(Member(depth));
        // Half of them with no description at all: the reader then asks the
        // object which record it is, and it claims to be a card.
        if (shape != 2)
            object->Describe(std::make_shared<Description>(u"Fuzzed", std::move(members), in_.ConsumeBool()));
        return result;
    }

private:
    DescribedMember Member(int depth) {
        static constexpr ole::INVOKEKIND kKinds[] = {ole::INVOKE_PROPERTYGET, ole::INVOKE_PROPERTYGET, ole::INVOKE_FUNC,
                                                     ole::INVOKE_PROPERTYPUT, ole::INVOKE_PROPERTYPUTREF};
        DescribedMember m;
        m.name = Text();
        m.kind = kKinds[in_.ConsumeIntegralInRange<std::size_t>(0, std::size(kKinds) - 1)];
        m.arguments = in_.ConsumeIntegralInRange<int>(0, 3) == 0 ? 1 : 0;
        m.flags = in_.ConsumeBool() ? ole::WORD{0} : in_.ConsumeIntegral<ole::WORD>();
        if (in_.ConsumeIntegralInRange<int>(0, 7) == 0) {
            m.failure = pcpos::fakes::FieldFailure{Status(), std::nullopt};
            if (in_.ConsumeBool()) m.failure->description = Text();
        } else {
            m.value = Value(depth);
        }
        return m;
    }

    // A record of the contract that describes nothing, read by position.
    ComPtr<ole::IDispatch> Listed() {
        switch (in_.ConsumeIntegralInRange<int>(0, 2)) {
            case 0: {
                auto r = pcpos::fakes::FakeTransactionResult::Make();
                r->Set(pcpos::fakes::TxField::CardNo, Text()).SetStatusCode(in_.ConsumeIntegral<std::int32_t>());
                if (in_.ConsumeBool()) r->Fail(pcpos::fakes::TxField::Rrn, Status(), Text());
                return ComPtr<ole::IDispatch>(r.Get());
            }
            case 1: {
                auto l = pcpos::fakes::FakeLog::Make();
                l->Set(pcpos::fakes::LogField::Amount, Text());
                if (in_.ConsumeBool()) l->Fail(pcpos::fakes::LogField::ResponseCode, Status());
                return ComPtr<ole::IDispatch>(l.Get());
            }
            default: {
                auto r = pcpos::fakes::FakeLogResult::Make();
                std::vector<ComPtr<pcpos::fakes::FakeLog>> logs(in_.ConsumeIntegralInRange<std::size_t>(0, 3));
                for (auto& l : logs) l = pcpos::fakes::FakeLog::Make();
                r->SetLogs(logs, in_.ConsumeIntegralInRange<std::int32_t>(-1000, 1000),
                           static_cast<pcpos::fakes::LogsArray>(in_.ConsumeIntegralInRange<int>(0, 2)));
                r->SetStatusCode(in_.ConsumeIntegral<std::int32_t>()).SetStatusText(Text());
                return ComPtr<ole::IDispatch>(r.Get());
            }
        }
    }

    Variant Value(int depth) {
        ole::VARIANT v;
        ole::VariantInit(&v);
        switch (in_.ConsumeIntegralInRange<int>(0, 12)) {
            case 0:
                return Variant{};
            case 1:
                v.vt = ole::VT_NULL;
                return Variant::Attach(v);
            case 2:
                return Variant::Str(Text());
            case 3:
                return Variant::Int(in_.ConsumeIntegral<ole::LONG>());
            case 4:
                return Variant::Bool(in_.ConsumeBool());
            case 5: {
                // Any of the plain number types, with any bits.
                static constexpr ole::VARTYPE kNumbers[] = {
                    ole::VT_I1, ole::VT_UI1, ole::VT_I2, ole::VT_UI2, ole::VT_UI4, ole::VT_INT,  ole::VT_UINT,
                    ole::VT_I8, ole::VT_UI8, ole::VT_R4, ole::VT_R8,  ole::VT_CY,  ole::VT_DATE, ole::VT_ERROR};
                v.vt = kNumbers[in_.ConsumeIntegralInRange<std::size_t>(0, std::size(kNumbers) - 1)];
                v.llVal = in_.ConsumeIntegral<ole::LONGLONG>();
                return Variant::Attach(v);
            }
            case 6:
                return Variant::Dispatch(depth > 5 ? nullptr : Object(depth + 1).Get());
            case 7:
                return Variant::Unknown(depth > 5 ? nullptr : Object(depth + 1).Get());
            case 8:
            case 9:
                return Array(depth);
            case 10: {
                // A type number no automation knows; the component cannot
                // even copy it out, and says so.
                v.vt = in_.ConsumeIntegralInRange<ole::VARTYPE>(0x40, 0x0FFF);
                return Variant::Attach(v);
            }
            default:
                return Variant::Dispatch(nullptr);
        }
    }

    Variant Array(int depth) {
        static constexpr ole::VARTYPE kElements[] = {ole::VT_I4,      ole::VT_BSTR, ole::VT_VARIANT, ole::VT_DISPATCH,
                                                     ole::VT_UNKNOWN, ole::VT_UI1,  ole::VT_R8,      ole::VT_BOOL};
        const ole::VARTYPE vt = kElements[in_.ConsumeIntegralInRange<std::size_t>(0, std::size(kElements) - 1)];
        const auto lower = in_.ConsumeIntegral<ole::LONG>();
        const auto count = in_.ConsumeIntegralInRange<ole::ULONG>(0, 5);
        ole::SafeArrayPtr array;
        try {
            array = ole::SafeArrayPtr::Vector(vt, lower, count);
        } catch (const rtl::Exception&) {
            return Variant{};
        }
        for (ole::ULONG i = 0; i < count; ++i) {
            const std::int64_t wide = static_cast<std::int64_t>(lower) + i;
            if (wide > std::numeric_limits<ole::LONG>::max()) break;  // past the end of the index range
            auto index = static_cast<ole::LONG>(wide);
            if (vt == ole::VT_DISPATCH || vt == ole::VT_UNKNOWN) {
                ComPtr<ole::IDispatch> o = depth > 5 ? ComPtr<ole::IDispatch>() : Object(depth + 1);
                ole::SafeArrayPutElement(array.Get(), &index, o.Get());
            } else if (vt == ole::VT_BSTR) {
                ole::BStr s(Text());
                ole::SafeArrayPutElement(array.Get(), &index, s.Get());
            } else if (vt == ole::VT_VARIANT) {
                Variant element = depth > 5 ? Variant::Int(1) : Value(depth + 1);
                ole::SafeArrayPutElement(array.Get(), &index, element.Ptr());
            } else {
                ole::LONGLONG bits = in_.ConsumeIntegral<ole::LONGLONG>();
                ole::SafeArrayPutElement(array.Get(), &index, &bits);
            }
        }
        return Variant::Array(std::move(array));
    }

    rtl::String Text() {
        std::u16string s;
        for (std::size_t n = in_.ConsumeIntegralInRange<std::size_t>(0, 12); n > 0; --n)
            s.push_back(in_.ConsumeIntegral<char16_t>());
        return s;
    }

    ole::HRESULT Status() {
        static constexpr ole::HRESULT kStatuses[] = {ole::E_FAIL, ole::E_NOTIMPL, ole::DISP_E_TYPEMISMATCH,
                                                     ole::E_OUTOFMEMORY, static_cast<ole::HRESULT>(0x8007000E)};
        return kStatuses[in_.ConsumeIntegralInRange<std::size_t>(0, std::size(kStatuses) - 1)];
    }

    FuzzedDataProvider& in_;
    std::vector<ComPtr<ole::IDispatch>> all_;
    std::vector<ComPtr<FakeDescribed>> described_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const long before = ole::LiveObjectCount();
    {
        Builder builder(in);
        ComPtr<ole::IDispatch> root = builder.Object(0);
        pcpos::cli::Value value;
        try {
            value = pcpos::cli::ReadRecord(root.Get(), RecordKind::Unknown);
        } catch (const rtl::Exception&) {
            // A failing getter, an element that cannot be fetched: the
            // reader's own errors, reported as the component's.
        } catch (...) {
            Broken("something other than the reader's own error came out of a read");
        }
        try {
            const std::string plain = pcpos::cli::FormatPlain(value);
            const std::string json =
                pcpos::cli::ToJson(value).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
            if (json.empty()) Broken("no JSON at all");
            (void)plain;
        } catch (...) {
            Broken("printing a result threw");
        }
    }
    if (ole::LiveObjectCount() != before) Broken("a reference the reader took was not given back");
    return 0;
}
