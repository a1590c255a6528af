// The C library against the program: every status and its report, and
// the bytes of the library's results against the command line's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cubedither.h"
#include "tests/run_program.h"
#include "tests/support/test_image.h"

namespace {

using setting = std::pair<const char*, const char*>;

// A plan of `settings`, freed with the record.
struct plan_of {
  // Each call into the settings must succeed, but the plan's status is only recorded, so tests
  // that expect a refused plan can check it themselves.
  explicit plan_of(const std::vector<setting>& settings) {
    EXPECT_EQ(cubedither_settings_new(&made), CUBEDITHER_OK);
    for (const auto& [name, value] : settings) {
      EXPECT_EQ(cubedither_set(made, name, value), CUBEDITHER_OK) << name << ": " << cubedither_last_error();
    }
    // This is the constructor's last library call, so cubedither_last_error read right after
    // construction reports this call; PlansReportTheProgramsFaults relies on that.
    status = cubedither_plan_new(made, &plan);
  }
  // Plan first, then settings; either may be null after a failed step, and NullPointersAreReports
  // expects freeing null to be accepted.
  ~plan_of() {
    cubedither_plan_free(plan);
    cubedither_settings_free(made);
  }
  // Copies are deleted because two records would free the same plan and settings twice.
  plan_of(const plan_of&) = delete;
  plan_of& operator=(const plan_of&) = delete;

