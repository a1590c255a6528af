// The streamed run: rows are read, checked and dithered as they arrive;
// nothing reaches the output until the whole input is known to be good.
#include <algorithm>
#include <vector>

#include "filter/dither.h"
#include "filter/run.h"
#include "imagelib/array.h"
#include "imagelib/memory_policy.h"
#include "imagelib/pnm_reader.h"
#include "imagelib/ppm_writer.h"

namespace {

// The input, closed once the raster has been read, or when a report ends
// the run before that.
struct open_input {
  explicit open_input(std::FILE* stream) : stream(stream) {}
  ~open_input() {
    if (stream != nullptr) std::fclose(stream);
  }
  open_input(const open_input&) = delete;
  open_input& operator=(const open_input&) = delete;

  void close() {
    pm_close(stream);
    stream = nullptr;
  }

  std::FILE* stream;
};

// The pixels of the next read: the rest of the current row, at most a
// segment of it.
std::span<rgb_pixel> next_piece(const pnm_reader& reader, std::vector<rgb_pixel>& segment) {
  return {segment.data(),
          std::min<std::size_t>(reader.cols() - reader.col(), segment.size())};
}

// Reads and checks the rest of the raster, keeping nothing.
void skip_raster(pnm_reader& reader, std::vector<rgb_pixel>& segment) {
  while (!reader.done()) reader.read(next_piece(reader, segment));
}

// Dithers the raster into held cube indexes. False when the held output
// could not get memory; the raster is then still read and checked.
template <class Index>
bool hold_indexes(pnm_reader& reader, const dither_plan& plan,
                  std::vector<rgb_pixel>& segment, held_bytes& held) {
  while (!reader.done()) {
    const std::uint32_t row = reader.row();
    const std::uint32_t col = reader.col();
    const std::span<rgb_pixel> piece = next_piece(reader, segment);
    reader.read(piece);
    auto* room = reinterpret_cast<Index*>(held.room(piece.size() * sizeof(Index)));
    if (room == nullptr) {
      skip_raster(reader, segment);
      return false;
    }
    fill_threshold_rows(std::min(row + 1, matrix_side));
    dither_row(plan, row, col, piece, std::span<Index>(room, piece.size()));
    held.keep(piece.size() * sizeof(Index));
  }
  return true;
}

// Dithers the raster into cube colours, encoded and held by the writer.
bool hold_pixels(pnm_reader& reader, const dither_plan& plan,
                 std::vector<rgb_pixel>& segment, ppm_writer& writer) {
  std::vector<rgb_pixel> colors(segment.size());
  while (!reader.done()) {
    const std::uint32_t row = reader.row();
    const std::uint32_t col = reader.col();
    const std::span<rgb_pixel> piece = next_piece(reader, segment);
    reader.read(piece);
    fill_threshold_rows(std::min(row + 1, matrix_side));
    const std::span<rgb_pixel> out(colors.data(), piece.size());
    dither_row(plan, row, col, piece, out);
    writer.write_pixels(out);
    if (writer.out_of_memory()) {
      skip_raster(reader, segment);
      return false;
    }
  }
  return true;
}

// After the input: the listing, when asked, comes before the first byte
// of the image.
void list_if_asked() {
  if (!debug_flag) return;
  fill_threshold_rows(matrix_side);
  list_threshold_matrix();
}

template <class Index>
void run_indexed(pnm_reader& reader, open_input& input, std::FILE* output,
                 const color_cube& cube, bool linear, std::vector<rgb_pixel>& segment) {
  const auto kind = sizeof(Index) == 1 ? dither_output::index8 : dither_output::index16;
  const dither_plan plan = plan_dither(reader.cols(), reader.maxval(), cube, kind, linear);
  held_bytes held;
  const bool held_all = hold_indexes<Index>(reader, plan, segment, held);
  input.close();
  if (!held_all) image_out_of_memory(reader.cols(), reader.rows());
  list_if_asked();
  ppm_writer writer(output, reader.cols(), reader.rows(), cube.cube_maxval, 0);
  held.for_each([&](std::span<const unsigned char> bytes) {
    writer.write_indexes(std::span<const Index>(reinterpret_cast<const Index*>(bytes.data()),
                                                bytes.size() / sizeof(Index)),
                         cube.entries);
  });
  writer.finish();
}

}  // namespace

void dither_image(const run_settings& settings, std::FILE* input_stream, std::FILE* output) {
  open_input input(input_stream);
  pnm_reader reader(input_stream);
  // The whole-image reader's limit, so that every input is reported alike.
  check_image_size(reader.cols(), reader.rows());
  std::vector<rgb_pixel> segment(
      std::min<std::size_t>(reader.cols(), memory_policy::segment_pixels));

  // The subtractions wrap for a count of 0; pm_lcm takes that in its stride
  // and the shade checks report it.
  const std::uint32_t cube_maxval =
      pm_lcm(settings.red - 1, settings.green - 1, settings.blue - 1, settings.maxval);
  color_cube cube;
  std::optional<pm_failure> fault = output_maxval_fault(settings.maxval);
  if (!fault) {
    fault = set_up_dither(dither_power, settings.red, settings.green, settings.blue,
                          cube_maxval, cube);
  }
  if (fault) {
    // A fault of the input comes first, so the raster is read and checked
    // before the setting is reported.
    skip_raster(reader, segment);
    input.close();
    throw *fault;
  }

  const std::size_t colors = cube.entries.size();
  if (colors <= 256) {
    fill_color_cube(cube);
    run_indexed<std::uint8_t>(reader, input, output, cube, settings.linear, segment);
  } else if (colors <= 65536) {
    fill_color_cube(cube);
    run_indexed<std::uint16_t>(reader, input, output, cube, settings.linear, segment);
  } else {
    // Larger cubes are never filled: the plan's per-channel samples give
    // the same colours from far smaller tables.
    const dither_plan plan =
        plan_dither(reader.cols(), reader.maxval(), cube, dither_output::pixels, settings.linear);
    ppm_writer writer(output, reader.cols(), reader.rows(), cube_maxval, 0, true);
    const bool held_all = hold_pixels(reader, plan, segment, writer);
    input.close();
    if (!held_all) image_out_of_memory(reader.cols(), reader.rows());
    list_if_asked();
    writer.finish();
  }
  pm_close(output);
}
