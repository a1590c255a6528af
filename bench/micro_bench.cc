// The parts of a run alone, and the run's own sequence, on a 6000 by 4000
// image with the default settings. Memory is touched once before timing,
// so these are warm figures; bench/run.sh measures whole, cold runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "filter/dither.h"
#include "filter/dither_image.h"
#include "imagelib/read/image_reader.h"
#include "imagelib/write/pnm_color_writer.h"
#include "tests/support/byte_streams.h"
#include "tests/support/test_image.h"

namespace {

constexpr std::uint32_t cols = 6000;
constexpr std::uint32_t rows = 4000;

const std::string& input_bytes(std::uint32_t maxval) {
  static const std::string eight = make_test_image(cols, rows, 255).file();
  static const std::string sixteen = make_test_image(cols, rows, 65535).file();
  return maxval > 255 ? sixteen : eight;
}

void count_pixels(benchmark::State& state) {
  state.counters["Mpixel/s"] = benchmark::Counter(
      double(cols) * rows * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

struct default_setup {
  explicit default_setup(matrix_kind kind = matrix_kind::ordered) {
    debug_flag = false;
    prepare_dither(4, 5, 9, 5, 8, cube, kind);
  }
  color_cube cube;
};

// Every row of the image into one-byte cube indexes.
void dither_all_rows(const dither_plan& plan, const image_rows& image,
                     std::vector<std::uint8_t>& out) {
  for (std::uint32_t row = 0; row < rows; ++row) {
    dither_row(plan, row, 0, {image[row], cols},
               std::span<std::uint8_t>(out.data() + std::size_t{row} * cols, cols));
  }
  benchmark::DoNotOptimize(out.back());
}

// The pass by rows into one-byte cube indexes.
void BM_DitherRows(benchmark::State& state) {
  const auto maxval = static_cast<std::uint32_t>(state.range(0));
  memory_stream in(input_bytes(maxval));
  std::uint32_t c, r, m;
  const image_rows image = ppm_readppm(in.stream, c, r, m);
  const default_setup setup;
  const dither_plan plan = plan_dither(cols, maxval, setup.cube, dither_output::index8);
  std::vector<std::uint8_t> out(std::size_t{cols} * rows, 1);
  for (auto _ : state) dither_all_rows(plan, image, out);
  count_pixels(state);
}
BENCHMARK(BM_DitherRows)->Arg(255)->Arg(65535)->Unit(benchmark::kMillisecond);

// The same pass with -linear (other tables, the same kernel) and with
// -bluenoise (another matrix): each should run at the default's speed.
void BM_DitherRowsVariant(benchmark::State& state) {
  const bool linear = state.range(0) == 1;
  memory_stream in(input_bytes(255));
  std::uint32_t c, r, m;
  const image_rows image = ppm_readppm(in.stream, c, r, m);
  const default_setup setup(linear ? matrix_kind::ordered : matrix_kind::blue_noise);
  const dither_plan plan = plan_dither(cols, 255, setup.cube, dither_output::index8, linear);
  std::vector<std::uint8_t> out(std::size_t{cols} * rows, 1);
  for (auto _ : state) dither_all_rows(plan, image, out);
  count_pixels(state);
  state.SetLabel(linear ? "linear" : "bluenoise");
}
BENCHMARK(BM_DitherRowsVariant)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_ReadRows(benchmark::State& state) {
  const auto maxval = static_cast<std::uint32_t>(state.range(0));
  input_bytes(maxval);
  std::vector<rgb_pixel> row(cols);
  const std::string& bytes = input_bytes(maxval);
  for (auto _ : state) {
    std::FILE* in = open_bytes(bytes.data(), bytes.size(), false);
    image_reader reader(in);
    while (!reader.done()) reader.read(row);
    std::fclose(in);
    benchmark::DoNotOptimize(row.back());
  }
  count_pixels(state);
}
BENCHMARK(BM_ReadRows)->Arg(255)->Arg(65535)->Unit(benchmark::kMillisecond);

void BM_WriteIndexes(benchmark::State& state) {
  const default_setup setup;
  std::vector<std::uint8_t> indexes(std::size_t{cols} * rows);
  for (std::size_t i = 0; i < indexes.size(); ++i) indexes[i] = static_cast<std::uint8_t>(i * 7 % 225);
  std::FILE* sink = std::fopen("/dev/null", "wb");
  for (auto _ : state) {
    stream_sink output(sink);
    pnm_color_writer writer(output, cols, rows, 8, 0, setup.cube.entries);
    writer.write_indexes(indexes);
    writer.finish();
  }
  std::fclose(sink);
  count_pixels(state);
}
BENCHMARK(BM_WriteIndexes)->Unit(benchmark::kMillisecond);

// The program's own sequence from an input in memory to /dev/null.
void BM_DitherImage(benchmark::State& state) {
  const auto maxval = static_cast<std::uint32_t>(state.range(0));
  const std::string& bytes = input_bytes(maxval);
  debug_flag = false;
  dither_power = 4;
  for (auto _ : state) {
    std::FILE* in = open_bytes(bytes.data(), bytes.size(), false);
    std::FILE* out = std::fopen("/dev/null", "wb");
    dither_image(run_settings{}, in, out);
  }
  count_pixels(state);
}
BENCHMARK(BM_DitherImage)->Arg(255)->Arg(65535)->Unit(benchmark::kMillisecond);

// The whole-image pass that the library keeps, for comparison.
void BM_DitherPass(benchmark::State& state) {
  memory_stream in(input_bytes(255));
  std::uint32_t c, r, m;
  const image_rows image = ppm_readppm(in.stream, c, r, m);
  image_rows out = pm_allocarray(cols, rows, sizeof(rgb_pixel));
  const default_setup setup;
  dither_pass(cols, rows, 255, setup.cube, image, out);  // first touch outside the timing
  for (auto _ : state) {
    dither_pass(cols, rows, 255, setup.cube, image, out);
    benchmark::DoNotOptimize(out[rows - 1][cols - 1]);
  }
  count_pixels(state);
}
BENCHMARK(BM_DitherPass)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
