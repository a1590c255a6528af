// A panel's entries as a palette to dither to.
#pragma once

#include "filter/palette/palette_file.h"
#include "filter/panel/panel_presets.h"

// The colours the panel shows, mixed, writing its nominal colours and codes.
dither_palette panel_palette(const panel_preset& panel);