  // Tests use this handle directly to call cubedither_set and cubedither_plan_new with null
  // arguments.
  cubedither_settings* made = nullptr;
  cubedither_plan* plan = nullptr;
  cubedither_status status = CUBEDITHER_ERROR_OTHER;
};

// The command line's options for `settings`.
std::vector<std::string> options_of(const std::vector<setting>& settings) {
  std::vector<std::string> args;
  for (const auto& [name, value] : settings) {
    args.push_back(std::string("-") + name);
    // A null value adds no argument, so {"gray", "16"} gives "-gray" "16" while {"linear",
    // nullptr} gives "-linear" alone.
    if (value != nullptr) args.push_back(value);
  }
  return args;
}

// The samples of `image` in a caller's buffer: 1 byte each, or 2 in host
// order; with `alpha`, a fourth sample of each pixel from `alpha_of`.
std::vector<unsigned char> buffer_of(const test_image& image, unsigned bytes, bool alpha = false) {
  std::vector<unsigned char> out;
  std::size_t i = 0;
  for (const rgb_pixel& p : image.pixels) {
    std::vector<std::uint32_t> samples = {p.red, p.green, p.blue};
    // The alpha is (pixel index × 37) mod (maxval + 1), spread over the whole range; with maxval
    // 255, pixel 7 gets 259 mod 256 = 3.
    if (alpha) samples.push_back(static_cast<std::uint32_t>((i * 37) % (image.maxval + 1)));
    ++i;
    for (const std::uint32_t s : samples) {
      if (bytes == 1) {
        // The cast keeps only the low byte, so one-byte buffers suit only maxvals up to 255.
        out.push_back(static_cast<unsigned char>(s));
      } else {
        // memcpy of a uint16_t lays the sample out in the host's byte order; pam_of reads it back
        // the same way before swapping.
        const auto wide = static_cast<std::uint16_t>(s);
        unsigned char two[2];
        std::memcpy(two, &wide, 2);
        out.insert(out.end(), two, two + 2);
      }
    }
  }
  return out;
}

// The image as a PAM of RGB_ALPHA with the alpha of buffer_of.
std::string pam_of(const test_image& image) {
  // PAM samples are one byte up to maxval 255 and two big-endian bytes above that, so the
  // host-order buffer is rewritten for larger maxvals.
  const unsigned bytes = image.maxval > 255 ? 2 : 1;
  const std::vector<unsigned char> host = buffer_of(image, bytes, true);
  std::string body(host.begin(), host.end());
  if (bytes == 2) {
    // Each pair is read as a host-order uint16_t and written high byte first on any host; 1000
    // becomes 0x03 0xE8.
    for (std::size_t k = 0; k + 1 < body.size(); k += 2) {
      std::uint16_t v;
      std::memcpy(&v, body.data() + k, 2);
      body[k] = static_cast<char>(v >> 8);
      body[k + 1] = static_cast<char>(v & 0xff);
    }
  }
  // DEPTH 4 and RGB_ALPHA describe the four samples per pixel that buffer_of gives with alpha.
  return "P7\nWIDTH " + std::to_string(image.cols) + "\nHEIGHT " + std::to_string(image.rows) +
         "\nDEPTH 4\nMAXVAL " + std::to_string(image.maxval) + "\nTUPLTYPE RGB_ALPHA\nENDHDR\n" + body;
}

cubedither_image image_record(const test_image& image, const std::vector<unsigned char>& pixels, unsigned bytes,
                              unsigned channels = 3) {
  // The fields are, in order, pixels, width, height, stride (0 here, for packed rows), channels,
  // bits per sample and maxval, as BuffersAreChecked's reports show.
  return {pixels.data(), image.cols, image.rows, 0, channels, bytes * 8, image.maxval};
}

// The command line's output for `settings` plus `extra` on the file `input`.
std::string program_output(const std::vector<setting>& settings, const std::vector<std::string>& extra,
                           const std::string& input, const std::string& name) {
  const std::string path = temp_path(name);
  std::ofstream(path, std::ios::binary) << input;
  // Settings come first, then `extra`, and the input file's path is last.
  std::vector<std::string> args = options_of(settings);
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(path);
  const run_result result = run_cubedither(args);
  // A non-zero exit fails the test, yet the output is still returned and compared.
  EXPECT_EQ(result.status, 0) << result.err;
  return result.out;
}

std::string raw_of(const plan_of& p, const cubedither_image& image) {
  // Sized by cubedither_raw_size for the image's width and height; the dither must return OK into
  // exactly that room.
  std::string out(cubedither_raw_size(p.plan, image.width, image.height), '\0');
  EXPECT_EQ(cubedither_dither_raw(p.plan, &image, out.data(), out.size()), CUBEDITHER_OK) << cubedither_last_error();
  return out;
}

std::string indexes_of(const plan_of& p, const cubedither_image& image) {
  // One entry of cubedither_plan_index_bytes bytes per pixel; callers assert this is 1 before
  // comparing against the program's -raw -bits 8 output.
  std::string out(std::size_t{image.width} * image.height * cubedither_plan_index_bytes(p.plan), '\0');
  EXPECT_EQ(cubedither_dither_indexes(p.plan, &image, out.data(), out.size()), CUBEDITHER_OK)
      << cubedither_last_error();
  return out;
}

// The status and report of one setting.
struct setting_case {
  const char* name;
  const char* value;
  // The status cubedither_set must return; the message is compared only when that status is not
  // OK.
  cubedither_status status;
  std::string message;
};

TEST(Library, EachSettingIsCheckedAsItIsGiven) {
  const setting_case cases[] = {
      {"nosuch", nullptr, CUBEDITHER_ERROR_SETTING, "cubedither: -nosuch: no such setting"},
      {"pal", "epaper7", CUBEDITHER_ERROR_SETTING, "cubedither: -pal: no such setting"},
      {"png", nullptr, CUBEDITHER_ERROR_SETTING,
       "cubedither: -png: not a setting of the library (the call chosen gives the result's form)"},
      {"fit", "800x480", CUBEDITHER_ERROR_SETTING,
       "cubedither: -fit: not a setting of the library (the image is dithered at its own size)"},
      {"hold", "10", CUBEDITHER_ERROR_SETTING,
       "cubedither: -hold: not a setting of the library (the library's input is in memory)"},
      {"linear", "1", CUBEDITHER_ERROR_SETTING, "cubedither: -linear takes no value"},
      {"palette", nullptr, CUBEDITHER_ERROR_SETTING, "cubedither: -palette needs a value"},
      {"palette", "-", CUBEDITHER_ERROR_SETTING,
       "cubedither: -palette -: the library has no standard input to read a palette from"},
      {"gamma", "0", CUBEDITHER_ERROR_SETTING,
       "cubedither: -gamma 0: not a decimal above 0 and at most 100 (such as 1.8)"},
      {"red", "x", CUBEDITHER_ERROR_SETTING,
       "usage: cubedither [-dim <num>] [-red <num>] [-green <num>] [-blue <num>] [ppmfile]"},
      {"palette", "epaper7", CUBEDITHER_OK, ""},
      {"bluenoise", nullptr, CUBEDITHER_OK, ""},
      {"threads", "4", CUBEDITHER_OK, ""},
  };
  cubedither_settings* settings = nullptr;
  ASSERT_EQ(cubedither_settings_new(&settings), CUBEDITHER_OK);
  // One settings record takes every case in turn, so each refusal must leave it as it was for the
  // later cases and for the plan built at the end.
  for (const setting_case& c : cases) {
    SCOPED_TRACE(c.name);
    // SCOPED_TRACE names the setting, since "palette" appears three times.
    EXPECT_EQ(cubedither_set(settings, c.name, c.value), c.status);
    if (c.status != CUBEDITHER_OK) {
      EXPECT_EQ(cubedither_last_error(), c.message);
    }
  }
  // The refused settings left nothing behind: the plan is epaper7's.
  cubedither_plan* plan = nullptr;
  ASSERT_EQ(cubedither_plan_new(settings, &plan), CUBEDITHER_OK) << cubedither_last_error();
  EXPECT_EQ(cubedither_plan_color_count(plan), 7u);
  cubedither_plan_free(plan);
  cubedither_settings_free(settings);
}

TEST(Library, NullPointersAreReports) {
  EXPECT_EQ(cubedither_settings_new(nullptr), CUBEDITHER_ERROR_INPUT);
  EXPECT_STREQ(cubedither_last_error(), "cubedither: the settings' place is a null pointer");
  EXPECT_EQ(cubedither_set(nullptr, "linear", nullptr), CUBEDITHER_ERROR_INPUT);
  cubedither_plan* plan = nullptr;
  EXPECT_EQ(cubedither_plan_new(nullptr, &plan), CUBEDITHER_ERROR_INPUT);
  // A refused plan_new must leave the caller's pointer null.
  EXPECT_EQ(plan, nullptr);
  plan_of p({});
  ASSERT_EQ(p.status, CUBEDITHER_OK);
  // A null setting name is a setting error, unlike a null settings record, which is an input
  // error.
  EXPECT_EQ(cubedither_set(p.made, nullptr, nullptr), CUBEDITHER_ERROR_SETTING);
  EXPECT_EQ(cubedither_plan_new(p.made, nullptr), CUBEDITHER_ERROR_INPUT);
  unsigned char out[4];
  EXPECT_EQ(cubedither_dither_indexes(nullptr, nullptr, out, 4), CUBEDITHER_ERROR_INPUT);
  // Here the plan is real, so the report names the image as the null argument.
  EXPECT_EQ(cubedither_dither_indexes(p.plan, nullptr, out, 4), CUBEDITHER_ERROR_INPUT);
  EXPECT_STREQ(cubedither_last_error(), "cubedither: the image is a null pointer");
  const unsigned char pixel[3] = {1, 2, 3};
  const cubedither_image image = {pixel, 1, 1, 0, 3, 8, 0};
  // A null result pointer is refused even when the room is 0.
  EXPECT_EQ(cubedither_dither_raw(p.plan, &image, nullptr, 0), CUBEDITHER_ERROR_INPUT);
  EXPECT_EQ(cubedither_dither_colors(p.plan, &image, nullptr, 3), CUBEDITHER_ERROR_INPUT);
  EXPECT_STREQ(cubedither_last_error(), "cubedither: the result's room is a null pointer");
  EXPECT_EQ(cubedither_plan_colors(p.plan, nullptr, 225), CUBEDITHER_ERROR_INPUT);
  // Queries of no plan give nothing; freeing none is allowed.
  EXPECT_EQ(cubedither_plan_color_count(nullptr), 0u);
  EXPECT_EQ(cubedither_raw_size(nullptr, 1, 1), 0u);
  cubedither_plan_free(nullptr);
  cubedither_settings_free(nullptr);
}

TEST(Library, PlansReportTheProgramsFaults) {
  const struct {
    std::vector<setting> settings;
    cubedither_status status;
    std::string message;
  } cases[] = {
      {{{"palette", "epaper7"}, {"gray", "3"}}, CUBEDITHER_ERROR_SETTING,
       "cubedither: -gray and -palette: the output can be only one of them"},
      {{{"panel", "waveshare-7in3e"}, {"palette", "bw"}}, CUBEDITHER_ERROR_SETTING,
       "cubedither: -panel and -palette: the panel gives the palette"},
      {{{"palette", "epaper7"}, {"red", "3"}}, CUBEDITHER_ERROR_SETTING,
       "cubedither: -red and -palette: the palette gives the colours, not the cube's shades"},
      {{{"red", "0"}}, CUBEDITHER_ERROR_SETTING, "cubedither: too few shades for red, minimum of 2"},
      {{{"dim", "16"}}, CUBEDITHER_ERROR_SETTING, "cubedither: Dithering matrix power 16 is too large.  Must be <= 15"},
      {{{"palette", "/nonexistent/p.gpl"}}, CUBEDITHER_ERROR_PALETTE,
       "cubedither: palette /nonexistent/p.gpl: cannot open /nonexistent/p.gpl: No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    plan_of p(c.settings);
    // Every setting in the case was accepted on its own by cubedither_set; the conflict or fault
    // appears only at plan_new, which leaves the plan null.
    EXPECT_EQ(p.status, c.status);
    EXPECT_EQ(cubedither_last_error(), c.message);
    EXPECT_EQ(p.plan, nullptr);
    // The command line reports the same.
    std::vector<std::string> args = options_of(c.settings);
    // The command line gets the same options, -raw and a 4 by 3 test image, and must fail with the
    // library's report plus a newline.
    args.push_back("-raw");
    run_options input;
    input.input = make_test_image(4, 3, 255).file();
    expect_failure(run_cubedither(args, input), c.message + "\n");
  }
}

TEST(Library, BuffersAreChecked) {
  plan_of p(std::vector<setting>{{"palette", "epaper7"}});
  ASSERT_EQ(p.status, CUBEDITHER_OK);
  // 4 by 3 pixels × 4 channels × 2 bytes is room for the largest record any case describes; the
  // buffer is zeros but for one sample.
  std::vector<unsigned char> pixels(4 * 3 * 4 * 2, 0);
  // With 3 one-byte channels, byte 5 is the blue sample of row 0, column 1, which the maxval 100
  // case reports as 200.
  pixels[5] = 200;
  // This record is 4 by 3 RGB at 8 bits: it needs 12 index bytes, 36 colour bytes and, for
  // epaper7, 6 raw bytes.
  const cubedither_image good = {pixels.data(), 4, 3, 0, 3, 8, 0};
  std::vector<unsigned char> out(12);
  const struct {
    cubedither_image image;
    std::size_t room;
    std::string message;
  } cases[] = {
      {{nullptr, 4, 3, 0, 3, 8, 0}, 12, "cubedither: the image's pixels are a null pointer"},
      {{pixels.data(), 0, 3, 0, 3, 8, 0}, 12, "cubedither: the image has no pixels (a width or height of 0)"},
      {{pixels.data(), 4, 3, 0, 2, 8, 0}, 12, "cubedither: the image's channels are 3 (RGB) or 4 (RGBA)"},
      {{pixels.data(), 4, 3, 0, 3, 12, 0}, 12, "cubedither: the image's samples are of 8 or 16 bits"},
      {{pixels.data(), 4, 3, 0, 3, 8, 256}, 12, "cubedither: the image's maxval is above its samples' range"},
      {{pixels.data(), 4, 3, 11, 3, 8, 0}, 12, "cubedither: the image's stride is less than a row's bytes"},
      {{pixels.data(), 4, 3, SIZE_MAX / 2, 3, 8, 0}, 12, "cubedither: the image does not fit in memory"},
      {{pixels.data(), 4, 3, 0, 3, 8, 100}, 12, "cubedither: row 0, column 1: sample 200 is above the maxval 100"},
      {good, 11, "cubedither: the result takes 12 bytes; its room has 11"},
  };
  // Each case has one fault, and every report is an input error from cubedither_dither_indexes;
  // with a stride of SIZE_MAX / 2 across 3 rows, the image's span is beyond any buffer and is
  // reported as not fitting in memory.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(cubedither_dither_indexes(p.plan, &c.image, out.data(), c.room), CUBEDITHER_ERROR_INPUT);
    EXPECT_EQ(cubedither_last_error(), c.message);
  }
  // Too little room is reported with the size of each call's own result form.
  EXPECT_EQ(cubedither_dither_raw(p.plan, &good, out.data(), 5), CUBEDITHER_ERROR_INPUT);
  EXPECT_STREQ(cubedither_last_error(), "cubedither: the result takes 6 bytes; its room has 5");
  EXPECT_EQ(cubedither_dither_colors(p.plan, &good, out.data(), 12), CUBEDITHER_ERROR_INPUT);
  EXPECT_STREQ(cubedither_last_error(), "cubedither: the result takes 36 bytes; its room has 12");
  // One byte per pixel, 12 in all, is enough, so each earlier refusal came from its fault alone.
  EXPECT_EQ(cubedither_dither_indexes(p.plan, &good, out.data(), 12), CUBEDITHER_OK);
}

TEST(Library, PackingFaultsAreTheProgramsAtTheDither) {
  plan_of p(std::vector<setting>{{"palette", "epaper7"}, {"bits", "2"}});
  ASSERT_EQ(p.status, CUBEDITHER_OK);
  const test_image image = make_test_image(4, 3, 255);
  const std::vector<unsigned char> pixels = buffer_of(image, 1);
  const cubedither_image record = image_record(image, pixels, 1);
  // The plan builds even though 2 bits cannot hold 7 colours; its raw size is 0, and the fault is
  // reported only when dithering.
  EXPECT_EQ(cubedither_raw_size(p.plan, 4, 3), 0u);
  unsigned char out[64];
  EXPECT_EQ(cubedither_dither_raw(p.plan, &record, out, sizeof out), CUBEDITHER_ERROR_SETTING);
  EXPECT_STREQ(cubedither_last_error(), "cubedither: -bits 2: 2 bits hold 4 colours, not 7");
  // A panel plan takes only the panel's size, so the 4 by 3 image is refused at the dither with
  // the program's message.
  plan_of panel(std::vector<setting>{{"panel", "waveshare-7in3e"}});
  EXPECT_EQ(cubedither_dither_raw(panel.plan, &record, out, sizeof out), CUBEDITHER_ERROR_SETTING);
  EXPECT_STREQ(cubedither_last_error(),
               "cubedither: -panel waveshare-7in3e: the image is 4 by 3; the panel takes 800 by 480");
}

// Settings whose packed results are compared with -raw's, and the size of
// the image they are compared on.
struct raw_case {
  std::vector<setting> settings;
  std::uint32_t cols;
  std::uint32_t rows;
};

// Panel cases use 800 by 480, the size the panels take; the others use 67 by 41, where neither
// dimension is a multiple of 8.
const raw_case raw_cases[] = {
    {{}, 67, 41},
    {{{"red", "6"}, {"green", "6"}, {"blue", "6"}, {"linear", nullptr}, {"dim", "3"}}, 67, 41},
    {{{"gray", "16"}}, 67, 41},
    {{{"gray", "2"}, {"bluenoise", nullptr}, {"invert", nullptr}}, 67, 41},
    {{{"palette", "epaper7"}}, 67, 41},
    {{{"palette", "epaper7"}, {"gamma", "1.8"}, {"saturation", "1.3"}, {"lsbfirst", nullptr}}, 67, 41},
    {{{"palette", "#000000=#000@0,#ffffff@1,#2f8a3c=#0f0@2,#ff0000@4"}, {"bits", "4"}}, 67, 41},
    {{{"palette", "bwr"}, {"planes", nullptr}, {"bottomup", nullptr}, {"nolinear", nullptr}}, 67, 41},
    {{{"panel", "waveshare-7in3e"}}, 800, 480},
    {{{"panel", "waveshare-7in5b-v2"}, {"threads", "3"}}, 800, 480},
};

TEST(Library, PackedResultsAreTheProgramsRaw) {
  int n = 0;
  for (const raw_case& c : raw_cases) {
    const test_image image = make_test_image(c.cols, c.rows, 255);
    SCOPED_TRACE(testing::PrintToString(options_of(c.settings)));
    plan_of p(c.settings);
    ASSERT_EQ(p.status, CUBEDITHER_OK) << cubedither_last_error();
    const std::vector<unsigned char> pixels = buffer_of(image, 1);
    // Each case writes its own temporary file: raw0, raw1 and so on.
    const std::string expected = program_output(c.settings, {"-raw"}, image.file(), "raw" + std::to_string(n++));
    // The raw size must equal the program's output length before the bytes are compared.
    EXPECT_EQ(cubedither_raw_size(p.plan, c.cols, c.rows), expected.size());
    // EXPECT_TRUE on == reports only the expression on failure, not the long byte strings.
    EXPECT_TRUE(raw_of(p, image_record(image, pixels, 1)) == expected);
  }
}

TEST(Library, IndexesAreTheProgramsBytes) {
  const std::vector<setting> cases[] = {
      {}, {{"palette", "epaper7"}}, {{"palette", "#000@0,#fff@3,#f00@1"}}, {{"gray", "4"}, {"linear", nullptr}}};
  const test_image image = make_test_image(53, 29, 255);
  const std::vector<unsigned char> pixels = buffer_of(image, 1);
  int n = 0;
  for (const auto& settings : cases) {
    SCOPED_TRACE(testing::PrintToString(options_of(settings)));
    plan_of p(settings);
    ASSERT_EQ(p.status, CUBEDITHER_OK) << cubedither_last_error();
    // Every palette here has few enough colours for one byte per index, so the program's -raw
    // -bits 8 bytes serve as the expected indexes.
    ASSERT_EQ(cubedither_plan_index_bytes(p.plan), 1u);
    const std::string expected =
        program_output(settings, {"-raw", "-bits", "8"}, image.file(), "indexes" + std::to_string(n++));
    EXPECT_TRUE(indexes_of(p, image_record(image, pixels, 1)) == expected);
  }
}

// The samples of a PNM body (after its header), in host order.
std::vector<std::uint16_t> pnm_samples(const std::string& file, std::uint32_t maxval) {
  std::size_t at = 0;
  // Skips the magic number, width, height and maxval, each after its leading whitespace; the
  // increment after the loop then skips the one whitespace byte that ends the header.
  for (int fields = 0; fields < 4; ++fields) {
    while (std::isspace(static_cast<unsigned char>(file[at]))) ++at;
    while (!std::isspace(static_cast<unsigned char>(file[at]))) ++at;
  }
  ++at;
  std::vector<std::uint16_t> samples;
  // Above maxval 255 each sample is two bytes, high byte first as PNM stores them; 0x03 0xE8 gives
  // 1000.
  for (; at < file.size(); at += maxval > 255 ? 2 : 1) {
    const auto hi = static_cast<unsigned char>(file[at]);
    samples.push_back(maxval > 255 ? static_cast<std::uint16_t>(hi << 8 | static_cast<unsigned char>(file[at + 1]))
                                   : hi);
  }
  return samples;
}

std::vector<std::uint16_t> colors_of(const plan_of& p, const cubedither_image& image) {
  // The library writes three samples per pixel, each of cubedither_plan_sample_bytes bytes.
  const unsigned bytes = cubedither_plan_sample_bytes(p.plan);
  std::vector<unsigned char> out(std::size_t{image.width} * image.height * 3 * bytes);
  EXPECT_EQ(cubedither_dither_colors(p.plan, &image, out.data(), out.size()), CUBEDITHER_OK) << cubedither_last_error();
  std::vector<std::uint16_t> samples(out.size() / bytes);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (bytes == 1) {
      samples[i] = out[i];
    } else {
      // Two-byte results are read in host order, so matching pnm_samples' big-endian decode
      // requires the library to write host-order samples.
      std::memcpy(&samples[i], out.data() + 2 * i, 2);
    }
  }
  return samples;
}

