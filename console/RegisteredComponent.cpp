// Windows: activation finds whatever server the machine has registered under
// the component's class id (the real component, or ours through regsvr32),
// so the console itself provides nothing.
#include "Entry.h"

void ProvidePaymentComponent() {}
