#include "filter/options.h"

#include <algorithm>
#include <cstring>

#include "filter/dither.h"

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
  std::uint32_t* setting;
};

}  // namespace

int parse_options(int argc, char** argv, shade_counts& shades) {
  const value_option value_options[] = {
      {"-dim", &dither_power},
      {"-red", &shades.red},
      {"-green", &shades.green},
      {"-blue", &shades.blue},
  };
  int i = 1;
  while (i < argc && argv[i][0] == '-' && std::strcmp(argv[i], "-") != 0) {
    bool matched = false;
    for (const value_option& option : value_options) {
      // A value keyword matches only when an argument follows it.
      if (pm_keymatch(argv[i], option.keyword, 1) && i + 1 < argc) {
        ++i;
        if (!read_unsigned(argv[i], *option.setting)) pm_usage(usage_synopsis);
        matched = true;
        break;
      }
    }
    if (!matched) {
      if (!pm_keymatch(argv[i], "-debug", 6)) pm_usage(usage_synopsis);
      debug_flag = true;
    }
    ++i;
  }
  return i;
}
