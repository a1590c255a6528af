#include "filter/run.h"

#include "filter/dither.h"
#include "filter/options.h"

int cubedither_run(int argc, char** argv) {
  ppm_init(&argc, argv);
  dither_power = 4;
  debug_flag = false;
  shade_counts shades;
  int i = parse_options(argc, argv, shades);

  std::FILE* input = stdin;
  if (i < argc) input = pm_openr(argv[i++]);
  if (i < argc) pm_usage(usage_synopsis);

  std::uint32_t cols = 0;
  std::uint32_t rows = 0;
  std::uint32_t maxval = 0;
  const image_rows pixels = ppm_readppm(input, cols, rows, maxval);
  pm_close(input);

  image_rows dithered = pm_allocarray(cols, rows, sizeof(rgb_pixel));
  // The subtractions wrap for a count of 0; pm_lcm takes that in its stride
  // and the shade checks report it.
  const std::uint32_t cube_maxval =
      pm_lcm(shades.red - 1, shades.green - 1, shades.blue - 1, 255);

  color_cube cube;
  prepare_dither(dither_power, shades.red, shades.green, shades.blue,
                 cube_maxval, cube);
  dither_pass(cols, rows, maxval, cube, pixels, dithered);

  ppm_writeppm(stdout, dithered, cols, rows, cube_maxval, 0);
  pm_close(stdout);
  return 0;
}
