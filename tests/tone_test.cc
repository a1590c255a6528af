// The tone before the dither: the values the options take, the curves of
// -brightness and -gamma against values worked by hand, and the CIELAB
// round trip of -contrast and -saturation.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "filter/options.h"
#include "filter/tone/tone_plan.h"
#include "filter/tone/tone_settings.h"
#include "tests/test_support.h"

namespace {

tone_settings tone_of(std::uint32_t brightness, std::uint32_t gamma, std::uint32_t contrast,
                      std::uint32_t saturation) {
  return {brightness, gamma, contrast, saturation};
}

constexpr std::uint32_t unit = tone_unit;

// Every colour of a grid of `steps` samples a channel at `maxval`.
std::vector<rgb_pixel> color_grid(std::uint32_t maxval, std::uint32_t steps) {
  std::vector<rgb_pixel> colors;
  for (std::uint32_t r = 0; r < steps; ++r) {
    for (std::uint32_t g = 0; g < steps; ++g) {
      for (std::uint32_t b = 0; b < steps; ++b) {
        const auto at = [&](std::uint32_t k) {
          return static_cast<std::uint32_t>(std::uint64_t{k} * maxval / (steps - 1));
        };
        colors.push_back({at(r), at(g), at(b)});
      }
    }
  }
  return colors;
}

std::vector<rgb_pixel> toned(const tone_plan& plan, const std::vector<rgb_pixel>& colors) {
  std::vector<rgb_pixel> out(colors.size());
  tone_memos memos = memos_for(plan, 1);
  tone_pixels(plan, memos.workers[0], colors, out);
  return out;
}

std::string text_of(const rgb_pixel& p) {
  return std::to_string(p.red) + "," + std::to_string(p.green) + "," + std::to_string(p.blue);
}

}  // namespace

TEST(ToneValue, DecimalsFromZeroToAHundred) {
  const struct {
    const char* text;
    std::uint32_t millionths;
  } good[] = {{"1", unit},         {"1.3", 1300000}, {"0", 0},          {".8", 800000},
              {"2.", 2 * unit},    {"0.000001", 1},  {"100", 100 * unit}, {"100.000000", 100 * unit},
              {"007.50", 7500000}, {"1.000000", unit}};
  for (const auto& row : good) {
    std::uint32_t value = 12345;
    EXPECT_TRUE(read_tone_value(row.text, value)) << row.text;
    EXPECT_EQ(value, row.millionths) << row.text;
  }
  for (const char* text : {"", ".", "-1", "+1", "1e2", "0x1", " 1", "1 ", "1,5", "1.2.3", "100.000001",
                           "101", "1000000000000", "1.0000001", "nan", "inf", "1..", "..5"}) {
    std::uint32_t value = 12345;
    EXPECT_FALSE(read_tone_value(text, value)) << text;
    EXPECT_EQ(value, 12345u) << text;
  }
}

TEST(ToneValue, TheOptionsFromThreeLettersOn) {
  const auto shades = [](std::vector<std::string> args) {
    args.insert(args.begin(), "cubedither");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    run_settings settings;
    parse_options(static_cast<int>(args.size()), argv.data(), settings);
    return settings;
  };
  const auto parse = [&shades](std::vector<std::string> args) { return shades(std::move(args)).tone; };
  const tone_settings all = parse({"-sat", "1.3", "-con", "0.5", "-bri", "2", "-gam", "1.8"});
  EXPECT_EQ(all.saturation, 1300000u);
  EXPECT_EQ(all.contrast, 500000u);
  EXPECT_EQ(all.brightness, 2 * unit);
  EXPECT_EQ(all.gamma, 1800000u);
  const tone_settings full = parse({"-saturation", "0", "-contrast", "1", "-brightness", ".5", "-gamma", "3"});
  EXPECT_EQ(full.saturation, 0u);
  EXPECT_EQ(full.contrast, unit);
  EXPECT_EQ(full.brightness, 500000u);
  EXPECT_EQ(full.gamma, 3 * unit);
  EXPECT_FALSE(tone_applies(parse({"-sat", "1", "-con", "1.0", "-bri", "1.000000", "-gam", "01"})));
  EXPECT_FALSE(tone_applies(parse({})));
  // Two letters stay usage errors, as they were; a missing value is one.
  const std::string usage = std::string("usage: cubedither ") + usage_synopsis;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-sa", "1"}, {"-co", "1"}, {"-br", "1"}, {"-ga", "1"}, {"-sat"}, {"-gamma"},
           {"-saturations", "1"}, {"-gammas", "1"}}) {
    EXPECT_EQ(report_of([&] { parse(args); }), usage) << args[0];
  }
  // "-g", "-gr" and "-b" keep their meanings.
  EXPECT_EQ(shades({"-g", "3"}).green, 3u);
  EXPECT_EQ(shades({"-b", "3"}).blue, 3u);
}

