// A stage that turns its input: the input's whole raster is read and held,
// compactly, at its first piece, then handed out turned, row by row. A
// mirror left to right holds one row at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "imagelib/platform/memory_block.h"
#include "imagelib/transform/orientation.h"
#include "imagelib/transform/pixel_source.h"

// The bytes a raster of `cols` by `rows` pixels takes held: 3 samples a
// pixel (4 with alpha) of 1 byte each, 2 above maxval 255. The largest
// value when that does not fit.
std::uint64_t oriented_held_bytes(std::uint32_t cols, std::uint32_t rows, std::uint32_t maxval,
                                  bool alpha);

class oriented_source final : public pixel_source {
 public:
  // `input`'s pixels turned by `turn`. With `keep_alpha` (for an input
  // that has alpha), its alpha is held and handed out; without it, the
  // colours are held composited over white, and any alpha asked for is
  // opaque.
  oriented_source(pixel_source& input, orientation turn, bool keep_alpha);

  std::uint32_t cols() const override { return out_cols; }
  std::uint32_t rows() const override { return out_rows; }
  std::uint32_t maxval() const override { return input.maxval(); }
  bool has_alpha() const override { return input.has_alpha(); }
  bool decompresses() const override { return input.decompresses(); }
  std::uint32_t row() const override { return next_row; }
  std::uint32_t col() const override { return next_col; }
  std::size_t segment_size() const override;

  // The first piece reads the whole input: its faults are reported then,
  // and memory that cannot be had for it is reported once the rest of the
  // input has been read and checked.
  void read(std::span<rgb_pixel> out, std::span<std::uint32_t> alpha_out = {}) override;
  void skip_rest() override;

  // What it holds, and what the stages below it hold.
  std::uint64_t held_bytes() const override;

 private:
  void hold();
  [[noreturn]] void out_of_memory();
  // Reads the input's next `count` rows (or those left) into the raster.
  void take_rows(std::uint32_t count);
  template <class Sample>
  void pack(std::size_t first, std::span<const rgb_pixel> pixels,
            std::span<const std::uint32_t> alpha);
  std::pair<std::ptrdiff_t, std::ptrdiff_t> walk(std::uint32_t x, std::uint32_t y) const;
  void plan_band();
  template <class Sample>
  void fill_band();
  template <class Sample>
  void unpack(std::span<rgb_pixel> out, std::span<std::uint32_t> alpha_out);

  pixel_source& input;
  orientation turn;
  bool with_alpha;       // alpha is held
  bool wide;             // samples of 2 bytes
  bool one_row;          // the raster is the input's current row
  std::uint32_t out_cols;
  std::uint32_t out_rows;
  std::uint32_t next_row = 0;
  std::uint32_t next_col = 0;
  memory_block raster;   // the input's pixels, in its order
  std::size_t raster_bytes = 0;
  std::size_t populated = 0;  // bytes of the raster backed so far
  std::vector<rgb_pixel> pixels;        // a piece of the input
  std::vector<std::uint32_t> alpha;     // its alpha, when held
  bool held = false;     // the raster has been allocated (or the rest skipped)
  // Output rows gathered from the raster at once (0: none), the first of
  // them, and their samples.
  static constexpr std::uint32_t most_band_rows = 32;
  std::uint32_t band_rows = 0;
  std::uint32_t band_first = 0;
  std::vector<unsigned char> band;
};
