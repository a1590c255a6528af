/*
 * Runs the dither over a whole image: it reads every row, dithers them all, then writes them all.
 * outcome_of wraps both this run and the streamed dither_image in the same way. It sets the
 * globals dither_power and debug_flag, feeds the bytes through memory_stream, captures the output,
 * and turns any pm_failure into the report string, so the two outcomes can be compared field by
 * field.
 */
#include "tests/support/whole_image_run.h"

#include <functional>

#include "filter/dither.h"
#include "filter/dither_image.h"
#include "tests/support/byte_streams.h"

void whole_image_run(const run_settings& shades, std::FILE* input, std::FILE* output) {
  std::uint32_t cols = 0, rows = 0, maxval = 0;
  const image_rows pixels = ppm_readppm(input, cols, rows, maxval);
  image_rows dithered = pm_allocarray(cols, rows, sizeof(rgb_pixel));
  const std::uint32_t cube_maxval =
      pm_lcm(shades.red - 1, shades.green - 1, shades.blue - 1, shades.maxval);
  // The input is read first, so a fault in the input is reported before a bad output maxval.
  if (auto fault = output_maxval_fault(shades.maxval)) throw *fault;
  color_cube cube;
  prepare_dither(dither_power, shades.red, shades.green, shades.blue, cube_maxval, cube,
                 matrix_kind_of(shades));
  if (shades.linear) {
    // The whole-image pass has no linear form: the same plan over every row.
    const dither_plan plan = plan_dither(cols, maxval, cube, dither_output::pixels, true);
    for (std::uint32_t r = 0; r < rows; ++r) {
      dither_row(plan, r, 0, {pixels[r], cols}, {dithered[r], cols});
    }
  } else {
    dither_pass(cols, rows, maxval, cube, pixels, dithered);
  }
  ppm_writeppm(output, dithered, cols, rows, cube_maxval, 0);
  std::fflush(output);
}

namespace {

run_outcome outcome_of(const std::string& bytes, std::uint32_t power, bool as_file,
                       const std::function<void(std::FILE*&, captured_output&)>& run) {
  memory_stream input(bytes, as_file);
  captured_output output;
  run_outcome result;
  // These are globals, so each run sets them before it starts rather than inheriting a previous
  // test's values.
  dither_power = power;
  debug_flag = false;
  try {
    // Only pm_failure is caught. Any other exception leaves the function.
    run(input.stream, output);
  } catch (const pm_failure& failure) {
    result.report = failure.what();
  }
  // The output is kept even when the run fails, so the bytes written before a report are compared
  // as well.
  result.out = output.bytes();
  return result;
}

}  // namespace

run_outcome streamed_outcome(const std::string& bytes, std::uint32_t power,
                             const run_settings& shades, bool as_file,
                             const dither_palette* palette) {
  return outcome_of(bytes, power, as_file, [&](std::FILE*& in, captured_output& out) {
    std::FILE* input = in;
    in = nullptr;  // dither_image closes it on every path
    dither_image(shades, input, out.stream, palette);
  });
}

run_outcome whole_image_outcome(const std::string& bytes, std::uint32_t power,
                                const run_settings& shades, bool as_file) {
  return outcome_of(bytes, power, as_file, [&](std::FILE*& in, captured_output& out) {
    whole_image_run(shades, in, out.stream);
  });
}
