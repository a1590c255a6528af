/*
 * Turns the resize options' text into a resize_request: a size "WxH", a gravity name, and a hex
 * background widened to maxval 65535. Each bad value is reported through pm_error, naming the
 * option and the text as given.
 */
#include "filter/geometry/resize_request.h"

#include <cstring>
#include <string_view>

#include "filter/palette/palette_text.h"

namespace {

// Digits to the end or to `stop`, as a positive number below 2^32; the
// place after them.
const char* read_side(const char* text, char stop, std::uint32_t& side) {
  // The value is checked after each digit, so the 64-bit sum never overflows. No digits, a zero,
  // or a character other than `stop` after the digits gives null, as "800x480px" does at the 'p'.
  std::uint64_t value = 0;
  const char* p = text;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + static_cast<std::uint64_t>(*p - '0');
    if (value > UINT32_MAX) return nullptr;
  }
  if (p == text || *p != stop || value == 0) return nullptr;
  side = static_cast<std::uint32_t>(value);
  return p;
}

}  // namespace

void parse_resize_size(const char* option, const char* text, resize_request& request) {
  std::uint32_t cols = 0;
  std::uint32_t rows = 0;
  const char* x = read_side(text, 'x', cols);
  if (x == nullptr || read_side(x + 1, '\0', rows) == nullptr) {
    pm_error("%s %s: the size must be WIDTHxHEIGHT, two positive numbers such as 800x480", option, text);
  }
  // The same option given twice takes the later size; two different size options are reported.
  if (request.mode != resize_mode::none && std::strcmp(request.option, option) != 0) {
    pm_error("%s and %s: the image can be sized only one way", request.option, option);
  }
  // Each side fits 32 bits, but their product may not: 65536x65536 is 2^32 pixels.
  if (std::uint64_t{cols} * rows > UINT32_MAX) {
    pm_error("%s %s: the output would be over 4294967295 pixels", option, text);
  }
  request.option = option;
  request.cols = cols;
  request.rows = rows;
  request.mode = std::strcmp(option, "-fit") == 0    ? resize_mode::fit
                 : std::strcmp(option, "-fill") == 0 ? resize_mode::fill
                                                     : resize_mode::exact;
}

gravity parse_gravity(const char* text) {
  const std::string_view name = text;
  if (name == "center" || name == "centre") return gravity::center;
  if (name == "north") return gravity::north;
  if (name == "south") return gravity::south;
  if (name == "east") return gravity::east;
  if (name == "west") return gravity::west;
  pm_error("-gravity %s: it must be north, south, east, west or center", text);
}

rgb_pixel parse_background(const char* text) {
  const std::optional<rgb_pixel> color = parse_hex_color(text);
  if (!color) pm_error("-background %s: not a hex colour (such as ffffff)", text);
  // Times 257 maps a channel of 0 to 255 onto 0 to 65535: 255 gives 65535, and 128 gives 32896.
  return {color->red * 257, color->green * 257, color->blue * 257};
}
