// The turning stage over a raster in memory: each of the eight turns at 8
// and 16 bits, with alpha held or composited, read in pieces of any size;
// a short read of the input below is its fault, reported first.
#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>
#include <vector>

#include "imagelib/read/over_white.h"
#include "imagelib/transform/oriented_source.h"
#include "tests/support/test_image.h"
#include "tests/support/turned_pixels.h"
#include "tests/test_support.h"

namespace {

// A source that hands out a raster held in memory, with alpha.
class raster_source final : public pixel_source {
 public:
  raster_source(test_image image, std::vector<std::uint32_t> alpha)
      : image(std::move(image)), alpha(std::move(alpha)) {}
  std::uint32_t cols() const override { return image.cols; }
  std::uint32_t rows() const override { return image.rows; }
  std::uint32_t maxval() const override { return image.maxval; }
  bool has_alpha() const override { return !alpha.empty(); }
  bool decompresses() const override { return false; }
  std::uint32_t row() const override { return static_cast<std::uint32_t>(at / image.cols); }
  std::uint32_t col() const override { return static_cast<std::uint32_t>(at % image.cols); }
  std::size_t segment_size() const override { return 3; }  // pieces shorter than a row
  void read(std::span<rgb_pixel> out, std::span<std::uint32_t> a) override {
    for (std::size_t i = 0; i < out.size(); ++i, ++at) {
      if (fault_at == at) pm_error("the input is cut short at pixel %zu", at);
      out[i] = image.pixels[at];
      const std::uint32_t opacity = alpha.empty() ? image.maxval : alpha[at];
      if (!a.empty()) {
        a[i] = opacity;
      } else {
        out[i] = {over_white(out[i].red, opacity, image.maxval), over_white(out[i].green, opacity, image.maxval),
                  over_white(out[i].blue, opacity, image.maxval)};
      }
    }
  }
  void skip_rest() override {
    if (fault_at >= at && fault_at < image.pixels.size()) pm_error("the input is cut short at pixel %zu", fault_at);
    at = image.pixels.size();
  }

  test_image image;
  std::vector<std::uint32_t> alpha;
  std::size_t at = 0;
  std::size_t fault_at = SIZE_MAX;
};

struct handed_out {
  std::uint32_t cols = 0, rows = 0;
  std::vector<rgb_pixel> pixels;
  std::vector<std::uint32_t> alpha;
};

handed_out read_all(pixel_source& source, std::size_t piece, bool with_alpha) {
  handed_out out{source.cols(), source.rows(), {}, {}};
  std::vector<rgb_pixel> got(piece);
  std::vector<std::uint32_t> a(piece);
  while (!source.done()) {
    const std::size_t count = source.next_piece(piece);
    source.read({got.data(), count}, with_alpha ? std::span<std::uint32_t>(a.data(), count)
                                                : std::span<std::uint32_t>());
    out.pixels.insert(out.pixels.end(), got.begin(), got.begin() + static_cast<std::ptrdiff_t>(count));
    if (with_alpha) out.alpha.insert(out.alpha.end(), a.begin(), a.begin() + static_cast<std::ptrdiff_t>(count));
  }
  return out;
}

std::vector<std::uint32_t> rising_alpha(std::size_t count, std::uint32_t maxval) {
  std::vector<std::uint32_t> alpha(count);
  for (std::size_t i = 0; i < count; ++i) alpha[i] = static_cast<std::uint32_t>(i * maxval / (count - 1));
  return alpha;
}

}  // namespace