TEST(Library, ColoursAreThoseOfThePrograms16BitPpm) {
  // The cube of 125,000 colours is not indexed: colours are its only result.
  const std::vector<setting> cases[] = {
      {{"red", "50"}, {"green", "50"}, {"blue", "50"}}, {{"palette", "epaper7"}}, {{"maxval", "1000"}}};
  // A 16-bit source at maxval 65535, given to the library as two-byte host-order samples.
  const test_image image = make_test_image(61, 23, 65535);
  const std::vector<unsigned char> pixels = buffer_of(image, 2);
  int n = 0;
  for (const auto& settings : cases) {
    SCOPED_TRACE(testing::PrintToString(options_of(settings)));
    plan_of p(settings);
    ASSERT_EQ(p.status, CUBEDITHER_OK) << cubedither_last_error();
    const std::string ppm = program_output(settings, {}, image.file(), "colors" + std::to_string(n++));
    // The program's PPM is decoded at the plan's own maxval, which differs between cases, such as
    // 1000 for -maxval 1000.
    EXPECT_EQ(colors_of(p, image_record(image, pixels, 2)), pnm_samples(ppm, cubedither_plan_maxval(p.plan)));
  }
  plan_of big(cases[0]);
  // The library's queries agree: the cube is not indexed, has no index bytes, and an index result
  // is refused even for one pixel with room to spare.
  EXPECT_EQ(cubedither_plan_indexed(big.plan), 0);
  EXPECT_EQ(cubedither_plan_index_bytes(big.plan), 0u);
  unsigned char room[8];
  const cubedither_image one = {pixels.data(), 1, 1, 0, 3, 16, 0};
  EXPECT_EQ(cubedither_dither_indexes(big.plan, &one, room, sizeof room), CUBEDITHER_ERROR_INPUT);
}