TEST(ToneCurve, BrightnessAndGammaOnARamp) {
  // round(255 × encode(f(decode(v / 255)))), worked in Python, none within
  // 0.01 of a half.
  const struct {
    const char* name;
    tone_settings tone;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ramp;
  } table[] = {
      {"brightness 0.5", tone_of(500000, unit, unit, unit),
       {{0, 0}, {10, 5}, {50, 34}, {128, 92}, {200, 146}, {255, 188}}},
      {"gamma 2", tone_of(unit, 2 * unit, unit, unit),
       {{0, 0}, {1, 36}, {10, 66}, {50, 117}, {128, 181}, {200, 226}, {255, 255}}},
      {"gamma 0.5", tone_of(unit, 500000, unit, unit),
       {{0, 0}, {1, 0}, {10, 0}, {50, 3}, {128, 61}, {200, 156}, {255, 255}}},
      // Brightness first, clipped to white, then the gamma.
      {"brightness 2, gamma 1.8", tone_of(2 * unit, 1800000, unit, unit),
       {{0, 0}, {1, 34}, {10, 69}, {50, 128}, {128, 207}, {200, 255}, {255, 255}}},
      {"brightness 0", tone_of(0, unit, unit, unit), {{0, 0}, {128, 0}, {255, 0}}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    const tone_plan plan = plan_tone(row.tone, 255);
    ASSERT_FALSE(plan.lab);
    for (const auto& [in, out] : row.ramp) {
      EXPECT_EQ(plan.curve[in], out) << in;
      // Every channel takes the same curve.
      const std::vector<rgb_pixel> pixel = toned(plan, {{in, in, 255 - in}});
      EXPECT_EQ(pixel[0].red, out);
      EXPECT_EQ(pixel[0].green, out);
      EXPECT_EQ(pixel[0].blue, plan.curve[255 - in]);
    }
  }
  // 16 bits: 65535 × encode(decode(v / 65535)^(1/2)).
  const tone_plan deep = plan_tone(tone_of(unit, 2 * unit, unit, unit), 65535);
  EXPECT_EQ(deep.curve[1], 920u);        // 920.17
  EXPECT_EQ(deep.curve[1000], 13369u);   // 13369.44
  EXPECT_EQ(deep.curve[30000], 44597u);  // 44597.14
  EXPECT_EQ(deep.curve[65535], 65535u);
}

TEST(ToneCurve, EverySampleComesBackFromItsLight) {
  // The search that turns light back into samples undoes the decoding
  // exactly, so that a curve changes only what its factor changes.
  for (std::uint32_t maxval : {1u, 2u, 255u, 1000u, 65535u}) {
    const tone_plan plan = plan_tone(tone_of(unit, unit, unit, unit), maxval);
    for (std::uint32_t v = 0; v <= maxval; ++v) ASSERT_EQ(plan.curve[v], v) << v << " of " << maxval;
    EXPECT_EQ(sample_of_light(plan, -1.0), 0u);
    EXPECT_EQ(sample_of_light(plan, 2.0), maxval);
  }
}

TEST(ToneLab, NoSaturationGivesGreys) {
  for (std::uint32_t maxval : {255u, 65535u, 7u}) {
    SCOPED_TRACE(maxval);
    for (std::uint32_t contrast : {unit, 0u, 1500000u}) {
      const tone_plan plan = plan_tone(tone_of(unit, unit, contrast, 0), maxval);
      ASSERT_TRUE(plan.lab);
      const std::vector<rgb_pixel> colors = color_grid(maxval, maxval < 17 ? maxval + 1 : 17);
      const std::vector<rgb_pixel> out = toned(plan, colors);
      for (std::size_t i = 0; i < out.size(); ++i) {
        ASSERT_TRUE(out[i].red == out[i].green && out[i].green == out[i].blue)
            << text_of(colors[i]) << " gave " << text_of(out[i]);
      }
      // A grey keeps its lightness.
      if (contrast == unit) {
        const std::vector<rgb_pixel> greys = toned(plan, {{0, 0, 0}, {maxval, maxval, maxval}});
        EXPECT_EQ(text_of(greys[0]), "0,0,0");
        EXPECT_EQ(text_of(greys[1]), text_of({maxval, maxval, maxval}));
      }
    }
  }
  // No contrast either: every colour is the grey of L* = 50, whose light is
  // (66 / 116)^3 = 0.18419, sample 118.91 at 255.
  const tone_plan flat = plan_tone(tone_of(unit, unit, 0, 0), 255);
  for (const rgb_pixel& p : toned(flat, color_grid(255, 9))) EXPECT_EQ(text_of(p), "119,119,119");
}

TEST(ToneLab, TheRoundTripGivesEveryColourBack) {
  // A factor a millionth from 1 takes the round trip: each colour comes back
  // as it was at 8 bits, within one sample at 16 (the table of the cube
  // root is straight between its roots).
  for (std::uint32_t maxval : {255u, 65535u}) {
    for (const tone_settings& tone : {tone_of(unit, unit, unit, unit + 1), tone_of(unit, unit, unit + 1, unit)}) {
      const tone_plan plan = plan_tone(tone, maxval);
      const std::vector<rgb_pixel> colors = color_grid(maxval, 33);
      const std::vector<rgb_pixel> out = toned(plan, colors);
      const std::uint32_t slack = maxval == 255 ? 0 : 1;
      for (std::size_t i = 0; i < out.size(); ++i) {
        const auto near = [&](std::uint32_t a, std::uint32_t b) { return a + slack >= b && b + slack >= a; };
        ASSERT_TRUE(near(out[i].red, colors[i].red) && near(out[i].green, colors[i].green) &&
                    near(out[i].blue, colors[i].blue))
            << text_of(colors[i]) << " gave " << text_of(out[i]) << " at " << maxval;
      }
    }
  }
}

TEST(ToneLab, SaturationAndContrastMoveColoursTheirWay) {
  const tone_plan more = plan_tone(tone_of(unit, unit, unit, 2 * unit), 255);
  // A muted red gets redder, and its green and blue fall; pure colours clip.
  const std::vector<rgb_pixel> out = toned(more, {{180, 120, 120}, {255, 0, 0}, {128, 128, 128}});
  EXPECT_GT(out[0].red, 180u);
  EXPECT_LT(out[0].green, 120u);
  EXPECT_LT(out[0].blue, 120u);
  EXPECT_EQ(text_of(out[1]), "255,0,0");
  EXPECT_EQ(text_of(out[2]), "128,128,128");
  // Contrast darkens what is darker than L* = 50 and lightens the rest.
  const tone_plan steep = plan_tone(tone_of(unit, unit, 2 * unit, unit), 255);
  const std::vector<rgb_pixel> greys = toned(steep, {{60, 60, 60}, {200, 200, 200}, {255, 255, 255}});
  EXPECT_LT(greys[0].red, 60u);
  EXPECT_GT(greys[1].red, 200u);
  EXPECT_EQ(text_of(greys[2]), "255,255,255");
}

TEST(ToneLab, TheMemoGivesWhatEachColourGivesAlone) {
  // Colours that repeat and collide in the memo: each result is the one a
  // fresh memo gives.
  for (std::uint32_t maxval : {255u, 4095u}) {
    const tone_plan plan = plan_tone(tone_of(1200000, 1500000, 1300000, 1700000), maxval);
    std::vector<rgb_pixel> colors;
    std::uint64_t state = 0x2545F4914F6CDD1Dull;
    for (int i = 0; i < 100000; ++i) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      // Few values a channel, so that colours repeat.
      const auto sample = [&](int shift) {
        return static_cast<std::uint32_t>((state >> shift) % 41) * (maxval / 40);
      };
      colors.push_back({sample(0), sample(16), sample(32)});
    }
    const std::vector<rgb_pixel> out = toned(plan, colors);
    for (std::size_t i = 0; i < colors.size(); i += 331) {
      const std::vector<rgb_pixel> alone = toned(plan, {colors[i]});
      ASSERT_EQ(text_of(out[i]), text_of(alone[0])) << text_of(colors[i]);
    }
  }
}
