#pragma once
// Owning wrappers around the runtime's strings (BSTR), variants (VARIANT)
// and arrays (SAFEARRAY*), and conversions to and from our texts. Interface
// signatures never use these: they take and give the runtime's own types,
// and callers wrap what they receive, so ownership is stated once, here.
#include <string_view>
#include <utility>

#include "OleAuto.h"
#include "Unknown.h"
#include "rtl/Text.h"

namespace pcpos::ole {

using VariantBool = VARIANT_BOOL;

// Our texts are UTF-16 in char16_t; the runtime's characters are OLECHAR, the
// same 16-bit units, under another type where the platform says so.
static_assert(sizeof(OLECHAR) == sizeof(char16_t));
inline const OLECHAR* OleStr(const char16_t* p) noexcept { return reinterpret_cast<const OLECHAR*>(p); }
inline OLECHAR* OleStr(char16_t* p) noexcept { return reinterpret_cast<OLECHAR*>(p); }
inline const char16_t* U16Str(const OLECHAR* p) noexcept { return reinterpret_cast<const char16_t*>(p); }

// The text of a string, embedded NULs included; NULL reads as empty.
inline std::u16string_view BstrView(BSTR s) noexcept {
    return s ? std::u16string_view(U16Str(s), SysStringLen(s)) : std::u16string_view();
}
inline rtl::String BstrText(BSTR s) { return rtl::String(BstrView(s)); }
// A new string for `text` that the receiver owns; throws std::bad_alloc.
BSTR AllocBstr(std::u16string_view text);

// Owns one BSTR (or NULL, the empty string).
class BStr {
public:
    BStr() noexcept = default;
    BStr(std::u16string_view text) : s_(AllocBstr(text)) {}
    BStr(const char16_t* text) : BStr(std::u16string_view(text)) {}
    BStr(const rtl::String& text) : BStr(std::u16string_view(text)) {}
    BStr(const BStr& o) : s_(o.s_ ? AllocBstr(o.View()) : nullptr) {}
    BStr(BStr&& o) noexcept : s_(std::exchange(o.s_, nullptr)) {}
    BStr& operator=(BStr o) noexcept {
        std::swap(s_, o.s_);
        return *this;
    }
    ~BStr() { SysFreeString(s_); }

    // Takes over a string the caller owns (an output parameter's).
    static BStr Attach(BSTR s) noexcept {
        BStr r;
        r.s_ = s;
        return r;
    }
    BSTR Detach() noexcept { return std::exchange(s_, nullptr); }
    // For output parameters: frees what is held first.
    BSTR* Put() noexcept {
        SysFreeString(std::exchange(s_, nullptr));
        return &s_;
    }
    // Borrowed: valid while this wrapper holds it. For in-parameters.
    BSTR Get() const noexcept { return s_; }
    // A new string for handing over as an output parameter.
    BSTR Copy() const { return s_ ? AllocBstr(View()) : nullptr; }

    std::u16string_view View() const noexcept { return BstrView(s_); }
    operator std::u16string_view() const noexcept { return View(); }
    bool empty() const noexcept { return Length() == 0; }
    rtl::String Str() const { return BstrText(s_); }
    UINT Length() const noexcept { return SysStringLen(s_); }

