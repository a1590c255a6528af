// The streamed run against the whole-image run of the library's
// operations: the same bytes, or the same report, for every input and
// setting, from memory and from a file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filter/dither.h"
#include "tests/support/malformed_inputs.h"
#include "tests/support/test_image.h"
#include "tests/support/tiny_jpeg.h"
#include "tests/support/whole_image_run.h"

namespace {

// One row of the table that every input runs under: a name for the trace, the threshold power, the
// shade settings and whether blue noise is used.
struct setting {
  const char* name;
  std::uint32_t power;
  run_settings shades;
  bool blue_noise = false;
};

// "power -1" holds 4294967295, what -1 becomes as a 32-bit unsigned; the names show the shade
// settings' order: red first, blue third, then an output maxval and linear light.
const setting settings[] = {
    {"defaults", 4, {5, 9, 5}},
    {"power 16", 16, {5, 9, 5}},
    {"power -1", 4294967295u, {5, 9, 5}},
    {"red 1 and power 16", 16, {1, 9, 5}},
    {"blue 0", 4, {5, 9, 0}},
    {"a cube that cannot be had", 16, {65536, 65536, 65536}},
    {"two-byte indexes", 3, {17, 17, 17}},
    {"colours beyond two-byte indexes", 2, {300, 300, 2}},
    {"power 0", 0, {2, 2, 2}},
    {"a two-byte output", 2, {17, 17, 17, 1000}},
    {"an output maxval of 0", 4, {5, 9, 5, 0}},
    {"linear light", 4, {5, 9, 5, 255, true}},
    {"linear light, colours beyond two-byte indexes", 1, {60, 60, 60, 1000, true}},
    {"blue noise", 3, {5, 9, 5}, true},
    {"blue noise of power 0", 0, {5, 9, 5}, true},
};

void expect_same_outcome(const std::string& bytes, const std::string& what) {
  for (const setting& s : settings) {
    // A copy for each setting, since blue_noise and threads are set on it while the table stays
    // const.
    run_settings shades = s.shades;
    shades.blue_noise = s.blue_noise;
    for (bool as_file : {false, true}) {
      SCOPED_TRACE(what + ", " + s.name + (as_file ? ", from a file" : ", from memory"));
      // The whole-image run is the reference that each streamed run must match, in its report and
      // its bytes alike.
      const run_outcome whole = whole_image_outcome(bytes, s.power, shades, as_file);
      // On one thread, and on three workers where the run uses them.
      for (const std::uint32_t threads : {1u, 3u}) {
        SCOPED_TRACE(threads);
        shades.threads = threads;
        const run_outcome streamed = streamed_outcome(bytes, s.power, shades, as_file);
        EXPECT_EQ(streamed.report, whole.report);
        EXPECT_EQ(streamed.out, whole.out);
        // A run that ends in a report must leave no output, so no rows written before the fault
        // may reach the caller.
        if (!streamed.report.empty()) {
          EXPECT_EQ(streamed.out, "");
        }
      }
    }
  }
}

}  // namespace

TEST(StreamedRun, MalformedInputsGiveTheWholeImageReport) {
  for (const malformed_input& m : malformed_inputs()) {
    // A header too large for the address space needs no second look here.
    expect_same_outcome(m.bytes, m.name);
  }
}

TEST(StreamedRun, ImagesWholeAndCutShortGiveTheWholeImageOutcome) {
  struct input {
    std::uint32_t cols, rows, maxval;
    bool plain;
  };
  // Two-byte samples at maxval 65535, plain text samples at maxval 1000, and a single column at
  // maxval 1.
  const input inputs[] = {{23, 17, 255, false}, {40, 3, 65535, false}, {7, 9, 1000, true},
                          {1, 5, 1, false}};
  for (const input& i : inputs) {
    const test_image image = make_test_image(i.cols, i.rows, i.maxval);
    const std::string bytes = image.file(i.plain);
    const std::string name = std::to_string(i.cols) + "x" + std::to_string(i.rows) +
                             " maxval " + std::to_string(i.maxval);
    expect_same_outcome(bytes, name);
    // Cut inside the header, the first row, a middle row and the last byte.
    for (std::size_t cut : {std::size_t{5}, bytes.size() / 10, bytes.size() / 2, bytes.size() - 1}) {
      expect_same_outcome(bytes.substr(0, cut), name + " cut at " + std::to_string(cut));
    }
  }
}

TEST(StreamedRun, ASampleAboveTheMaxvalInTheLastRowComesBeforeTheSettings) {
  test_image image = make_test_image(11, 6, 200);
  std::string bytes = image.file();
  // The second-to-last byte lies in the last row, as the report's row 6 of 6 shows; 201 is one
  // above the maxval 200.
  bytes[bytes.size() - 2] = static_cast<char>(201);
  expect_same_outcome(bytes, "a sample above the maxval");
  // Red 1 with power 16, as in the settings table, yet the sample's report is expected, so the
  // raster is checked before the shade settings are.
  const run_outcome streamed = streamed_outcome(bytes, 16, {1, 9, 5});
  EXPECT_EQ(streamed.report, "cubedither: a sample is above the maxval 200, at row 6 of 6");
}

TEST(StreamedRun, JpegsWholeAndCutShortGiveTheWholeImageOutcome) {
  // Baseline and progressive JPEGs of 37 by 23, each whole, cut in half and short by one byte.
  for (bool progressive : {false, true}) {
    tiny_jpeg_layout layout;
    layout.width = 37;
    layout.height = 23;
    layout.progressive = progressive;
    const std::string bytes = tiny_jpeg(layout);
    const std::string name = progressive ? "progressive JPEG" : "baseline JPEG";
    expect_same_outcome(bytes, name);
    for (std::size_t cut : {bytes.size() / 2, bytes.size() - 1}) {
      expect_same_outcome(bytes.substr(0, cut), name + " cut at " + std::to_string(cut));
    }
  }
}
