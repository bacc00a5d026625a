#include "Placement.h"

#include <algorithm>

namespace toolkit {

QPoint CentredClientTopLeft(QSize frame, QPoint clientOffset, const QRect& workArea) noexcept {
    const int left = workArea.left() + std::max(0, (workArea.width() - frame.width()) / 2);
    const int top = workArea.top() + std::max(0, (workArea.height() - frame.height()) / 2);
    return QPoint(left, top) + clientOffset;
}

}  // namespace toolkit
