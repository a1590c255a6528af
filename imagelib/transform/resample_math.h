// The arithmetic of resampling whose results decide output bytes: the sRGB
// curve both ways and the kernels, from the basic operations only, which
// IEEE arithmetic rounds alike on every platform (the build keeps fused
// multiply-adds and x87's extended precision out; the C library's pow and
// sin differ between platforms in the last bit).
#pragma once

#include <cstdint>
#include <vector>

// sin(pi x), by a series on x reduced to [-1/2, 1/2].
double sin_pi(double x);

// The kernels, of support 3 and 2.
double lanczos3(double x);
double mitchell(double x);

// Linear light of the sRGB code c of maxval m, and back, both in [0, 1].
double srgb_decode(double encoded);
double srgb_encode(double linear);

// Linear light of each code 0 to `maxval` at 16 bits (65535 is white).
std::vector<std::uint16_t> linear_codes(std::uint32_t maxval);

// The sRGB code at maxval 65535 of each 16-bit linear value; built once.
const std::vector<std::uint16_t>& srgb_codes16();
