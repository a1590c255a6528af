// The program-wide settings: the matrix power and the listing flag, copied
// from the command line's settings for the run.
#pragma once

#include <cstdint>

extern std::uint32_t dither_power;  // the matrix side is 2 to this power
extern bool debug_flag;             // list the matrix on standard error
