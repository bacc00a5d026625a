#pragma once
// The automation runtime's own types, spelled and laid out as the platform
// defines them, so that interfaces declared with them are binary-compatible
// with components built against the platform: same widths, same member
// offsets, same structure sizes on 32 and 64 bits. Only the runtime's data
// lives here; convenience (owning wrappers, conversions) lives one level up.
#include <cstddef>
#include <cstdint>

// The calling convention of every interface method. The platform's is stdcall
// on 32-bit x86; this runtime has only one convention, the compiler's own.
#ifndef STDMETHODCALLTYPE
#define STDMETHODCALLTYPE
#endif

namespace pcpos::ole {

// ---- scalars -----------------------------------------------------------------------------

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using INT = int;
using UINT = unsigned int;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using FLOAT = float;
using DOUBLE = double;
using PVOID = void*;

using HRESULT = std::int32_t;
using SCODE = std::int32_t;
using DISPID = LONG;
using MEMBERID = DISPID;
using LCID = DWORD;
using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;

// Automation text: UTF-16 code units.
using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
// A length-prefixed string: the pointer addresses the first character, the
// 32-bit byte length sits just before it, a NUL follows the last character.
// NULL is a valid BSTR and means the empty string.
using BSTR = OLECHAR*;

inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// ---- identifiers ------------------------------------------------------------------------

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
}  // namespace pcpos::ole
// Macros, as the platform spells them, so the same unqualified name works
// wherever an interface is declared or implemented.
#define REFGUID const ::pcpos::ole::GUID&
#define REFIID const ::pcpos::ole::IID&
#define REFCLSID const ::pcpos::ole::CLSID&
namespace pcpos::ole {

constexpr bool operator==(const GUID& a, const GUID& b) noexcept {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}

inline constexpr GUID GUID_NULL{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr IID IID_NULL = GUID_NULL;

// ---- status codes -----------------------------------------------------------------------
// 32-bit, negative means failure; the platform's well-known values.

constexpr HRESULT MakeStatus(std::uint32_t bits) { return static_cast<HRESULT>(bits); }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = MakeStatus(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = MakeStatus(0x80004002u);
inline constexpr HRESULT E_POINTER = MakeStatus(0x80004003u);
inline constexpr HRESULT E_ABORT = MakeStatus(0x80004004u);
inline constexpr HRESULT E_FAIL = MakeStatus(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = MakeStatus(0x8000FFFFu);
inline constexpr HRESULT E_OUTOFMEMORY = MakeStatus(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = MakeStatus(0x80070057u);
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = MakeStatus(0x80020001u);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeStatus(0x80020003u);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = MakeStatus(0x80020004u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = MakeStatus(0x80020005u);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = MakeStatus(0x80020006u);
inline constexpr HRESULT DISP_E_NONAMEDARGS = MakeStatus(0x80020007u);
inline constexpr HRESULT DISP_E_BADVARTYPE = MakeStatus(0x80020008u);
inline constexpr HRESULT DISP_E_EXCEPTION = MakeStatus(0x80020009u);
inline constexpr HRESULT DISP_E_OVERFLOW = MakeStatus(0x8002000Au);
inline constexpr HRESULT DISP_E_BADINDEX = MakeStatus(0x8002000Bu);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeStatus(0x8002000Eu);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeStatus(0x80040110u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeStatus(0x80040154u);
inline constexpr HRESULT CONNECT_E_NOCONNECTION = MakeStatus(0x80040200u);
inline constexpr HRESULT CONNECT_E_ADVISELIMIT = MakeStatus(0x80040201u);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = MakeStatus(0x80040202u);
inline constexpr HRESULT MK_E_UNAVAILABLE = MakeStatus(0x800401E3u);
inline constexpr HRESULT CO_E_NOTINITIALIZED = MakeStatus(0x800401F0u);
inline constexpr HRESULT RPC_E_WRONG_THREAD = MakeStatus(0x8001010Eu);

// ---- dispatch constants -----------------------------------------------------------------

inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;

inline constexpr WORD DISPATCH_METHOD = 1;
inline constexpr WORD DISPATCH_PROPERTYGET = 2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 4;
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 8;

// ---- variants ---------------------------------------------------------------------------

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_PTR = 26,
    VT_SAFEARRAY = 27,
    VT_USERDEFINED = 29,
    VT_RECORD = 36,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
};

struct IUnknown;
struct IDispatch;
struct SAFEARRAY;

// A record by value: its data and its description, side by side in the union.
struct RecordReference {
    PVOID pvRecord;
    PVOID pRecInfo;
};

// A tagged value: the type, three reserved words, then one union wide enough
// for the platform's largest member (a pair of pointers), so the whole is 16
// bytes on 32-bit and 24 on 64-bit, the union always at offset 8.
struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        PVOID byref;
        RecordReference brecVal;
    };
};
using VARIANTARG = VARIANT;

// ---- arrays -----------------------------------------------------------------------------

struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};

// Feature bits: what the elements are, and that the element type (or, for
// interface pointers, the interface id) is stored just before the descriptor.
inline constexpr USHORT FADF_HAVEIID = 0x0040;
inline constexpr USHORT FADF_HAVEVARTYPE = 0x0080;
inline constexpr USHORT FADF_BSTR = 0x0100;
inline constexpr USHORT FADF_UNKNOWN = 0x0200;
inline constexpr USHORT FADF_DISPATCH = 0x0400;
inline constexpr USHORT FADF_VARIANT = 0x0800;

// The descriptor of an array; a vector has one bound.
struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    PVOID pvData;
    SAFEARRAYBOUND rgsabound[1];
};

// ---- late-bound calls -------------------------------------------------------------------

// Positional arguments travel last-first: rgvarg[0] is the last argument.
struct DISPPARAMS {
    VARIANTARG* rgvarg;
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

// What a late-bound call reports with DISP_E_EXCEPTION. The strings belong to
// the caller once the call returns.
struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    PVOID pvReserved;
    HRESULT(STDMETHODCALLTYPE* pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

}  // namespace pcpos::ole
