#pragma once
// The runtime's string, variant and array functions, with the platform's
// names, signatures and ownership rules:
// - a BSTR is allocated by whoever hands it over and freed by whoever
//   receives it last, with SysFreeString; NULL is the empty string;
// - VariantClear frees what a variant owns (its string, its array, its
//   object reference) and leaves it VT_EMPTY; VariantCopy clears the target
//   and then deep-copies strings and arrays and adds a reference to objects;
// - an array owns its elements: PutElement stores a copy, GetElement hands
//   out a copy (a new BSTR, a counted reference, a VariantCopy), Destroy
//   frees every element.
#include "OleTypes.h"

namespace pcpos::ole {

BSTR SysAllocString(const OLECHAR* psz);
// `len` characters from `pch` (which may hold NULs); a NULL `pch` gives a
// string of `len` NUL characters.
BSTR SysAllocStringLen(const OLECHAR* pch, UINT len);
void SysFreeString(BSTR bstr);
UINT SysStringLen(BSTR bstr);
UINT SysStringByteLen(BSTR bstr);

void VariantInit(VARIANTARG* pvarg);
HRESULT VariantClear(VARIANTARG* pvarg);
HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc);
// As VariantCopy, but a by-reference source gives a copy of the value it
// points at (through a referenced variant and its own reference too; a
// variant reference to a variant reference is E_INVALIDARG); the target is
// left as it was when the copy fails.
HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc);

// A one-dimensional array of VT_UI1, VT_I2, VT_I4, VT_BOOL, VT_ERROR, VT_BSTR,
// VT_DISPATCH, VT_UNKNOWN or VT_VARIANT elements, all zero; NULL for any other
// element type.
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
HRESULT SafeArrayDestroy(SAFEARRAY* psa);
HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut);
UINT SafeArrayGetDim(SAFEARRAY* psa);
// Dimensions count from 1; another one is DISP_E_BADINDEX.
HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);
// `pv` points at storage of the element type (a LONG, a BSTR, an IDispatch*,
// a VARIANT, ...), which receives a copy the caller owns.
HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
// `pv` points at the value for plain and VARIANT elements; for BSTR, IDispatch
// and IUnknown elements it is the string or object pointer itself. The array
// stores its own copy and frees what the slot held before.
HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
// The element type stored with the array; E_INVALIDARG for an array that
// carries only its feature bits. The system's answer there is not to be
// relied on (its documentation says so for interface pointers), so this one
// never answers and callers must look at the bits themselves.
HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);

}  // namespace pcpos::ole
