#include "Status.h"

namespace pcpos::ole {

rtl::String TrimDescription(std::u16string_view text) {
    std::size_t n = text.size();
    while (n > 0 && (text[n - 1] <= u' ' || text[n - 1] == u'.')) --n;
    return rtl::String(text.substr(0, n));
}

}  // namespace pcpos::ole
