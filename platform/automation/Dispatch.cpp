#include "Dispatch.h"

#include "Errors.h"

namespace pcpos::ole {

namespace {

// The strings in the exception record are the caller's whatever the status;
// they are taken over here. Returns on S_OK only.
void CheckInvoke(HRESULT hr, EXCEPINFO& excep) {
    // The exception record is read as the component returned it: a deferred
    // fill-in is never called (it is the component's code, run at a time the
    // component did not choose, and what it would write is not what the
    // call reported).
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

}  // namespace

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
    CheckInvoke(hr, excep);
}

Variant GetPropertyById(IDispatch* target, DISPID id) {
    if (!target) OleError(E_POINTER);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXCEPINFO excep{};
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr =
        target->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result, &excep, nullptr);
    // Taken over before the status is looked at: a component may fill the
    // result and still fail.
    Variant value = Variant::Attach(result);
    CheckInvoke(hr, excep);
    return value;
}

}  // namespace pcpos::ole
