// -panel NAME: each panel's buffer, read back as its driver reads it (the
// layouts the README documents), gives the nominal colours of the PNG of
// the same run pixel for pixel; -preview writes the colours shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/run_program.h"
#include "tests/support/decoded_image.h"
#include "tests/support/test_image.h"
#include "tests/test_support.h"

namespace {

std::string photo(std::uint32_t cols, std::uint32_t rows) {
  const std::string path = temp_path("panel-" + std::to_string(cols) + "x" + std::to_string(rows) + ".ppm");
  write_file(path, make_test_image(cols, rows, 255).file());
  return path;
}

unsigned byte_at(const std::string& bytes, std::size_t at) { return static_cast<unsigned char>(bytes.at(at)); }

std::uint32_t le32(const std::string& bytes, std::size_t at) {
  return byte_at(bytes, at) | byte_at(bytes, at + 1) << 8 | byte_at(bytes, at + 2) << 16 |
         std::uint32_t{byte_at(bytes, at + 3)} << 24;
}

constexpr rgb_pixel black{0, 0, 0}, white{255, 255, 255}, red{255, 0, 0}, green{0, 255, 0},
    blue{0, 0, 255}, yellow{255, 255, 0}, orange{255, 128, 0};

// The colours a driver gives its codes.
const std::map<unsigned, rgb_pixel> acep_codes = {{0, black}, {1, white}, {2, green}, {3, blue},
                                                  {4, red},   {5, yellow}, {6, orange}};
const std::map<unsigned, rgb_pixel> spectra6_codes = {{0, black}, {1, white}, {2, yellow},
                                                      {3, red},   {5, blue},  {6, green}};

std::map<unsigned, rgb_pixel> grey_codes(unsigned levels) {
  std::map<unsigned, rgb_pixel> codes;
  for (unsigned k = 0; k < levels; ++k) codes[k] = {k * 255 / (levels - 1), k * 255 / (levels - 1), k * 255 / (levels - 1)};
  return codes;
}

// Readers of the drivers' buffers: each gives a pixel's code.
using code_reader = std::function<unsigned(const std::string&, std::uint32_t cols, std::uint32_t x, std::uint32_t y)>;

// Two pixels a byte, the left one in the high nibble (Waveshare, Inkplate).
unsigned high_nibble_first(const std::string& bytes, std::uint32_t cols, std::uint32_t x, std::uint32_t y) {
  const unsigned byte = byte_at(bytes, std::size_t{y} * ((cols + 1) / 2) + x / 2);
  return x % 2 == 0 ? byte >> 4 : byte & 0xf;
}

// Two pixels a byte, the left one in the low nibble (epdiy).
unsigned low_nibble_first(const std::string& bytes, std::uint32_t cols, std::uint32_t x, std::uint32_t y) {
  const unsigned byte = byte_at(bytes, std::size_t{y} * ((cols + 1) / 2) + x / 2);
  return x % 2 == 0 ? byte & 0xf : byte >> 4;
}

// A bit of a 1-bit plane, the leftmost pixel in the top bit.
unsigned plane_bit(const std::string& bytes, std::size_t plane_start, std::uint32_t cols, std::uint32_t x,
                   std::uint32_t y) {
  return byte_at(bytes, plane_start + std::size_t{y} * ((cols + 7) / 8) + x / 8) >> (7 - x % 8) & 1;
}

}  // namespace

