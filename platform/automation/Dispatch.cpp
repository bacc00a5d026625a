#include "Dispatch.h"

#include "Errors.h"

namespace ole {

void PutPropertyByName(IDispatch* target, std::u16string_view name, const BStr& value) {
    if (!target) OleError(E_POINTER);
    const rtl::String nameCopy(name);  // NUL-terminated for the lookup
    const char16_t* names[] = {nameCopy.c_str()};
    DispId id = DISPID_UNKNOWN;
    HRESULT hr = target->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (hr == DISP_E_UNKNOWNNAME) throw EOleError(u"Method '" + nameCopy + u"' not supported by automation object");
    if (Failed(hr)) OleError(hr);

    Variant arg = Variant::Str(value);
    DispId putId = DISPID_PROPERTYPUT;
    DispParams params{&arg, &putId, 1, 1};
    ExcepInfo excep;
    hr = target->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr, &excep, nullptr);
    if (hr == S_OK) return;
    if (hr == DISP_E_EXCEPTION) {
        HRESULT code = excep.scode != 0 ? excep.scode : static_cast<HRESULT>(excep.wCode);
        // An exception without a code must not read as success.
        if (code == 0) code = DISP_E_EXCEPTION;
        rtl::String message = TrimDescription(excep.bstrDescription);
        if (message.empty()) message = StatusText(code);
        throw EOleException(std::move(message), code, excep.bstrSource);
    }
    OleError(hr);
}

}  // namespace ole
