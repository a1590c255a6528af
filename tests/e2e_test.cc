// The binary on real files and pipes: whole outputs, exact messages, and
// nothing on standard output whenever a run fails.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/run_program.h"
#include "tests/support/oversized_claim.h"

namespace {

const std::string data = TEST_DATA_DIR;
const std::string usage =
    "usage: cubedither [-dim <num>] [-red <num>] [-green <num>] [-blue <num>] "
    "[ppmfile]\n";
const std::string sample = data + "/defaults_3x2.ppm";
const std::string sample_out = data + "/defaults_3x2.out.ppm";

}  // namespace

TEST(EndToEnd, InputFromAPipeAFileAndDash) {
  const std::string expected = read_file(sample_out);
  run_options piped;
  piped.input = read_file(sample);
  const run_result from_pipe = run_cubedither({}, piped);
  EXPECT_EQ(from_pipe.status, 0);
  EXPECT_EQ(from_pipe.out, expected);

  const run_result named = run_cubedither({sample});
  EXPECT_EQ(named.status, 0);
  EXPECT_EQ(named.out, expected);

  const run_result dash = run_cubedither({"-"}, piped);
  EXPECT_EQ(dash.status, 0);
  EXPECT_EQ(dash.out, expected);

  run_options redirected;
  redirected.stdin_path = sample;
  EXPECT_EQ(run_cubedither({}, redirected).out, expected);

  const run_result pipeline = run_shell("cat '" + sample + "' | \"$CUBEDITHER\" | cat");
  EXPECT_EQ(pipeline.status, 0);
  EXPECT_EQ(pipeline.out, expected);
}

TEST(EndToEnd, OptionsTakeTheirValues) {
  // "-dim 3x" is power 3; a value given twice keeps the last; "-debug" may
  // stand anywhere among the options.
  const run_result a = run_cubedither({"-red", "5", "-dim", "3x", "-red", "2", sample});
  const run_result b = run_cubedither({"-d", "3", "-r", "2", "-g", "9", "-b", "5", sample});
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(a.out, b.out);
  EXPECT_NE(a.out, read_file(sample_out));
  const run_result c = run_cubedither({"-debug", "-dim", "0", sample});
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(c.err, "   0 \n");
}

TEST(EndToEnd, UsageErrors) {
  const std::vector<std::vector<std::string>> table = {
      {"-dim"}, {"-red"}, {"-green"}, {"-blue"}, {"-dim", "x"}, {"-x", sample},
      {"-deb", sample}, {"-dim", "-debug", sample}, {sample, sample},
      {sample, "-dim", "2"}, {"-", sample},
  };
  for (const auto& args : table) {
    SCOPED_TRACE(args[0]);
    expect_failure(run_cubedither(args), usage);
  }
}

TEST(EndToEnd, APatternMatchingSeveralFilesIsASurplusArgument) {
  const run_result result = run_shell("\"$CUBEDITHER\" '" + data + "'/*.ppm");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, usage);
}

TEST(EndToEnd, ReportsComeInTheOrderOfTheRun) {
  // The named file is opened before surplus arguments are looked at.
  expect_failure(run_cubedither({"/nonexistent/in.ppm", "extra"}),
                 "cubedither: cannot open /nonexistent/in.ppm: No such file or directory\n");
  // The reader's error comes before the shade check.
  run_options bad;
  bad.input = "P6 2 2 255\n";
  expect_failure(run_cubedither({"-red", "1"}, bad),
                 "cubedither: unexpected end of file in the image data, at row 1 of 2\n");
  // Shades before the power, red before green before blue.
  expect_failure(run_cubedither({"-dim", "16", "-green", "1", "-blue", "0", sample}),
                 "cubedither: too few shades for green, minimum of 2\n");
  expect_failure(run_cubedither({"-red", "0", sample}),
                 "cubedither: too few shades for red, minimum of 2\n");
  expect_failure(run_cubedither({"-blue", "1", sample}),
                 "cubedither: too few shades for blue, minimum of 2\n");
  expect_failure(
      run_cubedither({"-dim", "16", "-red", "65536", "-green", "65536", "-blue", "65536", sample}),
      "cubedither: Unable to allocate space for the color lookup table (65536 by 65536 by "
      "65536 pixels).\n");
  expect_failure(run_cubedither({"-dim", "16", sample}),
                 "cubedither: Dithering matrix power 16 is too large.  Must be <= 15\n");
  expect_failure(run_cubedither({"-dim", "-1", sample}),
                 "cubedither: Dithering matrix power -1 is too large.  Must be <= 15\n");
  expect_failure(run_cubedither({"-dim", "4294967296", sample}),
                 "cubedither: Dithering matrix power -1 is too large.  Must be <= 15\n");
}