TEST(PanelPreset, EachBufferReadsAsItsDriverReadsItToThePngsColours) {
#ifndef CUBEDITHER_PNG
  GTEST_SKIP() << "this build writes no PNG";
#else
  constexpr std::size_t plane = 800 / 8 * 480;
  const struct {
    const char* panel;
    std::uint32_t cols, rows;
    std::size_t size;
    code_reader read;
    std::map<unsigned, rgb_pixel> colors;
  } table[] = {
      {"waveshare-7in3f", 800, 480, 192000, high_nibble_first, acep_codes},
      {"waveshare-5in65f", 600, 448, 134400, high_nibble_first, acep_codes},
      {"waveshare-7in3e", 800, 480, 192000, high_nibble_first, spectra6_codes},
      {"waveshare-13in3e", 1200, 1600, 960000, high_nibble_first, spectra6_codes},
      // 1 = black.
      {"waveshare-7in5-v2", 800, 480, plane,
       [](const std::string& b, std::uint32_t cols, std::uint32_t x, std::uint32_t y) {
         return plane_bit(b, 0, cols, x, y);
       },
       {{0, white}, {1, black}}},
      // The black plane, then the red one, each 0 where its ink is.
      {"waveshare-7in5b-v2", 800, 480, 2 * plane,
       [](const std::string& b, std::uint32_t cols, std::uint32_t x, std::uint32_t y) {
         const unsigned is_black = plane_bit(b, 0, cols, x, y) == 0;
         const unsigned is_red = plane_bit(b, plane, cols, x, y) == 0;
         EXPECT_FALSE(is_black && is_red) << x << " " << y;
         return is_black ? 1u : is_red ? 2u : 0u;
       },
       {{0, white}, {1, black}, {2, red}}},
      // Codes 0 (black) to 7 (white), one a nibble.
      {"inkplate10-3bit", 1200, 825, 600 * 825, high_nibble_first, grey_codes(8)},
      {"epdiy-16gray", 1200, 825, 600 * 825, low_nibble_first, grey_codes(16)},
      // A bottom-up 1-bit BMP from byte 62, rows of 100 bytes, palette
      // black then white.
      {"trmnl", 800, 480, 48062,
       [](const std::string& b, std::uint32_t cols, std::uint32_t x, std::uint32_t y) {
         return byte_at(b, 62 + std::size_t{479 - y} * (cols / 8) + x / 8) >> (7 - x % 8) & 1;
       },
       {{0, black}, {1, white}}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.panel);
#ifdef CUBEDITHER_EMULATED
    if (std::size_t{row.cols} * row.rows > 400000) continue;  // the emulator is slow
#endif
    const std::string image = photo(row.cols, row.rows);
    const run_result buffer = run_cubedither({"-panel", row.panel, image});
    ASSERT_EQ(buffer.status, 0) << buffer.err;
    ASSERT_EQ(buffer.out.size(), row.size);
    const decoded_image png = decode_image(run_cubedither({"-panel", row.panel, "-png", image}).out);
    ASSERT_EQ(png.cols, row.cols);
    ASSERT_EQ(png.rows, row.rows);
    std::map<unsigned, std::size_t> seen;
    std::size_t wrong = 0;
    for (std::uint32_t y = 0; y < row.rows; ++y) {
      for (std::uint32_t x = 0; x < row.cols; ++x) {
        const unsigned code = row.read(buffer.out, row.cols, x, y);
        ++seen[code];
        const auto color = row.colors.find(code);
        rgb_pixel p = png.pixels[std::size_t{y} * row.cols + x];
        p = {p.red * 255 / png.maxval, p.green * 255 / png.maxval, p.blue * 255 / png.maxval};
        if (color == row.colors.end() || !(color->second == p)) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0u);
    // The photo uses most of the panel's colours.
    EXPECT_GE(seen.size(), row.colors.size() / 2 + 1);
  }
#endif
}

// The header TRMNL's firmware checks, and the two planes' sizes.
TEST(PanelPreset, TrmnlBmpHeaderIsTheOneItsFirmwareTakes) {
  const run_result bmp = run_cubedither({"-panel", "trmnl", photo(800, 480)});
  ASSERT_EQ(bmp.status, 0);
  ASSERT_EQ(bmp.out.size(), 48062u);
  EXPECT_EQ(bmp.out.substr(0, 2), "BM");
  EXPECT_EQ(le32(bmp.out, 10), 62u);
  EXPECT_EQ(le32(bmp.out, 14), 40u);
  EXPECT_EQ(le32(bmp.out, 18), 800u);
  EXPECT_EQ(le32(bmp.out, 22), 480u);
  EXPECT_EQ(byte_at(bmp.out, 28), 1u);
  EXPECT_EQ(le32(bmp.out, 34), 48000u);
  EXPECT_EQ(le32(bmp.out, 46), 2u);
  EXPECT_EQ(bmp.out.substr(54, 8), std::string("\0\0\0\0\xff\xff\xff\0", 8));
}

// Another output kind asked for takes the place of the driver's buffer;
// -raw asked for keeps the panel's packing.
TEST(PanelPreset, OutputKindsAskedForOverrideTheBuffer) {
  const std::string image = photo(800, 480);
  const struct {
    std::vector<std::string> args;
    std::string start;
    std::size_t size;
  } table[] = {
      {{"-panel", "waveshare-7in3f", "-bmp"}, "BM", 0},
      {{"-panel", "waveshare-7in3f", "-preview"}, "P6\n800 480\n255\n", 15 + 800 * 480 * 3},
      {{"-pan", "trmnl", "-pre"}, "P4\n800 480\n", 11 + 48000},
      {{"-panel", "trmnl", "-raw"}, "", 48000},
      {{"-panel", "waveshare-7in3e", "-raw", "-bits", "8"}, "", 800 * 480},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    std::vector<std::string> args = row.args;
    args.push_back(image);
    const run_result result = run_cubedither(args);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.substr(0, row.start.size()), row.start);
    if (row.size != 0) {
      EXPECT_EQ(result.out.size(), row.size);
    }
  }
  // A Spectra 6 panel is the list of its measured colours, nominal
  // outputs and codes, at 4 bits.
  EXPECT_EQ(run_cubedither({"-panel", "waveshare-7in3e", image}).out,
            run_cubedither({"-palette",
                            "020202=000@0,b3b6ab=fff@1,c9b800=ff0@2,750a00=f00@3,002f6b=00f@5,214528=0f0@6",
                            "-raw", "-bits", "4", image})
                .out);
  // -invert flips the 1 = black plane to the 1 = white one.
  std::string flipped = run_cubedither({"-panel", "waveshare-7in5-v2", image}).out;
  for (char& c : flipped) c = static_cast<char>(~c);
  EXPECT_EQ(run_cubedither({"-panel", "waveshare-7in5-v2", "-invert", image}).out, flipped);
}