TEST(Library, SixteenBitsAndAlphaAreReadAsTheProgramReadsThem) {
  // 16-bit samples at their own maxval, and alpha composited over white.
  for (const std::uint32_t maxval : {255u, 1023u, 65535u}) {
    SCOPED_TRACE(maxval);
    const test_image image = make_test_image(45, 31, maxval);
    // 1023 tests two-byte samples below their full 16-bit range.
    const unsigned bytes = maxval > 255 ? 2 : 1;
    const std::vector<setting> settings = {{"palette", "epaper7"}};
    plan_of p(settings);
    const std::vector<unsigned char> rgb = buffer_of(image, bytes);
    const std::vector<unsigned char> rgba = buffer_of(image, bytes, true);
    const std::string opaque = program_output(settings, {"-raw"}, image.file(), "opaque");
    // The clear run reads a PAM carrying the same alpha pattern as rgba, so the RGBA result has
    // its own program reference.
    const std::string clear = program_output(settings, {"-raw"}, pam_of(image), "clear.pam");
    EXPECT_TRUE(raw_of(p, image_record(image, rgb, bytes)) == opaque);
    EXPECT_TRUE(raw_of(p, image_record(image, rgba, bytes, 4)) == clear);
    // The alpha must change some output, or the RGBA comparison would not distinguish compositing
    // from ignoring alpha.
    EXPECT_FALSE(opaque == clear);
  }
}

