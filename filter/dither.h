// The dither: settings, colour cube, threshold matrix, set-up, plan and
// the pass that maps every pixel to a cube colour, by rows or over whole
// images. Each part has a header of its own, named for what it holds.
#pragma once

#include "filter/cube/color_cube.h"
#include "filter/cube/dither_plan.h"
#include "filter/cube/dither_row.h"
#include "filter/settings.h"
#include "filter/set_up.h"
#include "filter/matrix/threshold_matrix.h"
