// The streamed run: rows are read, checked and dithered as they arrive;
// nothing reaches the output until the whole input is known to be good
// (held, or read once before).
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <vector>

#include "filter/dither.h"
#include "filter/dither_batches.h"
#include "filter/gray/gray_dither.h"
#include "filter/palette/palette_dither.h"
#include "filter/run.h"
#include "imagelib/array.h"
#include "imagelib/write/packed_writer.h"
#include "imagelib/platform/platform.h"
#include "imagelib/write/png_writer.h"
#include "imagelib/read/image_reader.h"
#include "imagelib/write/ppm_writer.h"
#include "imagelib/read/read_digest.h"
#include "imagelib/platform/worker_pool.h"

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

// The dithered alpha of a piece, 1 for opaque and 0 for clear, in `room`.
void dither_piece_alpha(const dither_plan& plan, const alpha_plan& alpha,
                        const raster_piece& piece, std::uint8_t* room) {
  dither_alpha_row(plan, alpha, piece.row, piece.col, piece.alpha, {room, piece.alpha.size()});
}

// The work of a batch's piece for dither_in_batches: its indexes by
// `dither(worker, piece, out)`, and its alpha when it is kept.
template <class Index, class Dither>
auto index_work(Dither& dither, const dither_plan& placement, const alpha_plan* alpha) {
  return [&dither, &placement, alpha](unsigned worker, const raster_piece& piece, Index* out,
                                      std::uint8_t* opaque) {
    dither(worker, piece, std::span<Index>(out, piece.pixels.size()));
    if (alpha != nullptr) dither_piece_alpha(placement, *alpha, piece, opaque);
  };
}

// Dithers the raster into held palette indexes, by `dither(worker, piece,
// out)` (and held alpha when it is kept). False when the held output could
// not get memory; the raster is then still read and checked.
template <class Index, class Dither>
bool hold_indexes(image_reader& reader, worker_pool& pool, Dither dither,
                  const dither_plan& placement, const alpha_plan* alpha, held_bytes& held,
                  held_bytes& held_alpha) {
  const auto room = [&](std::size_t count) {
    batch_room<Index> at;
    auto* out = reinterpret_cast<Index*>(held.room(count * sizeof(Index)));
    std::uint8_t* opaque = alpha != nullptr ? held_alpha.room(count) : nullptr;
    if (out == nullptr || (alpha != nullptr && opaque == nullptr)) return at;
    // Kept before the workers fill it: nothing reads it until the end.
    held.keep(count * sizeof(Index));
    if (alpha != nullptr) held_alpha.keep(count);
    at.out = out;
    at.opaque = opaque;
    return at;
  };
  return dither_in_batches<Index>(reader, pool, alpha != nullptr, room,
                                  index_work<Index>(dither, placement, alpha),
                                  [](const batch_room<Index>&, std::size_t) {});
}

// Dithers the raster into cube colours, encoded and held by the writer.
template <class Writer>
bool hold_pixels(image_reader& reader, worker_pool& pool, const dither_plan& plan,
                 const alpha_plan* alpha, const std::vector<std::uint16_t>& scale,
                 Writer& writer) {
  batch_buffers<rgb_pixel> buffers(alpha != nullptr);
  const auto room = [&](std::size_t count) { return buffers.room(count); };
  const auto work = [&](unsigned, const raster_piece& piece, rgb_pixel* out_pixels,
                        std::uint8_t* opaque_room) {
    const std::span<rgb_pixel> out(out_pixels, piece.pixels.size());
    dither_row(plan, piece.row, piece.col, piece.pixels, out);
    if (!scale.empty()) {
      for (rgb_pixel& p : out) p = {scale[p.red], scale[p.green], scale[p.blue]};
    }
    if (alpha != nullptr) dither_piece_alpha(plan, *alpha, piece, opaque_room);
  };
  const auto deliver = [&](const batch_room<rgb_pixel>& at, std::size_t count) {
    std::span<const std::uint8_t> opaque_batch;
    if (alpha != nullptr) opaque_batch = {at.opaque, count};
    writer.write_pixels({at.out, count}, opaque_batch);
  };
  const bool read_all =
      dither_in_batches<rgb_pixel>(reader, pool, alpha != nullptr, room, work, deliver);
  return read_all && writer.held_all();
}

