// Palettes written as text, and the palettes known by name. All keep the
// order their colours are given in, which the output's indexes follow.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "imagelib/vorlix.h"

// A built-in palette: colours at maxval 255, in the order of the codes
// its panels' drivers read, and each colour's code where it is not its
// place (empty: every code is its place).
struct named_palette {
  const char* name;
  const char* description;
  std::vector<rgb_pixel> colors;
  std::vector<std::uint16_t> codes = {};
};

const std::vector<named_palette>& named_palettes();

// The palette of that name, or nullptr.
const named_palette* find_named_palette(std::string_view name);

// A line a palette: its name, what it is and its colours in hex (with
// "@CODE" where a code is not the colour's place); then a line on the
// entries of lists and files.
void print_named_palettes(std::FILE* stream);

// "#rrggbb", "rrggbb", "#rgb" or "rgb" (#abc is #aabbcc), in either case.
std::optional<rgb_pixel> parse_hex_color(std::string_view text);

// Colours at maxval 255, or the fault that stopped the parse (naming the
// colour or line where it lies). Entries COLOUR=OUTPUT@CODE also give
// `outputs` (one a colour) and `codes` (one a colour, none where an entry
// gives none) and `gives_outputs`; both stay empty when no entry has "="
// or "@".
struct palette_text_result {
  std::vector<rgb_pixel> colors;
  bool gives_outputs = false;
  std::vector<rgb_pixel> outputs;
  std::vector<std::optional<std::uint16_t>> codes;
  std::string fault;  // empty when the text was sound
};

// A comma-separated list of hex colours (or entries COLOUR[=OUTPUT][@CODE]),
// spaces allowed around them.
palette_text_result parse_color_list(std::string_view list);

// Whether an argument that names no file is meant as a colour list: it
// starts with "#", holds a comma, or is one hex colour or entry.
bool looks_like_color_list(std::string_view text);

// Whether a file's text is a GIMP palette ("GIMP Palette" on its first
// line), or one hex colour a line (its first line that holds anything is a
// hex colour).
bool is_gimp_palette(std::string_view text);
bool is_hex_file(std::string_view text);

// The colours of a GIMP palette or of a file of one hex colour (or entry)
// a line (blank lines, and in hex files lines starting ";" or "/",
// skipped). A GIMP colour whose name is "=RRGGBB@N", "=RRGGBB" or "@N"
// writes that output and code.
palette_text_result parse_palette_text(std::string_view text);
