#include "filter/run.h"

#include <filesystem>

#include "filter/dither.h"
#include "filter/dither_image.h"
#include "filter/help.h"
#include "filter/palette/palette_file.h"
#include "filter/palette/palette_text.h"
#include "filter/panel/panel_palette.h"
#include "imagelib/write/png_writer.h"

namespace {

// A panel's size, and its driver's buffer as the output unless -png,
// -bmp or -preview ask for another; -raw takes the panel's packing.
void apply_panel(const panel_preset& panel, run_settings& settings) {
  settings.panel_cols = panel.cols;
  settings.panel_rows = panel.rows;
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

}  // namespace

int cubedither_run(int argc, char** argv) {
  ppm_init(&argc, argv);
  run_settings settings;
  const parsed_command command = parse_options(argc, argv, settings);
  // The program-wide settings, from the command line's.
  dither_power = settings.power;
  debug_flag = settings.debug;
  if (command.request != command_request::run) {
    if (command.request == command_request::help) {
      print_help(stdout);
    } else {
      print_version(stdout);
    }
    pm_close(stdout);
    return 0;
  }
  // "-palette list", where no file of that name exists, is a request too.
  std::error_code error;
  if (settings.palette == "list" && !std::filesystem::exists("list", error)) {
    print_named_palettes(stdout);
    pm_close(stdout);
    return 0;
  }
  const panel_preset* panel = nullptr;
  if (!settings.panel.empty()) {
    if (settings.panel == "list") {
      print_panel_presets(stdout);
      pm_close(stdout);
      return 0;
    }
    panel = find_panel(settings.panel);
    if (panel == nullptr) pm_error("-panel %s: no such panel (-panel list names them)", settings.panel.c_str());
    if (!settings.palette.empty()) pm_error("-panel and -palette: the panel gives the palette");
    if (settings.gray) pm_error("-panel and -gray: the panel gives the palette");
    apply_panel(*panel, settings);
  }
  if (settings.png) require_png_output();
  int i = command.first_operand;

  std::FILE* input = stdin;
  if (i < argc) input = pm_openr(argv[i++]);
  if (i < argc) pm_usage(usage_synopsis);

  std::optional<dither_palette> palette;
  if (!settings.palette.empty() && settings.gray) {
    pm_error("-gray and -palette: the output can be only one of them");
  }
  if (panel != nullptr) {
    palette = panel_palette(*panel);
  } else if (!settings.palette.empty()) {
    // One stream cannot give both: the palette's reader reads ahead.
    if (settings.palette == "-" && input == stdin) {
      pm_error("palette -: standard input cannot give both the palette and the image");
    }
    palette = load_palette(settings.palette.c_str());
  }
  dither_image(settings, input, stdout, palette ? &*palette : nullptr);
  return 0;
}