TEST(Library, RowsKeepTheirPlaceInBandsAndStrides) {
  const test_image image = make_test_image(37, 50, 255);
  const std::vector<unsigned char> pixels = buffer_of(image, 1);
  plan_of p(std::vector<setting>{{"palette", "pico8"}, {"bluenoise", nullptr}});
  const std::string whole = indexes_of(p, image_record(image, pixels, 1));
  // Bands of 7 rows, last first, each read from a buffer of wider rows.
  const std::size_t row_bytes = std::size_t{image.cols} * 3;
  // 37 × 3 = 111 pixel bytes per row plus 5 padding bytes filled with 0xee, which must not affect
  // the result.
  const std::size_t stride = row_bytes + 5;
  std::string bands(whole.size(), '\0');
  // 49 / 7 * 7 + 7 = 56, and the decrement before use makes the tops 49, 42, …, 0; the first band
  // holds only row 49, as 50 − 49 = 1.
  for (std::uint32_t band_top = 49 / 7 * 7 + 7; band_top > 0;) {
    band_top -= 7;
    const std::uint32_t top = band_top;
    const std::uint32_t count = std::min<std::uint32_t>(7, image.rows - top);
    std::vector<unsigned char> band(stride * count, 0xee);
    for (std::uint32_t r = 0; r < count; ++r) {
      std::memcpy(band.data() + r * stride, pixels.data() + (top + r) * row_bytes, row_bytes);
    }
    const cubedither_image record = {band.data(), image.cols, count, stride, 3, 8, 0};
    // The band's top row is passed, so its rows are dithered as in the whole image; the indexes
    // land at offset top × 37 in `bands`.
    ASSERT_EQ(cubedither_dither_rows(p.plan, &record, top, CUBEDITHER_RESULT_INDEXES,
                                     bands.data() + std::size_t{top} * image.cols, std::size_t{count} * image.cols),
              CUBEDITHER_OK)
        << cubedither_last_error();
  }
  EXPECT_TRUE(bands == whole);
}

