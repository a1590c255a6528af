// Files whose output would pass -hold: read twice, first to check them,
// then to dither them as the output is written, with the bytes and reports
// of the held run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/run_program.h"
#include "tests/support/test_image.h"

namespace {

std::string image_file() {
  const std::string path = temp_path("two-readings-640x480.ppm");
  write_file(path, make_test_image(640, 480, 255).file());
  return path;
}

}  // namespace

// -hold 0: a regular file is read twice, first to check it, then to dither
// it as the output is written; the bytes and reports are the held run's.
TEST(TwoReadings, AFileReadTwiceGivesTheHeldRunsBytes) {
  const std::string large = image_file();
  std::vector<std::vector<std::string>> settings = {
      {},
      {"-palette", "epaper7", "-raw"},
      {"-palette", "gray4", "-fullscale"},
      {"-gray", "2"},
      {"-red", "17", "-green", "17", "-blue", "17"},
      {"-red", "300", "-green", "300", "-blue", "2", "-fullscale"},
      {"-debug", "-dim", "1"},
  };
#ifdef CUBEDITHER_PNG
  settings.push_back({"-png"});
  settings.push_back({"-png", "-red", "300", "-green", "300", "-blue", "2"});
#endif
  for (std::vector<std::string> args : settings) {
    std::string name;
    for (const std::string& a : args) name += a + " ";
    SCOPED_TRACE(name);
    args.push_back(large);
    const run_result held = run_cubedither(args);
    ASSERT_EQ(held.status, 0) << held.err;
    args.insert(args.begin(), {"-hold", "0"});
    const run_result twice = run_cubedither(args);
    EXPECT_EQ(twice.status, 0) << twice.err;
    EXPECT_EQ(twice.err, held.err);
    EXPECT_TRUE(twice.out == held.out);
  }
}

TEST(TwoReadings, FaultsOfTheFileComeBeforeAnyOutput) {
  const std::string bytes = make_test_image(640, 480, 255).file();
  const std::string cut = temp_path("two-readings-cut.ppm");
  write_file(cut, bytes.substr(0, bytes.size() * 3 / 4));
  const std::string report = "cubedither: unexpected end of file in the image data, at row 360 of 480\n";
  // From the file, and from a pipe, which is read once and held.
  expect_failure(run_cubedither({"-hold", "0", cut}), report);
  run_options piped;
  piped.input = bytes.substr(0, bytes.size() * 3 / 4);
  expect_failure(run_cubedither({"-hold", "0"}, piped), report);
  // A setting's fault, after the input's.
  expect_failure(run_cubedither({"-hold", "0", "-gray", "1", image_file()}),
                 "cubedither: too few shades for grey, minimum of 2\n");
  expect_failure(run_cubedither({"-hold", "0", "-gray", "1", cut}), report);
}
