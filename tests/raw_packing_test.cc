// The packings of -raw for panel drivers: 1-bit planes, flipped bits, the
// first pixel in the lowest bits, rows last to first. Each is checked
// against the plain -raw bytes or, for planes, decoded from the documented
// layout and compared with the colours of the image output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filter/palette/palette_text.h"
#include "tests/run_program.h"
#include "tests/support/decoded_image.h"
#include "tests/support/test_image.h"
#include "tests/test_support.h"

namespace {

std::string photo(std::uint32_t cols, std::uint32_t rows) {
  const std::string path = temp_path("packing-" + std::to_string(cols) + "x" + std::to_string(rows) + ".ppm");
  write_file(path, make_test_image(cols, rows, 255).file());
  return path;
}

std::string raw_of(std::vector<std::string> args) {
  const run_result out = run_cubedither(args);
  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(out.err, "");
  return out.out;
}

// The bytes with the fields of `bits` in each byte in the other order.
std::string fields_reversed(const std::string& bytes, unsigned bits) {
  std::string out = bytes;
  const unsigned mask = (1u << bits) - 1;
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    unsigned reversed = 0;
    for (unsigned at = 0; at < 8; at += bits) reversed |= ((byte >> at) & mask) << (8 - bits - at);
    c = static_cast<char>(reversed);
  }
  return out;
}

// The rows of `row_bytes` each, last to first, in every plane of
// `plane_bytes`.
std::string rows_reversed(const std::string& bytes, std::size_t row_bytes, std::size_t plane_bytes) {
  std::string out;
  for (std::size_t plane = 0; plane < bytes.size(); plane += plane_bytes) {
    for (std::size_t row = plane + plane_bytes; row > plane; row -= row_bytes) {
      out += bytes.substr(row - row_bytes, row_bytes);
    }
  }
  return out;
}

// A palette argument's colours: a built-in name or a list.
std::vector<rgb_pixel> palette_of(const std::string& argument) {
  if (const named_palette* named = find_named_palette(argument)) return named->colors;
  return parse_color_list(argument).colors;
}

std::string complement(std::string bytes) {
  for (char& c : bytes) c = static_cast<char>(~static_cast<unsigned char>(c));
  return bytes;
}

// Decodes planes as the manual describes them: plane k (from 1) of
// ceil(W / 8) x H bytes, most significant bit first, has 0 where the pixel
// is entry k; a pixel with no 0 in any plane is entry 0.
std::vector<rgb_pixel> decode_planes(const std::string& bytes, std::uint32_t cols, std::uint32_t rows,
                                     const std::vector<rgb_pixel>& palette) {
  const std::size_t row_bytes = (cols + 7) / 8, plane_bytes = row_bytes * rows;
  EXPECT_EQ(bytes.size(), plane_bytes * (palette.size() - 1));
  std::vector<rgb_pixel> pixels;
  for (std::uint32_t r = 0; r < rows; ++r) {
    for (std::uint32_t c = 0; c < cols; ++c) {
      std::size_t entry = 0;
      for (std::size_t k = 1; k < palette.size(); ++k) {
        const auto byte = static_cast<unsigned char>(bytes.at((k - 1) * plane_bytes + r * row_bytes + c / 8));
        if ((byte >> (7 - c % 8) & 1) == 0) {
          EXPECT_EQ(entry, 0u) << "two planes mark " << r << " " << c;
          entry = k;
        }
      }
      pixels.push_back(palette[entry]);
    }
  }
  return pixels;
}

}  // namespace

// The three-colour bar: 800 x 480 as two planes of 48,000 bytes, which
// decode to the colours of the image output; paper first gives a black
// plane then a red one, as three-colour drivers' buffers hold them.
TEST(RawPacking, PlanesDecodeToTheImagesColours) {
  const struct {
    std::string palette;
    std::uint32_t cols, rows;
  } table[] = {
      {"#fff,#000,#f00", 800, 480},
      {"#000,#fff,#f00", 800, 480},
      {"#fff,#000,#f00", 13, 5},  // rows padded to a byte
      {"#fff,#000", 9, 3},
      {"epaper7", 21, 4},
      {"bwr", 800, 480},
      {"bwy", 13, 5},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.palette + " " + std::to_string(row.cols));
    const std::string image = photo(row.cols, row.rows);
    const std::vector<rgb_pixel> palette = palette_of(row.palette);
    const std::string planes = raw_of({"-palette", row.palette, "-raw", "-planes", image});
    if (row.cols == 800) {
      EXPECT_EQ(planes.size(), 96000u);
    }
    const std::vector<rgb_pixel> decoded = decode_planes(planes, row.cols, row.rows, palette);
    const decoded_image ppm = decode_image(raw_of({"-palette", row.palette, image}));
    if (ppm.maxval == 255) {
      EXPECT_EQ(decoded, ppm.pixels);
    }
#ifdef CUBEDITHER_PNG
    EXPECT_EQ(decoded, decode_image(raw_of({"-palette", row.palette, "-png", image})).pixels);
#endif
    // Padding bits are 0, as -raw's are.
    if (row.cols % 8 != 0) {
      const std::size_t row_bytes = (row.cols + 7) / 8;
      for (std::size_t at = row_bytes - 1; at < planes.size(); at += row_bytes) {
        EXPECT_EQ(static_cast<unsigned char>(planes[at]) & (0xffu >> (row.cols % 8)), 0u);
      }
    }
  }
}

