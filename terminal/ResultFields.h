#pragma once
// One read of a result field: the getter's status goes through the
// early-bound rule, so a failing read raises the component's description.
#include <cstdint>

#include "automation/Errors.h"
#include "automation/Variant.h"

namespace pcpos {

template <class Record>
ole::BStr ReadText(Record* record, ole::HRESULT (Record::*getter)(ole::BStr*)) {
    ole::BStr value;
    ole::OleCheck((record->*getter)(&value));
    return value;
}

template <class Record>
std::int32_t ReadInt(Record* record, ole::HRESULT (Record::*getter)(std::int32_t*)) {
    std::int32_t value = 0;
    ole::OleCheck((record->*getter)(&value));
    return value;
}

}  // namespace pcpos
