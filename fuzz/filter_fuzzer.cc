// The whole filter on an in-memory input: four leading bytes choose the
// power and the shade counts, the rest is the image. The streamed run, on
// one thread or three, must give the bytes, or the report, of the
// whole-image run of the library's operations, whose every pixel must be
// the cube colour of the exact shade formula. A palette made from the same
// bytes must give an image of its colours alone, or a report and nothing
// else; so must one given by bytes that are a palette as text. A tone
// before the dither (for one input in four) keeps the report, or the
// output's size, and gives the same bytes on three workers.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "filter/dither.h"
#include "filter/palette/palette_dither.h"
#include "filter/palette/palette_file.h"
#include "filter/palette/palette_text.h"
#include "fuzz/bmp_claims.h"
#include "fuzz/png_claims.h"
#include "fuzz/webp_claims.h"
#include "tests/support/decoded_image.h"
#include "tests/support/byte_streams.h"
#include "tests/support/reference_dither.h"
#include "tests/support/test_image.h"
#include "tests/support/whole_image_run.h"

namespace {

std::uint32_t power_from(std::uint8_t byte) {
  return byte >= 250 ? 16u + (byte - 250u) * 1000000000u : byte % 9u;  // some too large
}

std::uint32_t shades_from(std::uint8_t byte) {
  return byte >= 240 ? 250u + (byte - 240u) * 3u : byte % 12u;  // 0 and 1 are rejected
}

// Every pixel of a successful output against the slow reference, for
// images small enough to check quickly.
void check_pixels(const std::string& image, const std::string& out, std::uint32_t power,
                  const run_settings& shades) {
  memory_stream in(image);
  std::uint32_t cols = 0, rows = 0, maxval = 0;
  const image_rows pixels = ppm_readppm(in.stream, cols, rows, maxval);
  if (std::uint64_t{cols} * rows > 4096) return;
  std::string expected = "P6\n" + std::to_string(cols) + " " + std::to_string(rows) + "\n" +
                         std::to_string(reference_cube_maxval(shades.red, shades.green, shades.blue)) +
                         "\n";
  for (std::uint32_t r = 0; r < rows; ++r) {
    expected += reference_row(pixels[r], cols, r, maxval, power, shades.red, shades.green,
                              shades.blue);
  }
  if (out != expected) std::abort();
}

// A PAM of RGB_ALPHA with maxval m: every fourth sample is 0 or m.
void check_mask(const std::string& out) {
  const std::size_t end = out.find("ENDHDR\n");
  const std::size_t at = out.find("MAXVAL ");
  if (out.compare(0, 3, "P7\n") != 0 || end == std::string::npos || at == std::string::npos) {
    std::abort();
  }
  const unsigned long maxval = std::strtoul(out.c_str() + at + 7, nullptr, 10);
  const std::size_t sample = maxval > 255 ? 2 : 1;
  const std::string raster = out.substr(end + 7);
  if (raster.size() % (4 * sample) != 0) std::abort();
  for (std::size_t i = 3 * sample; i < raster.size(); i += 4 * sample) {
    unsigned long a = static_cast<unsigned char>(raster[i]);
    if (sample == 2) a = a << 8 | static_cast<unsigned char>(raster[i + 1]);
    if (a != 0 && a != maxval) std::abort();
  }
}

// A palette of 1 to 300 colours of maxval 1 to 65535, from the leading
// bytes: the run to it gives an image of the image's size at the palette's
// maxval (a PGM for greys, a PBM for black and white), every pixel a
// palette colour, or a report and no output; the same on three workers.
void check_palette_run(const dither_palette& palette, const std::string& image, std::uint32_t power,
                       const run_settings& settings, bool as_file) {
  const run_outcome run = streamed_outcome(image, power, settings, as_file, &palette);
  run_settings threaded = settings;
  threaded.threads = 3;
  const run_outcome parallel = streamed_outcome(image, power, threaded, as_file, &palette);
  if (parallel.report != run.report || parallel.out != run.out) std::abort();
  if (!run.report.empty()) {
    if (!run.out.empty()) std::abort();
    return;
  }
  decoded_image out = decode_image(run.out);
  // Black and white come out as a PBM, of maxval 1.
  if (out.maxval == 1 && palette.maxval != 1) {
    for (rgb_pixel& p : out.pixels) p = {p.red * palette.maxval, p.green * palette.maxval, p.blue * palette.maxval};
    out.maxval = palette.maxval;
  }
  if (out.maxval != palette.maxval || out.alpha) std::abort();
  // The colours the entries write: their own, or the outputs they give.
  std::vector<rgb_pixel> outputs = palette.colors;
  for (std::size_t i = 0; i < outputs.size() && !palette.written.empty(); ++i) {
    outputs[i] = palette.written.at(palette.codes.empty() ? i : palette.codes[i]);
  }
  for (const rgb_pixel& p : out.pixels) {
    bool found = false;
    for (const rgb_pixel& c : outputs) {
      found = found || (p.red == c.red && p.green == c.green && p.blue == c.blue);
    }
    if (!found) std::abort();
  }
}

void check_palette(const std::uint8_t* data, const std::string& image, std::uint32_t power,
                   const run_settings& settings, bool as_file) {
  dither_palette palette;
  palette.maxval = 1 + (data[2] * 257u + data[3]) % 65535;
  std::uint64_t state = data[1] * 0x9E3779B97F4A7C15ull + data[3] + 1;
  const std::size_t count = 1 + (data[1] * 7u + data[2]) % 300;
  for (std::size_t i = 0; i < count; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const auto sample = [&](int shift) {
      return static_cast<std::uint32_t>((state >> shift) % (palette.maxval + 1));
    };
    const rgb_pixel color{sample(11), sample(27), sample(43)};
    bool seen = false;
    for (const rgb_pixel& p : palette.colors) {
      seen = seen || (p.red == color.red && p.green == color.green && p.blue == color.blue);
    }
    if (!seen) palette.colors.push_back(color);
  }
  check_palette_run(palette, image, power, settings, as_file);
}

// Bytes that are a palette as text (a name, a colour list, a GIMP palette
// or a file of hex colours), given as -palette takes them: short ones
// without a line break as the argument itself, others as a file. Each is
// a palette of at least one colour at maxval 255, or a report of one line
// that names it; the palette then dithers the generator's picture.
bool check_palette_text(const std::string& text, std::uint32_t power, const run_settings& settings) {
  const bool plain = text.size() <= 256 && text.find_first_of(std::string("\0\n/", 3)) == std::string::npos;
  const bool argument = plain && (find_named_palette(text) != nullptr || looks_like_color_list(text));
  if (!argument && !is_gimp_palette(text) && !is_hex_file(text)) return false;
  memory_stream file(text, true);
  if (file.stream == nullptr) std::abort();
  const std::string path = argument ? text : "/proc/self/fd/" + std::to_string(fileno(file.stream));
  dither_palette palette;
  try {
    palette = load_palette(path.c_str());
  } catch (const pm_failure& failure) {
    const std::string& line = failure.line;
    if (!line.starts_with(pm_progname() + ": palette ") || line.find('\n') != std::string::npos) std::abort();
    return true;
  }
  if (palette.maxval != 255 || palette.colors.empty() || palette.colors.size() > largest_palette) std::abort();
  for (const rgb_pixel& c : palette.colors) {
    if (c.red > 255 || c.green > 255 || c.blue > 255) std::abort();
  }
  static const std::string picture = make_test_image(16, 8, 255).file();
  check_palette_run(palette, picture, power, settings, false);
  return true;
}

// The tone of factors from the shade bytes: the same report as the run
// without it, or an output of the same size, and the same outcome on one
// thread and three.
void check_tone(const std::uint8_t* data, const std::string& image, std::uint32_t power,
                const run_settings& shades, bool as_file, const run_outcome& untoned) {
  run_settings toned = shades;
  toned.tone = {tone_unit / 4 * (data[1] % 8), tone_unit / 8 * (1 + data[2] % 24),
                tone_unit / 4 * (data[3] % 8), tone_unit / 4 * (data[1] / 8 % 9)};
  const run_outcome one = streamed_outcome(image, power, toned, as_file);
  if (one.report != untoned.report || one.out.size() != untoned.out.size()) std::abort();
  toned.threads = 3;
  const run_outcome parallel = streamed_outcome(image, power, toned, as_file);
  if (parallel.report != one.report || parallel.out != one.out) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::span<const std::uint8_t> image_bytes{data + 4, size - 4};
  if (claims_large_interlaced_png(image_bytes) || claims_large_rle_bmp(image_bytes) || claims_large_webp(image_bytes)) {
    return 0;
  }
  const std::uint32_t power = power_from(data[0]);
  run_settings shades{shades_from(data[1]), shades_from(data[2]), shades_from(data[3])};
  shades.linear = (data[0] & 0x40) != 0;
  shades.threads = 1;
  // Blue noise of the larger powers takes a while to make: left out here.
  shades.blue_noise = (data[0] & 0x20) != 0 && power <= 6;
  const std::string image(reinterpret_cast<const char*>(data) + 4, size - 4);
  const bool as_file = (data[0] & 0x80) != 0;
  const run_outcome whole = whole_image_outcome(image, power, shades, as_file);
  const run_outcome streamed = streamed_outcome(image, power, shades, as_file);
  if (streamed.report != whole.report || streamed.out != whole.out) {
    std::fprintf(stderr, "whole:    %s (%zu bytes)\nstreamed: %s (%zu bytes)\n",
                 whole.report.c_str(), whole.out.size(), streamed.report.c_str(),
                 streamed.out.size());
    std::abort();
  }
  if (!streamed.report.empty() && !streamed.out.empty()) std::abort();
  // Three workers (where the run uses them) give the same outcome.
  run_settings threaded = shades;
  threaded.threads = 3;
  const run_outcome parallel = streamed_outcome(image, power, threaded, as_file);
  if (parallel.report != streamed.report || parallel.out != streamed.out) std::abort();
  // Keeping alpha: the same report, or a PAM whose every alpha is 0 or maxval.
  if ((data[0] & 0x10) != 0) {
    run_settings with_alpha = shades;
    with_alpha.keep_alpha = true;
    const run_outcome masked = streamed_outcome(image, power, with_alpha, as_file);
    if (masked.report != streamed.report) std::abort();
    if (masked.report.empty()) check_mask(masked.out);
  }
  if ((data[0] & 0x08) != 0 && !check_palette_text(image, power, shades)) {
    check_palette(data, image, power, shades, as_file);
  }
  if ((data[1] ^ data[2]) % 4 == 0) check_tone(data, image, power, shades, as_file, streamed);
  // The reference model knows the ordered matrix and the plain tables only.
  if (streamed.report.empty() && !shades.linear && !shades.blue_noise) {
    check_pixels(image, streamed.out, power, shades);
  }
  return 0;
}
