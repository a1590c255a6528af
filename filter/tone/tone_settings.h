// The tone of the pixels before the dither: -brightness and -gamma in
// linear light, -contrast and -saturation in CIELAB. Each is a decimal held
// exactly, in millionths, so that 1 is known to be 1.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t tone_unit = 1000000;  // 1, in millionths
inline constexpr std::uint32_t tone_most = 100 * tone_unit;

struct tone_settings {
  std::uint32_t brightness = tone_unit;  // linear light × F
  std::uint32_t gamma = tone_unit;       // linear light to the power 1 / G
  std::uint32_t contrast = tone_unit;    // L* about 50 × F
  std::uint32_t saturation = tone_unit;  // CIELAB chroma × F
};

// Whether any of the four changes the pixels; when none does, the run
// skips the stage and writes what it writes without them.
inline bool tone_applies(const tone_settings& tone) {
  return tone.brightness != tone_unit || tone.gamma != tone_unit || tone.contrast != tone_unit ||
         tone.saturation != tone_unit;
}

// Whether the CIELAB round trip is needed, rather than one curve a channel.
inline bool tone_in_lab(const tone_settings& tone) {
  return tone.contrast != tone_unit || tone.saturation != tone_unit;
}

// Reads a tone value: digits with at most one point ("1.3", "2", ".8",
// "0."), at most 6 of them after it, from 0 to 100; no sign, exponent or
// white space. False for any other text.
bool read_tone_value(const char* text, std::uint32_t& millionths);
