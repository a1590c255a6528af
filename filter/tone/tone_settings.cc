/*
 * Parses a tone value into exact millionths: a whole part and up to six fraction digits, scaled
 * and then range-checked.
 */
#include "filter/tone/tone_settings.h"

bool read_tone_value(const char* text, std::uint32_t& millionths) {
  std::uint64_t whole = 0;
  std::uint64_t fraction = 0;
  int whole_digits = 0;
  int fraction_digits = 0;
  const char* c = text;
  for (; *c >= '0' && *c <= '9'; ++c, ++whole_digits) {
    whole = whole * 10 + static_cast<std::uint64_t>(*c - '0');
    // Stopping past 100 also keeps a long run of digits from overflowing.
    if (whole > 100) return false;
  }
  if (*c == '.') {
    for (++c; *c >= '0' && *c <= '9'; ++c, ++fraction_digits) {
      if (fraction_digits == 6) return false;
      fraction = fraction * 10 + static_cast<std::uint64_t>(*c - '0');
    }
  }
  if (*c != '\0' || whole_digits + fraction_digits == 0) return false;
  // E.g. ".8" gives fraction 8, scaled to 800000.
  for (int k = fraction_digits; k < 6; ++k) fraction *= 10;
  const std::uint64_t value = whole * tone_unit + fraction;
  // E.g. "100.5" is 100500000, above tone_most.
  if (value > tone_most) return false;
  millionths = static_cast<std::uint32_t>(value);
  return true;
}
