// The whole filter on an in-memory input: four leading bytes choose the
// power and the shade counts, the rest is the image. Every output pixel
// must be the cube colour of the exact shade formula.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "filter/dither.h"
#include "fuzz/fuzz_support.h"

namespace {

std::uint32_t power_from(std::uint8_t byte) {
  return byte >= 250 ? 16u + (byte - 250u) * 1000000000u : byte % 9u;  // some too large
}

std::uint32_t shades_from(std::uint8_t byte) {
  return byte >= 240 ? 250u + (byte - 240u) * 3u : byte % 12u;  // 0 and 1 are rejected
}

void check_output(std::uint32_t cols, std::uint32_t rows, std::uint32_t maxval,
                  const color_cube& cube, const image_rows& in, const image_rows& out) {
  for (std::uint32_t r = 0; r < rows; ++r) {
    for (std::uint32_t c = 0; c < cols; ++c) {
      const std::uint32_t d =
          threshold_matrix[r % matrix_side][(cols - 1 - c) % matrix_side];
      const rgb_pixel p = in[r][c];
      const std::uint32_t kr = shade_index(p.red, cube.red_shades, d, maxval, matrix_cells);
      const std::uint32_t kg = shade_index(p.green, cube.green_shades, d, maxval, matrix_cells);
      const std::uint32_t kb = shade_index(p.blue, cube.blue_shades, d, maxval, matrix_cells);
      const rgb_pixel want = cube.entries[cube_index(cube, kr, kg, kb)];
      const rgb_pixel got = out[r][c];
      if (got.red != want.red || got.green != want.green || got.blue != want.blue) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::uint32_t power = power_from(data[0]);
  const std::uint32_t red = shades_from(data[1]);
  const std::uint32_t green = shades_from(data[2]);
  const std::uint32_t blue = shades_from(data[3]);
  std::FILE* input = open_bytes(data + 4, size - 4, false);
  char* written = nullptr;
  std::size_t written_size = 0;
  std::FILE* output = open_memstream(&written, &written_size);
  if (input == nullptr || output == nullptr) std::abort();
  debug_flag = false;
  try {
    std::uint32_t cols = 0, rows = 0, maxval = 0;
    const image_rows pixels = ppm_readppm(input, cols, rows, maxval);
    // Bounds the work per input: the pass and the check are linear.
    if (std::uint64_t{cols} * rows <= (1u << 20)) {
      image_rows dithered = pm_allocarray(cols, rows, sizeof(rgb_pixel));
      const std::uint32_t cube_maxval = pm_lcm(red - 1, green - 1, blue - 1, 255);
      color_cube cube;
      prepare_dither(power, red, green, blue, cube_maxval, cube);
      dither_pass(cols, rows, maxval, cube, pixels, dithered);
      check_output(cols, rows, maxval, cube, pixels, dithered);
      ppm_writeppm(output, dithered, cols, rows, cube_maxval, 0);
      std::fflush(output);
      const std::size_t samples = std::size_t{cols} * rows * 3;
      if (written_size < samples || std::memcmp(written, "P6\n", 3) != 0) std::abort();
    }
  } catch (const pm_failure&) {
  }
  std::fclose(input);
  std::fclose(output);
  std::free(written);
  return 0;
}