// -preview writes each pixel in the colour its entry mixes, as a run of
// those colours alone would.
TEST(PanelPreset, PreviewWritesTheColoursShown) {
  const std::string image = photo(37, 23);
  EXPECT_EQ(run_cubedither({"-palette", "#102030=#000@3,#f0e0d0=#fff@1,#c02010=#f00", "-preview", image}).out,
            run_cubedither({"-palette", "#102030,#f0e0d0,#c02010", image}).out);
  // Without entries that write other colours it changes nothing.
  EXPECT_EQ(run_cubedither({"-palette", "epaper6", "-preview", image}).out,
            run_cubedither({"-palette", "epaper6", image}).out);
  EXPECT_EQ(run_cubedither({"-preview", image}).out, run_cubedither({image}).out);
#ifdef CUBEDITHER_PNG
  EXPECT_EQ(decode_image(run_cubedither({"-palette", "#102030=#000@3,#f0e0d0=#fff@1", "-preview", "-png", image}).out)
                .pixels,
            decode_image(run_cubedither({"-palette", "#102030,#f0e0d0", image}).out).pixels);
  // A panel's preview: the measured Spectra 6 colours where -png writes
  // the nominal ones.
  const std::string panel_image = photo(800, 480);
  const std::map<std::uint64_t, rgb_pixel> shown = {
      {0x000000, {2, 2, 2}},     {0xffffff, {179, 182, 171}}, {0xffff00, {201, 184, 0}},
      {0xff0000, {117, 10, 0}},  {0x0000ff, {0, 47, 107}},    {0x00ff00, {33, 69, 40}}};
  const decoded_image nominal = decode_image(run_cubedither({"-panel", "waveshare-7in3e", "-png", panel_image}).out);
  const decoded_image preview =
      decode_image(run_cubedither({"-panel", "waveshare-7in3e", "-preview", "-png", panel_image}).out);
  ASSERT_EQ(nominal.pixels.size(), preview.pixels.size());
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < nominal.pixels.size(); ++i) {
    const rgb_pixel& n = nominal.pixels[i];
    const auto s = shown.find(std::uint64_t{n.red} << 16 | n.green << 8 | n.blue);
    if (s == shown.end() || !(s->second == preview.pixels[i])) ++wrong;
  }
  EXPECT_EQ(wrong, 0u);
