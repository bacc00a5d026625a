#include "LogWalk.h"

#include "ResultFields.h"
#include "automation/Errors.h"
#include "automation/Status.h"
#include "rtl/Errors.h"

namespace pcpos {

LogWalk::LogWalk(_PcPosLogResult* result) {
    ole::OleCheck(result->get_Logs(logs_.Put()));
    if (!logs_) throw rtl::Exception(u"The payment component's log result holds no list of transactions");
    if (ole::HRESULT hr = ole::SafeArrayGetLBound(logs_.Get(), 1, &lower_); ole::Failed(hr))
        throw ole::EOleSysError(u"The bounds of the transaction list cannot be read: " + ole::StatusText(hr), hr);
    if (ole::HRESULT hr = ole::SafeArrayGetUBound(logs_.Get(), 1, &upper_); ole::Failed(hr))
        throw ole::EOleSysError(u"The bounds of the transaction list cannot be read: " + ole::StatusText(hr), hr);
}

void LogWalk::Visit(ole::ComPtr<_PcPosLog>& held, const Visitor& visit) const {
    if (upper_ < lower_) return;
    // Elements are fetched as object references; anything else in the array
    // would be written over a pointer.
    if (!logs_.HoldsObjectReferences()) throw rtl::Exception(u"The transaction list does not hold log entries");
    // 64 bits, so an upper bound at the type's end still ends the loop.
    for (std::int64_t index = lower_; index <= upper_; ++index) {
        held.Reset();
        auto i = static_cast<ole::LONG>(index);
        ole::IUnknown* element = nullptr;
        if (ole::HRESULT hr = ole::SafeArrayGetElement(logs_.Get(), &i, &element); ole::Failed(hr))
            throw ole::EOleSysError(
                u"Transaction " + Decimal(i) + u" of the list cannot be fetched: " + ole::StatusText(hr), hr);
        if (!element) throw rtl::Exception(u"Transaction " + Decimal(i) + u" of the list is empty");
        // Elements are the entries' own interface pointers.
        held = ole::ComPtr<_PcPosLog>::Adopt(static_cast<_PcPosLog*>(static_cast<ole::IDispatch*>(element)));
        visit(held.Get(), i);
    }
}

void LogWalk::Visit(const Visitor& visit) const {
    ole::ComPtr<_PcPosLog> held;
    Visit(held, visit);
}

}  // namespace pcpos
