// The command line: option keywords and their numbers.
#pragma once

#include <cstdint>

// The synopsis usage errors show.
inline constexpr const char usage_synopsis[] =
    "[-dim <num>] [-red <num>] [-green <num>] [-blue <num>] [ppmfile]";

// The shade counts a run passes on; the power and the debug flag are
// program-wide settings.
struct shade_counts {
  std::uint32_t red = 5;
  std::uint32_t green = 9;
  std::uint32_t blue = 5;
};

// Reads an unsigned number as "%u" does: leading white space, one optional
// sign (a minus negates modulo 2^32), digits up to the first non-digit,
// the rest ignored. Digits beyond 4294967295 hold at 4294967295 before the
// sign applies. False when no digit is found.
bool read_unsigned(const char* text, std::uint32_t& value);

// Parses the options from argv[1] on into dither_power, debug_flag and
// `shades`; gives the index of the first argument that is not an option.
// Reports a usage error for an unknown option or a bad number.
int parse_options(int argc, char** argv, shade_counts& shades);