// After the input: the listing, when asked, comes before the first byte
// of the image.
void list_if_asked() {
  if (!debug_flag) return;
  fill_threshold_rows(matrix_side);
  list_threshold_matrix();
}

// The held bytes as one list of blocks.
std::vector<std::span<const unsigned char>> blocks_of(const held_bytes& held) {
  std::vector<std::span<const unsigned char>> blocks;
  held.for_each([&](std::span<const unsigned char> bytes) {
    if (!bytes.empty()) blocks.push_back(bytes);
  });
  return blocks;
}

// Expands held indexes, with their held alpha when there is one; the two
// are held in blocks of their own, so they are walked side by side.
template <class Index, class Writer>
void write_held(Writer& writer, const held_bytes& held, const held_bytes* held_alpha,
                std::span<const rgb_pixel> palette) {
  const auto indexes = blocks_of(held);
  const auto alpha = held_alpha != nullptr ? blocks_of(*held_alpha)
                                           : std::vector<std::span<const unsigned char>>();
  std::size_t a = 0, a_used = 0;
  for (std::span<const unsigned char> block : indexes) {
    const std::span<const Index> all(reinterpret_cast<const Index*>(block.data()),
                                     block.size() / sizeof(Index));
    std::size_t done = 0;
    while (done < all.size()) {
      std::size_t count = all.size() - done;
      std::span<const std::uint8_t> opaque;
      if (held_alpha != nullptr) {
        count = std::min(count, alpha[a].size() - a_used);
        opaque = alpha[a].subspan(a_used, count);
        a_used += count;
        if (a_used == alpha[a].size()) {
          ++a;
          a_used = 0;
        }
      }
      writer.write_indexes(all.subspan(done, count), palette, opaque);
      done += count;
    }
  }
}

// Calls `write(writer)` with the writer of colours (not palette indexes)
// that the settings ask for: a PNG of RGB or RGBA, a PAM with alpha, or a
// PPM; with `hold`, the writer holds what it is given until finish().
template <class Write>
void with_color_writer(std::FILE* output, std::uint32_t cols, std::uint32_t rows,
                       std::uint32_t maxval, bool alpha, bool png, bool hold, worker_pool& pool,
                       Write write) {
  if (png) {
    png_writer writer(output, cols, rows, maxval, png_writer::truecolor{}, alpha, hold, &pool);
    write(writer);
  } else if (alpha) {
    ppm_writer writer(output, cols, rows, maxval, ppm_writer::with_opaque_alpha{}, hold);
    write(writer);
  } else {
    ppm_writer writer(output, cols, rows, maxval, 0, hold);
    write(writer);
  }
}

// The fault of a -gray shade count, if it has one.
std::optional<pm_failure> gray_fault(std::uint32_t shades) {
  if (shades < 2) return pm_failure_of("too few shades for grey, minimum of 2");
  if (shades > largest_palette) {
    return pm_failure_of("too many shades for grey, maximum of %u", static_cast<unsigned>(largest_palette));
  }
  return std::nullopt;
}

// The greys of -gray: level k of N at k × m / (N − 1), rounded down, for
// the output maxval m that a cube of N shades a channel would have (N − 1
// when the limit allows it, so every grey is exact); darkest first.
dither_palette gray_palette(std::uint32_t shades, std::uint32_t maxval_limit) {
  dither_palette greys;
  greys.maxval = pm_lcm(shades - 1, shades - 1, shades - 1, maxval_limit);
  for (std::uint64_t k = 0; k < shades; ++k) {
    const auto g = static_cast<std::uint32_t>(k * greys.maxval / (shades - 1));
    // More shades than levels: the ones that fall together are one grey.
    if (greys.colors.empty() || greys.colors.back().red != g) greys.colors.push_back({g, g, g});
  }
  return greys;
}

