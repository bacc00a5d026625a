#pragma once
// Automation values: strings, booleans, variants and one-dimensional arrays
// with their own bounds.
#include <cstdint>
#include <memory>
#include <vector>

#include "Unknown.h"

namespace ole {

// Automation string: UTF-16, length-counted, may hold NUL. An absent string
// and an empty one are the same value.
using BStr = std::u16string;

using VariantBool = VARIANT_BOOL;
using VarType = VARENUM;

class SafeArray;

class Variant {
public:
    Variant() = default;
    static Variant Int(std::int32_t v);
    static Variant Str(BStr v);
    static Variant Bool(bool v);
    static Variant Dispatch(IDispatch* v);
    static Variant Unknown(IUnknown* v);
    static Variant Error(HRESULT scode);
    // Takes ownership of the array; vt becomes VT_ARRAY | its element type.
    static Variant Array(std::unique_ptr<SafeArray> v);
    // By-reference arguments point at the caller's storage, which must
    // outlive the call.
    static Variant RefInt(std::int32_t* p);
    static Variant RefStr(BStr* p);
    static Variant RefBool(VariantBool* p);
    static Variant RefVariant(Variant* p);

    Variant(const Variant& o);
    Variant(Variant&& o) noexcept = default;
    Variant& operator=(const Variant& o);
    Variant& operator=(Variant&& o) noexcept = default;
    ~Variant();

    std::uint16_t vt() const noexcept { return vt_; }
    bool IsByRef() const noexcept { return (vt_ & VT_BYREF) != 0; }

    std::int32_t lVal() const noexcept { return i4_; }
    VariantBool boolVal() const noexcept { return bool_; }
    const BStr& bstrVal() const noexcept { return str_; }
    IDispatch* pdispVal() const noexcept { return disp_.Get(); }
    IUnknown* punkVal() const noexcept { return unk_.Get(); }
    const SafeArray* parray() const noexcept { return array_.get(); }
    HRESULT scode() const noexcept { return i4_; }

    std::int32_t* plVal() const noexcept { return static_cast<std::int32_t*>(ref_); }
    BStr* pbstrVal() const noexcept { return static_cast<BStr*>(ref_); }
    VariantBool* pboolVal() const noexcept { return static_cast<VariantBool*>(ref_); }
    Variant* pvarVal() const noexcept { return static_cast<Variant*>(ref_); }

    // The value behind a by-reference variant (one level), or a copy of this one.
    Variant Dereferenced() const;
    // Writes a value through a by-reference variant of a matching type.
    HRESULT StoreThrough(const Variant& value) const;

    // The object reference held by a VT_DISPATCH or VT_UNKNOWN value (also
    // through one by-reference level); nullptr for an empty reference.
    IUnknown* ObjectReference() const noexcept;

private:
    std::uint16_t vt_ = VT_EMPTY;
    std::int32_t i4_ = 0;
    VariantBool bool_ = 0;
    BStr str_;
    ComPtr<IDispatch> disp_;
    ComPtr<IUnknown> unk_;
    std::unique_ptr<SafeArray> array_;
    void* ref_ = nullptr;
};

// Converts a value to text the way automation does: integers in decimal,
// booleans as "True"/"False", empty as "". Throws EOleSysError(DISP_E_TYPEMISMATCH)
// for objects and arrays.
BStr VariantToText(const Variant& v);

// A one-dimensional array with its own lower bound. Elements are of one
// automation type: VT_I4, VT_BSTR, VT_VARIANT, or object references
// (VT_DISPATCH / VT_UNKNOWN) held one reference wide.
class SafeArray {
public:
    SafeArray(VarType elementType, std::int32_t lowerBound, std::uint32_t count);
    ~SafeArray();
    SafeArray(const SafeArray&);
    SafeArray& operator=(const SafeArray&) = delete;

    VarType ElementType() const noexcept { return type_; }
    std::uint32_t Dimensions() const noexcept { return 1; }
    std::int32_t LowerBound() const noexcept { return lower_; }
    std::uint32_t Count() const noexcept { return count_; }

private:
    friend HRESULT SafeArrayGetElement(const SafeArray*, const std::int32_t*, void*);
    friend HRESULT SafeArrayPutElement(SafeArray*, const std::int32_t*, const void*);
    bool Slot(std::int32_t index, std::size_t& slot) const noexcept;

    VarType type_;
    std::int32_t lower_;
    std::uint32_t count_;
    std::vector<std::int32_t> ints_;
    std::vector<BStr> strings_;
    std::vector<Variant> variants_;
    std::vector<IUnknown*> objects_;  // each slot owns one reference
};

// Bound reads and element access report failure by status, as the runtime
// does: a missing array or a dimension other than 1 is E_INVALIDARG / DISP_E_BADINDEX,
// an index outside the bounds DISP_E_BADINDEX.
HRESULT SafeArrayGetLBound(const SafeArray* psa, std::uint32_t dim, std::int32_t* plLbound);
HRESULT SafeArrayGetUBound(const SafeArray* psa, std::uint32_t dim, std::int32_t* plUbound);
// Get: `pv` points at storage of the element type: std::int32_t, BStr, Variant,
// or IDispatch* / IUnknown* (which receive a new counted reference).
// Put: `pv` points at an std::int32_t, BStr or Variant; for object elements it
// is the object pointer itself, and the array takes its own reference.
HRESULT SafeArrayGetElement(const SafeArray* psa, const std::int32_t* rgIndices, void* pv);
HRESULT SafeArrayPutElement(SafeArray* psa, const std::int32_t* rgIndices, const void* pv);

// Positional arguments travel last-first, as on the platform: rgvarg[0] is the
// last argument.
struct DispParams {
    Variant* rgvarg = nullptr;
    DispId* rgdispidNamedArgs = nullptr;
    std::uint32_t cArgs = 0;
    std::uint32_t cNamedArgs = 0;
};

struct ExcepInfo {
    std::uint16_t wCode = 0;
    BStr bstrSource;
    BStr bstrDescription;
    BStr bstrHelpFile;
    std::uint32_t dwHelpContext = 0;
    void (*pfnDeferredFillIn)(ExcepInfo*) = nullptr;
    HRESULT scode = 0;
};

}  // namespace ole
