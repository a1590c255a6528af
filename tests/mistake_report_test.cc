// Mistakes in the options get a report that names them: a palette name no
// palette has lists the names and the nearest, a directory is never read
// as a palette, and options that another leaves without effect are a
// report naming both. Each is one line, status 1, nothing written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/run_program.h"
#include "tests/support/test_image.h"
#include "tests/test_support.h"

namespace {

const std::string palette_names =
    " (names: bw, gray4, gray16, epaper6, epaper7, bwr, bwy, cga16, pico8, web216)";

std::string photo(std::uint32_t cols, std::uint32_t rows) {
  const std::string path = temp_path("mistake-" + std::to_string(cols) + "x" + std::to_string(rows) + ".ppm");
  write_file(path, make_test_image(cols, rows, 255).file());
  return path;
}

struct misuse {
  std::vector<std::string> args;
  std::string report;
};

void expect_reports(const std::vector<misuse>& table, const run_options& options = {}) {
  for (const misuse& row : table) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    expect_failure(run_cubedither(row.args, options), "cubedither: " + row.report + "\n");
  }
}

}  // namespace

TEST(MistakeReport, APaletteNameNoPaletteHasListsTheNames) {
  const std::string image = photo(16, 8);
  const std::string folder = temp_path("palettes");
  std::filesystem::create_directories(folder);
  const std::string cut = temp_path("mistake-cut.ppm");
  write_file(cut, make_test_image(16, 8, 255).file().substr(0, 40));
  expect_reports({
      {{"-palette", "epaper8", image},
       "palette epaper8: cannot open epaper8: No such file or directory, nor a built-in palette; the nearest are "
       "epaper6 and epaper7" + palette_names},
      {{"-palette", "grey16", image},
       "palette grey16: cannot open grey16: No such file or directory, nor a built-in palette; the nearest is "
       "gray16" + palette_names},
      {{"-palette", "PICO-8", image},
       "palette PICO-8: cannot open PICO-8: No such file or directory, nor a built-in palette; the nearest is "
       "pico8" + palette_names},
      {{"-palette", "cga", image},
       "palette cga: cannot open cga: No such file or directory, nor a built-in palette; the nearest is "
       "cga16" + palette_names},
      {{"-palette", "nosuchpalette", image},
       "palette nosuchpalette: cannot open nosuchpalette: No such file or directory, nor a built-in palette" +
           palette_names},
      // A path is a file that is not there, and no name.
      {{"-palette", folder + "/epaper8", image},
       "palette " + folder + "/epaper8: cannot open " + folder + "/epaper8: No such file or directory"},
      {{"-palette", "epaper8.gpl", image},
       "palette epaper8.gpl: cannot open epaper8.gpl: No such file or directory"},
      {{"-palette", folder, image}, "palette " + folder + ": cannot open " + folder + ": Is a directory"},
      // The palette's report comes before the image is read, after it is opened.
      {{"-palette", "epaper8", cut},
       "palette epaper8: cannot open epaper8: No such file or directory, nor a built-in palette; the nearest are "
       "epaper6 and epaper7" + palette_names},
      {{"-palette", "epaper8", "/no/such/image"}, "cannot open /no/such/image: No such file or directory"},
  });
}

// A directory is never a palette file: a folder named like a built-in
// palette does not hide it, and one named like no palette is a report.
TEST(MistakeReport, ADirectoryIsNeverAPalette) {
  const std::string image = photo(16, 8);
  const std::string folder = temp_path("work");
  for (const char* name : {"bw", "list", "docs", "#000,#fff"}) std::filesystem::create_directories(folder + "/" + name);
  run_options inside;
  inside.shell_prefix = "cd '" + folder + "'";
  for (const char* palette : {"bw", "#000,#fff"}) {
    SCOPED_TRACE(palette);
    const run_result run = run_cubedither({"-palette", palette, image}, inside);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, run_cubedither({"-palette", palette, image}).out);
  }
  const run_result list = run_cubedither({"-palette", "list"}, inside);
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out, run_cubedither({"-palette", "list"}).out);
  expect_reports({{{"-palette", "docs", image},
                   "palette docs: cannot open docs: Is a directory, nor a built-in palette" + palette_names},
                  {{"-palette", "bwz", image},
                   "palette bwz: cannot open bwz: No such file or directory, nor a built-in palette; the nearest are "
                   "bw, bwr and bwy" + palette_names}},
                 inside);
}

