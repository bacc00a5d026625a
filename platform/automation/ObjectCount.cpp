#include <atomic>

#include "Unknown.h"

namespace pcpos::ole {
namespace {
std::atomic<long> g_live{0};
}
long LiveObjectCount() noexcept { return g_live.load(); }
namespace detail {
void CountObject(int delta) noexcept { g_live.fetch_add(delta); }
}  // namespace detail
}  // namespace pcpos::ole