TEST(EndToEnd, ReadFailures) {
  const std::string empty = temp_path("empty.ppm");
  write_file(empty, "");
  expect_failure(run_cubedither({empty}), "cubedither: the input is empty: no image to read\n");
  expect_failure(run_cubedither({data}), "cubedither: cannot open " + data + ": Is a directory\n");
  run_options closed;
  closed.close_stdin = true;
  const run_result no_stdin = run_cubedither({}, closed);
  EXPECT_EQ(no_stdin.status, 1);
  EXPECT_EQ(no_stdin.out, "");
  EXPECT_EQ(no_stdin.err, "cubedither: error reading the input: Bad file descriptor\n");
  // A claim far beyond a few bytes, from a file and a pipe.
  const std::string claim = "P6 " + far_claim().size + " 255\n" + std::string(100, '\0');
  const std::string claim_path = temp_path("claim.ppm");
  write_file(claim_path, claim);
  const std::string truncated =
      "cubedither: unexpected end of file in the image data, at row 1 of " + far_claim().rows + "\n";
  expect_failure(run_cubedither({claim_path}), truncated);
  run_options piped;
  piped.input = claim;
  expect_failure(run_cubedither({}, piped), truncated);
}

TEST(EndToEnd, DebugListsTheMatrixBeforeTheImage) {
  const run_result result = run_cubedither({"-dim", "2", "-debug", sample});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err,
            "   0    8    2   10 \n"
            "  12    4   14    6 \n"
            "   3   11    1    9 \n"
            "  15    7   13    5 \n");
  EXPECT_EQ(result.out, read_file(sample_out));
  // A failing run after the listing still writes nothing to standard output.
  const run_result full =
      run_shell("\"$CUBEDITHER\" -dim 1 -debug '" + sample + "' > /dev/full");
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "   0    2 \n   3    1 \n"
                      "cubedither: error writing the output: No space left on device\n");
}

TEST(EndToEnd, WriteFailuresAreReported) {
  run_options full;
  full.stdout_path = "/dev/full";
  expect_failure(run_cubedither({sample}, full),
                 "cubedither: error writing the output: No space left on device\n");
}

TEST(EndToEnd, AMatrixTooLargeForTheAddressSpaceIsReported) {
  if (!can_limit_memory() && sizeof(void*) == 8) {
    GTEST_SKIP() << "the sanitizer or emulator needs more address space than the limit";
  }
  // Power 15 asks for 2^30 cells of four bytes and 2^15 row references.
  const std::string bytes = sizeof(void*) == 8 ? "4295229440" : "4295098368";
  run_options limited;
  // A 32-bit build cannot even express the size; a 64-bit one is held to
  // less memory than that.
  if (sizeof(void*) == 8) limited.shell_prefix = "ulimit -v 1000000";
  expect_failure(run_cubedither({"-dim", "15", sample}, limited),
                 "cubedither: Out of memory.  Cannot allocate " + bytes +
                     " bytes for dithering matrix.\n");
}

TEST(EndToEnd, OutputFileIsAnImageOfTheInputsSize) {
  const std::string out = temp_path("out.ppm");
  const run_result result = run_shell("\"$CUBEDITHER\" < '" + data + "/two_shades_power1.ppm' > '" +
                                      out + "'");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(read_file(out).substr(0, 9), "P6\n4 2\n8\n");
  EXPECT_EQ(read_file(out).size(), 9u + 4 * 2 * 3);
}

