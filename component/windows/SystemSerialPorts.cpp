#include <windows.h>

#include <algorithm>

#include "component/SerialPorts.h"
#include "rtl/Text.h"

namespace pcpos::component {

// Windows lists its serial ports as the values of the serial device map:
// each value's name is the driver's device, its data the name a program
// opens (COM1, ...). There is no /dev to scan, and under Wine a scan of the
// Unix side would name devices no Windows program can open.
std::vector<std::string> SystemSerialPorts() {
    std::vector<std::string> ports;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return ports;  // no serial driver has ever started
    DWORD maxName = 0, maxData = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxName, &maxData,
                         nullptr, nullptr) == ERROR_SUCCESS) {
        std::wstring name(maxName + 1, L'\0');
        std::wstring data(maxData / sizeof(wchar_t) + 1, L'\0');
        for (DWORD index = 0;; ++index) {
            DWORD nameLength = static_cast<DWORD>(name.size());
            DWORD dataBytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
            DWORD type = 0;
            const LONG status = RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &type,
                                              reinterpret_cast<BYTE*>(data.data()), &dataBytes);
            if (status == ERROR_MORE_DATA) continue;  // grew since we asked; not a port name anyway
            if (status != ERROR_SUCCESS) break;
            if (type != REG_SZ) continue;
            std::wstring port(data.data(), dataBytes / sizeof(wchar_t));
            while (!port.empty() && port.back() == L'\0') port.pop_back();
            if (!port.empty()) ports.push_back(rtl::ToUtf8(std::u16string(port.begin(), port.end())));
        }
    }
    RegCloseKey(key);
    std::sort(ports.begin(), ports.end(), [](const std::string& a, const std::string& b) { return NaturalLess(a, b); });
    ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
    return ports;
}

}  // namespace pcpos::component
