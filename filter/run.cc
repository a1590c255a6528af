#include "filter/run.h"

#include "filter/dither.h"

int cubedither_run(int argc, char** argv) {
  ppm_init(&argc, argv);
  dither_power = 4;
  debug_flag = false;
  shade_counts shades;
  int i = parse_options(argc, argv, shades);

  std::FILE* input = stdin;
  if (i < argc) input = pm_openr(argv[i++]);
  if (i < argc) pm_usage(usage_synopsis);

  dither_image(shades, input, stdout);
  return 0;
}