// Whether the colours are exactly black and white at `maxval`.
bool black_and_white(std::span<const rgb_pixel> palette, std::uint32_t maxval) {
  if (palette.size() != 2 || !all_gray(palette)) return false;
  const std::uint32_t a = palette[0].red, b = palette[1].red;
  return (a == 0 && b == maxval) || (a == maxval && b == 0);
}

// Whether -fullscale changes the samples of a PNM or PAM of `maxval`, and
// the maxval it writes instead.
bool full_scale_applies(const run_settings& settings, std::uint32_t maxval) {
  return settings.full_scale && !settings.png && !settings.raw && maxval != 255 && maxval != 65535;
}

std::uint32_t full_scale_maxval(std::uint32_t maxval) { return maxval > 255 ? 65535 : 255; }

// The bits an index of -raw takes: as asked, or the least of 1, 2, 4 and 8
// that holds every index.
unsigned raw_bits(const run_settings& settings, std::size_t colors) {
  if (settings.bits != 0) return settings.bits;
  unsigned bits = 1;
  while ((std::size_t{1} << bits) < colors) bits *= 2;
  return bits;
}

// A setting of -raw that cannot be written for `colors` colours.
std::optional<pm_failure> raw_fault(const run_settings& settings, std::size_t colors) {
  if (!settings.raw) return std::nullopt;
  if (settings.keep_alpha) return pm_failure_of("-raw writes indexes only: it has no alpha");
  if (settings.png) return pm_failure_of("-raw and -png: the output can be only one of them");
  if (settings.bits != 0 && settings.bits != 1 && settings.bits != 2 && settings.bits != 4 &&
      settings.bits != 8) {
    return pm_failure_of("-bits %u: an index takes 1, 2, 4 or 8 bits", settings.bits);
  }
  if (colors > 256) return pm_failure_of("-raw: %u colours do not fit in 8 bits", static_cast<unsigned>(colors));
  const unsigned bits = raw_bits(settings, colors);
  if ((std::size_t{1} << bits) < colors) {
    return pm_failure_of("-bits %u: %u bits hold %u colours, not %u", bits, bits, 1u << bits,
                         static_cast<unsigned>(colors));
  }
  return std::nullopt;
}

// Writes held indexes into `palette` as the image asked for: bare packed
// indexes with -raw; an indexed PNG when its palette (and a clear entry for
// alpha) fits in 256 colours; for a palette run (`own_palette`) of greys a
// PGM, or a PBM when they are black and white (a PAM of grey or black and
// white with alpha); else the colours themselves.
template <class Write>
void with_indexed_writer(std::FILE* output, std::uint32_t cols, std::uint32_t rows,
                         std::uint32_t maxval, std::span<const rgb_pixel> palette, bool alpha,
                         const run_settings& settings, bool own_palette, worker_pool& pool,
                         Write write) {
  if (settings.raw) {
    packed_writer writer =
        packed_writer::raw(output, cols, rows, raw_bits(settings, palette.size()), palette.size());
    write(writer);
  } else if (settings.png && palette.size() + (alpha ? 1 : 0) <= 256) {
    png_writer writer(output, cols, rows, maxval, palette, alpha, false, &pool);
    write(writer);
  } else if (own_palette && !settings.png && black_and_white(palette, maxval)) {
    std::vector<bool> black;
    for (const rgb_pixel& c : palette) black.push_back(c.red == 0);
    packed_writer writer = packed_writer::bitmap(output, cols, rows, black, alpha);
    write(writer);
  } else if (own_palette && !settings.png && all_gray(palette)) {
    std::vector<std::uint32_t> greys;
    for (const rgb_pixel& c : palette) greys.push_back(c.red);
    packed_writer writer = packed_writer::gray(output, cols, rows, maxval, greys, alpha);
    write(writer);
  } else {
    with_color_writer(output, cols, rows, maxval, alpha, settings.png, false, pool, write);
  }
}

