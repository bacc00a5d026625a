#pragma once
// One read of a result field: the getter's status goes through the
// early-bound rule, so a failing read raises the component's description.
// The string a getter hands out belongs to the caller and is freed here.
#include <cstdint>
#include <string>

#include "automation/Errors.h"
#include "automation/Variant.h"

namespace pcpos {

template <class Record>
rtl::String ReadText(Record* record, ole::HRESULT (STDMETHODCALLTYPE Record::*getter)(ole::BSTR*)) {
    ole::BStr value;
    ole::OleCheck((record->*getter)(value.Put()));
    return value.Str();
}

template <class Record>
std::int32_t ReadInt(Record* record, ole::HRESULT (STDMETHODCALLTYPE Record::*getter)(ole::LONG*)) {
    ole::LONG value = 0;
    ole::OleCheck((record->*getter)(&value));
    return static_cast<std::int32_t>(value);
}

// A number field as the window writes it: decimal, '-' before a negative one.
inline rtl::String Decimal(std::int32_t value) { return rtl::FromUtf8(std::to_string(value)); }

}  // namespace pcpos