TEST(Library, ColourTablesAreThoseWritten) {
  plan_of p(std::vector<setting>{{"palette", "#000@0,#fff@3,#f00@1"}});
  ASSERT_EQ(p.status, CUBEDITHER_OK);
  // By code: code 2, which no entry has, is black.
  EXPECT_EQ(cubedither_plan_color_count(p.plan), 4u);
  // Room for 4 entries of 3 samples; the room counts entries, not samples, as the refusal of 3
  // shows.
  std::vector<std::uint16_t> table(12);
  EXPECT_EQ(cubedither_plan_colors(p.plan, table.data(), 3), CUBEDITHER_ERROR_INPUT);
  EXPECT_STREQ(cubedither_last_error(), "cubedither: the colour table has 4 entries; its room has 3");
  ASSERT_EQ(cubedither_plan_colors(p.plan, table.data(), 4), CUBEDITHER_OK);
  // Entries follow the codes 0 to 3 at maxval 255: black, red, the unused code's black, then
  // white.
  EXPECT_EQ(table, (std::vector<std::uint16_t>{0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255}));
  EXPECT_EQ(cubedither_plan_maxval(p.plan), 255u);
  plan_of cube(std::vector<setting>{{"red", "2"}, {"green", "2"}, {"blue", "2"}});
  EXPECT_EQ(cubedither_plan_color_count(cube.plan), 8u);
  // The least maxval that holds the shades exactly, as the program's PPM has.
  EXPECT_EQ(cubedither_plan_maxval(cube.plan), 1u);
  // The cube's 8 entries do not fit a room of 4.
  ASSERT_EQ(cubedither_plan_colors(cube.plan, table.data(), 4), CUBEDITHER_ERROR_INPUT);
  EXPECT_EQ(std::string(cubedither_version()).empty(), false);
}