// Dithers the raster into palette indexes handed to `writer` as each batch
// is done. False when the writer could not hold them.
template <class Index, class Dither, class Writer>
bool stream_indexes(image_reader& reader, worker_pool& pool, Dither dither,
                    const dither_plan& placement, const alpha_plan* alpha,
                    std::span<const rgb_pixel> palette, Writer& writer) {
  batch_buffers<Index> buffers(alpha != nullptr);
  const auto room = [&](std::size_t count) { return buffers.room(count); };
  const auto deliver = [&](const batch_room<Index>& at, std::size_t count) {
    std::span<const std::uint8_t> opaque;
    if (alpha != nullptr) opaque = {at.opaque, count};
    writer.write_indexes(std::span<const Index>(at.out, count), palette, opaque);
  };
  const bool read_all = dither_in_batches<Index>(
      reader, pool, alpha != nullptr, room, index_work<Index>(dither, placement, alpha), deliver);
  return read_all && writer.held_all();
}

// Dithers the raster into an indexed PNG of `palette`, its rows compressed
// and held as they come, then closes the input and writes it.
template <class Index, class Dither>
void run_indexed_png(image_reader& reader, worker_pool& pool, open_input& input,
                     std::FILE* output, Dither dither, const dither_plan& placement,
                     const alpha_plan* alpha, std::span<const rgb_pixel> palette,
                     std::uint32_t maxval) {
  png_writer writer(output, reader.cols(), reader.rows(), maxval, palette, alpha != nullptr,
                    true, &pool);
  const bool read_all =
      stream_indexes<Index>(reader, pool, dither, placement, alpha, palette, writer);
  input.close();
  if (!read_all) image_out_of_memory(reader.cols(), reader.rows());
  list_if_asked();
  writer.finish();
}

// The palette's samples as -png scales them, with -fullscale.
void apply_full_scale(const run_settings& settings, std::span<const rgb_pixel>& palette,
                      std::uint32_t& maxval, std::vector<rgb_pixel>& scaled) {
  if (!full_scale_applies(settings, maxval)) return;
  const std::vector<std::uint16_t> scale = png_sample_scale(maxval);
  for (const rgb_pixel& c : palette) scaled.push_back({scale[c.red], scale[c.green], scale[c.blue]});
  palette = scaled;
  maxval = full_scale_maxval(maxval);
}

// Dithers the raster into held indexes, closes the input, then writes the
// image of `palette` that they index; without `hold` (the input has been
// read and checked once already), writes each batch as it is done.
template <class Index, class Dither>
void run_indexed(image_reader& reader, worker_pool& pool, open_input& input,
                 std::FILE* output, Dither dither, const dither_plan& placement,
                 std::span<const rgb_pixel> palette, std::uint32_t maxval,
                 const run_settings& settings, bool own_palette, bool hold) {
  const alpha_plan alpha = settings.keep_alpha ? plan_alpha(placement) : alpha_plan{};
  std::vector<rgb_pixel> scaled;
  if (!hold) {
    if (std::optional<pm_failure> fault = raw_fault(settings, palette.size())) {
      input.close();
      throw *fault;
    }
    list_if_asked();
    apply_full_scale(settings, palette, maxval, scaled);
    with_indexed_writer(output, reader.cols(), reader.rows(), maxval, palette,
                        settings.keep_alpha, settings, own_palette, pool, [&](auto& writer) {
                          const bool written = stream_indexes<Index>(
                              reader, pool, dither, placement,
                              settings.keep_alpha ? &alpha : nullptr, palette, writer);
                          input.close();
                          if (!written) image_out_of_memory(reader.cols(), reader.rows());
                          writer.finish();
                        });
    return;
  }
  if (settings.png && !settings.raw && palette.size() + (settings.keep_alpha ? 1 : 0) <= 256) {
    run_indexed_png<Index>(reader, pool, input, output, dither, placement,
                           settings.keep_alpha ? &alpha : nullptr, palette, maxval);
    return;
  }
  held_bytes held;
  held_bytes held_alpha;
  const bool held_all = hold_indexes<Index>(reader, pool, dither, placement,
                                            settings.keep_alpha ? &alpha : nullptr, held,
                                            held_alpha);
  input.close();
  if (!held_all) image_out_of_memory(reader.cols(), reader.rows());
  if (std::optional<pm_failure> fault = raw_fault(settings, palette.size())) throw *fault;
  list_if_asked();
  apply_full_scale(settings, palette, maxval, scaled);
  with_indexed_writer(output, reader.cols(), reader.rows(), maxval, palette, settings.keep_alpha,
                      settings, own_palette, pool, [&](auto& writer) {
                        write_held<Index>(writer, held, settings.keep_alpha ? &held_alpha : nullptr,
                                          palette);
                        writer.finish();
                      });
}

