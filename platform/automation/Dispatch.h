#pragma once
// Late-bound access through IDispatch.
#include <string_view>

#include "Variant.h"

namespace pcpos::ole {

// Looks the name up, then puts one automation string as a property put.
// Unknown name: EOleError "Method '<name>' not supported by automation object".
// Any other failing lookup: EOleSysError with the text for its status.
// The put fails on every status but 0; DISP_E_EXCEPTION gives EOleException
// with the exception information's code and description as returned (or the
// text for that code); its deferred fill-in is never called. The thread's
// error information is not consulted here.
void PutPropertyByName(IDispatch* target, std::u16string_view name, std::u16string_view value);

// Reads the property `id` (a property get without arguments) and hands its
// value over. A failing read throws as a failing put does: DISP_E_EXCEPTION
// gives EOleException with the exception information as returned, any other
// failing status EOleSysError with the text for it.
Variant GetPropertyById(IDispatch* target, DISPID id);

}  // namespace pcpos::ole
