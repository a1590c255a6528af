#include "filter/options.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "imagelib/vorlix.h"


bool read_unsigned(const char* text, std::uint32_t& value) {
  const auto is_space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
           c == '\r';
  };
  while (is_space(*text)) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  if (*text < '0' || *text > '9') return false;
  std::uint64_t magnitude = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    magnitude = std::min<std::uint64_t>(magnitude * 10 + (*text - '0'), UINT32_MAX);
  }
  const auto result = static_cast<std::uint32_t>(magnitude);
  value = negative ? 0u - result : result;
  return true;
}

namespace {

// A value keyword, tried in table order, and the setting it fills.
struct value_option {
  const char* keyword;
  std::size_t minimum;
  std::uint32_t* setting;
  bool* given = nullptr;  // set when the option is given
};

// A tone keyword, its setting, and whether 0 is out of its range.
struct tone_option {
  const char* keyword;
  std::uint32_t* setting;
  bool positive;
};

void read_tone_option(const tone_option& option, const char* text) {
  if (!read_tone_value(text, *option.setting) || (option.positive && *option.setting == 0)) {
    pm_error("%s %s: not a decimal %s (such as %s)", option.keyword, text,
             option.positive ? "above 0 and at most 100" : "from 0 to 100", option.positive ? "1.8" : "1.3");
  }
}

// -rotate's value: a quarter turn, a half or three quarters, clockwise.
std::uint32_t rotation_degrees(const char* text) {
  for (const std::uint32_t degrees : {90u, 180u, 270u}) {
    if (std::strcmp(text, std::to_string(degrees).c_str()) == 0) return degrees;
  }
  pm_error("-rotate %s: the turn is 90, 180 or 270 (degrees clockwise)", text);
}

}  // namespace

