// The pass, the reader and the writer alone, on a 6000 by 4000 image with
// the default settings. Memory is touched once before timing, so these are
// warm figures; the whole-run script measures the cold, honest ones.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "filter/dither.h"

namespace {

constexpr std::uint32_t cols = 6000;
constexpr std::uint32_t rows = 4000;

std::string photo_file() {
  std::string bytes = "P6\n6000 4000\n255\n";
  bytes.reserve(bytes.size() + std::size_t{cols} * rows * 3);
  std::uint32_t state = 12345;
  for (std::uint32_t r = 0; r < rows; ++r) {
    for (std::uint32_t c = 0; c < cols; ++c) {
      state = state * 1103515245u + 12345u;
      const std::uint32_t grain = (state >> 16) % 9;
      bytes += static_cast<char>((c * 255 / cols + grain) % 256);
      bytes += static_cast<char>((r * 255 / rows + grain) % 256);
      bytes += static_cast<char>(((c + r) * 127 / (cols + rows) + grain) % 256);
    }
  }
  return bytes;
}

const std::string& input_bytes() {
  static const std::string bytes = photo_file();
  return bytes;
}

image_rows read_image() {
  std::FILE* in = fmemopen(const_cast<char*>(input_bytes().data()), input_bytes().size(), "rb");
  std::uint32_t c, r, m;
  image_rows image = ppm_readppm(in, c, r, m);
  std::fclose(in);
  return image;
}

void BM_DitherPass(benchmark::State& state) {
  const image_rows in = read_image();
  image_rows out = pm_allocarray(cols, rows, sizeof(rgb_pixel));
  color_cube cube;
  debug_flag = false;
  prepare_dither(4, 5, 9, 5, 8, cube);
  dither_pass(cols, rows, 255, cube, in, out);  // first touch outside the timing
  for (auto _ : state) {
    dither_pass(cols, rows, 255, cube, in, out);
    benchmark::DoNotOptimize(out[rows - 1][cols - 1]);
  }
  state.counters["Mpixel/s"] = benchmark::Counter(
      double(cols) * rows * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DitherPass)->Unit(benchmark::kMillisecond);

void BM_ReadPpm(benchmark::State& state) {
  input_bytes();
  for (auto _ : state) {
    const image_rows image = read_image();
    benchmark::DoNotOptimize(image[rows - 1][cols - 1]);
  }
  state.counters["Mpixel/s"] = benchmark::Counter(
      double(cols) * rows * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadPpm)->Unit(benchmark::kMillisecond);

void BM_WritePpm(benchmark::State& state) {
  const image_rows in = read_image();
  image_rows out = pm_allocarray(cols, rows, sizeof(rgb_pixel));
  color_cube cube;
  prepare_dither(4, 5, 9, 5, 8, cube);
  dither_pass(cols, rows, 255, cube, in, out);
  std::FILE* sink = std::fopen("/dev/null", "wb");
  for (auto _ : state) ppm_writeppm(sink, out, cols, rows, 8, 0);
  std::fclose(sink);
  state.counters["Mpixel/s"] = benchmark::Counter(
      double(cols) * rows * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WritePpm)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
