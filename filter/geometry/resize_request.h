// What -fit, -fill, -resize, -gravity and -background ask for.
#pragma once

#include <cstdint>
#include <optional>

#include "imagelib/transform/resize_geometry.h"
#include "imagelib/vorlix.h"

struct resize_request {
  resize_mode mode = resize_mode::none;
  const char* option = nullptr;  // the option that asked, as the reports name it
  std::uint32_t cols = 0;
  std::uint32_t rows = 0;
  gravity place = gravity::center;
  // At maxval 65535: -background's colour, or the palette's first.
  std::optional<rgb_pixel> background;
};

// Parses the value of a size option, "WxH" with W and H positive, into
// `request`; reports a malformed size, or one too large, naming `option`.
void parse_resize_size(const char* option, const char* text, resize_request& request);

// Parses -gravity's value; reports one it does not know.
gravity parse_gravity(const char* text);

// Parses -background's hex colour, at maxval 65535; reports a malformed one.
rgb_pixel parse_background(const char* text);
