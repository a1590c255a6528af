// BMP through the binary: the exact run of each of ImageMagick's BMPs
// equals the exact run of its own decoding, from a file and a pipe; the
// program's -bmp output reads back to the pixels it was made of.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/run_program.h"
#include "tests/support/test_image.h"

namespace {

const std::string data = TEST_DATA_DIR;
const std::vector<std::string> exact = {"-dim", "0", "-red", "256", "-green", "256", "-blue", "256"};

run_result run_with(std::vector<std::string> args, const std::string& path, const run_options& options = {}) {
  if (!path.empty()) args.push_back(path);
  return run_cubedither(args, options);
}

}  // namespace

TEST(BmpInput, TheExactRunOfImageMagicksBmpsIsThatOfItsDecoding) {
  for (const char* kind : {"pal1", "pal4", "pal8", "rle8", "core4", "rgb24_v3", "rgb24_v5", "rgb565", "rgb555"}) {
    SCOPED_TRACE(kind);
    const std::string bmp = data + "/bmp_" + kind + ".bmp";
    const run_result expected = run_with(exact, data + "/bmp_" + kind + ".im.ppm");
    ASSERT_EQ(expected.status, 0);
    run_options pipe;
    pipe.input = read_file(bmp);
    for (const run_result& got : {run_with(exact, bmp), run_with(exact, "", pipe)}) {
      EXPECT_EQ(got.status, 0);
      EXPECT_EQ(got.err, "");
      EXPECT_EQ(got.out, expected.out);
    }
  }
}

// 1, 4 and 8-bit indexes and 24-bit colour, each of an output of maxval
// 255: the BMP's exact run is the PPM output.
TEST(BmpInput, TheProgramsBmpsReadBackToTheirPixels) {
  const std::string photo = temp_path("photo.ppm");
  write_file(photo, make_test_image(61, 37, 255).file());
  const std::vector<std::vector<std::string>> settings = {
      {"-palette", "#000000,#ffffff"}, {"-palette", "#000,#fff,#f00"}, {"-palette", "pico8"},
      {"-palette", "web216"}, exact};
  for (const std::vector<std::string>& setting : settings) {
    SCOPED_TRACE(setting[1]);
    std::vector<std::string> as_bmp = setting;
    as_bmp.push_back("-bmp");
    const run_result pnm = run_with(setting, photo);
    const run_result bmp = run_with(as_bmp, photo);
    ASSERT_EQ(pnm.status, 0);
    ASSERT_EQ(bmp.status, 0);
    const std::string bmp_path = temp_path("round.bmp"), pnm_path = temp_path("round.pnm");
    write_file(bmp_path, bmp.out);
    write_file(pnm_path, pnm.out);
    EXPECT_EQ(run_with(exact, bmp_path).out, run_with(exact, pnm_path).out);
  }
}
