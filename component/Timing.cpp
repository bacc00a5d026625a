#include "Timing.h"

#include <array>
#include <cstdint>
#include <optional>

namespace pcpos::component {

namespace {

// An hour is far beyond anything a terminal needs; anything larger is a typo
// and would leave an operation that can only be ended by aborting it.
constexpr std::int64_t kMaxMillis = 3'600'000;

// Decimal digits with optional blanks around them; nothing else.
std::optional<std::int64_t> ReadField(std::u16string_view field) {
    std::size_t b = 0, e = field.size();
    while (b < e && field[b] <= u' ') ++b;
    while (e > b && field[e - 1] <= u' ') --e;
    if (b == e) return std::nullopt;
    std::int64_t value = 0;
    for (std::size_t i = b; i < e; ++i) {
        const char16_t c = field[i];
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + (c - u'0');
        if (value > kMaxMillis) return std::nullopt;
    }
    return value;
}

struct FieldRule {
    std::int64_t minimum;
    Millis fallback;
};

template <std::size_t N>
std::array<Millis, N> ParseFields(std::u16string_view text, const std::array<FieldRule, N>& rules) {
    std::array<Millis, N> out{};
    std::size_t pos = 0;
    for (std::size_t i = 0; i < N; ++i) {
        std::optional<std::int64_t> value;
        if (pos <= text.size()) {
            const std::size_t comma = text.find(u',', pos);
            const std::size_t end = comma == std::u16string_view::npos ? text.size() : comma;
            value = ReadField(text.substr(pos, end - pos));
            pos = comma == std::u16string_view::npos ? text.size() + 1 : comma + 1;
        }
        out[i] = value && *value >= rules[i].minimum ? Millis(*value) : rules[i].fallback;
    }
    return out;
}

}  // namespace

ConnectTiming ParseRetryTimeOut(std::u16string_view text) {
    const ConnectTiming d;
    // A pause below 10 ms would turn a refused port into a busy loop of
    // connection attempts for the whole budget.
    const auto f = ParseFields<3>(text, {{{1, d.attemptTimeout}, {10, d.retryPause}, {0, d.budget}}});
    return ConnectTiming{f[0], f[1], f[2]};
}

ResponseTiming ParseResponseTimeout(std::u16string_view text) {
    const ResponseTiming d;
    const auto f = ParseFields<3>(text, {{{1, d.response}, {0, d.abortGrace}, {1, d.closeTimeout}}});
    return ResponseTiming{f[0], f[1], f[2]};
}

}  // namespace pcpos::component