parsed_command parse_options(int argc, char** argv, run_settings& settings) {
  // The later keywords came after the first five, so each has a minimum
  // length that no spelling accepted before them reaches.
  const value_option value_options[] = {
      {"-dim", 1, &settings.power},
      {"-red", 1, &settings.red, &settings.given.red},
      {"-green", 1, &settings.green, &settings.given.green},
      {"-blue", 1, &settings.blue, &settings.given.blue},
      {"-maxval", 2, &settings.maxval, &settings.given.maxval},
      {"-bits", 3, &settings.bits, &settings.given.bits},
      {"-threads", 2, &settings.threads},
      {"-hold", 3, &settings.hold_limit},
  };
  // The tone keywords came later still: from three letters on, which no
  // keyword before them reaches.
  const tone_option tone_options[] = {
      {"-saturation", &settings.tone.saturation, false},
      {"-contrast", &settings.tone.contrast, false},
      {"-brightness", &settings.tone.brightness, false},
      {"-gamma", &settings.tone.gamma, true},
  };
  parsed_command parsed;
  int i = 1;
  while (i < argc && argv[i][0] == '-' && std::strcmp(argv[i], "-") != 0) {
    const char* arg = argv[i];
    // A value keyword matches only when an argument follows it.
    const auto value = std::find_if(
        std::begin(value_options), std::end(value_options), [&](const value_option& option) {
          return pm_keymatch(arg, option.keyword, option.minimum) && i + 1 < argc;
        });
    if (value != std::end(value_options)) {
      ++i;
      if (!read_unsigned(argv[i], *value->setting)) pm_usage(usage_synopsis);
      if (value->given != nullptr) *value->given = true;
    } else if (pm_keymatch(arg, "-debug", 6)) {
      settings.debug = true;
    } else if (pm_keymatch(arg, "-linear", 2)) {
      settings.linear = true;
    } else if (pm_keymatch(arg, "-alpha", 2)) {
      settings.keep_alpha = true;
    } else if (pm_keymatch(arg, "-bluenoise", 6)) {
      // From "-bluen" on: "-blue" and shorter stay the shade option's.
      settings.blue_noise = true;
    } else if (pm_keymatch(arg, "-palette", 3) && i + 1 < argc) {
      settings.palette = argv[++i];
    } else if (pm_keymatch(arg, "-png", 3)) {
      settings.png = true;
    } else if (pm_keymatch(arg, "-raw", 3)) {
      settings.raw = true;
    } else if (pm_keymatch(arg, "-fullscale", 2)) {
      settings.full_scale = true;
    } else if (pm_keymatch(arg, "-nolinear", 2)) {
      settings.no_linear = true;
    } else if (pm_keymatch(arg, "-gray", 4) && i + 1 < argc) {
      std::uint32_t shades = 0;
      if (!read_unsigned(argv[++i], shades)) pm_usage(usage_synopsis);
      settings.gray = shades;
    } else if (pm_keymatch(arg, "-planes", 3)) {
      // The packings of -raw came later: "-pl", "-in", "-ls" and "-bo"
      // were usage errors before them.
      settings.planes = true;
    } else if (pm_keymatch(arg, "-invert", 3)) {
      settings.invert = true;
    } else if (pm_keymatch(arg, "-lsbfirst", 3)) {
      settings.lsb_first = true;
    } else if (pm_keymatch(arg, "-bottomup", 3)) {
      settings.bottom_up = true;
    } else if (pm_keymatch(arg, "-help", 2) || std::strcmp(arg, "--help") == 0) {
      parsed.request = command_request::help;
      break;
    } else if (std::strcmp(arg, "--version") == 0) {
      parsed.request = command_request::version;
      break;
    } else if (pm_keymatch(arg, "-bmp", 3)) {
      // From "-bm" on: "-b" stays the blue shade option's.
      settings.bmp = true;
    } else if (pm_keymatch(arg, "-panel", 4) && i + 1 < argc) {
      // From "-pan" on: "-pa" stays -palette's.
      settings.panel = argv[++i];
    } else if (pm_keymatch(arg, "-preview", 3)) {
      settings.preview = true;
    } else if (const auto tone = std::find_if(std::begin(tone_options), std::end(tone_options),
                                              [&](const tone_option& option) {
                                                return pm_keymatch(arg, option.keyword, 4) && i + 1 < argc;
                                              });
               tone != std::end(tone_options)) {
      read_tone_option(*tone, argv[++i]);
    } else if (pm_keymatch(arg, "-fit", 4) && i + 1 < argc) {
      // The sizes came later: "-fi", "-res", "-grav" and "-ba" were usage
      // errors before them ("-re" is -red's, "-gra" -gray's).
      parse_resize_size("-fit", argv[++i], settings.resize);
    } else if (pm_keymatch(arg, "-fill", 4) && i + 1 < argc) {
      parse_resize_size("-fill", argv[++i], settings.resize);
    } else if (pm_keymatch(arg, "-resize", 4) && i + 1 < argc) {
      parse_resize_size("-resize", argv[++i], settings.resize);
    } else if (pm_keymatch(arg, "-gravity", 5) && i + 1 < argc) {
      settings.resize.place = parse_gravity(argv[++i]);
    } else if (pm_keymatch(arg, "-background", 3) && i + 1 < argc) {
      settings.resize.background = parse_background(argv[++i]);
    } else if (pm_keymatch(arg, "-noorient", 4)) {
      // From "-noo" on: "-no" stays -nolinear's.
      settings.no_orient = true;
    } else if (pm_keymatch(arg, "-batch", 4) && i + 1 < argc) {
      // From "-bat" on: "-b" stays the blue shade option's, "-ba" -background's.
      settings.batch = argv[++i];
    } else if (pm_keymatch(arg, "-rotate", 3) && i + 1 < argc) {
      // From "-ro" on: "-r" stays the red shade option's.
      settings.rotate = rotation_degrees(argv[++i]);
    } else {
      pm_usage(usage_synopsis);
    }
    ++i;
  }
  parsed.first_operand = i;
  return parsed;
}
