// Where the window goes: centred, frame included, on the work area; the
// same arithmetic serves every toolkit.
#include <gtest/gtest.h>

#include "toolkit/Placement.h"

namespace toolkit = pcpos::toolkit;

namespace {

TEST(Placement, WholeWindowIsCentredOnTheWorkArea) {
    struct Case {
        const char* name;
        toolkit::Size frame;
        toolkit::Point clientOffset;
        toolkit::Bounds workArea;
        toolkit::Point clientTopLeft;
    };
    const Case cases[] = {
        // 734 x 424 client with a 4-pixel border and a 24-pixel title bar.
        {"framed", {742, 452}, {4, 28}, {0, 0, 1920, 1080}, {589 + 4, 314 + 28}},
        {"frameless", {734, 424}, {0, 0}, {0, 0, 1920, 1080}, {593, 328}},
        {"panelAtTop", {742, 452}, {4, 28}, {0, 32, 1920, 1048}, {589 + 4, 32 + 298 + 28}},
        {"secondScreen", {742, 452}, {4, 28}, {1920, 0, 1280, 1024}, {1920 + 269 + 4, 286 + 28}},
        {"oddRoomRoundsDown", {741, 451}, {4, 28}, {0, 0, 1000, 800}, {129 + 4, 174 + 28}},
        {"largerThanScreen", {742, 452}, {4, 28}, {10, 20, 640, 400}, {10 + 4, 20 + 28}},
    };
    for (const Case& c : cases) {
        const toolkit::Point got = toolkit::CentredClientTopLeft(c.frame, c.clientOffset, c.workArea);
        EXPECT_EQ(got.x, c.clientTopLeft.x) << c.name;
        EXPECT_EQ(got.y, c.clientTopLeft.y) << c.name;
    }
}

}  // namespace
