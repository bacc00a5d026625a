/*
 * Builds, copies and reads automation values on top of the runtime's own calls. The factories set
 * a type tag and the matching union member in a fresh empty Variant, and that tag later decides
 * what VariantClear frees. StoreThrough and VariantToText pass their input through Dereferenced
 * and work on a copy of their own, while ObjectReference looks through the reference and lends the
 * pointer it finds.
 */
#include "Variant.h"

#include <new>
#include <string>

#include "Errors.h"

namespace pcpos::ole {

BSTR AllocBstr(std::u16string_view text) {
    // A zero length still allocates a terminated string, so NULL here means failure and not an
    // empty text.
    BSTR s = SysAllocStringLen(OleStr(text.data()), static_cast<UINT>(text.size()));
    if (!s) throw std::bad_alloc();
    return s;
}

// ---- arrays

SafeArrayPtr SafeArrayPtr::Vector(VARTYPE elementType, LONG lowerBound, ULONG count) {
    SafeArrayPtr r(SafeArrayCreateVector(elementType, lowerBound, count));
    if (!r) {
        // The runtime answers no reason; an element type it holds can only
        // have failed for memory.
        SafeArrayPtr probe(SafeArrayCreateVector(elementType, 0, 0));
        OleError(probe ? E_OUTOFMEMORY : DISP_E_BADVARTYPE);
    }
    return r;
}

SafeArrayPtr SafeArrayPtr::Copy() const {
    SafeArrayPtr r;
    if (HRESULT hr = SafeArrayCopy(p_, r.Put()); Failed(hr)) OleError(hr);
    return r;
}

VARTYPE SafeArrayPtr::ElementType() const noexcept {
    if (!p_) return VT_EMPTY;
    VARTYPE vt = VT_EMPTY;
    if (Succeeded(SafeArrayGetVartype(p_, &vt))) return vt;
    const USHORT features = p_->fFeatures;
    if (features & FADF_DISPATCH) return VT_DISPATCH;
    if (features & FADF_UNKNOWN) return VT_UNKNOWN;
    if (features & FADF_BSTR) return VT_BSTR;
    if (features & FADF_VARIANT) return VT_VARIANT;
    return VT_EMPTY;
}

LONG SafeArrayPtr::LowerBound() const noexcept {
    LONG lower = 0;
    if (p_ && Failed(SafeArrayGetLBound(p_, 1, &lower))) lower = 0;
    return lower;
}

ULONG SafeArrayPtr::Count() const noexcept { return p_ && p_->cDims == 1 ? p_->rgsabound[0].cElements : 0; }

// ---- variants

Variant::Variant(const VARIANT& v) : Variant() {
    if (HRESULT hr = VariantCopy(&v_, &v); Failed(hr)) OleError(hr);
}

Variant& Variant::operator=(const Variant& o) {
    if (this != &o) {
        // Copying first means a failed copy throws while this value is still intact.
        Variant copy(o);
        *this = std::move(copy);
    }
    return *this;
}

Variant& Variant::operator=(Variant&& o) noexcept {
    if (this != &o) {
        VariantClear(&v_);
        v_ = o.v_;
        // The bits now belong to this variant, so the source is marked empty without being
        // cleared; otherwise both destructors would free the same value.
        VariantInit(&o.v_);
    }
    return *this;
}

Variant Variant::Int(LONG v) {
    Variant r;
    r.v_.vt = VT_I4;
    r.v_.lVal = v;
    return r;
}
Variant Variant::Str(std::u16string_view v) {
    Variant r;
    // The string comes before the tag: if the allocation throws, r is still VT_EMPTY and its
    // destructor frees nothing.
    r.v_.bstrVal = AllocBstr(v);
    r.v_.vt = VT_BSTR;
    return r;
}
Variant Variant::Bool(bool v) {
    Variant r;
    r.v_.vt = VT_BOOL;
    r.v_.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
    return r;
}
Variant Variant::Dispatch(IDispatch* v) {
    Variant r;
    r.v_.vt = VT_DISPATCH;
    r.v_.pdispVal = v;
    // This reference is the one VariantClear gives back; the caller keeps its own. A null pointer
    // still gives VT_DISPATCH, not an empty variant.
    if (v) v->AddRef();
    return r;
}
Variant Variant::Unknown(IUnknown* v) {
    Variant r;
    r.v_.vt = VT_UNKNOWN;
    r.v_.punkVal = v;
    if (v) v->AddRef();
    return r;
}
Variant Variant::Error(HRESULT scode) {
    Variant r;
    r.v_.vt = VT_ERROR;
    r.v_.scode = scode;
    return r;
}
Variant Variant::Array(SafeArrayPtr v) {
    Variant r;
    if (!v) return r;
    // Read before Detach, which leaves v without an array. For LONG elements, VT_I4 (3) joins
    // VT_ARRAY (0x2000) as 0x2003.
    const VARTYPE element = v.ElementType();
    r.v_.vt = static_cast<VARTYPE>(VT_ARRAY | element);
    r.v_.parray = v.Detach();
    return r;
}
Variant Variant::RefInt(LONG* p) {
    Variant r;
    r.v_.vt = VT_BYREF | VT_I4;
    r.v_.plVal = p;
    return r;
}
Variant Variant::RefStr(BSTR* p) {
    Variant r;
    r.v_.vt = VT_BYREF | VT_BSTR;
    r.v_.pbstrVal = p;
    return r;
}
Variant Variant::RefBool(VARIANT_BOOL* p) {
    Variant r;
    r.v_.vt = VT_BYREF | VT_BOOL;
    r.v_.pboolVal = p;
    return r;
}
Variant Variant::RefVariant(VARIANT* p) {
    Variant r;
    r.v_.vt = VT_BYREF | VT_VARIANT;
    r.v_.pvarVal = p;
    return r;
}

Variant Variant::RefDispatch(IDispatch** p) {
    Variant r;
    r.v_.vt = VT_BYREF | VT_DISPATCH;
    r.v_.ppdispVal = p;
    return r;
}
Variant Variant::RefUnknown(IUnknown** p) {
    Variant r;
    r.v_.vt = VT_BYREF | VT_UNKNOWN;
    r.v_.ppunkVal = p;
    return r;
}

Variant Variant::Dereferenced() const {
    if (!IsByRef()) return *this;
    // VariantCopyInd answers E_INVALIDARG for a null reference, so that case is settled before the
    // call.
    if (!v_.byref) return Variant();
    Variant r;
    if (HRESULT hr = VariantCopyInd(&r.v_, &v_); Failed(hr)) OleError(hr);
    return r;
}

HRESULT Variant::StoreThrough(const Variant& value) const {
    if (!IsByRef() || !v_.byref) return E_INVALIDARG;
    // This is a separate copy, so replacing the target cannot destroy the source even when value
    // refers to the same storage.
    Variant v = value.Dereferenced();
    // Apart from a VARIANT target, types must match exactly and nothing is converted: a VT_BOOL
    // for a LONG target returns DISP_E_TYPEMISMATCH and leaves it unchanged.
    switch (v_.vt & ~VT_BYREF) {
        case VT_VARIANT:
            return VariantCopy(v_.pvarVal, &v.v_);
        case VT_I4:
            if (v.vt() != VT_I4) return DISP_E_TYPEMISMATCH;
            *v_.plVal = v.lVal();
            return S_OK;
        case VT_BSTR: {
            if (v.vt() != VT_BSTR) return DISP_E_TYPEMISMATCH;
            // The target's old string is replaced, and freed, as the owner of
            // a by-reference string expects.
            BSTR replacement = SysAllocStringLen(v.v_.bstrVal, SysStringLen(v.v_.bstrVal));
            // Checked before the old string is freed, so running out of memory leaves the target
            // as it was.
            if (v.v_.bstrVal && !replacement) return E_OUTOFMEMORY;
            SysFreeString(*v_.pbstrVal);
            *v_.pbstrVal = replacement;
            return S_OK;
        }
        case VT_BOOL:
            if (v.vt() != VT_BOOL) return DISP_E_TYPEMISMATCH;
            *v_.pboolVal = v.boolVal();
            return S_OK;
        default:
            return DISP_E_BADVARTYPE;
    }
}

namespace {
IUnknown* ObjectIn(const VARIANT& v) noexcept {
    if (v.vt == VT_DISPATCH) return v.pdispVal;
    if (v.vt == VT_UNKNOWN) return v.punkVal;
    return nullptr;
}
}  // namespace

// Looks one level deep: a referenced variant that is itself by reference gives nullptr. The
// pointer is borrowed, without an AddRef.
IUnknown* Variant::ObjectReference() const noexcept {
    if (!IsByRef()) return ObjectIn(v_);
    if (!v_.byref) return nullptr;
    switch (v_.vt & ~VT_BYREF) {
        case VT_VARIANT:
            return ObjectIn(*v_.pvarVal);
        case VT_DISPATCH:
            return *v_.ppdispVal;
        case VT_UNKNOWN:
            return *v_.ppunkVal;
        default:
            return nullptr;
    }
}

rtl::String VariantToText(const Variant& value) {
    Variant v = value.Dereferenced();
    switch (v.vt()) {
        case VT_EMPTY:
        case VT_NULL:
            return {};
        case VT_BSTR:
            return rtl::String(v.bstrView());
        case VT_I4:
            return rtl::FromUtf8(std::to_string(v.lVal()));
        case VT_BOOL:
            return v.boolVal() ? u"True" : u"False";
        // Other numbers land here too: only VT_I4 is written as decimal, so a VT_R8 throws.
        default:
            throw EOleSysError(StatusText(DISP_E_TYPEMISMATCH), DISP_E_TYPEMISMATCH);
    }
}

rtl::String VariantToText(const VARIANT& value) { return VariantToText(Variant(value)); }

}  // namespace pcpos::ole