template <class Index>
void run_cube(image_reader& reader, worker_pool& pool, open_input& input,
              std::FILE* output, const color_cube& cube, const run_settings& settings, bool hold) {
  const auto kind = sizeof(Index) == 1 ? dither_output::index8 : dither_output::index16;
  const dither_plan plan =
      plan_dither(reader.cols(), reader.maxval(), cube, kind, settings.linear);
  const auto dither = [&](unsigned, const raster_piece& piece, std::span<Index> out) {
    dither_row(plan, piece.row, piece.col, piece.pixels, out);
  };
  run_indexed<Index>(reader, pool, input, output, dither, plan, cube.entries,
                     cube.cube_maxval, settings, false, hold);
}

template <class Index>
void run_palette(image_reader& reader, worker_pool& pool, open_input& input,
                 std::FILE* output, const dither_palette& palette,
                 const run_settings& settings, bool hold) {
  if (all_gray(palette.colors)) {
    const gray_plan plan =
        plan_gray(reader.cols(), reader.maxval(), palette.colors, palette.maxval, settings.linear);
    const auto dither = [&](unsigned, const raster_piece& piece, std::span<Index> out) {
      gray_dither_row(plan, piece.row, piece.col, piece.pixels, out);
    };
    run_indexed<Index>(reader, pool, input, output, dither, plan.matrix, palette.colors,
                       palette.maxval, settings, true, hold);
    return;
  }
  palette_plan plan = plan_palette(reader.cols(), reader.maxval(), palette, settings.linear);
  // With workers, a plan each, sharing the first plan's cache.
  std::vector<palette_plan> workers;
  const bool out_of_memory = plan.out_of_memory;
  try {
    for (unsigned w = 0; pool.slots() > 1 && w < pool.slots() && !out_of_memory; ++w) {
      workers.push_back(worker_plan(plan));
    }
  } catch (const std::bad_alloc&) {
    // Workers whose plans cannot be had leave the run to one thread.
    std::vector<palette_plan>().swap(workers);
  }
  if (out_of_memory) {
    reader.skip_rest();
    input.close();
    image_out_of_memory(reader.cols(), reader.rows());
  }
  worker_pool alone(1);
  worker_pool& used = workers.empty() ? alone : pool;
  const auto dither = [&](unsigned worker, const raster_piece& piece, std::span<Index> out) {
    palette_dither_row(workers.empty() ? plan : workers[worker], piece.row, piece.col,
                       piece.pixels, out);
  };
  run_indexed<Index>(reader, used, input, output, dither, plan.matrix, palette.colors,
                     palette.maxval, settings, true, hold);
}

// The run to a palette's colours: the matrix is the only setting.
void dither_to_palette(const run_settings& settings, image_reader& reader, worker_pool& pool,
                       open_input& input, std::FILE* output, const dither_palette& palette,
                       bool hold) {
  if (std::optional<pm_failure> fault = set_up_matrix(dither_power, matrix_kind_of(settings))) {
    reader.skip_rest();
    input.close();
    throw *fault;
  }
  if (palette.colors.size() <= 256) {
    run_palette<std::uint8_t>(reader, pool, input, output, palette, settings, hold);
  } else {
    run_palette<std::uint16_t>(reader, pool, input, output, palette, settings, hold);
  }
  pm_close(output);
}

// The bytes a pixel the held output takes (at least): one for up to 256
// colours, two up to 65536, else an encoded pixel.
std::uint64_t held_bytes_a_pixel(const run_settings& settings, const dither_palette* palette,
                                 std::uint32_t maxval) {
  std::uint64_t colors = 0;
  if (settings.gray) {
    colors = *settings.gray;
  } else if (palette != nullptr) {
    colors = palette->colors.size();
  } else {
    // The product of two counts fits; the third saturates.
    colors = std::uint64_t{settings.red} * settings.green;
    const std::uint64_t blue = settings.blue;
    colors = blue != 0 && colors > UINT64_MAX / blue ? UINT64_MAX : colors * blue;
  }
  if (colors <= 256) return 1;
  if (colors <= 65536) return 2;
  return maxval > 255 ? 6 : 3;
}

