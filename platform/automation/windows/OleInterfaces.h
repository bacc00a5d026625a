#pragma once
// The system's base interfaces and their identifiers, under the runtime's
// namespace.
#include "OleTypes.h"

namespace ole {

using ::ITypeInfo;
using ::ITypeLib;
using ::ITypeComp;
using ::VARDESC;
using ::HREFTYPE;
using ::TYPEKIND;
using ::TKIND_ENUM;
using ::TKIND_RECORD;
using ::TKIND_MODULE;
using ::TKIND_INTERFACE;
using ::TKIND_DISPATCH;
using ::TKIND_COCLASS;
using ::TKIND_ALIAS;
using ::TKIND_UNION;
using ::INVOKEKIND;
using ::INVOKE_FUNC;
using ::INVOKE_PROPERTYGET;
using ::INVOKE_PROPERTYPUT;
using ::INVOKE_PROPERTYPUTREF;
using ::FUNCKIND;
using ::FUNC_VIRTUAL;
using ::FUNC_PUREVIRTUAL;
using ::FUNC_NONVIRTUAL;
using ::FUNC_STATIC;
using ::FUNC_DISPATCH;
using ::CALLCONV;
using ::CC_STDCALL;
using ::FUNCFLAGS;
using ::FUNCFLAG_FRESTRICTED;
using ::FUNCFLAG_FSOURCE;
using ::FUNCFLAG_FBINDABLE;
using ::FUNCFLAG_FHIDDEN;
using ::TYPEFLAGS;
using ::TYPEFLAG_FDUAL;
using ::TYPEFLAG_FDISPATCHABLE;
using ::ARRAYDESC;
using ::TYPEDESC;
using ::PARAMDESCEX;
using ::PARAMDESC;
using ::IDLDESC;
using ::ELEMDESC;
using ::FUNCDESC;
using ::TYPEATTR;
using ::IEnumConnections;
using ::IEnumConnectionPoints;
using ::IUnknown;
using ::IDispatch;
using ::IConnectionPoint;
using ::IConnectionPointContainer;

using ::IID_IUnknown;
using ::IID_IDispatch;
using ::IID_ITypeInfo;
using ::IID_IConnectionPoint;
using ::IID_IConnectionPointContainer;

}  // namespace ole