TEST(Library, APlanServesManyImagesOnManyThreads) {
  // Large enough for workers; the thread count changes no byte.
  const test_image large = make_test_image(512, 300, 255);
  const test_image small = make_test_image(33, 17, 255);
  const std::vector<unsigned char> large_pixels = buffer_of(large, 1);
  const std::vector<unsigned char> small_pixels = buffer_of(small, 1);
  plan_of one(std::vector<setting>{{"palette", "epaper7"}, {"threads", "1"}});
  plan_of four(std::vector<setting>{{"palette", "epaper7"}, {"threads", "4"}});
  const std::string large_raw = raw_of(one, image_record(large, large_pixels, 1));
  const std::string small_raw = raw_of(one, image_record(small, small_pixels, 1));
  EXPECT_TRUE(raw_of(four, image_record(large, large_pixels, 1)) == large_raw);
  // Each thread counts its runs that return OK and equal the single-thread bytes; all four threads
  // share the plan `four`.
  std::vector<int> same(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int k = 0; k < 3; ++k) {
        // (t + k) % 2 alternates the images in each thread, and threads 0 and 2 start on the large
        // image while 1 and 3 start on the small one.
        const bool big = (t + k) % 2 == 0;
        const test_image& image = big ? large : small;
        const cubedither_image record = image_record(image, big ? large_pixels : small_pixels, 1);
        std::string out(cubedither_raw_size(four.plan, image.cols, image.rows), '\0');
        if (cubedither_dither_raw(four.plan, &record, out.data(), out.size()) == CUBEDITHER_OK &&
            out == (big ? large_raw : small_raw)) {
          ++same[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Three matching runs per thread.
  EXPECT_EQ(same, (std::vector<int>{3, 3, 3, 3}));
}

}  // namespace

namespace {

TEST(Library, KeptTablesGiveWhatFreshPlansGive) {
  // Plans of other matrices and images of other sizes in turn: each plan
  // keeps its last image's tables, and the process has one matrix.
  const std::vector<setting> settings[] = {
      {{"palette", "epaper7"}, {"dim", "2"}}, {{"gray", "4"}, {"bluenoise", nullptr}}, {{"dim", "5"}}};
  const test_image images[] = {make_test_image(40, 30, 255), make_test_image(41, 30, 255)};
  std::vector<std::vector<unsigned char>> pixels;
  for (const test_image& image : images) pixels.push_back(buffer_of(image, 1));
  // fresh[s][i] holds plan s's indexes for image i, from a plan that dithered only that one image.
  std::string fresh[3][2];
  for (int s = 0; s < 3; ++s) {
    for (int i = 0; i < 2; ++i) {
      plan_of p(settings[s]);
      fresh[s][i] = indexes_of(p, image_record(images[i], pixels[i], 1));
    }
  }
  plan_of a(settings[0]), b(settings[1]), c(settings[2]);
  const plan_of* plans[] = {&a, &b, &c};
  // The order returns to each plan after other plans have run and switches it between widths 40
  // and 41; every step must still equal the fresh result.
  const int order[][2] = {{0, 0}, {1, 0}, {0, 0}, {2, 1}, {0, 1}, {1, 0}, {1, 1}, {2, 1}, {0, 0}, {2, 0}};
  for (const auto& [s, i] : order) {
    SCOPED_TRACE(testing::Message() << "plan " << s << ", image " << i);
    EXPECT_TRUE(indexes_of(*plans[s], image_record(images[i], pixels[i], 1)) == fresh[s][i]);
    // The fresh result must also equal the command line's -raw -bits 8 output for the same
    // settings and image.
    const std::string expected = program_output(settings[s], {"-raw", "-bits", "8"}, images[i].file(), "kept");
    EXPECT_TRUE(fresh[s][i] == expected);
  }
}

}  // namespace
