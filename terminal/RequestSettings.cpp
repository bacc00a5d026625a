#include "RequestSettings.h"

#include "rtl/SysUtils.h"

namespace pcpos {

void ApplyRequestSettings(TPcPosActivexControl& pcPos, const RequestSettings& settings) {
    if (!settings.serial) {
        pcPos.SetConnectionType(0);
        pcPos.SetIp(settings.ip);
        pcPos.SetPort(rtl::StrToInt(settings.port));
    } else {
        pcPos.SetConnectionType(1);
        pcPos.SetComPortName(settings.comPortName);
    }
    pcPos.SetRetryTimeOut(kRetryTimeOutText);
    pcPos.SetResponseTimeout(kResponseTimeoutText);
    pcPos.SetAmount(settings.amount);
}

}  // namespace pcpos
