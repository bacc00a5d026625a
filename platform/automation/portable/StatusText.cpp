#include <cstdio>

#include "automation/Status.h"

namespace pcpos::ole {

namespace {
struct KnownText {
    HRESULT hr;
    const char16_t* text;
};

// S_OK and S_FALSE are listed too, so getting a text back does not by itself mean that something
// failed.
constexpr KnownText kKnown[] = {
    {S_OK, u"The operation completed successfully"},
    {S_FALSE, u"The operation completed with a false result"},
    {E_NOTIMPL, u"Not implemented"},
    {E_NOINTERFACE, u"No such interface supported"},
    {E_POINTER, u"Invalid pointer"},
    {E_ABORT, u"Operation aborted"},
    {E_FAIL, u"Unspecified error"},
    {E_UNEXPECTED, u"Catastrophic failure"},
    {E_OUTOFMEMORY, u"Not enough memory resources are available to complete this operation"},
    {E_INVALIDARG, u"The parameter is incorrect"},
    {DISP_E_UNKNOWNINTERFACE, u"Unknown interface"},
    {DISP_E_MEMBERNOTFOUND, u"Member not found"},
    {DISP_E_PARAMNOTFOUND, u"Parameter not found"},
    {DISP_E_TYPEMISMATCH, u"Type mismatch"},
    {DISP_E_UNKNOWNNAME, u"Unknown name"},
    {DISP_E_NONAMEDARGS, u"No named arguments"},
    {DISP_E_BADVARTYPE, u"Bad variable type"},
    {DISP_E_EXCEPTION, u"Exception occurred"},
    {DISP_E_OVERFLOW, u"Out of present range"},
    {DISP_E_BADINDEX, u"Invalid index"},
    {DISP_E_BADPARAMCOUNT, u"Invalid number of parameters"},
    {CLASS_E_NOAGGREGATION, u"Class does not support aggregation (or class object is remote)"},
    {REGDB_E_CLASSNOTREG, u"Class not registered"},
    {CONNECT_E_NOCONNECTION, u"The connection point has no such connection"},
    {CONNECT_E_ADVISELIMIT, u"The connection point has reached its limit of connections"},
    {CONNECT_E_CANNOTCONNECT, u"The sink does not support the interface this connection point needs"},
    {MK_E_UNAVAILABLE, u"Operation unavailable"},
    {CO_E_NOTINITIALIZED, u"The automation runtime was not initialised on this thread"},
    {RPC_E_WRONG_THREAD, u"The application called an interface that was marshalled for a different thread"},
};
}  // namespace

rtl::String StatusText(HRESULT hr) {
    for (const auto& k : kKnown)
        if (k.hr == hr) return TrimDescription(k.text);
    char buf[32];
    // The cast matches %X, which takes an unsigned int. Eight digits keep leading zeros:
    // 0x80070005 gives "OLE error 80070005", which is 18 characters and a NUL, well within the 32
    // bytes.
    std::snprintf(buf, sizeof buf, "OLE error %.8X", static_cast<unsigned>(hr));
    return rtl::FromUtf8(buf);
}

}  // namespace pcpos::ole
