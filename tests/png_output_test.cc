// The binary's -png output: read back, it is the PPM (or PAM) run's image
// with samples scaled to 8 or 16 bits; a build without libspng says so.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imagelib/write/sample_scale.h"
#include "tests/run_program.h"
#include "tests/support/decoded_image.h"
#include "tests/support/test_image.h"

#ifdef CUBEDITHER_PNG

namespace {

// Takes `args` by value, so the caller's list is left as it was, and puts `more` in front of the
// other arguments.
std::vector<std::string> with(std::vector<std::string> args, const std::string& more) {
  args.insert(args.begin(), more);
  return args;
}

// A raw PAM with alpha: 16-bit samples, alpha rising across the image.
std::string rgba_pam(std::uint32_t cols, std::uint32_t rows) {
  const test_image colors = make_test_image(cols, rows, 65535);
  std::string pam = "P7\nWIDTH " + std::to_string(cols) + "\nHEIGHT " + std::to_string(rows) +
                    "\nDEPTH 4\nMAXVAL 65535\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  for (std::size_t i = 0; i < colors.pixels.size(); ++i) {
    const rgb_pixel& p = colors.pixels[i];
    // Alpha rises with the pixel's index, from 0 at the first pixel to just under 65535 at the
    // last. For 4 pixels it gives 0, 16383, 32767 and 49151. The product is taken in std::size_t.
    const std::uint32_t alpha = static_cast<std::uint32_t>(i * 65535 / colors.pixels.size());
    for (const std::uint32_t v : {p.red, p.green, p.blue, alpha}) {
      // Each 16-bit sample is written as two bytes, high byte first, as a raw PAM of maxval 65535
      // stores it.
      pam += static_cast<char>(v >> 8);
      pam += static_cast<char>(v & 0xff);
    }
  }
  return pam;
}


// The PNG's pixels are the PNM's, scaled; where the PNM is clear, so is the
// PNG, whose colour there need not be kept.
void expect_scaled(const std::string& pnm_bytes, const std::string& png_bytes) {
  const decoded_image pnm = decode_image(pnm_bytes);
  const decoded_image png = decode_image(png_bytes);
  ASSERT_EQ(png.cols, pnm.cols);
  ASSERT_EQ(png.rows, pnm.rows);
  ASSERT_EQ(png.alpha, pnm.alpha);
  // The PNG's samples are 8 or 16 bits, so any PNM maxval above 255 must read back at 65535 and
  // any other at 255.
  const std::uint32_t top = pnm.maxval > 255 ? 65535 : 255;
  ASSERT_EQ(png.maxval, top);
  // Indexed by each PNM sample, it gives the sample the PNG must hold.
  const std::vector<std::uint16_t> scale = sample_scale(pnm.maxval);
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < pnm.pixels.size(); ++i) {
    if (pnm.alpha) {
      // The PNG's alpha may be only 0 or `top`. A clear PNM pixel must stay clear, and any other
      // must be fully opaque.
      if (png.alphas[i] != (pnm.alphas[i] == 0 ? 0 : top)) ++wrong;
      if (pnm.alphas[i] == 0) continue;
    }
    const rgb_pixel& want = pnm.pixels[i];
    const rgb_pixel& got = png.pixels[i];
    if (got.red != scale[want.red] || got.green != scale[want.green] ||
        got.blue != scale[want.blue]) {
      ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0u);
}

}  // namespace

