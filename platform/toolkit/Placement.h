#pragma once
// Where a top-level window goes on its screen.
#include <QPoint>
#include <QRect>
#include <QSize>

namespace toolkit {

// The top-left point of the client area that centres the whole window, frame
// included, on `workArea` (the screen without its panels). `frame` is the
// window's outer size and `clientOffset` where the client area sits inside it
// (the left border and the title bar). A window larger than the work area
// keeps its frame's top-left corner inside it, so the title bar stays
// reachable.
QPoint CentredClientTopLeft(QSize frame, QPoint clientOffset, const QRect& workArea) noexcept;

}  // namespace toolkit