TEST(EndToEnd, HelpAndVersionGoToStandardOutput) {
  for (const char* ask : {"-h", "-help", "--help"}) {
    SCOPED_TRACE(ask);
    const run_result help = run_cubedither({ask});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.substr(0, 18), "usage: cubedither ");
    EXPECT_NE(help.out.find("-maxval N"), std::string::npos);
  }
  const run_result version = run_cubedither({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(version.out.substr(0, 11), "cubedither ");
  // The formats this build reads and writes.
  std::string reads = "reads: PPM PGM PBM PAM BMP", writes = "writes: PPM PAM BMP";
#ifdef CUBEDITHER_PNG
  reads += " PNG";
  writes += " PNG";
#endif
#ifdef CUBEDITHER_JPEG
  reads += " JPEG";
#endif
#ifdef CUBEDITHER_TIFF
  reads += " TIFF";
#endif
#ifdef CUBEDITHER_WEBP
  reads += " WebP";
#endif
#ifdef CUBEDITHER_HEIC
  reads += " HEIC";  // Debian's libheif decodes HEVC
#endif
  EXPECT_EQ(version.out.substr(version.out.find('\n') + 1), reads + "\n" + writes + "\n");
}

// All 65536 levels of a 16-bit ramp, 1024 shades a channel and an output
// maxval of at most 1023: every shade keeps its own level.
TEST(EndToEnd, ADeeperOutputMaxvalKeepsEveryShade) {
  std::string ramp = "P5\n1024 64\n65535\n";
  for (std::uint32_t v = 0; v < 65536; ++v) {
    ramp += static_cast<char>(v >> 8);
    ramp += static_cast<char>(v & 255);
  }
  run_options pipe;
  pipe.input = ramp;
  // A cube of 1024³ colours takes 12 GiB of address space (never filled):
  // a 32-bit build has 1024 shades in red and green only.
  const bool large_address_space = sizeof(std::size_t) == 8;
  const std::string blue = large_address_space ? "1024" : "2";
  const run_result result = run_cubedither(
      {"-red", "1024", "-green", "1024", "-blue", blue, "-maxval", "1023", "-dim", "0"}, pipe);
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string header = "P6\n1024 64\n1023\n";
  ASSERT_EQ(result.out.substr(0, header.size()), header);
  ASSERT_EQ(result.out.size(), header.size() + 65536 * 6);
  for (std::size_t channel = 0; channel < (large_address_space ? 3u : 2u); ++channel) {
    std::vector<bool> seen(1024, false);
    for (std::size_t at = header.size() + 2 * channel; at < result.out.size(); at += 6) {
      const unsigned level = static_cast<unsigned char>(result.out[at]) << 8 |
                             static_cast<unsigned char>(result.out[at + 1]);
      ASSERT_LE(level, 1023u);
      seen[level] = true;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 1024) << "channel " << channel;
  }
  // Out of range, it is reported with the settings, after the input.
  expect_failure(run_cubedither({"-maxval", "0", sample}),
                 "cubedither: the output maxval 0 is out of range: it must be 1 to 65535\n");
  expect_failure(run_cubedither({"-maxval", "65536", "-red", "1", sample}),
                 "cubedither: the output maxval 65536 is out of range: it must be 1 to 65535\n");
  run_options truncated;
  truncated.input = "P6 2 2 255\n";
  expect_failure(run_cubedither({"-maxval", "0"}, truncated),
                 "cubedither: unexpected end of file in the image data, at row 1 of 2\n");
}

// A flat sRGB grey of 51 (20%) stands for 3.3% of full light: that is the
// share of white dots it gets in linear light, against 20% without.
TEST(EndToEnd, LinearLightMixesShadesByTheLightTheyGive) {
  run_options flat;
  flat.input = "P5 64 64 255\n" + std::string(64 * 64, static_cast<char>(51));
  for (const bool linear : {false, true}) {
    std::vector<std::string> args = {"-red", "2", "-green", "2", "-blue", "2"};
    if (linear) args.push_back("-linear");
    const run_result result = run_cubedither(args, flat);
    ASSERT_EQ(result.status, 0);
    const std::string header = "P6\n64 64\n1\n";
    ASSERT_EQ(result.out.substr(0, header.size()), header);
    std::size_t white = 0;
    for (std::size_t at = header.size(); at < result.out.size(); at += 3) {
      if (result.out[at] != 0) ++white;
    }
    const double share = static_cast<double>(white) / (64 * 64);
    if (linear) {
      EXPECT_GE(share, 0.030);
      EXPECT_LE(share, 0.037);
    } else {
      EXPECT_NEAR(share, 0.20, 0.005);
    }
  }
}

TEST(EndToEnd, BlueNoiseIsListedAndItsPowerChecked) {
  const run_result result = run_cubedither({"-bluenoise", "-dim", "6", "-debug", sample});
  EXPECT_EQ(result.status, 0);
  std::vector<bool> seen(4096, false);
  std::size_t lines = 0;
  for (std::size_t at = 0; at < result.err.size(); at += 5) {
    if (result.err[at] == '\n') {
      ++lines;
      ++at;
      if (at >= result.err.size()) break;
    }
    const unsigned v = static_cast<unsigned>(std::stoul(result.err.substr(at, 4)));
    ASSERT_LT(v, 4096u);
    EXPECT_FALSE(seen[v]) << v;
    seen[v] = true;
  }
  EXPECT_EQ(lines, 64u);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 4096);
  EXPECT_EQ(result.out.substr(0, 9), "P6\n3 2\n8\n");
  // "-bluen" is the shortest spelling; "-blue" stays the shade option.
  EXPECT_EQ(run_cubedither({"-bluen", "-d", "2", sample}).status, 0);
  expect_failure(run_cubedither({"-bluenoise", "-dim", "9", sample}),
                 "cubedither: the blue-noise matrix power 9 is out of range: it must be 1 to 8\n");
  expect_failure(run_cubedither({"-blue", "1", "-bluenoise", "-dim", "0", sample}),
                 "cubedither: too few shades for blue, minimum of 2\n");
}

