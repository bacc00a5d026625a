#pragma once
// The automation runtime's types on Windows are the system's own: this header
// brings them into the runtime's namespace under the names the rest of the
// product uses.
//
// The SDK spells its status codes and flags as macros, which cannot be
// qualified (ole::S_OK would not compile). Each is captured as a constant,
// the macro is dropped, and the constant takes its name both globally (for
// code written against the SDK) and in the runtime's namespace.
#include <winsock2.h>  // before windows.h, so Asio and this header agree on sockets
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>
#include <ocidl.h>
#include <olectl.h>

#include <cstdint>

namespace pcpos::ole {

using ::BYTE;
using ::DOUBLE;
using ::DWORD;
using ::FLOAT;
using ::INT;
using ::LONG;
using ::LONGLONG;
using ::PVOID;
using ::SHORT;
using ::UINT;
using ::ULONG;
using ::ULONGLONG;
using ::USHORT;
using ::WORD;

using ::DISPID;
using ::HRESULT;
using ::LCID;
using ::MEMBERID;
using ::SCODE;
using ::VARIANT_BOOL;
using ::VARTYPE;

using ::BSTR;
using ::LPCOLESTR;
using ::LPOLESTR;
using ::OLECHAR;

using ::CLSID;
using ::GUID;
using ::IID;
// REFGUID, REFIID and REFCLSID are the SDK's macros (const references).
using ::GUID_NULL;
#undef IID_NULL  // the SDK's is a macro naming GUID_NULL
// The #undef has to come first: with the macro in force this line would declare a second GUID_NULL
// and clash with the using declaration above. The zeros are written out because the SDK declares
// GUID_NULL as an external object, whose value is not available to a constant expression. Unlike
// the status codes, this name is defined only inside ole.
inline constexpr GUID IID_NULL{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

using ::DISPPARAMS;
using ::EXCEPINFO;
using ::SAFEARRAY;
using ::SAFEARRAYBOUND;
using ::VARENUM;
using ::VARIANT;
using ::VARIANTARG;
using ::VT_ARRAY;
using ::VT_BOOL;
using ::VT_BSTR;
using ::VT_BYREF;
using ::VT_CY;
using ::VT_DATE;
using ::VT_DISPATCH;
using ::VT_EMPTY;
using ::VT_ERROR;
using ::VT_HRESULT;
using ::VT_I1;
using ::VT_I2;
using ::VT_I4;
using ::VT_I8;
using ::VT_INT;
using ::VT_NULL;
using ::VT_PTR;
using ::VT_R4;
using ::VT_R8;
using ::VT_RECORD;
using ::VT_SAFEARRAY;
using ::VT_UI1;
using ::VT_UI2;
using ::VT_UI4;
using ::VT_UI8;
using ::VT_UINT;
using ::VT_UNKNOWN;
using ::VT_USERDEFINED;
using ::VT_VARIANT;
using ::VT_VOID;

// Reinterprets the 32 bits as a signed number, so a code with the top bit set comes out negative,
// which is what FAILED tests for. For example, 0x80004005 becomes -2147467259. Written as
// constexpr, it can initialise constants as well as convert values at run time.
constexpr HRESULT MakeStatus(std::uint32_t bits) { return static_cast<HRESULT>(bits); }

}  // namespace pcpos::ole

namespace pcpos::ole::sdk_values {
inline constexpr HRESULT S_OK_ = static_cast<HRESULT>(S_OK);
inline constexpr HRESULT S_FALSE_ = static_cast<HRESULT>(S_FALSE);
inline constexpr HRESULT E_NOTIMPL_ = static_cast<HRESULT>(E_NOTIMPL);
inline constexpr HRESULT E_NOINTERFACE_ = static_cast<HRESULT>(E_NOINTERFACE);
inline constexpr HRESULT E_POINTER_ = static_cast<HRESULT>(E_POINTER);
inline constexpr HRESULT E_ABORT_ = static_cast<HRESULT>(E_ABORT);
inline constexpr HRESULT E_FAIL_ = static_cast<HRESULT>(E_FAIL);
inline constexpr HRESULT E_UNEXPECTED_ = static_cast<HRESULT>(E_UNEXPECTED);
inline constexpr HRESULT E_OUTOFMEMORY_ = static_cast<HRESULT>(E_OUTOFMEMORY);
inline constexpr HRESULT E_INVALIDARG_ = static_cast<HRESULT>(E_INVALIDARG);
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE_ = static_cast<HRESULT>(DISP_E_UNKNOWNINTERFACE);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND_ = static_cast<HRESULT>(DISP_E_MEMBERNOTFOUND);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND_ = static_cast<HRESULT>(DISP_E_PARAMNOTFOUND);
inline constexpr HRESULT DISP_E_TYPEMISMATCH_ = static_cast<HRESULT>(DISP_E_TYPEMISMATCH);
inline constexpr HRESULT DISP_E_UNKNOWNNAME_ = static_cast<HRESULT>(DISP_E_UNKNOWNNAME);
inline constexpr HRESULT DISP_E_NONAMEDARGS_ = static_cast<HRESULT>(DISP_E_NONAMEDARGS);
inline constexpr HRESULT DISP_E_BADVARTYPE_ = static_cast<HRESULT>(DISP_E_BADVARTYPE);
inline constexpr HRESULT DISP_E_EXCEPTION_ = static_cast<HRESULT>(DISP_E_EXCEPTION);
inline constexpr HRESULT DISP_E_OVERFLOW_ = static_cast<HRESULT>(DISP_E_OVERFLOW);
inline constexpr HRESULT DISP_E_BADINDEX_ = static_cast<HRESULT>(DISP_E_BADINDEX);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT_ = static_cast<HRESULT>(DISP_E_BADPARAMCOUNT);
inline constexpr HRESULT CLASS_E_NOAGGREGATION_ = static_cast<HRESULT>(CLASS_E_NOAGGREGATION);
inline constexpr HRESULT REGDB_E_CLASSNOTREG_ = static_cast<HRESULT>(REGDB_E_CLASSNOTREG);
inline constexpr HRESULT CONNECT_E_NOCONNECTION_ = static_cast<HRESULT>(CONNECT_E_NOCONNECTION);
inline constexpr HRESULT CONNECT_E_ADVISELIMIT_ = static_cast<HRESULT>(CONNECT_E_ADVISELIMIT);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT_ = static_cast<HRESULT>(CONNECT_E_CANNOTCONNECT);
inline constexpr HRESULT MK_E_UNAVAILABLE_ = static_cast<HRESULT>(MK_E_UNAVAILABLE);
inline constexpr HRESULT CO_E_NOTINITIALIZED_ = static_cast<HRESULT>(CO_E_NOTINITIALIZED);
inline constexpr HRESULT RPC_E_WRONG_THREAD_ = static_cast<HRESULT>(RPC_E_WRONG_THREAD);
inline constexpr VARIANT_BOOL VARIANT_TRUE_ = static_cast<VARIANT_BOOL>(VARIANT_TRUE);
inline constexpr VARIANT_BOOL VARIANT_FALSE_ = static_cast<VARIANT_BOOL>(VARIANT_FALSE);
inline constexpr DISPID DISPID_UNKNOWN_ = static_cast<DISPID>(DISPID_UNKNOWN);
inline constexpr DISPID DISPID_PROPERTYPUT_ = static_cast<DISPID>(DISPID_PROPERTYPUT);
inline constexpr LCID LOCALE_USER_DEFAULT_ = static_cast<LCID>(LOCALE_USER_DEFAULT);
inline constexpr WORD DISPATCH_METHOD_ = static_cast<WORD>(DISPATCH_METHOD);
inline constexpr WORD DISPATCH_PROPERTYGET_ = static_cast<WORD>(DISPATCH_PROPERTYGET);
inline constexpr WORD DISPATCH_PROPERTYPUT_ = static_cast<WORD>(DISPATCH_PROPERTYPUT);
inline constexpr WORD DISPATCH_PROPERTYPUTREF_ = static_cast<WORD>(DISPATCH_PROPERTYPUTREF);
inline constexpr USHORT FADF_HAVEVARTYPE_ = static_cast<USHORT>(FADF_HAVEVARTYPE);
inline constexpr USHORT FADF_HAVEIID_ = static_cast<USHORT>(FADF_HAVEIID);
inline constexpr USHORT FADF_BSTR_ = static_cast<USHORT>(FADF_BSTR);
inline constexpr USHORT FADF_UNKNOWN_ = static_cast<USHORT>(FADF_UNKNOWN);
inline constexpr USHORT FADF_DISPATCH_ = static_cast<USHORT>(FADF_DISPATCH);
inline constexpr USHORT FADF_VARIANT_ = static_cast<USHORT>(FADF_VARIANT);
}  // namespace pcpos::ole::sdk_values

#undef S_OK
#undef S_FALSE
#undef E_NOTIMPL
#undef E_NOINTERFACE
#undef E_POINTER
#undef E_ABORT
#undef E_FAIL
#undef E_UNEXPECTED
#undef E_OUTOFMEMORY
#undef E_INVALIDARG
#undef DISP_E_UNKNOWNINTERFACE
#undef DISP_E_MEMBERNOTFOUND
#undef DISP_E_PARAMNOTFOUND
#undef DISP_E_TYPEMISMATCH
#undef DISP_E_UNKNOWNNAME
#undef DISP_E_NONAMEDARGS
#undef DISP_E_BADVARTYPE
#undef DISP_E_EXCEPTION
#undef DISP_E_OVERFLOW
#undef DISP_E_BADINDEX
#undef DISP_E_BADPARAMCOUNT
#undef CLASS_E_NOAGGREGATION
#undef REGDB_E_CLASSNOTREG
#undef CONNECT_E_NOCONNECTION
#undef CONNECT_E_ADVISELIMIT
#undef CONNECT_E_CANNOTCONNECT
#undef MK_E_UNAVAILABLE
#undef CO_E_NOTINITIALIZED
#undef RPC_E_WRONG_THREAD
#undef VARIANT_TRUE
#undef VARIANT_FALSE
#undef DISPID_UNKNOWN
#undef DISPID_PROPERTYPUT
#undef LOCALE_USER_DEFAULT
#undef DISPATCH_METHOD
#undef DISPATCH_PROPERTYGET
#undef DISPATCH_PROPERTYPUT
#undef DISPATCH_PROPERTYPUTREF
#undef FADF_HAVEVARTYPE
#undef FADF_HAVEIID
#undef FADF_BSTR
#undef FADF_UNKNOWN
#undef FADF_DISPATCH
#undef FADF_VARIANT

inline constexpr HRESULT S_OK = pcpos::ole::sdk_values::S_OK_;
inline constexpr HRESULT S_FALSE = pcpos::ole::sdk_values::S_FALSE_;
inline constexpr HRESULT E_NOTIMPL = pcpos::ole::sdk_values::E_NOTIMPL_;
inline constexpr HRESULT E_NOINTERFACE = pcpos::ole::sdk_values::E_NOINTERFACE_;
inline constexpr HRESULT E_POINTER = pcpos::ole::sdk_values::E_POINTER_;
inline constexpr HRESULT E_ABORT = pcpos::ole::sdk_values::E_ABORT_;
inline constexpr HRESULT E_FAIL = pcpos::ole::sdk_values::E_FAIL_;
inline constexpr HRESULT E_UNEXPECTED = pcpos::ole::sdk_values::E_UNEXPECTED_;
inline constexpr HRESULT E_OUTOFMEMORY = pcpos::ole::sdk_values::E_OUTOFMEMORY_;
inline constexpr HRESULT E_INVALIDARG = pcpos::ole::sdk_values::E_INVALIDARG_;
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = pcpos::ole::sdk_values::DISP_E_UNKNOWNINTERFACE_;
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = pcpos::ole::sdk_values::DISP_E_MEMBERNOTFOUND_;
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = pcpos::ole::sdk_values::DISP_E_PARAMNOTFOUND_;
inline constexpr HRESULT DISP_E_TYPEMISMATCH = pcpos::ole::sdk_values::DISP_E_TYPEMISMATCH_;
inline constexpr HRESULT DISP_E_UNKNOWNNAME = pcpos::ole::sdk_values::DISP_E_UNKNOWNNAME_;
inline constexpr HRESULT DISP_E_NONAMEDARGS = pcpos::ole::sdk_values::DISP_E_NONAMEDARGS_;
inline constexpr HRESULT DISP_E_BADVARTYPE = pcpos::ole::sdk_values::DISP_E_BADVARTYPE_;
inline constexpr HRESULT DISP_E_EXCEPTION = pcpos::ole::sdk_values::DISP_E_EXCEPTION_;
inline constexpr HRESULT DISP_E_OVERFLOW = pcpos::ole::sdk_values::DISP_E_OVERFLOW_;
inline constexpr HRESULT DISP_E_BADINDEX = pcpos::ole::sdk_values::DISP_E_BADINDEX_;
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = pcpos::ole::sdk_values::DISP_E_BADPARAMCOUNT_;
inline constexpr HRESULT CLASS_E_NOAGGREGATION = pcpos::ole::sdk_values::CLASS_E_NOAGGREGATION_;
inline constexpr HRESULT REGDB_E_CLASSNOTREG = pcpos::ole::sdk_values::REGDB_E_CLASSNOTREG_;
inline constexpr HRESULT CONNECT_E_NOCONNECTION = pcpos::ole::sdk_values::CONNECT_E_NOCONNECTION_;
inline constexpr HRESULT CONNECT_E_ADVISELIMIT = pcpos::ole::sdk_values::CONNECT_E_ADVISELIMIT_;
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = pcpos::ole::sdk_values::CONNECT_E_CANNOTCONNECT_;
inline constexpr HRESULT MK_E_UNAVAILABLE = pcpos::ole::sdk_values::MK_E_UNAVAILABLE_;
inline constexpr HRESULT CO_E_NOTINITIALIZED = pcpos::ole::sdk_values::CO_E_NOTINITIALIZED_;
inline constexpr HRESULT RPC_E_WRONG_THREAD = pcpos::ole::sdk_values::RPC_E_WRONG_THREAD_;
inline constexpr VARIANT_BOOL VARIANT_TRUE = pcpos::ole::sdk_values::VARIANT_TRUE_;
inline constexpr VARIANT_BOOL VARIANT_FALSE = pcpos::ole::sdk_values::VARIANT_FALSE_;
inline constexpr DISPID DISPID_UNKNOWN = pcpos::ole::sdk_values::DISPID_UNKNOWN_;
inline constexpr DISPID DISPID_PROPERTYPUT = pcpos::ole::sdk_values::DISPID_PROPERTYPUT_;
inline constexpr LCID LOCALE_USER_DEFAULT = pcpos::ole::sdk_values::LOCALE_USER_DEFAULT_;
inline constexpr WORD DISPATCH_METHOD = pcpos::ole::sdk_values::DISPATCH_METHOD_;
inline constexpr WORD DISPATCH_PROPERTYGET = pcpos::ole::sdk_values::DISPATCH_PROPERTYGET_;
inline constexpr WORD DISPATCH_PROPERTYPUT = pcpos::ole::sdk_values::DISPATCH_PROPERTYPUT_;
inline constexpr WORD DISPATCH_PROPERTYPUTREF = pcpos::ole::sdk_values::DISPATCH_PROPERTYPUTREF_;
inline constexpr USHORT FADF_HAVEVARTYPE = pcpos::ole::sdk_values::FADF_HAVEVARTYPE_;
inline constexpr USHORT FADF_HAVEIID = pcpos::ole::sdk_values::FADF_HAVEIID_;
inline constexpr USHORT FADF_BSTR = pcpos::ole::sdk_values::FADF_BSTR_;
inline constexpr USHORT FADF_UNKNOWN = pcpos::ole::sdk_values::FADF_UNKNOWN_;
inline constexpr USHORT FADF_DISPATCH = pcpos::ole::sdk_values::FADF_DISPATCH_;
inline constexpr USHORT FADF_VARIANT = pcpos::ole::sdk_values::FADF_VARIANT_;

namespace pcpos::ole {
using ::CLASS_E_NOAGGREGATION;
using ::CO_E_NOTINITIALIZED;
using ::CONNECT_E_ADVISELIMIT;
using ::CONNECT_E_CANNOTCONNECT;
using ::CONNECT_E_NOCONNECTION;
using ::DISP_E_BADINDEX;
using ::DISP_E_BADPARAMCOUNT;
using ::DISP_E_BADVARTYPE;
using ::DISP_E_EXCEPTION;
using ::DISP_E_MEMBERNOTFOUND;
using ::DISP_E_NONAMEDARGS;
using ::DISP_E_OVERFLOW;
using ::DISP_E_PARAMNOTFOUND;
using ::DISP_E_TYPEMISMATCH;
using ::DISP_E_UNKNOWNINTERFACE;
using ::DISP_E_UNKNOWNNAME;
using ::DISPATCH_METHOD;
using ::DISPATCH_PROPERTYGET;
using ::DISPATCH_PROPERTYPUT;
using ::DISPATCH_PROPERTYPUTREF;
using ::DISPID_PROPERTYPUT;
using ::DISPID_UNKNOWN;
using ::E_ABORT;
using ::E_FAIL;
using ::E_INVALIDARG;
using ::E_NOINTERFACE;
using ::E_NOTIMPL;
using ::E_OUTOFMEMORY;
using ::E_POINTER;
using ::E_UNEXPECTED;
using ::FADF_BSTR;
using ::FADF_DISPATCH;
using ::FADF_HAVEIID;
using ::FADF_HAVEVARTYPE;
using ::FADF_UNKNOWN;
using ::FADF_VARIANT;
using ::LOCALE_USER_DEFAULT;
using ::MK_E_UNAVAILABLE;
using ::REGDB_E_CLASSNOTREG;
using ::RPC_E_WRONG_THREAD;
using ::S_FALSE;
using ::S_OK;
using ::VARIANT_FALSE;
using ::VARIANT_TRUE;
}  // namespace pcpos::ole