// a + b, or the largest value when that does not fit.
std::uint64_t saturated_sum(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// At least the memory of the run that grows with the image: twice the held
// output's bytes a pixel (for alpha and for PNG's own samples), and 8 bytes
// a pixel of compressed input, which may be held whole (a progressive
// JPEG's coefficients, an interlaced PNG); the largest value when that
// does not fit.
std::uint64_t image_memory(const image_reader& reader, const run_settings& settings,
                           const dither_palette* palette, bool hold) {
  const std::uint64_t pixels = std::uint64_t{reader.cols()} * reader.rows();
  const std::uint64_t bytes = (hold ? 2 * held_bytes_a_pixel(settings, palette, settings.maxval) : 0) +
                              (reader.decompresses() ? 8 : 0);
  return bytes != 0 && pixels > UINT64_MAX / bytes ? UINT64_MAX : pixels * bytes;
}

// The run over a reader whose header has been read; with `hold`, nothing
// is written before the whole input is read and checked.
void dither_read_image(const run_settings& settings, image_reader& reader, open_input& input,
                       std::FILE* output, const dither_palette* palette, bool hold) {
  // Workers where the work per pixel outweighs handing pixels between
  // cores: decompressed input, PNG output, palettes, linear light, 16-bit
  // samples. The cube's plain run stays on one thread, where it is fastest,
  // and so does an image of one batch, which has nothing to overlap (320 ×
  // 240 to PNG took 1.7 times as long on workers, by hand).
  const bool heavy = reader.decompresses() || settings.png || palette != nullptr ||
                     settings.gray || settings.linear || reader.maxval() > 255;
  const bool batches = std::uint64_t{reader.cols()} * reader.rows() > memory_policy::batch_pixels;
  const unsigned threads = settings.threads == 0 ? default_threads()
                                                 : std::min(settings.threads, largest_threads);
  // The address space is probed only for a run that would take workers.
  const bool workers = heavy && batches &&
                       address_space_free(saturated_sum(image_memory(reader, settings, palette, hold),
                                                        memory_policy::worker_headroom_bytes));
  worker_pool pool(workers ? threads : 1);
  if (settings.gray) {
    // -gray N: N greys, at the output maxval the cube of N shades a channel
    // would have.
    std::optional<pm_failure> fault = output_maxval_fault(settings.maxval);
    if (!fault) fault = gray_fault(*settings.gray);
    if (fault) {
      reader.skip_rest();
      input.close();
      throw *fault;
    }
    run_settings gray_settings = settings;
    gray_settings.linear = settings.linear && !settings.no_linear;
    dither_to_palette(gray_settings, reader, pool, input, output,
                      gray_palette(*settings.gray, settings.maxval), hold);
    return;
  }
  if (palette != nullptr) {
    // A palette's dots mix as light unless asked otherwise.
    run_settings palette_settings = settings;
    palette_settings.linear = !settings.no_linear;
    dither_to_palette(palette_settings, reader, pool, input, output, *palette, hold);
    return;
  }

  // The subtractions wrap for a count of 0; pm_lcm takes that in its stride
  // and the shade checks report it.
  const std::uint32_t cube_maxval =
      pm_lcm(settings.red - 1, settings.green - 1, settings.blue - 1, settings.maxval);
  color_cube cube;
  std::optional<pm_failure> fault = output_maxval_fault(settings.maxval);
  if (!fault) {
    fault = set_up_dither(dither_power, settings.red, settings.green, settings.blue,
                          cube_maxval, cube, matrix_kind_of(settings));
  }
  if (fault) {
    // A fault of the input comes first, so the raster is read and checked
    // before the setting is reported.
    reader.skip_rest();
    input.close();
    throw *fault;
  }

  const std::size_t colors = cube.entries.size();
  if (colors <= 256) {
    fill_color_cube(cube);
    run_cube<std::uint8_t>(reader, pool, input, output, cube, settings, hold);
  } else if (colors <= 65536) {
    fill_color_cube(cube);
    run_cube<std::uint16_t>(reader, pool, input, output, cube, settings, hold);
  } else {
    // Larger cubes are never filled: the plan's per-channel samples give
    // the same colours from far smaller tables.
    const dither_plan plan =
        plan_dither(reader.cols(), reader.maxval(), cube, dither_output::pixels, settings.linear);
    const alpha_plan alpha = settings.keep_alpha ? plan_alpha(plan) : alpha_plan{};
    const bool scaled = full_scale_applies(settings, cube_maxval);
    const std::vector<std::uint16_t> scale =
        scaled ? png_sample_scale(cube_maxval) : std::vector<std::uint16_t>();
    // Unheld, the output starts at once: its faults are reported first.
    const auto settings_fault = [&] {
      if (std::optional<pm_failure> fault = raw_fault(settings, colors)) throw *fault;
      list_if_asked();
    };
    if (!hold) settings_fault();
    const auto run = [&](auto& writer) {
      const bool held_all = hold_pixels(reader, pool, plan, settings.keep_alpha ? &alpha : nullptr,
                                        scale, writer);
      input.close();
      if (!held_all) image_out_of_memory(reader.cols(), reader.rows());
      if (hold) settings_fault();
      writer.finish();
    };
    with_color_writer(output, reader.cols(), reader.rows(),
                      scaled ? full_scale_maxval(cube_maxval) : cube_maxval, settings.keep_alpha,
                      settings.png, hold, pool, run);
  }
  pm_close(output);
}

}  // namespace

