#include "OleAuto.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "OleInterfaces.h"

namespace pcpos::ole {

// ---- strings --------------------------------------------------------------------------------

namespace {
// The byte length lives in the four bytes before the characters.
std::uint32_t* PrefixOf(BSTR bstr) { return reinterpret_cast<std::uint32_t*>(bstr) - 1; }
}  // namespace

BSTR SysAllocStringLen(const OLECHAR* pch, UINT len) {
    // The byte length must fit the 32-bit prefix.
    if (len > (0xFFFFFFFFu - sizeof(std::uint32_t) - sizeof(OLECHAR)) / sizeof(OLECHAR)) return nullptr;
    const std::size_t bytes = static_cast<std::size_t>(len) * sizeof(OLECHAR);
    auto* block = static_cast<std::uint32_t*>(std::malloc(sizeof(std::uint32_t) + bytes + sizeof(OLECHAR)));
    if (!block) return nullptr;
    block[0] = static_cast<std::uint32_t>(bytes);
    auto* text = reinterpret_cast<OLECHAR*>(block + 1);
    if (pch)
        std::memcpy(text, pch, bytes);
    else
        std::memset(text, 0, bytes);
    text[len] = u'\0';
    return text;
}

BSTR SysAllocString(const OLECHAR* psz) {
    if (!psz) return nullptr;
    UINT len = 0;
    while (psz[len]) ++len;
    return SysAllocStringLen(psz, len);
}

void SysFreeString(BSTR bstr) {
    if (bstr) std::free(PrefixOf(bstr));
}

UINT SysStringByteLen(BSTR bstr) { return bstr ? *PrefixOf(bstr) : 0; }

UINT SysStringLen(BSTR bstr) { return SysStringByteLen(bstr) / sizeof(OLECHAR); }

// ---- variants -------------------------------------------------------------------------------

namespace {
// Numbers and the other values held in the variant itself: copied as bytes,
// nothing to free. Their widths, for references and array elements.
ULONG PlainSize(VARTYPE vt) {
    switch (vt) {
        case VT_I1:
        case VT_UI1:
            return 1;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL:
            return 2;
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_R4:
        case VT_ERROR:
            return 4;
        case VT_I8:
        case VT_UI8:
        case VT_R8:
        case VT_CY:
        case VT_DATE:
            return 8;
        default:
            return 0;
    }
}
}  // namespace

void VariantInit(VARIANTARG* pvarg) {
    if (pvarg) pvarg->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANTARG* pvarg) {
    if (!pvarg) return E_INVALIDARG;
    const VARTYPE vt = pvarg->vt;
    if (!(vt & VT_BYREF)) {
        if (vt & VT_ARRAY) {
            if (HRESULT hr = SafeArrayDestroy(pvarg->parray); hr < 0) return hr;
        } else {
            switch (vt) {
                case VT_BSTR:
                    SysFreeString(pvarg->bstrVal);
                    break;
                case VT_DISPATCH:
                    if (pvarg->pdispVal) pvarg->pdispVal->Release();
                    break;
                case VT_UNKNOWN:
                    if (pvarg->punkVal) pvarg->punkVal->Release();
                    break;
                case VT_EMPTY:
                case VT_NULL:
                    break;
                default:
                    if (PlainSize(vt) == 0) return DISP_E_BADVARTYPE;
                    break;
            }
        }
    }
    pvarg->vt = VT_EMPTY;
    return S_OK;
}

HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* src) {
    if (!dest || !src) return E_INVALIDARG;
    if (dest == src) return S_OK;
    if (HRESULT hr = VariantClear(dest); hr < 0) return hr;
    VARIANT copy = *src;  // by-reference values and plain values as they are
    const VARTYPE vt = src->vt;
    if (!(vt & VT_BYREF)) {
        if (vt & VT_ARRAY) {
            if (HRESULT hr = SafeArrayCopy(src->parray, &copy.parray); hr < 0) return hr;
        } else if (vt == VT_BSTR) {
            if (src->bstrVal) {
                copy.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
                if (!copy.bstrVal) return E_OUTOFMEMORY;
            }
        } else if (vt == VT_DISPATCH) {
            if (copy.pdispVal) copy.pdispVal->AddRef();
        } else if (vt == VT_UNKNOWN) {
            if (copy.punkVal) copy.punkVal->AddRef();
        } else if (vt != VT_EMPTY && vt != VT_NULL && PlainSize(vt) == 0) {
            return DISP_E_BADVARTYPE;
        }
    }
    *dest = copy;
    return S_OK;
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANTARG* src) {
    if (!dest || !src) return E_INVALIDARG;
    if (!(src->vt & VT_BYREF)) return VariantCopy(dest, src);
    if (!src->byref) return E_INVALIDARG;
    // The value the reference points at, as a plain variant borrowing it;
    // VariantCopy then takes the copy (a new string, a counted reference, a
    // deep-copied array) the way it does for any plain value.
    VARIANT value;
    VariantInit(&value);
    const VARTYPE vt = static_cast<VARTYPE>(src->vt & ~VT_BYREF);
    if (vt & VT_ARRAY) {
        value.parray = *src->pparray;
    } else {
        switch (vt) {
            case VT_VARIANT: {
                // The referenced variant's own reference is followed too, but
                // a chain of variant references is refused, as the system's
                // copy does.
                const VARIANT* inner = src->pvarVal;
                if (inner->vt == (VT_BYREF | VT_VARIANT)) return E_INVALIDARG;
                if (inner->vt & VT_BYREF) return VariantCopyInd(dest, inner);
                value = *inner;
                break;
            }
            case VT_BSTR:
                value.bstrVal = *src->pbstrVal;
                break;
            case VT_DISPATCH:
                value.pdispVal = *src->ppdispVal;
                break;
            case VT_UNKNOWN:
                value.punkVal = *src->ppunkVal;
                break;
            default:
                // A number sits at the start of the union, whatever its width.
                if (PlainSize(vt) == 0) return DISP_E_BADVARTYPE;
                std::memcpy(&value.llVal, src->byref, PlainSize(vt));
                break;
        }
    }
    if (vt != VT_VARIANT) value.vt = vt;
    VARIANT copy;
    VariantInit(&copy);
    if (HRESULT hr = VariantCopy(&copy, &value); hr < 0) return hr;
    if (HRESULT hr = VariantClear(dest); hr < 0) {
        VariantClear(&copy);
        return hr;
    }
    *dest = copy;
    return S_OK;
}

