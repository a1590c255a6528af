#include "filter/panel/panel_palette.h"

#include <optional>

#include "filter/palette/palette_entry.h"

dither_palette panel_palette(const panel_preset& panel) {
  dither_palette palette;
  palette.maxval = 255;
  std::vector<rgb_pixel> outputs;
  std::vector<std::optional<std::uint16_t>> codes;
  for (const panel_entry& e : panel.entries) {
    palette.colors.push_back(e.shown);
    outputs.push_back(e.written);
    codes.push_back(e.code);
  }
  // The presets' colours and codes are distinct: no fault to report.
  give_outputs(palette, outputs, codes);
  return palette;
}
