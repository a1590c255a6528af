#include "filter/run.h"

#include <filesystem>

#include "filter/dither.h"
#include "filter/dither_image.h"
#include "filter/help.h"
#include "filter/palette/palette_file.h"
#include "filter/palette/palette_text.h"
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
  std::error_code error;
  if (settings.palette == "list" && !std::filesystem::exists("list", error)) {
    print_named_palettes(stdout);
    pm_close(stdout);
    return 0;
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
  if (!settings.palette.empty()) {
    // One stream cannot give both: the palette's reader reads ahead.
    if (settings.palette == "-" && input == stdin) {
      pm_error("palette -: standard input cannot give both the palette and the image");
    }
    palette = load_palette(settings.palette.c_str());
  }
  dither_image(settings, input, stdout, palette ? &*palette : nullptr);
  return 0;
}
