#include "Variant.h"

#include "Errors.h"

namespace ole {

Variant Variant::Int(std::int32_t v) {
    Variant r;
    r.vt_ = VT_I4;
    r.i4_ = v;
    return r;
}
Variant Variant::Str(BStr v) {
    Variant r;
    r.vt_ = VT_BSTR;
    r.str_ = std::move(v);
    return r;
}
Variant Variant::Bool(bool v) {
    Variant r;
    r.vt_ = VT_BOOL;
    r.bool_ = v ? VARIANT_TRUE : VARIANT_FALSE;
    return r;
}
Variant Variant::Dispatch(IDispatch* v) {
    Variant r;
    r.vt_ = VT_DISPATCH;
    r.disp_ = ComPtr<IDispatch>(v);
    return r;
}
Variant Variant::Unknown(IUnknown* v) {
    Variant r;
    r.vt_ = VT_UNKNOWN;
    r.unk_ = ComPtr<IUnknown>(v);
    return r;
}
Variant Variant::Error(HRESULT scode) {
    Variant r;
    r.vt_ = VT_ERROR;
    r.i4_ = scode;
    return r;
}
Variant Variant::Array(std::unique_ptr<SafeArray> v) {
    Variant r;
    if (!v) return r;
    r.vt_ = static_cast<std::uint16_t>(VT_ARRAY | v->ElementType());
    r.array_ = std::move(v);
    return r;
}
Variant Variant::RefInt(std::int32_t* p) {
    Variant r;
    r.vt_ = VT_BYREF | VT_I4;
    r.ref_ = p;
    return r;
}
Variant Variant::RefStr(BStr* p) {
    Variant r;
    r.vt_ = VT_BYREF | VT_BSTR;
    r.ref_ = p;
    return r;
}
Variant Variant::RefBool(VariantBool* p) {
    Variant r;
    r.vt_ = VT_BYREF | VT_BOOL;
    r.ref_ = p;
    return r;
}
Variant Variant::RefVariant(Variant* p) {
    Variant r;
    r.vt_ = VT_BYREF | VT_VARIANT;
    r.ref_ = p;
    return r;
}

Variant::Variant(const Variant& o)
    : vt_(o.vt_),
      i4_(o.i4_),
      bool_(o.bool_),
      str_(o.str_),
      disp_(o.disp_),
      unk_(o.unk_),
      array_(o.array_ ? std::make_unique<SafeArray>(*o.array_) : nullptr),
      ref_(o.ref_) {}

Variant& Variant::operator=(const Variant& o) {
    if (this != &o) {
        Variant copy(o);
        *this = std::move(copy);
    }
    return *this;
}

Variant::~Variant() = default;

Variant Variant::Dereferenced() const {
    if (!IsByRef()) return *this;
    if (!ref_) return Variant();
    switch (vt_ & ~VT_BYREF) {
        case VT_I4: return Int(*plVal());
        case VT_BSTR: return Str(*pbstrVal());
        case VT_BOOL: {
            Variant r;
            r.vt_ = VT_BOOL;
            r.bool_ = *pboolVal();
            return r;
        }
        case VT_VARIANT: return *pvarVal();
        default: return Variant();
    }
}

HRESULT Variant::StoreThrough(const Variant& value) const {
    if (!IsByRef() || !ref_) return E_INVALIDARG;
    Variant v = value.Dereferenced();
    switch (vt_ & ~VT_BYREF) {
        case VT_VARIANT: *pvarVal() = std::move(v); return S_OK;
        case VT_I4:
            if (v.vt() != VT_I4) return DISP_E_TYPEMISMATCH;
            *plVal() = v.lVal();
            return S_OK;
        case VT_BSTR:
            if (v.vt() != VT_BSTR) return DISP_E_TYPEMISMATCH;
            *pbstrVal() = v.bstrVal();
            return S_OK;
        case VT_BOOL:
            if (v.vt() != VT_BOOL) return DISP_E_TYPEMISMATCH;
            *pboolVal() = v.boolVal();
            return S_OK;
        default: return DISP_E_BADVARTYPE;
    }
}

IUnknown* Variant::ObjectReference() const noexcept {
    if (vt_ == VT_DISPATCH) return disp_.Get();
    if (vt_ == VT_UNKNOWN) return unk_.Get();
    if (vt_ == (VT_BYREF | VT_VARIANT) && ref_) return pvarVal()->ObjectReference();
    return nullptr;
}

BStr VariantToText(const Variant& value) {
    Variant v = value.Dereferenced();
    switch (v.vt()) {
        case VT_EMPTY:
        case VT_NULL: return {};
        case VT_BSTR: return v.bstrVal();
        case VT_I4: return rtl::FromUtf8(std::to_string(v.lVal()));
        case VT_BOOL: return v.boolVal() ? u"True" : u"False";
        default: throw EOleSysError(StatusText(DISP_E_TYPEMISMATCH), DISP_E_TYPEMISMATCH);
    }
}

SafeArray::SafeArray(VarType elementType, std::int32_t lowerBound, std::uint32_t count)
    : type_(elementType), lower_(lowerBound), count_(count) {
    switch (type_) {
        case VT_I4: ints_.resize(count); break;
        case VT_BSTR: strings_.resize(count); break;
        case VT_VARIANT: variants_.resize(count); break;
        case VT_DISPATCH:
        case VT_UNKNOWN: objects_.assign(count, nullptr); break;
        default: throw EOleSysError(StatusText(DISP_E_BADVARTYPE), DISP_E_BADVARTYPE);
    }
}

SafeArray::SafeArray(const SafeArray& o)
    : type_(o.type_),
      lower_(o.lower_),
      count_(o.count_),
      ints_(o.ints_),
      strings_(o.strings_),
      variants_(o.variants_),
      objects_(o.objects_) {
    for (IUnknown* p : objects_)
        if (p) p->AddRef();
}

SafeArray::~SafeArray() {
    for (IUnknown* p : objects_)
        if (p) p->Release();
}

bool SafeArray::Slot(std::int32_t index, std::size_t& slot) const noexcept {
    std::int64_t off = static_cast<std::int64_t>(index) - lower_;
    if (off < 0 || off >= static_cast<std::int64_t>(count_)) return false;
    slot = static_cast<std::size_t>(off);
    return true;
}

HRESULT SafeArrayGetLBound(const SafeArray* psa, std::uint32_t dim, std::int32_t* out) {
    if (!psa || !out) return E_INVALIDARG;
    if (dim != 1) return DISP_E_BADINDEX;
    *out = psa->LowerBound();
    return S_OK;
}

HRESULT SafeArrayGetUBound(const SafeArray* psa, std::uint32_t dim, std::int32_t* out) {
    if (!psa || !out) return E_INVALIDARG;
    if (dim != 1) return DISP_E_BADINDEX;
    *out = static_cast<std::int32_t>(static_cast<std::int64_t>(psa->LowerBound()) + psa->Count() - 1);
    return S_OK;
}

HRESULT SafeArrayGetElement(const SafeArray* psa, const std::int32_t* idx, void* pv) {
    if (!psa || !idx || !pv) return E_INVALIDARG;
    std::size_t slot = 0;
    if (!psa->Slot(*idx, slot)) return DISP_E_BADINDEX;
    switch (psa->type_) {
        case VT_I4: *static_cast<std::int32_t*>(pv) = psa->ints_[slot]; break;
        case VT_BSTR: *static_cast<BStr*>(pv) = psa->strings_[slot]; break;
        case VT_VARIANT: *static_cast<Variant*>(pv) = psa->variants_[slot]; break;
        default: {
            IUnknown* p = psa->objects_[slot];
            if (p) p->AddRef();
            *static_cast<IUnknown**>(pv) = p;
        }
    }
    return S_OK;
}

HRESULT SafeArrayPutElement(SafeArray* psa, const std::int32_t* idx, const void* pv) {
    if (!psa || !idx) return E_INVALIDARG;
    std::size_t slot = 0;
    if (!psa->Slot(*idx, slot)) return DISP_E_BADINDEX;
    switch (psa->type_) {
        case VT_I4: psa->ints_[slot] = *static_cast<const std::int32_t*>(pv); break;
        case VT_BSTR: psa->strings_[slot] = *static_cast<const BStr*>(pv); break;
        case VT_VARIANT: psa->variants_[slot] = *static_cast<const Variant*>(pv); break;
        default: {
            IUnknown* p = pv ? static_cast<IUnknown*>(const_cast<void*>(pv)) : nullptr;
            if (p) p->AddRef();
            if (IUnknown* old = psa->objects_[slot]) old->Release();
            psa->objects_[slot] = p;
        }
    }
    return S_OK;
}

}  // namespace ole
