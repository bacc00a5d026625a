#include "Placement.h"

#include <algorithm>

namespace pcpos::toolkit {

Point CentredClientTopLeft(Size frame, Point clientOffset, const Bounds& workArea) noexcept {
    // Width 1000 and frame 300 give 350; frame 1200 gives 0.
    const int left = workArea.left + std::max(0, (workArea.width - frame.width) / 2);
    const int top = workArea.top + std::max(0, (workArea.height - frame.height) / 2);
    return Point{left + clientOffset.x, top + clientOffset.y};
}

}  // namespace pcpos::toolkit