TEST(OrientedSource, EachTurnAtEachDepthInPiecesOfAnySize) {
  // 40 by 3 turned on its side is 40 rows: more than one band of rows
  // gathered at once.
  for (const auto& [cols, rows, maxval] : {std::tuple{5u, 4u, 255u}, std::tuple{5u, 4u, 65535u},
                                           std::tuple{5u, 4u, 1u}, std::tuple{40u, 3u, 255u},
                                           std::tuple{40u, 3u, 65535u}}) {
    const test_image image = make_test_image(cols, rows, maxval);
    const std::vector<std::uint32_t> alpha = rising_alpha(image.pixels.size(), maxval);
    for (std::uint8_t code = 1; code <= 8; ++code) {
      const auto want = turned_pixels(image.pixels, cols, rows, code);
      const auto want_alpha = turned_pixels(alpha, cols, rows, code);
      for (const std::size_t piece : {1u, 2u, 5u, 100u}) {
        SCOPED_TRACE(testing::Message() << cols << " by " << rows << " maxval " << maxval << " turn " << int{code}
                                        << " piece " << piece);
        // Opaque.
        raster_source opaque(image, {});
        oriented_source turned(opaque, orientation{code}, false);
        EXPECT_EQ(turned.maxval(), maxval);
        const handed_out plain = read_all(turned, piece, true);
        EXPECT_EQ(plain.cols, want.cols);
        EXPECT_EQ(plain.rows, want.rows);
        EXPECT_EQ(plain.pixels, want.pixels);
        EXPECT_EQ(plain.alpha, std::vector<std::uint32_t>(image.pixels.size(), maxval));
        // Alpha held and handed out.
        raster_source clear(image, alpha);
        oriented_source kept(clear, orientation{code}, true);
        const handed_out with = read_all(kept, piece, true);
        EXPECT_EQ(with.pixels, want.pixels);
        EXPECT_EQ(with.alpha, want_alpha.pixels);
        // Alpha composited over white, whether held or not.
        std::vector<rgb_pixel> over(want.pixels);
        for (std::size_t i = 0; i < over.size(); ++i) {
          const std::uint32_t a = want_alpha.pixels[i];
          over[i] = {over_white(over[i].red, a, maxval), over_white(over[i].green, a, maxval),
                     over_white(over[i].blue, a, maxval)};
        }
        raster_source clear_again(image, alpha);
        oriented_source held_composited(clear_again, orientation{code}, true);
        EXPECT_EQ(read_all(held_composited, piece, false).pixels, over);
        raster_source clear_once_more(image, alpha);
        oriented_source composited(clear_once_more, orientation{code}, false);
        EXPECT_EQ(read_all(composited, piece, false).pixels, over);
      }
    }
  }
}

// What the stage holds: the input's raster at its sample width, alpha
// only when it is kept; the estimate saturates.
TEST(OrientedSource, HoldsTheRasterAtItsSampleWidth) {
  raster_source eight(make_test_image(5, 4, 255), rising_alpha(20, 255));
  EXPECT_EQ(oriented_source(eight, orientation{6}, false).held_bytes(), 60u);
  EXPECT_EQ(oriented_source(eight, orientation{6}, true).held_bytes(), 80u);
  raster_source sixteen(make_test_image(5, 4, 65535), {});
  EXPECT_EQ(oriented_source(sixteen, orientation{3}, true).held_bytes(), 120u);
  // A mirror left to right holds the row it hands out, read as it is
  // reached; every other turn reads the whole input at its first piece.
  EXPECT_EQ(oriented_source(eight, orientation{2}, false).held_bytes(), 15u);
  for (std::uint8_t code = 2; code <= 8; ++code) {
    raster_source input(make_test_image(5, 4, 255), {});
    oriented_source turned(input, orientation{code}, false);
    std::vector<rgb_pixel> piece(1);
    turned.read(piece);
    EXPECT_EQ(input.at, code == 2 ? 5u : 20u) << int{code};
  }
  EXPECT_EQ(oriented_held_bytes(4000, 3000, 255, false), 36000000u);
  EXPECT_EQ(oriented_held_bytes(UINT32_MAX, UINT32_MAX, 65535, true), UINT64_MAX);
}

// A fault of the input comes out of the first piece, before any pixel is
// handed out (for a mirror, of the row it is in); skipping without reading
// checks the input all the same.
TEST(OrientedSource, TheInputsFaultsComeFromTheFirstPiece) {
  raster_source cut(make_test_image(5, 4, 255), {});
  cut.fault_at = 17;
  oriented_source turned(cut, orientation{8}, false);
  std::vector<rgb_pixel> piece(1);
  EXPECT_EQ(report_of([&] { turned.read(piece); }), "cubedither: the input is cut short at pixel 17");
  raster_source cut_again(make_test_image(5, 4, 255), {});
  cut_again.fault_at = 17;
  oriented_source skipped(cut_again, orientation{8}, false);
  EXPECT_EQ(report_of([&] { skipped.skip_rest(); }), "cubedither: the input is cut short at pixel 17");
  raster_source cut_mirrored(make_test_image(5, 4, 255), {});
  cut_mirrored.fault_at = 17;
  oriented_source mirrored(cut_mirrored, orientation{2}, false);
  std::vector<rgb_pixel> row(5);
  for (int r = 0; r < 3; ++r) mirrored.read(row);
  EXPECT_EQ(report_of([&] { mirrored.read(row); }), "cubedither: the input is cut short at pixel 17");
}