// ---- arrays ---------------------------------------------------------------------------------

namespace {

// The element type is kept in the four bytes before the descriptor, as the
// platform keeps it for arrays created with a type.
struct ArrayBlock {
    std::uint32_t reserved;
    std::uint32_t vt;
    SAFEARRAY sa;
};
static_assert(offsetof(ArrayBlock, sa) == offsetof(ArrayBlock, vt) + sizeof(std::uint32_t));

ArrayBlock* BlockOf(SAFEARRAY* psa) {
    return reinterpret_cast<ArrayBlock*>(reinterpret_cast<char*>(psa) - offsetof(ArrayBlock, sa));
}

ULONG ElementSize(VARTYPE vt) {
    switch (vt) {
        case VT_BSTR:
            return sizeof(BSTR);
        case VT_DISPATCH:
        case VT_UNKNOWN:
            return sizeof(void*);
        case VT_VARIANT:
            return sizeof(VARIANT);
        default:
            return PlainSize(vt);
    }
}

USHORT FeaturesOf(VARTYPE vt) {
    switch (vt) {
        case VT_BSTR:
            return FADF_HAVEVARTYPE | FADF_BSTR;
        case VT_DISPATCH:
            return FADF_HAVEVARTYPE | FADF_DISPATCH;
        case VT_UNKNOWN:
            return FADF_HAVEVARTYPE | FADF_UNKNOWN;
        case VT_VARIANT:
            return FADF_HAVEVARTYPE | FADF_VARIANT;
        default:
            return FADF_HAVEVARTYPE;
    }
}

VARTYPE TypeOf(SAFEARRAY* psa) {
    if (psa->fFeatures & FADF_HAVEVARTYPE) return static_cast<VARTYPE>(BlockOf(psa)->vt);
    if (psa->fFeatures & FADF_BSTR) return VT_BSTR;
    if (psa->fFeatures & FADF_DISPATCH) return VT_DISPATCH;
    if (psa->fFeatures & FADF_UNKNOWN) return VT_UNKNOWN;
    if (psa->fFeatures & FADF_VARIANT) return VT_VARIANT;
    return VT_EMPTY;
}

// The element at `rgIndices` of a vector, or nullptr outside its bounds.
void* SlotOf(SAFEARRAY* psa, const LONG* rgIndices) {
    if (psa->cDims != 1) return nullptr;
    const std::int64_t offset = static_cast<std::int64_t>(rgIndices[0]) - psa->rgsabound[0].lLbound;
    if (offset < 0 || offset >= static_cast<std::int64_t>(psa->rgsabound[0].cElements)) return nullptr;
    return static_cast<char*>(psa->pvData) + offset * psa->cbElements;
}

void FreeElement(VARTYPE vt, void* slot) {
    switch (vt) {
        case VT_BSTR:
            SysFreeString(*static_cast<BSTR*>(slot));
            break;
        case VT_DISPATCH:
        case VT_UNKNOWN:
            if (auto* p = *static_cast<IUnknown**>(slot)) p->Release();
            break;
        case VT_VARIANT:
            VariantClear(static_cast<VARIANT*>(slot));
            break;
        default:
            break;
    }
}

// Copies one element's value from `from` (laid out as a slot) into `to`. A
// variant target is cleared first, so it must hold a valid variant.
HRESULT CopyElement(VARTYPE vt, const void* from, void* to, ULONG size) {
    switch (vt) {
        case VT_BSTR: {
            BSTR s = *static_cast<const BSTR*>(from);
            BSTR copy = nullptr;
            if (s && !(copy = SysAllocStringLen(s, SysStringLen(s)))) return E_OUTOFMEMORY;
            *static_cast<BSTR*>(to) = copy;
            return S_OK;
        }
        case VT_DISPATCH:
        case VT_UNKNOWN: {
            IUnknown* p = *static_cast<IUnknown* const*>(from);
            if (p) p->AddRef();
            *static_cast<IUnknown**>(to) = p;
            return S_OK;
        }
        case VT_VARIANT:
            return VariantCopy(static_cast<VARIANT*>(to), static_cast<const VARIANT*>(from));
        default:
            std::memcpy(to, from, size);
            return S_OK;
    }
}

}  // namespace