    friend bool operator==(const BStr& a, std::u16string_view b) noexcept { return a.View() == b; }

private:
    BSTR s_ = nullptr;
};

// Owns one array (or none).
class SafeArrayPtr {
public:
    SafeArrayPtr() noexcept = default;
    explicit SafeArrayPtr(SAFEARRAY* owned) noexcept : p_(owned) {}
    SafeArrayPtr(SafeArrayPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    SafeArrayPtr& operator=(SafeArrayPtr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~SafeArrayPtr() { Reset(); }

    // A vector of `count` zeroed elements; throws EOleSysError when the
    // runtime refuses (an element type it does not hold, no memory).
    static SafeArrayPtr Vector(VARTYPE elementType, LONG lowerBound, ULONG count);
    // A deep copy; an empty pointer for none.
    SafeArrayPtr Copy() const;

    SAFEARRAY* Get() const noexcept { return p_; }
    SAFEARRAY** Put() noexcept {
        Reset();
        return &p_;
    }
    SAFEARRAY* Detach() noexcept { return std::exchange(p_, nullptr); }
    void Reset() noexcept { SafeArrayDestroy(std::exchange(p_, nullptr)); }
    explicit operator bool() const noexcept { return p_ != nullptr; }

    // Reads of a one-dimensional array; VT_EMPTY / 0 without one. The
    // element type is the one stored with the array or, where none is stored,
    // what its feature bits say it holds (strings, dispatch or unknown
    // pointers, variants): the system's SafeArrayGetVartype may fail for
    // arrays of interface pointers that carry only the bit.
    VARTYPE ElementType() const noexcept;
    // The elements are object references, IDispatch or IUnknown pointers.
    bool HoldsObjectReferences() const noexcept {
        const VARTYPE vt = ElementType();
        return vt == VT_DISPATCH || vt == VT_UNKNOWN;
    }
    LONG LowerBound() const noexcept;
    ULONG Count() const noexcept;

private:
    SAFEARRAY* p_ = nullptr;
};

// Owns one VARIANT: clears it when it goes, copies with VariantCopy. Same
// size and layout as the VARIANT it holds.
class Variant {
public:
    Variant() noexcept : v_{} { VariantInit(&v_); }
    // A copy of a variant someone else owns.
    explicit Variant(const VARIANT& v);
    // Takes over a variant the caller owns.
    static Variant Attach(const VARIANT& owned) noexcept {
        Variant r;
        r.v_ = owned;
        return r;
    }

    static Variant Int(LONG v);
    static Variant Str(std::u16string_view v);
    static Variant Bool(bool v);
    static Variant Dispatch(IDispatch* v);
    static Variant Unknown(IUnknown* v);
    static Variant Error(HRESULT scode);
    // Takes over the array; vt becomes VT_ARRAY | its element type.
    static Variant Array(SafeArrayPtr v);
    // By-reference values point at the caller's storage, which must outlive
    // the variant; the variant never frees what they point at.
    static Variant RefInt(LONG* p);
    static Variant RefStr(BSTR* p);
    static Variant RefBool(VARIANT_BOOL* p);
    static Variant RefVariant(VARIANT* p);
    static Variant RefDispatch(IDispatch** p);
    static Variant RefUnknown(IUnknown** p);

    Variant(const Variant& o) : Variant(o.v_) {}
    Variant(Variant&& o) noexcept : v_(o.v_) { VariantInit(&o.v_); }
    Variant& operator=(const Variant& o);
    Variant& operator=(Variant&& o) noexcept;
    ~Variant() { VariantClear(&v_); }

    VARIANT* Ptr() noexcept { return &v_; }
    const VARIANT& Raw() const noexcept { return v_; }
    // Hands the value over; this one is left empty.
    VARIANT Detach() noexcept {
        VARIANT r = v_;
        VariantInit(&v_);
        return r;
    }

    VARTYPE vt() const noexcept { return v_.vt; }
    bool IsByRef() const noexcept { return (v_.vt & VT_BYREF) != 0; }

    LONG lVal() const noexcept { return v_.lVal; }
    VARIANT_BOOL boolVal() const noexcept { return v_.boolVal; }
    // The string of a VT_BSTR value, as a view.
    std::u16string_view bstrView() const noexcept { return BstrView(v_.bstrVal); }
    IDispatch* pdispVal() const noexcept { return v_.pdispVal; }
    IUnknown* punkVal() const noexcept { return v_.punkVal; }
    SAFEARRAY* parray() const noexcept { return v_.parray; }
    HRESULT scode() const noexcept { return v_.scode; }

    LONG* plVal() const noexcept { return v_.plVal; }
    BSTR* pbstrVal() const noexcept { return v_.pbstrVal; }
    VARIANT_BOOL* pboolVal() const noexcept { return v_.pboolVal; }
    VARIANT* pvarVal() const noexcept { return v_.pvarVal; }

    // The value behind a by-reference variant, whatever its type, or a copy of
    // this one (VariantCopyInd). A null reference reads as empty; a type the
    // runtime cannot copy throws EOleSysError with its status.
    Variant Dereferenced() const;
    // Writes a value through a by-reference variant of a matching type.
    HRESULT StoreThrough(const Variant& value) const;

    // The object reference held by a VT_DISPATCH or VT_UNKNOWN value (also
    // through a reference to either, or to a variant holding one); nullptr for
    // an empty reference.
    IUnknown* ObjectReference() const noexcept;

private:
    VARIANT v_;
};

static_assert(sizeof(Variant) == sizeof(VARIANT), "a Variant is its VARIANT and nothing else");

// Converts a value to text the way automation does: integers in decimal,
// booleans as "True"/"False", empty as "". Throws EOleSysError(DISP_E_TYPEMISMATCH)
// for objects and arrays.
rtl::String VariantToText(const Variant& v);
rtl::String VariantToText(const VARIANT& v);

}  // namespace pcpos::ole
