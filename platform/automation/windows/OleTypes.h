#pragma once
// The automation runtime's types on Windows are the system's own: this header
// only brings them into the runtime's namespace under the names the rest of
// the product uses. Status codes, VARIANT_TRUE/FALSE, DISPATCH_* and the
// other constants are the SDK's macros, so they are used unqualified.
#include <winsock2.h>  // before windows.h, so Asio and this header agree on sockets
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>
#include <ocidl.h>

#include <cstdint>

namespace ole {

using ::BYTE;
using ::WORD;
using ::DWORD;
using ::SHORT;
using ::USHORT;
using ::INT;
using ::UINT;
using ::LONG;
using ::ULONG;
using ::LONGLONG;
using ::ULONGLONG;
using ::FLOAT;
using ::DOUBLE;
using ::PVOID;

using ::HRESULT;
using ::SCODE;
using ::DISPID;
using ::MEMBERID;
using ::LCID;
using ::VARTYPE;
using ::VARIANT_BOOL;

using ::OLECHAR;
using ::LPOLESTR;
using ::LPCOLESTR;
using ::BSTR;

using ::GUID;
using ::IID;
using ::CLSID;
using ::REFGUID;
using ::REFIID;
using ::REFCLSID;

using ::VARENUM;
using ::VARIANT;
using ::VARIANTARG;
using ::SAFEARRAYBOUND;
using ::SAFEARRAY;
using ::DISPPARAMS;
using ::EXCEPINFO;

constexpr HRESULT MakeStatus(std::uint32_t bits) { return static_cast<HRESULT>(bits); }

}  // namespace ole
