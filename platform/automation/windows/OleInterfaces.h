#pragma once
// The system's base interfaces and their identifiers, under the runtime's
// namespace.
#include "OleTypes.h"

namespace pcpos::ole {

using ::ARRAYDESC;
using ::CALLCONV;
using ::CC_STDCALL;
using ::ELEMDESC;
using ::FUNC_DISPATCH;
using ::FUNC_NONVIRTUAL;
using ::FUNC_PUREVIRTUAL;
using ::FUNC_STATIC;
using ::FUNC_VIRTUAL;
using ::FUNCDESC;
using ::FUNCFLAG_FBINDABLE;
using ::FUNCFLAG_FHIDDEN;
using ::FUNCFLAG_FRESTRICTED;
using ::FUNCFLAG_FSOURCE;
using ::FUNCFLAGS;
using ::FUNCKIND;
using ::HREFTYPE;
using ::IConnectionPoint;
using ::IConnectionPointContainer;
using ::IDispatch;
using ::IDLDESC;
using ::IEnumConnectionPoints;
using ::IEnumConnections;
using ::INVOKE_FUNC;
using ::INVOKE_PROPERTYGET;
using ::INVOKE_PROPERTYPUT;
using ::INVOKE_PROPERTYPUTREF;
using ::INVOKEKIND;
using ::ITypeComp;
using ::ITypeInfo;
using ::ITypeLib;
using ::IUnknown;
using ::PARAMDESC;
using ::PARAMDESCEX;
using ::TKIND_ALIAS;
using ::TKIND_COCLASS;
using ::TKIND_DISPATCH;
using ::TKIND_ENUM;
using ::TKIND_INTERFACE;
using ::TKIND_MODULE;
using ::TKIND_RECORD;
using ::TKIND_UNION;
using ::TYPEATTR;
using ::TYPEDESC;
using ::TYPEFLAG_FDISPATCHABLE;
using ::TYPEFLAG_FDUAL;
using ::TYPEFLAGS;
using ::TYPEKIND;
using ::VARDESC;

using ::IID_IConnectionPoint;
using ::IID_IConnectionPointContainer;
using ::IID_IDispatch;
using ::IID_ITypeInfo;
using ::IID_IUnknown;

}  // namespace pcpos::ole
