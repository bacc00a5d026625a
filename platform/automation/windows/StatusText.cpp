// Status texts come from the system's message tables, as every other program
// on the machine shows them; "OLE error XXXXXXXX" where the system has none.
#include <windows.h>

#include <cstdio>

#include "automation/Status.h"

namespace pcpos::ole {

rtl::String StatusText(HRESULT hr) {
    wchar_t* buffer = nullptr;
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    rtl::String text;
    if (n > 0 && buffer) text = TrimDescription(std::u16string_view(reinterpret_cast<const char16_t*>(buffer), n));
    if (buffer) LocalFree(buffer);
    if (!text.empty()) return text;
    char fallback[32];
    std::snprintf(fallback, sizeof fallback, "OLE error %.8X", static_cast<unsigned>(hr));
    return rtl::FromUtf8(fallback);
}

}  // namespace pcpos::ole
