/*
 * Carries one run from the command line to the dithered image. Settings are parsed and power and
 * debug are copied to program-wide values. Help, version and the palette and panel lists each
 * print to standard output and return 0. Otherwise the panel is applied, at most one input file is
 * opened, and the palette is loaded before dithering.
 */
#include "filter/run.h"

#include <string>
#include <string_view>
#include <vector>

#include "filter/dither.h"
#include "filter/dither_image.h"
#include "filter/help.h"
#include "filter/palette/palette_file.h"
#include "filter/palette/palette_text.h"
#include "filter/panel/panel_palette.h"
#include "filter/run_palette.h"
#include "imagelib/write/png_writer.h"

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
  if (settings.palette == "list" && is_palette_name_or_list("list")) {
    print_named_palettes(stdout);
    pm_close(stdout);
    return 0;
  }
  if (settings.panel == "list") {
    print_panel_presets(stdout);
    pm_close(stdout);
    return 0;
  }
  const panel_preset* panel = apply_panel_settings(settings);
  if (settings.png) require_png_output();
  int i = command.first_operand;

  std::FILE* input = stdin;
  if (i < argc) input = pm_openr(argv[i++]);
  if (i < argc) pm_usage(usage_synopsis);

  // Passing input == stdin lets run_palette refuse "-palette -" when standard input already
  // carries the image.
  const std::optional<dither_palette> palette = run_palette(settings, panel, input == stdin);
  dither_image(settings, input, stdout, palette ? &*palette : nullptr);
  return 0;
}
