// The dither to the colour cube, for the run: the matrix and its settings,
// colour cube, set-up, plan, shade arithmetic and the pass that maps every
// pixel to a cube colour, by rows or over whole images. Each part has a
// header of its own, named for what it holds; parts include those, never
// this one.
#pragma once

#include "filter/cube/color_cube.h"
#include "filter/cube/dither_pass.h"
#include "filter/cube/dither_plan.h"
#include "filter/cube/dither_row.h"
#include "filter/cube/shade.h"
#include "filter/matrix/threshold_matrix.h"
#include "filter/set_up.h"
