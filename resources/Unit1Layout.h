#pragma once
// The main window's controls: names, kinds, bounds, captions, flags and the
// tab order, as one table.
#include "toolkit/Layout.h"

const pcpos::toolkit::FormSpec& Form1Layout();
