// Panels known by name: the colours a panel shows (what the dither mixes),
// the colours and codes its driver takes, its size, and the packing of the
// buffer its driver reads.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "imagelib/vorlix.h"

// What the panel's driver reads by default: packed codes, or a BMP file.
enum class panel_output { raw, bmp };

struct panel_entry {
  rgb_pixel shown;    // as the panel shows it, mixed by the dither
  rgb_pixel written;  // the driver's nominal colour, written in PNM, PNG and BMP
  std::uint16_t code;
};

struct panel_preset {
  const char* name;
  const char* description;  // the panel and what its driver reads
  std::uint32_t cols;
  std::uint32_t rows;
  std::vector<panel_entry> entries;
  panel_output output = panel_output::raw;
  unsigned bits = 0;  // bits a code of -raw
  bool planes = false;
  bool lsb_first = false;
};

const std::vector<panel_preset>& panel_presets();

// The panel of that name, or nullptr.
const panel_preset* find_panel(std::string_view name);

// A line a panel: its name, size and what its driver reads.
void print_panel_presets(std::FILE* stream);