namespace {
// A zeroed vector of `size`-byte elements, typed `vt`.
SAFEARRAY* NewVector(VARTYPE vt, ULONG size, LONG lLbound, ULONG cElements) {
    auto* block = static_cast<ArrayBlock*>(std::calloc(1, sizeof(ArrayBlock)));
    if (!block) return nullptr;
    void* data = cElements ? std::calloc(cElements, size) : nullptr;
    if (cElements && !data) {
        std::free(block);
        return nullptr;
    }
    block->vt = vt;
    SAFEARRAY* psa = &block->sa;
    psa->cDims = 1;
    psa->fFeatures = FeaturesOf(vt);
    psa->cbElements = size;
    psa->cLocks = 0;
    psa->pvData = data;
    psa->rgsabound[0].cElements = cElements;
    psa->rgsabound[0].lLbound = lLbound;
    // Zeroed variants are VT_EMPTY, zeroed strings and objects NULL.
    return psa;
}
}  // namespace

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
    const ULONG size = ElementSize(vt);
    if (size == 0) return nullptr;
    return NewVector(vt, size, lLbound, cElements);
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
    if (!psa) return S_OK;
    const VARTYPE vt = TypeOf(psa);
    for (ULONG i = 0; psa->pvData && i < psa->rgsabound[0].cElements; ++i)
        FreeElement(vt, static_cast<char*>(psa->pvData) + static_cast<std::size_t>(i) * psa->cbElements);
    std::free(psa->pvData);
    std::free(BlockOf(psa));
    return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
    if (!ppsaOut) return E_INVALIDARG;
    *ppsaOut = nullptr;
    if (!psa) return S_OK;
    if (psa->cDims != 1) return E_INVALIDARG;
    // An array that says nothing of its elements holds plain values: they
    // are copied byte for byte, as wide as the original's.
    const VARTYPE vt = TypeOf(psa);
    SAFEARRAY* copy = NewVector(vt, psa->cbElements, psa->rgsabound[0].lLbound, psa->rgsabound[0].cElements);
    if (!copy) return E_OUTOFMEMORY;
    for (ULONG i = 0; i < psa->rgsabound[0].cElements; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * psa->cbElements;
        if (HRESULT hr = CopyElement(vt, static_cast<char*>(psa->pvData) + at, static_cast<char*>(copy->pvData) + at,
                                     psa->cbElements);
            hr < 0) {
            SafeArrayDestroy(copy);
            return hr;
        }
    }
    // The copy says what its elements are the way the original does, with or
    // without a stored type.
    copy->fFeatures = psa->fFeatures;
    *ppsaOut = copy;
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa) { return psa ? psa->cDims : 0; }

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
    if (!psa || !plLbound) return E_INVALIDARG;
    if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
    // Bounds are stored last dimension first.
    *plLbound = psa->rgsabound[psa->cDims - nDim].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
    if (!psa || !plUbound) return E_INVALIDARG;
    if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
    const SAFEARRAYBOUND& b = psa->rgsabound[psa->cDims - nDim];
    *plUbound = static_cast<LONG>(static_cast<std::int64_t>(b.lLbound) + b.cElements - 1);
    return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
    if (!psa || !rgIndices || !pv) return E_INVALIDARG;
    void* slot = SlotOf(psa, rgIndices);
    if (!slot) return DISP_E_BADINDEX;
    return CopyElement(TypeOf(psa), slot, pv, psa->cbElements);
}

HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
    if (!psa || !rgIndices) return E_INVALIDARG;
    void* slot = SlotOf(psa, rgIndices);
    if (!slot) return DISP_E_BADINDEX;
    const VARTYPE vt = TypeOf(psa);
    // Strings and objects are passed as themselves, everything else by address.
    const bool byValue = vt == VT_BSTR || vt == VT_DISPATCH || vt == VT_UNKNOWN;
    if (!byValue && !pv) return E_INVALIDARG;
    VARIANT fresh;  // large enough for any element
    VariantInit(&fresh);
    HRESULT hr = CopyElement(vt, byValue ? static_cast<const void*>(&pv) : pv, &fresh, psa->cbElements);
    if (hr < 0) return hr;
    FreeElement(vt, slot);
    std::memcpy(slot, &fresh, psa->cbElements);
    return S_OK;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
    if (!psa || !pvt) return E_INVALIDARG;
    if (!(psa->fFeatures & FADF_HAVEVARTYPE)) return E_INVALIDARG;
    *pvt = TypeOf(psa);
    return S_OK;
}

}  // namespace pcpos::ole
