#include "filter/run_palette.h"

#include <string>
#include <string_view>
#include <vector>

#include "filter/names/nearest_name.h"
#include "filter/panel/panel_palette.h"

namespace {

// A panel's size, and its driver's buffer as the output unless -png,
// -bmp or -preview ask for another; -raw takes the panel's packing.
void apply_panel(const panel_preset& panel, run_settings& settings) {
  settings.panel_cols = panel.cols;
  settings.panel_rows = panel.rows;
  // The image fills the panel unless the command line sizes it.
  if (settings.resize.mode == resize_mode::none) {
    settings.resize = {resize_mode::fill, "-fill", panel.cols, panel.rows, settings.resize.place,
                       settings.resize.background};
  }
  if (settings.png || settings.preview || (settings.bmp && !settings.raw)) return;
  if (panel.output == panel_output::bmp && !settings.raw) {
    settings.bmp = true;
    return;
  }
  settings.raw = true;
  if (settings.bits == 0) settings.bits = panel.bits;
  settings.planes = settings.planes || panel.planes;
  settings.lsb_first = settings.lsb_first || panel.lsb_first;
}

// The first of -red, -green and -blue given, or nullptr.
const char* given_shades(const given_settings& given) {
  if (given.red) return "-red";
  if (given.green) return "-green";
  if (given.blue) return "-blue";
  return nullptr;
}

// The cube's settings, which a panel's, a palette's or -gray's colours
// leave without effect, are reports naming both options (`colours`
// names the option that gives the colours; -gray takes -maxval).
void check_cube_settings(const run_settings& settings, const char* colours, const char* giver) {
  if (const char* shades = given_shades(settings.given)) {
    pm_error("%s and %s: %s gives the colours, not the cube's shades", shades, colours, giver);
  }
  if (settings.given.maxval && !settings.gray) {
    pm_error("-maxval and %s: %s gives the colours and their maxval", colours, giver);
  }
}

[[noreturn]] void no_such_panel(const std::string& name) {
  std::vector<std::string_view> names;
  for (const panel_preset& p : panel_presets()) names.push_back(p.name);
  pm_error("-panel %s: no such panel%s", name.c_str(), names_hint(name, names).c_str());
}

}  // namespace

const panel_preset* apply_panel_settings(run_settings& settings) {
  if (settings.panel.empty()) return nullptr;
  const panel_preset* panel = find_panel(settings.panel);
  if (panel == nullptr) no_such_panel(settings.panel);
  if (!settings.palette.empty()) pm_error("-panel and -palette: the panel gives the palette");
  if (settings.gray) pm_error("-panel and -gray: the panel gives the palette");
  check_cube_settings(settings, "-panel", "the panel");
  apply_panel(*panel, settings);
  return panel;
}

std::optional<dither_palette> run_palette(run_settings& settings, const panel_preset* panel,
                                          bool image_on_stdin) {
  std::optional<dither_palette> palette;
  if (!settings.palette.empty() && settings.gray) {
    pm_error("-gray and -palette: the output can be only one of them");
  }
  if (panel == nullptr && !settings.palette.empty()) check_cube_settings(settings, "-palette", "the palette");
  if (settings.gray) check_cube_settings(settings, "-gray", "-gray");
  if (panel != nullptr) {
    palette = panel_palette(*panel);
  } else if (!settings.palette.empty()) {
    // One stream cannot give both: the palette's reader reads ahead.
    if (settings.palette == "-" && image_on_stdin) {
      pm_error("palette -: standard input cannot give both the palette and the image");
    }
    palette = load_palette(settings.palette.c_str());
  }
  // What a fitted image leaves uncovered: the palette's first colour
  // unless -background gives one (the cube's and -gray's first is black).
  if (palette && !settings.resize.background && !palette->colors.empty()) {
    const std::uint64_t m = palette->maxval;
    const auto wide = [m](std::uint32_t v) { return static_cast<std::uint32_t>((v * 65535ull + m / 2) / m); };
    const rgb_pixel first = palette->colors[0];
    settings.resize.background = rgb_pixel{wide(first.red), wide(first.green), wide(first.blue)};
  }
  return palette;
}