// A palette of a format no build reads says how to make a PPM of it; from
// standard input, by another name.
TEST(MistakeReport, APaletteOfAFormatNoBuildReadsSaysHowToConvertIt) {
  const std::string image = photo(16, 8);
  const std::string gif = temp_path("colours.gif");
  write_file(gif, "GIF89a\1\0\1\0\0\0\0;");
  const std::string avif = temp_path("colours.avif");
  write_file(avif, std::string("\0\0\0\x1c" "ftypavif\0\0\0\0avifmif1miaf", 28));
  const std::string base = temp_path("colours");
  expect_reports({
      {{"-palette", gif, image},
       "palette " + gif + ": GIF: this build reads no GIF images; convert it first: convert " + gif + " " + base +
           ".ppm"},
      {{"-palette", avif, image},
       "palette " + avif + ": AVIF: this build reads no AVIF images; convert it first: convert " + avif + " " +
           base + ".ppm"},
  });
  run_options from_file;
  from_file.stdin_path = gif;
  expect_reports({{{"-palette", "-", image},
                   "palette -: GIF: this build reads no GIF images; convert it first: convert in.gif palette.ppm"}},
                 from_file);
  // The image itself, from a file or a pipe.
  run_options piped;
  piped.input = std::string("\0\0\0\x1c" "ftypavif\0\0\0\0avifmif1miaf", 28);
  const std::string avif_report =
      "AVIF: this build reads no AVIF images; convert it first: convert in.avif ppm:- | cubedither ...";
  expect_reports({{{avif}, avif_report}, {{"-palette", "bw", avif}, avif_report}});
  expect_reports({{{}, avif_report}, {{"-gray", "2"}, avif_report}}, piped);
}

// The cube's settings with a palette, greys or a panel, and -bits without
// -raw, are reports naming both; alone they are what they always were.
TEST(MistakeReport, OptionsWithoutEffectTogetherAreReports) {
  const std::string image = photo(16, 8);
  const std::string panel_sized = photo(800, 480);
  const std::string cut = temp_path("mistake-cut-bits.ppm");
  write_file(cut, make_test_image(16, 8, 255).file().substr(0, 40));
  const std::string palette_shades = "the palette gives the colours, not the cube's shades";
  expect_reports({
      {{"-red", "3", "-palette", "bw", image}, "-red and -palette: " + palette_shades},
      {{"-palette", "bw", "-green", "9", image}, "-green and -palette: " + palette_shades},
      {{"-b", "5", "-palette", "#000,#f00", image}, "-blue and -palette: " + palette_shades},
      {{"-blue", "2", "-red", "2", "-palette", "pico8", image}, "-red and -palette: " + palette_shades},
      {{"-maxval", "255", "-palette", "bw", image},
       "-maxval and -palette: the palette gives the colours and their maxval"},
      {{"-gray", "2", "-red", "3", image}, "-red and -gray: -gray gives the colours, not the cube's shades"},
      {{"-gray", "4", "-green", "4", "-maxval", "3", image},
       "-green and -gray: -gray gives the colours, not the cube's shades"},
      {{"-panel", "trmnl", "-red", "2", panel_sized},
       "-red and -panel: the panel gives the colours, not the cube's shades"},
      {{"-panel", "trmnl", "-maxval", "1", panel_sized},
       "-maxval and -panel: the panel gives the colours and their maxval"},
      // Before the shade counts' own faults, after the palette's conflicts.
      {{"-red", "0", "-palette", "bw", image}, "-red and -palette: " + palette_shades},
      {{"-red", "3", "-gray", "2", "-palette", "bw", image},
       "-gray and -palette: the output can be only one of them"},
      {{"-red", "3", "-palette", "bw", "/no/such/image"}, "cannot open /no/such/image: No such file or directory"},
      {{"-red", "3", "-panel", "trmnl", "-palette", "bw", image}, "-panel and -palette: the panel gives the palette"},
      // -bits sizes the indexes of -raw only: the PNM, PNG and BMP take
      // their own.
      {{"-bits", "4", image}, "-bits sizes the indexes of -raw: it needs -raw"},
      {{"-bits", "0", image}, "-bits sizes the indexes of -raw: it needs -raw"},
      {{"-bi", "8", "-palette", "bw", image}, "-bits sizes the indexes of -raw: it needs -raw"},
      {{"-bits", "1", "-gray", "2", "-bmp", image}, "-bits sizes the indexes of -raw: it needs -raw"},
      {{"-bits", "3", image}, "-bits sizes the indexes of -raw: it needs -raw"},
      {{"-panel", "trmnl", "-bits", "1", panel_sized}, "-bits sizes the indexes of -raw: it needs -raw"},
      // After the input's faults, as the packings of -raw.
      {{"-bits", "4", cut}, "unexpected end of file in the image data, at row 1 of 8"},
      {{"-bits", "4", "-planes", image}, "-planes packs the indexes of -raw: it needs -raw"},
  });
  // Alone, and where they have an effect, they are as they were.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-red", "3"}, {"-red", "2", "-green", "2", "-blue", "2", "-maxval", "1"}, {"-gray", "4", "-maxval", "3"},
           {"-palette", "bw", "-raw", "-bits", "8"}, {"-raw", "-bits", "8"}, {"-gray", "2", "-linear"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    std::vector<std::string> with_image = args;
    with_image.push_back(image);
    const run_result run = run_cubedither(with_image);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(run.out.empty());
  }
}