// The three-colour palettes list paper first, so that their planes are the
// black one then the colour one, as the panels' drivers take them.
TEST(RawPacking, ThreeColourPalettesGiveTheBlackPlaneFirst) {
  const std::string image = photo(40, 8);
  EXPECT_EQ(raw_of({"-palette", "bwr", "-raw", "-planes", image}),
            raw_of({"-palette", "#fff,#000,#f00", "-raw", "-planes", image}));
  EXPECT_EQ(raw_of({"-palette", "bwy", "-raw", "-planes", image}),
            raw_of({"-palette", "#fff,#000,#ff0", "-raw", "-planes", image}));
}

// Each packing against the plain -raw bytes of the same run, at every
// width of index, on widths that leave a row's last byte part-filled.
TEST(RawPacking, PackingsRoundTripToTheRawBytes) {
  const struct {
    std::vector<std::string> args;
    unsigned bits;
  } table[] = {
      {{"-palette", "bw"}, 1},
      {{"-palette", "gray4"}, 2},
      {{"-palette", "epaper7"}, 4},
      {{"-palette", "epaper7", "-bits", "8"}, 8},
      {{"-gray", "16"}, 4},
      {{}, 8},  // the cube's 225
  };
  const std::uint32_t cols = 11, rows = 6;
  const std::string image = photo(cols, rows);
  for (const auto& row : table) {
    SCOPED_TRACE(testing::PrintToString(row.args) + " " + std::to_string(row.bits));
    std::vector<std::string> args = row.args;
    args.insert(args.end(), {"-raw", image});
    const auto with = [&](std::vector<std::string> more) {
      std::vector<std::string> all = args;
      all.insert(all.begin(), more.begin(), more.end());
      return raw_of(all);
    };
    const std::string raw = with({});
    const std::size_t row_bytes = (cols * row.bits + 7) / 8;
    ASSERT_EQ(raw.size(), row_bytes * rows);
    EXPECT_EQ(fields_reversed(with({"-lsbfirst"}), row.bits), raw);
    EXPECT_EQ(rows_reversed(with({"-bottomup"}), row_bytes, raw.size()), raw);
    EXPECT_EQ(complement(with({"-invert"})), raw);
    EXPECT_EQ(complement(rows_reversed(fields_reversed(with({"-bo", "-ls", "-in"}), row.bits), row_bytes,
                                       raw.size())),
              raw);
  }
}

// Planes take the other packings too, each plane on its own.
TEST(RawPacking, PlanesTakeTheOtherPackings) {
  const std::uint32_t cols = 19, rows = 7;
  const std::string image = photo(cols, rows);
  const std::vector<std::string> base = {"-palette", "#fff,#000,#f00,#ff0", "-raw", "-planes", image};
  const auto with = [&](std::vector<std::string> more) {
    more.insert(more.end(), base.begin(), base.end());
    return raw_of(more);
  };
  const std::string planes = with({});
  const std::size_t row_bytes = 3, plane_bytes = row_bytes * rows;
  ASSERT_EQ(planes.size(), 3 * plane_bytes);
  EXPECT_EQ(complement(with({"-invert"})), planes);
  EXPECT_EQ(fields_reversed(with({"-lsbfirst"}), 1), planes);
  EXPECT_EQ(rows_reversed(with({"-bottomup"}), row_bytes, plane_bytes), planes);
  EXPECT_EQ(with({"-bits", "1", "-threads", "3"}), planes);
}

