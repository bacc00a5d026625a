#pragma once
// Where a top-level window goes on its screen.
#include "Layout.h"

namespace pcpos::toolkit {

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int width = 0;
    int height = 0;
};

// The top-left point of the client area that centres the whole window, frame
// included, on `workArea` (the screen without its panels). `frame` is the
// window's outer size and `clientOffset` where the client area sits inside it
// (the left border and the title bar). A window larger than the work area
// keeps its frame's top-left corner inside it, so the title bar stays
// reachable.
Point CentredClientTopLeft(Size frame, Point clientOffset, const Bounds& workArea) noexcept;

}  // namespace pcpos::toolkit
