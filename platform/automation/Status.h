#pragma once
// Status codes: 32-bit signed, negative means failure. The numbers follow the
// platform's well-known values so a later backend can pass them through as is.
#include <cstdint>

#include "rtl/Text.h"

namespace ole {

using HRESULT = std::int32_t;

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

constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }
constexpr bool Failed(HRESULT hr) { return hr < 0; }

// Drops every trailing character with a code of 32 or below and every
// trailing full stop, so texts end cleanly before the error box adds its own.
rtl::String TrimDescription(std::u16string_view text);

// The runtime's own text for a well-known status; "OLE error XXXXXXXX" for
// any other. Already trimmed.
rtl::String StatusText(HRESULT hr);

}  // namespace ole