// Planes and rows bottom up are written from the held indexes, whether the
// output is held (a pipe), or a file too large to hold is read twice.
TEST(RawPacking, SameBytesHeldOrReadTwice) {
  const std::string image = photo(40, 30);
  const std::string bytes = make_test_image(40, 30, 255).file();
  for (const std::vector<std::string>& packing :
       {std::vector<std::string>{"-planes"}, {"-bottomup"}, {"-planes", "-bottomup", "-invert"}}) {
    SCOPED_TRACE(testing::PrintToString(packing));
    std::vector<std::string> args = {"-palette", "#fff,#000,#f00", "-raw"};
    args.insert(args.end(), packing.begin(), packing.end());
    std::vector<std::string> from_file = args, read_twice = args;
    from_file.push_back(image);
    read_twice.insert(read_twice.end(), {"-hold", "0", image});
    const std::string expected = raw_of(from_file);
    run_options piped;
    piped.input = bytes;
    const run_result pipe = run_cubedither(args, piped);
    ASSERT_EQ(pipe.status, 0) << pipe.err;
    EXPECT_EQ(pipe.out, expected);
    EXPECT_EQ(raw_of(read_twice), expected);
  }
}

// Every misuse is one line, status 1, nothing written; a fault of the
// input comes first, and the checks of -raw before those of -planes.
TEST(RawPacking, MisusesAreReportedInOrder) {
  const std::string image = photo(4, 4);
  const std::string cut = temp_path("packing-cut.ppm");
  write_file(cut, make_test_image(4, 4, 255).file().substr(0, 30));
  const struct {
    std::vector<std::string> args;
    std::string report;
  } table[] = {
      {{"-planes", image}, "-planes packs the indexes of -raw: it needs -raw"},
      {{"-invert", "-palette", "gray4", image}, "-invert flips the bits of -raw: it needs -raw"},
      {{"-lsbfirst", "-palette", "bw", image}, "-lsbfirst packs the indexes of -raw: it needs -raw"},
      {{"-bottomup", image}, "-bottomup orders the rows of -raw: it needs -raw"},
      {{"-bottomup", "-planes", image}, "-planes packs the indexes of -raw: it needs -raw"},
      {{"-raw", "-planes", "-palette", "gray4", "-bits", "2", image},
       "-planes: a plane takes 1 bit a pixel, not -bits 2"},
      {{"-raw", "-planes", "-palette", "bw", "-bits", "8", image},
       "-planes: a plane takes 1 bit a pixel, not -bits 8"},
      {{"-raw", "-planes", "-palette", "#f00", image}, "-planes: a single colour has no plane"},
      {{"-raw", "-planes", "-bits", "3", image}, "-bits 3: an index takes 1, 2, 4 or 8 bits"},
      {{"-raw", "-planes", "-alpha", image}, "-raw writes indexes only: it has no alpha"},
      {{"-raw", "-planes", "-red", "17", image}, "-raw: 765 colours do not fit in 8 bits"},
      {{"-raw", "-planes", "-bits", "2", cut}, "unexpected end of file in the image data, at row 2 of 4"},
      {{"-planes", cut}, "unexpected end of file in the image data, at row 2 of 4"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    expect_failure(run_cubedither(row.args), "cubedither: " + row.report + "\n");
    // The same from a pipe, where nothing is held for a second reading.
    std::vector<std::string> args = row.args;
    const std::string file = args.back();
    args.pop_back();
    run_options piped;
    piped.input = read_file(file);
    expect_failure(run_cubedither(args, piped), "cubedither: " + row.report + "\n");
  }
}

// The shortest spellings: each starts where no earlier keyword reaches, so
// "-p", "-i" and "-b" stay usage errors here and "-l" is still -linear.
TEST(RawPacking, ShortestSpellings) {
  const std::string image = photo(10, 3);
  const std::vector<std::string> base = {"-palette", "#fff,#000,#f00", "-raw", image};
  const auto with = [&](std::vector<std::string> more) {
    more.insert(more.end(), base.begin(), base.end());
    return run_cubedither(more);
  };
  EXPECT_EQ(with({"-pl", "-in", "-ls", "-bo"}).out, with({"-planes", "-invert", "-lsbfirst", "-bottomup"}).out);
  for (const char* usage : {"-p", "-i", "-b", "-plane5", "-bottomupx"}) {
    SCOPED_TRACE(usage);
    const run_result out = with({usage});
    EXPECT_EQ(out.status, 1);
    EXPECT_EQ(out.out, "");
  }
  EXPECT_EQ(with({"-l"}).out, with({"-linear"}).out);
}
