// Compiled into the link probe: the contract header stands on its own and
// declares nothing of the host's adapter or the server wrapper under it. If
// it brought them in, these names would clash with what they already are and
// the build would stop here.
#include "PcPosContract.h"

namespace pcpos::ole {
enum class TOleServer {};
}
namespace pcpos::rtl {
enum class TMethod {};
}
namespace pcpos {
enum class TPcPosActivexControl {};
}  // namespace pcpos
