// Linux: the reference component is linked into the console and answers for
// the component's class in-process.
#include "Entry.h"
#include "component/ReferenceComponent.h"

void ProvidePaymentComponent() { pcpos::component::RegisterReferenceComponent(); }
