#include "Settings.h"

#include <algorithm>
#include <asio/ip/address.hpp>

#include "NameTable.h"
#include "automation/Errors.h"
#include "protocol/Inputs.h"

namespace pcpos::component {

namespace {

namespace proto = pcpos::protocol;
using ole::DISPID;
using ole::HRESULT;
using ole::Variant;

constexpr char16_t kSource[] = u"PcPos reference component";

// Properties the host may read and write by name. The DISPIDs are the slots
// of the getters, which keeps them stable and easy to trace.
enum : DISPID {
    DISPID_Ip = 1,
    DISPID_Port = 3,
    DISPID_RetryTimeOut = 5,
    DISPID_Amount = 7,
    DISPID_PcPosDllVersion = 9,
    DISPID_ResponseTimeout = 11,
    DISPID_SerialNo = 13,
    DISPID_ComPortName = 15,
    DISPID_ConnectionType = 17,
};

constexpr NamedMember kProperties[] = {
    {u"Ip", DISPID_Ip, ole::VT_BSTR, true},
    {u"Port", DISPID_Port, ole::VT_I4, true},
    {u"RetryTimeOut", DISPID_RetryTimeOut, ole::VT_BSTR, true},
    {u"Amount", DISPID_Amount, ole::VT_BSTR, true},
    {u"PcPosDllVersion", DISPID_PcPosDllVersion, ole::VT_BSTR, false},
    {u"ResponseTimeout", DISPID_ResponseTimeout, ole::VT_BSTR, true},
    {u"SerialNo", DISPID_SerialNo, ole::VT_BSTR, true},
    {u"ComPortName", DISPID_ComPortName, ole::VT_BSTR, true},
    {u"ConnectionType", DISPID_ConnectionType, ole::VT_I4, true},
};

constexpr NameTable kPropertyTable{kProperties};

HRESULT PutById(IPcPosActivex& c, DISPID id, const Variant& v) {
    switch (id) {
        case DISPID_Ip:
            return c.put_Ip(v.Raw().bstrVal);
        case DISPID_Port:
            return c.put_Port(v.lVal());
        case DISPID_RetryTimeOut:
            return c.put_RetryTimeOut(v.Raw().bstrVal);
        case DISPID_Amount:
            return c.put_Amount(v.Raw().bstrVal);
        case DISPID_ResponseTimeout:
            return c.put_ResponseTimeout(v.Raw().bstrVal);
        case DISPID_SerialNo:
            return c.put_SerialNo(v.Raw().bstrVal);
        case DISPID_ComPortName:
            return c.put_ComPortName(v.Raw().bstrVal);
        case DISPID_ConnectionType:
            return c.put_ConnectionType(v.lVal());
        default:
            return ole::DISP_E_MEMBERNOTFOUND;
    }
}

HRESULT GetById(IPcPosActivex& c, DISPID id, Variant& out) {
    ole::BStr text;
    LONG number = 0;
    HRESULT hr = ole::DISP_E_MEMBERNOTFOUND;
    switch (id) {
        case DISPID_Ip:
            hr = c.get_Ip(text.Put());
            break;
        case DISPID_RetryTimeOut:
            hr = c.get_RetryTimeOut(text.Put());
            break;
        case DISPID_Amount:
            hr = c.get_Amount(text.Put());
            break;
        case DISPID_PcPosDllVersion:
            hr = c.get_PcPosDllVersion(text.Put());
            break;
        case DISPID_ResponseTimeout:
            hr = c.get_ResponseTimeout(text.Put());
            break;
        case DISPID_SerialNo:
            hr = c.get_SerialNo(text.Put());
            break;
        case DISPID_ComPortName:
            hr = c.get_ComPortName(text.Put());
            break;
        case DISPID_Port:
            hr = c.get_Port(&number);
            break;
        case DISPID_ConnectionType:
            hr = c.get_ConnectionType(&number);
            break;
        default:
            return hr;
    }
    out = id == DISPID_Port || id == DISPID_ConnectionType ? Variant::Int(number) : Variant::Str(text.View());
    return hr;
}

// A failing put or get by name reports through the exception record, as
// late-bound callers expect; the description moves there from the
// thread's error info.
HRESULT AsException(HRESULT hr, ole::EXCEPINFO* excep) {
    if (ole::Succeeded(hr) || !excep) return hr;
    // The record's strings become the caller's to free.
    *excep = ole::EXCEPINFO{};
    excep->scode = hr;
    excep->bstrSource = ole::SysAllocString(ole::OleStr(kSource));
    auto info = ole::GetErrorInfo();
    const rtl::String description = info ? *info : ole::StatusText(hr);
    excep->bstrDescription =
        ole::SysAllocStringLen(ole::OleStr(description.data()), static_cast<ole::UINT>(description.size()));
    return ole::DISP_E_EXCEPTION;
}

}  // namespace

bool IsValidOrderId(const rtl::String& id) {
    return id.size() <= proto::kMaxOrderId &&
           std::none_of(id.begin(), id.end(), [](char16_t c) { return c < 0x20 || c == 0x7f; });
}

Target TargetOf(const Settings& s) {
    Target t;
    if (s.connectionType == kSerial) {
        const std::string port = rtl::ToUtf8(rtl::Trim(s.comPortName));
        if (port.empty())
            t.problem = "no serial port is set (ComPortName is empty)";
        else
            t.destination = SerialPortName{port};
        return t;
    }
    const std::string ip = rtl::ToUtf8(rtl::Trim(s.ip));
    if (ip.empty()) {
        t.problem = "no terminal address is set (Ip is empty)";
        return t;
    }
    asio::error_code ec;
    const auto address = asio::ip::make_address(ip, ec);
    if (ec) {
        t.problem = "'" + ip + "' is not an IP address";
        return t;
    }
    if (s.port < 1 || s.port > 65535) {
        t.problem = "no terminal port is set (Port is " + std::to_string(s.port) + ")";
        return t;
    }
    t.destination = asio::ip::tcp::endpoint(address, static_cast<std::uint16_t>(s.port));
    return t;
}

HRESULT PropertyIdsOfNames(const ole::OLECHAR* const* names, ole::UINT count, DISPID* ids) {
    return kPropertyTable.GetIDsOfNames(names, count, ids);
}

HRESULT InvokeProperty(IPcPosActivex& component, DISPID id, ole::WORD flags, ole::DISPPARAMS* params,
                       ole::VARIANT* result, ole::EXCEPINFO* excep, ole::UINT* argErr) {
    const NamedMember* p = kPropertyTable.ById(id);
    if (!p) return ole::DISP_E_MEMBERNOTFOUND;
    const std::uint32_t args = params ? params->cArgs : 0;
    const std::uint32_t named = params ? params->cNamedArgs : 0;
    if (args > 0 && !params->rgvarg) return ole::E_POINTER;

    if (flags & ole::DISPATCH_PROPERTYPUT) {
        if (!p->writable) return ole::DISP_E_MEMBERNOTFOUND;
        if (args != 1) return ole::DISP_E_BADPARAMCOUNT;
        if (named != 1 || !params->rgdispidNamedArgs || params->rgdispidNamedArgs[0] != ole::DISPID_PROPERTYPUT)
            return ole::DISP_E_PARAMNOTFOUND;
        // Read through a reference; a value that cannot be read is no
        // value of the property's type (and never an exception out of here).
        Variant value;
        if (ole::Failed(ole::VariantCopyInd(value.Ptr(), &params->rgvarg[0])) || value.vt() != p->type) {
            if (argErr) *argErr = 0;
            return ole::DISP_E_TYPEMISMATCH;
        }
        return AsException(PutById(component, id, value), excep);
    }
    if (flags & ole::DISPATCH_PROPERTYGET) {
        if (args != 0) return ole::DISP_E_BADPARAMCOUNT;
        Variant value;
        const HRESULT hr = GetById(component, id, value);
        if (ole::Succeeded(hr) && result) {
            ole::VariantClear(result);
            *result = value.Detach();  // the caller's to clear
        }
        return AsException(hr, excep);
    }
    return ole::DISP_E_MEMBERNOTFOUND;
}

}  // namespace pcpos::component
