// The names a batch gives its outputs.
#include <gtest/gtest.h>

#include "filter/batch/batch_names.h"

// The cases cover a stem with several dots, a path with no extension, and a leading dot that stays
// in the stem. They also cover a dot only in a directory, a trailing slash giving an empty stem,
// and a trailing dot being dropped.
TEST(BatchNames, TheStemIsTheLastComponentWithoutItsExtension) {
  const struct {
    const char* input;
    const char* stem;
  } cases[] = {
      {"a.jpg", "a"},          {"dir/a.jpg", "a"},   {"/x/y/b.c.png", "b.c"}, {"noext", "noext"},
      {".hidden", ".hidden"},  {"d.x/plain", "plain"}, {"dir/", ""},          {"a.", "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(output_stem(c.input), c.stem) << c.input;
}

// Each flag set overrides the earlier ones: png wins over bmp and raw, and bmp wins over raw. With
// none set the extension is empty. Any written kind not listed maps to pnm, as "P" and "" show.
TEST(BatchNames, TheExtensionFollowsTheSettingsOrTheWrittenKind) {
  run_settings settings;
  EXPECT_EQ(settings_extension(settings), "");
  settings.raw = true;
  EXPECT_EQ(settings_extension(settings), "raw");
  settings.bmp = true;
  EXPECT_EQ(settings_extension(settings), "bmp");
  settings.png = true;
  EXPECT_EQ(settings_extension(settings), "png");
  EXPECT_EQ(written_extension("P4"), "pbm");
  EXPECT_EQ(written_extension("P5"), "pgm");
  EXPECT_EQ(written_extension("P6"), "ppm");
  EXPECT_EQ(written_extension("P3"), "ppm");
  EXPECT_EQ(written_extension("P7"), "pam");
  EXPECT_EQ(written_extension("P"), "pnm");
  EXPECT_EQ(written_extension(""), "pnm");
}

TEST(BatchNames, TheFirstRepeatedStemIsFound) {
  EXPECT_FALSE(repeated_stem({"a", "b", "c"}).has_value());
  EXPECT_FALSE(repeated_stem({}).has_value());
  // The pair holds the first index and the index of its repeat. "b" at 1 and 3 is found before "a"
  // at 0 and 4, because its repeat comes earlier.
  const auto repeat = repeated_stem({"a", "b", "c", "b", "a"});
  ASSERT_TRUE(repeat.has_value());
  EXPECT_EQ(repeat->first, 1u);
  EXPECT_EQ(repeat->second, 3u);
  // A slash is added only when the directory does not already end with one.
  EXPECT_EQ(path_in("out", "a.png"), "out/a.png");
  EXPECT_EQ(path_in("out/", "a.png"), "out/a.png");
}
