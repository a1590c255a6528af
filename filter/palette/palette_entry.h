// An entry of a palette given as text, COLOUR[=OUTPUT][@CODE]: the colour
// the dither mixes (what the panel shows), the colour written in PNM and
// PNG output (COLOUR by default), and the code written by -raw and as the
// index of an indexed PNG (the entry's place by default).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "filter/palette/palette_file.h"
#include "imagelib/vorlix.h"

inline constexpr std::uint32_t largest_code = 255;

enum class entry_fault { none, color, output, no_code, large_code };

struct palette_entry {
  rgb_pixel color;
  std::optional<rgb_pixel> output;
  std::optional<std::uint16_t> code;
  entry_fault fault = entry_fault::none;
};

// The entry, or its fault.
palette_entry parse_palette_entry(std::string_view text);

// Whether the text carries an output or a code ("=" or "@").
bool has_entry_suffix(std::string_view text);

// What is wrong, as a line of a file says it ("not a hex colour", ...),
// and as an entry of a list says it ("is not a hex colour", ...).
const char* entry_fault_phrase(entry_fault fault);
const char* list_entry_fault_phrase(entry_fault fault);

// Gives `palette` what its entries write: each colour's output (`outputs`
// empty: the colour itself) and code (`codes` empty, or an entry without
// one: its place). Sets the colours written by code, a code without entry
// black, and each colour's code. The fault of two entries of one colour or
// of one code, or empty.
std::string give_outputs(dither_palette& palette, std::span<const rgb_pixel> outputs,
                         std::span<const std::optional<std::uint16_t>> codes);
