#pragma once
// Strings, variants and arrays: the system's functions (oleaut32).
#include "OleTypes.h"

namespace pcpos::ole {

using ::SysAllocString;
using ::SysAllocStringLen;
using ::SysFreeString;
using ::SysStringByteLen;
using ::SysStringLen;

using ::VariantClear;
using ::VariantInit;
// The SDK's VariantCopy takes its source as non-const; it does not change it.
inline HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* src) {
    return ::VariantCopy(dest, const_cast<VARIANTARG*>(src));
}
inline HRESULT VariantCopyInd(VARIANT* dest, const VARIANTARG* src) {
    return ::VariantCopyInd(dest, const_cast<VARIANTARG*>(src));
}

using ::SafeArrayCopy;
using ::SafeArrayCreateVector;
using ::SafeArrayDestroy;
using ::SafeArrayGetDim;
using ::SafeArrayGetElement;
using ::SafeArrayGetLBound;
using ::SafeArrayGetUBound;
using ::SafeArrayGetVartype;
using ::SafeArrayPutElement;

}  // namespace pcpos::ole
