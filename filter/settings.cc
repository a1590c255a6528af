/*
 * Program-wide defaults: power 4, a 16-by-16 matrix, and no listing.
 */
#include "filter/dither.h"

std::uint32_t dither_power = 4;
bool debug_flag = false;
