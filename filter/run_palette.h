// The colours a run's settings ask for, checked in the order of their
// reports: a panel's, a palette's or none (the cube, -gray). The program
// and the library both take them from here.
#pragma once

#include <optional>

#include "filter/options.h"
#include "filter/palette/palette_file.h"
#include "filter/panel/panel_presets.h"

// The panel -panel names (not "list"), with its size and packing applied to
// `settings`, or nullptr without -panel; a name no panel has, and the
// options a panel leaves without effect, are reported.
const panel_preset* apply_panel_settings(run_settings& settings);

// The palette of the panel or of -palette, or none, after the reports on
// -gray and -palette together and on the cube's options beside them;
// `image_on_stdin` when the image comes from standard input, which cannot
// give the palette too. Sets the background a fitted image leaves
// uncovered to the palette's first colour unless -background gives one.
std::optional<dither_palette> run_palette(run_settings& settings, const panel_preset* panel,
                                          bool image_on_stdin);