namespace {

// A PAM of RGB_ALPHA pixels, maxval 255, from (r, g, b, a) quadruples.
std::string rgba_pam(std::uint32_t cols, std::uint32_t rows, const std::string& samples) {
  return "P7\nWIDTH " + std::to_string(cols) + "\nHEIGHT " + std::to_string(rows) +
         "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" + samples;
}

}  // namespace

TEST(EndToEnd, AlphaIsCompositedOverWhiteOrKeptAsAMask) {
  // A transparent black pixel becomes the cube's white; an opaque one stays.
  run_options two;
  two.input = rgba_pam(2, 1, std::string("\0\0\0\0\0\0\0\xff", 8));
  const run_result flat = run_cubedither({"-dim", "0"}, two);
  EXPECT_EQ(flat.status, 0);
  EXPECT_EQ(flat.out, "P6\n2 1\n8\n" + std::string("\x08\x08\x08\0\0\0", 6));

  // With -alpha a flat quarter alpha becomes a mask of only 0 and maxval,
  // opaque at a quarter of the pixels of each matrix tile.
  std::string quarter;
  for (int i = 0; i < 256; ++i) quarter += std::string("\xff\0\0\x40", 4);
  run_options field;
  field.input = rgba_pam(16, 16, quarter);
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-alpha"}, {"-alpha", "-red", "300", "-green", "300", "-blue", "2"}}) {
    SCOPED_TRACE(args.size());
    const run_result kept = run_cubedither(args, field);
    ASSERT_EQ(kept.status, 0);
    const std::string top = args.size() == 1 ? "8" : "255";
    const std::string header =
        "P7\nWIDTH 16\nHEIGHT 16\nDEPTH 4\nMAXVAL " + top + "\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    ASSERT_EQ(kept.out.substr(0, header.size()), header);
    ASSERT_EQ(kept.out.size(), header.size() + 16 * 16 * 4);
    std::size_t opaque = 0;
    for (std::size_t at = header.size(); at < kept.out.size(); at += 4) {
      EXPECT_EQ(kept.out[at], static_cast<char>(std::stoi(top)));  // red
      const auto a = static_cast<unsigned char>(kept.out[at + 3]);
      ASSERT_TRUE(a == 0 || a == std::stoul(top)) << int{a};
      if (a != 0) ++opaque;
    }
    EXPECT_EQ(opaque, 64u);
  }
  // An image without alpha is opaque everywhere.
  const run_result opaque = run_cubedither({"-alpha", "-dim", "0", sample});
  EXPECT_EQ(opaque.status, 0);
  EXPECT_EQ(opaque.out.substr(0, 7), "P7\nWIDT");
  EXPECT_EQ(opaque.out.back(), '\x08');
}