void dither_image(const run_settings& settings, std::FILE* input_stream, std::FILE* output,
                  const dither_palette* palette) {
  open_input input(input_stream);
  // A regular file whose held output would pass the limit is read twice:
  // once to check it, keeping nothing, then again, from where the first
  // reading began, to dither it and write the output as it is made. Its
  // stamp is taken before the first byte, and the bytes each reading saw
  // are compared too, which no restored time or coarse clock can hide.
  const std::optional<file_stamp> stamp = regular_file_stamp(input_stream);
  const std::optional<std::uint64_t> start =
      stamp ? stream_position(input_stream) : std::nullopt;
  read_digest first;
  std::optional<image_reader> reader(std::in_place, input_stream, start ? &first : nullptr);
  const std::uint64_t held = std::uint64_t{reader->cols()} * reader->rows() *
                             held_bytes_a_pixel(settings, palette, settings.maxval);
  if (!start || held <= std::uint64_t{settings.hold_limit} << 20) {
    stop_digest(first);
    dither_read_image(settings, *reader, input, output, palette, true);
    return;
  }
  const auto unchanged = [&] {
    if (regular_file_stamp(input_stream) != stamp) {
      pm_error("the input file changed while it was read twice; the output is incomplete");
    }
  };
  try {
    reader->skip_rest();
  } catch (const pm_failure&) {
    // A fault that a change of the file made is the change.
    unchanged();
    throw;
  }
  unchanged();
  if (!set_stream_position(input_stream, *start)) {
    pm_error("cannot read the input file again: %s", std::strerror(errno));
  }
  reader.reset();
  read_digest second;
  second.limit = first.bytes;
  // Checked again once the second reading is done, before its last pixels
  // are written: bytes the first reading read ahead are read once more.
  const auto same_file = [&] {
    unchanged();
    read_into_digest(second, input_stream, first.bytes);
    if (!same_bytes(first, second)) {
      pm_error("the input file changed while it was read twice; the output is incomplete");
    }
  };
  try {
    reader.emplace(input_stream, &second);
    reader->after_last = same_file;
    dither_read_image(settings, *reader, input, output, palette, false);
  } catch (const pm_failure&) {
    // A fault of the second reading that the first did not have, unless it
    // is the output's. Its bytes are not read on to be compared: a run
    // whose output has gone need not read the rest of a large file.
    if (input.stream != nullptr) unchanged();
    throw;
  }
}
