#pragma once
// The system's base interfaces and their identifiers, under the runtime's
// namespace.
#include "OleTypes.h"

namespace ole {

using ::ITypeInfo;
using ::IEnumConnections;
using ::IEnumConnectionPoints;
using ::IUnknown;
using ::IDispatch;
using ::IConnectionPoint;
using ::IConnectionPointContainer;

using ::IID_IUnknown;
using ::IID_IDispatch;
using ::IID_IConnectionPoint;
using ::IID_IConnectionPointContainer;

}  // namespace ole