TEST(PngOutput, ReadsBackToThePnmRunsImageScaled) {
  struct row {
    std::vector<std::string> args;
    unsigned color_type;  // 3 indexed, 2 RGB, 6 RGBA
  };
  // Each row pairs a run's arguments with the colour type the PNG must declare.
  const row table[] = {
      {{}, 3},
      {{"-red", "2", "-green", "2", "-blue", "2", "-maxval", "1"}, 3},
      {{"-red", "17", "-green", "17", "-blue", "17"}, 2},
      {{"-red", "257", "-green", "2", "-blue", "2", "-maxval", "65535"}, 2},
      {{"-red", "300", "-green", "300", "-blue", "2", "-maxval", "65535"}, 2},
      {{"-alpha"}, 3},
      {{"-alpha", "-red", "8", "-green", "8", "-blue", "4"}, 6},
      {{"-alpha", "-red", "300", "-green", "300", "-blue", "2", "-maxval", "65535"}, 6},
      {{"-linear", "-bluenoise", "-dim", "5"}, 3},
  };
  run_options input;
  input.input = rgba_pam(67, 41);
  for (const row& r : table) {
    SCOPED_TRACE(testing::PrintToString(r.args));
    // The same arguments and input are run twice, once with -png in front. The PNM run's output is
    // the image the PNG must match.
    const run_result pnm = run_cubedither(r.args, input);
    const run_result png = run_cubedither(with(r.args, "-png"), input);
    ASSERT_EQ(pnm.status, 0) << pnm.err;
    ASSERT_EQ(png.status, 0) << png.err;
    EXPECT_EQ(png.err, "");
    // The eight bytes every PNG file starts with.
    EXPECT_EQ(png.out.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(png_color_type(png.out), r.color_type);
    expect_scaled(pnm.out, png.out);
  }
}

TEST(PngOutput, APngPipelineGivesTheSameBytesAsAFile) {
  const std::string source = temp_path("source.ppm");
  write_file(source, make_test_image(40, 30, 255).file());
  const run_result png = run_cubedither({"-png", source});
  ASSERT_EQ(png.status, 0);
  const std::string png_file = temp_path("in.png");
  write_file(png_file, png.out);
  // PNG in and PNG out, from a file and from a pipe.
  run_options piped;
  piped.input = png.out;
  const run_result from_file = run_cubedither({"-png", png_file});
  // The piped run reads the PNG on standard input. Its output must be byte for byte the output of
  // the run that reads the file.
  const run_result from_pipe = run_cubedither({"-pn", "-"}, piped);
  ASSERT_EQ(from_file.status, 0);
  EXPECT_EQ(from_pipe.out, from_file.out);
  // The PNG read without -png gives a PNM, which the PNG output from that PNG must match, scaled.
  expect_scaled(run_cubedither({png_file}).out, from_file.out);
}

// FNV-1a, 64 bits: a digest of a whole output.
std::uint64_t digest(const std::string& bytes) {
  // FNV-1a's 64-bit offset basis and prime. Each byte is XORed in and then multiplied, wrapping
  // modulo 2^64.
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
  return hash;
}

TEST(PngOutput, TheBytesAreTheSameOnEveryBuild) {
  // Several chunks of the compressor each, on 3 threads: the bytes made on
  // x86-64, which every build (ARM, 32-bit or not) must make too.
  const std::string input = temp_path("png-every-build.ppm");
  write_file(input, make_test_image(1024, 768, 255).file());
  struct row {
    const char* name;
    std::vector<std::string> args;
    std::size_t size;
    std::uint64_t digest;
  };
  // The size is checked apart from the digest, so a failure shows whether the length changed or
  // only the bytes.
  const std::vector<row> rows = {
      {"the cube, indexed", {"-png"}, 450188, 0x8f5103962ee11682},
      {"a palette, 4 bits", {"-png", "-palette", "epaper7"}, 146326, 0x2c3c619bd597af1a},
      {"greys, 4 bits", {"-png", "-gray", "16"}, 146347, 0x3c3482cd08c7ebba},
      {"RGB", {"-png", "-red", "40", "-green", "40", "-blue", "40"}, 1237044, 0x0044043c8452ecc6},
  };
  for (const row& r : rows) {
    std::vector<std::string> args = r.args;
    // "-threads 3" goes in front of each row's arguments, and the input file goes at the end.
    args.insert(args.begin(), {"-threads", "3"});
    args.push_back(input);
    const run_result result = run_cubedither(args);
    ASSERT_EQ(result.status, 0) << r.name << ": " << result.err;
    EXPECT_EQ(result.out.size(), r.size) << r.name;
    EXPECT_EQ(digest(result.out), r.digest) << r.name << std::hex << " 0x" << digest(result.out);
  }
}

TEST(PngOutput, AFailedRunWritesNothing) {
  std::string cut = make_test_image(40, 30, 255).file();
  // Cutting the last 10 bytes leaves the PPM's final row short. The run must fail with no partial
  // PNG on standard output.
  cut.resize(cut.size() - 10);
  run_options input;
  input.input = cut;
  const run_result result = run_cubedither({"-png"}, input);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  // The cut falls in the image's last row, so the report names row 30 of 30.
  EXPECT_EQ(result.err, "cubedither: unexpected end of file in the image data, at row 30 of 30\n");
}

#else

TEST(PngOutput, ABuildWithoutLibspngSaysSoBeforeReadingAnything) {
  // Running -png alone, with a file that does not exist, and after other options with standard
  // input all give the same report. No file error comes first, so the build's lack of libspng is
  // reported before any input is opened.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-png"}, {"-pn", "/no/such/file"}, {"-dim", "99", "-png", "-"}}) {
    const run_result result = run_cubedither(args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "cubedither: PNG: this build writes no PNG images (build with libspng-dev installed and -DCUBEDITHER_PNG=ON)\n");
  }
}

#endif  // CUBEDITHER_PNG