#endif
}

TEST(PanelPreset, ListNamesEveryPanelWithItsSize) {
  const run_result list = run_cubedither({"-panel", "list"});
  ASSERT_EQ(list.status, 0);
  EXPECT_EQ(list.err, "");
  EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 9);
  for (const char* line :
       {"waveshare-7in3f    800 by 480, ", "waveshare-5in65f   600 by 448, ", "waveshare-7in3e    800 by 480, ",
        "waveshare-13in3e   1200 by 1600, ", "waveshare-7in5-v2  800 by 480, ", "waveshare-7in5b-v2 800 by 480, ",
        "inkplate10-3bit    1200 by 825, ", "epdiy-16gray       1200 by 825, ", "trmnl              800 by 480, "}) {
    EXPECT_NE(("\n" + list.out).find(std::string("\n") + line), std::string::npos) << line;
  }
}

TEST(PanelPreset, MisuseIsOneLineAndNothingWritten) {
  const std::string image = photo(640, 480);
  const std::string right = photo(800, 480);
  const std::string cut = temp_path("panel-cut.ppm");
  write_file(cut, make_test_image(640, 480, 255).file().substr(0, 5000));
  const struct {
    std::vector<std::string> args;
    std::string report;
  } table[] = {
      {{"-panel", "waveshare-7in3f", image}, "-panel waveshare-7in3f: the image is 640 by 480; the panel takes 800 by 480"},
      {{"-panel", "trmnl", "-bmp", image}, "-panel trmnl: the image is 640 by 480; the panel takes 800 by 480"},
      // The input's faults come first.
      {{"-panel", "trmnl", cut}, "unexpected end of file in the image data, at row 3 of 480"},
      {{"-panel", "waveshare-13in3e", right}, "-panel waveshare-13in3e: the image is 800 by 480; the panel takes 1200 by 1600"},
      {{"-panel", "waveshare-7in3", right}, "-panel waveshare-7in3: no such panel (-panel list names them)"},
      {{"-panel", "trmnl", "-palette", "bw", right}, "-panel and -palette: the panel gives the palette"},
      {{"-panel", "trmnl", "-gray", "2", right}, "-panel and -gray: the panel gives the palette"},
      {{"-panel", "trmnl", "-preview", "-raw", right}, "-preview and -raw: the output can be only one of them"},
      {{"-panel", "trmnl", "-preview", "-bmp", right}, "-preview and -bmp: the output can be only one of them"},
      {{"-palette", "bw", "-preview", "-raw", right}, "-preview and -raw: the output can be only one of them"},
      {{"-panel", "waveshare-7in3f", "-raw", "-bits", "2", right}, "-bits 2: 2 bits hold codes 0 to 3, not 6"},
      {{"-panel", "trmnl", "-raw", "-alpha", right}, "-raw writes indexes only: it has no alpha"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    expect_failure(run_cubedither(row.args), "cubedither: " + row.report + "\n");
  }
  // "-pa" stays -palette's: a palette file "trmnl" that is not there.
  const run_result palette = run_cubedither({"-pa", "trmnl", right});
  EXPECT_EQ(palette.status, 1);
  EXPECT_NE(palette.err.find("palette trmnl"), std::string::npos) << palette.err;
}
