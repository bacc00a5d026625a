#pragma once
// What the host sets on the component before an operation: the terminal's
// address and time limits, the amount and the inputs the next transaction of
// their kind uses up; the properties among them by name; and where the
// terminal is, as those settings say. Internal to the component.
#include <asio/ip/tcp.hpp>
#include <cstdint>
#include <optional>
#include <string>

#include "Link.h"
#include "PcPosContract.h"
#include "Timing.h"

namespace pcpos::component {

struct Settings {
    rtl::String ip = u"127.0.0.1";
    std::int32_t port = 8888;
    rtl::String retryTimeOut{kDefaultRetryTimeOut};
    rtl::String responseTimeout{kDefaultResponseTimeout};
    rtl::String amount;
    rtl::String serialNo;
    rtl::String comPortName;
    std::int32_t connectionType = 0;  // 0 network, 1 serial
    rtl::String orderId;
    // Inputs kept for the next transaction of their kind, which uses them up
    // (docs/component.md): a second bill payment must not pay the same bill.
    struct Bill {
        std::string billId, payId;
    };
    std::optional<Bill> bill;
    std::string saleId;
    struct Shares {
        std::string value;
        std::int32_t mode = 0;
        std::string terminalId, merchantId;  // with IBAN shares only
    };
    std::optional<Shares> shares;
    std::string cardInfo;
    // Kept until replaced: repeating a search changes nothing.
    std::string searchParam;
};

inline constexpr std::int32_t kNetwork = 0;
inline constexpr std::int32_t kSerial = 1;

// An order id goes out as it is and comes back in the result: printable and
// short enough for any receipt.
bool IsValidOrderId(const rtl::String& id);

// Where the terminal is, or why the operation cannot start. Only address
// literals are taken: name lookups could block and would go to the network.
// On a serial connection the port is ComPortName, and Ip and Port are not read.
struct Target {
    Destination destination;
    std::string problem;
};

Target TargetOf(const Settings& s);

// ---- the properties by name --------------------------------------------------------------
// For a module without a type library (our own runtime): the component's
// GetIDsOfNames and Invoke fall back to these, which go through the
// component's own getters and putters, so a value set by name obeys the same
// rules as one set early bound.

ole::HRESULT PropertyIdsOfNames(const ole::OLECHAR* const* names, ole::UINT count, ole::DISPID* ids);

ole::HRESULT InvokeProperty(IPcPosActivex& component, ole::DISPID id, ole::WORD flags, ole::DISPPARAMS* params,
                            ole::VARIANT* result, ole::EXCEPINFO* excep, ole::UINT* argErr);

}  // namespace pcpos::component
