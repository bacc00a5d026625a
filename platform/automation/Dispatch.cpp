#include "Dispatch.h"

#include "Errors.h"

namespace ole {

void PutPropertyByName(IDispatch* target, std::u16string_view name, std::u16string_view value) {
    if (!target) OleError(E_POINTER);
    rtl::String nameCopy(name);  // NUL-terminated for the lookup
    LPOLESTR names[] = {OleStr(nameCopy.data())};
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = target->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (hr == DISP_E_UNKNOWNNAME) throw EOleError(u"Method '" + nameCopy + u"' not supported by automation object");
    if (Failed(hr)) OleError(hr);

    Variant arg = Variant::Str(value);
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{arg.Ptr(), &putId, 1, 1};
    EXCEPINFO excep{};
    hr = target->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr, &excep, nullptr);
    // The exception record is read as the component returned it: a deferred
    // fill-in is never called (it is the component's code, run at a time the
    // component did not choose, and what it would write is not what the
    // call reported).
    // Whatever the status, the strings in the exception record are ours now.
    const BStr source = BStr::Attach(excep.bstrSource);
    const BStr description = BStr::Attach(excep.bstrDescription);
    const BStr helpFile = BStr::Attach(excep.bstrHelpFile);
    if (hr == S_OK) return;
    if (hr == DISP_E_EXCEPTION) {
        HRESULT code = excep.scode != 0 ? excep.scode : static_cast<HRESULT>(excep.wCode);
        // An exception without a code must not read as success.
        if (code == 0) code = DISP_E_EXCEPTION;
        rtl::String message = TrimDescription(description.View());
        if (message.empty()) message = StatusText(code);
        throw EOleException(std::move(message), code, source.Str());
    }
    OleError(hr);
}

}  // namespace ole
