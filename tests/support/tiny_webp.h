// Small WebP files for the malformed-input table: two real ones made by
// ImageMagick from the generator's picture, and animations wrapped around
// the lossless one, whose canvas and frame are spelt byte by byte.
#pragma once

#include <cstdint>
#include <string>

// gen_image 8 24 -pattern photo, lossy at quality 90 (226 bytes).
std::string tiny_lossy_webp();

// gen_image 4 3 -pattern photo, lossless (118 bytes).
std::string tiny_lossless_webp();

// An animation on a canvas of `cols` by `rows` whose one frame is the
// lossless 4 x 3 image at (left, top).
std::string webp_animation(std::uint32_t cols, std::uint32_t rows, std::uint32_t left = 0, std::uint32_t top = 0);
