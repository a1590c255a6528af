// Linear light: sRGB-encoded samples (the IEC 61966-2-1 curve) decoded to
// the light they stand for, the same to the last bit on every platform.
#pragma once

#include <cstdint>
#include <vector>

// The linear value, 0 to 1, of an encoded value from 0 to 1.
double srgb_to_linear(double encoded);

// srgb_to_linear(v / maxval) for every v from 0 to maxval.
std::vector<double> linear_levels(std::uint32_t maxval);

// srgb_to_linear((v + 0.5) / maxval) for every v from 0 to maxval − 1: the
// light at which a sample rounds up from v to v + 1.
std::vector<double> linear_midpoints(std::uint32_t maxval);
