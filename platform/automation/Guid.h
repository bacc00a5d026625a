#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "rtl/Text.h"

namespace ole {

struct Guid {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::array<std::uint8_t, 8> Data4{};

    friend constexpr bool operator==(const Guid&, const Guid&) = default;

    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
    rtl::String ToString() const;
    // Accepts the braced form in either case; nothing else.
    static std::optional<Guid> Parse(std::u16string_view text);
};

inline constexpr Guid GUID_NULL{};

}  // namespace ole
