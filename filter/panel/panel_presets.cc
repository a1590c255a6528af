// The panels known by name. Codes, sizes and packings follow the drivers'
// sources; shown colours are published measurements where there are any,
// else the nominal colours.
#include "filter/panel/panel_presets.h"

namespace {

constexpr rgb_pixel hex(std::uint32_t rgb) { return {rgb >> 16, rgb >> 8 & 0xff, rgb & 0xff}; }

// Nominal and shown colours side by side, coded by place unless given.
panel_entry entry(std::uint32_t shown, std::uint32_t written, std::uint16_t code) {
  return {hex(shown), hex(written), code};
}

// N evenly spaced greys, darkest first at code 0: shown as written.
std::vector<panel_entry> greys(std::uint32_t levels) {
  std::vector<panel_entry> entries;
  for (std::uint32_t k = 0; k < levels; ++k) {
    const std::uint32_t g = k * 255 / (levels - 1);
    entries.push_back({{g, g, g}, {g, g, g}, static_cast<std::uint16_t>(k)});
  }
  return entries;
}

// ACeP 7-colour codes (Waveshare epd7in3f / epd5in65f, GxEPD2 7C): black 0,
// white 1, green 2, blue 3, red 4, yellow 5, orange 6; nominal colours as
// the Waveshare Python driver's quantising palette.
std::vector<panel_entry> acep(std::initializer_list<std::uint32_t> shown) {
  const std::uint32_t nominal[] = {0x000000, 0xffffff, 0x00ff00, 0x0000ff, 0xff0000, 0xffff00, 0xff8000};
  std::vector<panel_entry> entries;
  std::uint16_t code = 0;
  for (std::uint32_t s : shown) {
    entries.push_back(entry(s, nominal[code], code));
    ++code;
  }
  return entries;
}

// Spectra 6 codes (Waveshare epd7in3e / epd13in3e): black 0, white 1,
// yellow 2, red 3, blue 5, green 6, 4 unused. Shown colours measured on a
// 7.3" Spectra 6 panel (aitjcize/esp32-photoframe, docs/MEASURED_PALETTE.md).
std::vector<panel_entry> spectra6() {
  return {entry(0x020202, 0x000000, 0), entry(0xb3b6ab, 0xffffff, 1), entry(0xc9b800, 0xffff00, 2),
          entry(0x750a00, 0xff0000, 3), entry(0x002f6b, 0x0000ff, 5), entry(0x214528, 0x00ff00, 6)};
}

}  // namespace

const std::vector<panel_preset>& panel_presets() {
  static const std::vector<panel_preset> all = {
      // Waveshare epd7in3f.py getbuffer: two pixels a byte, the left one in
      // the high nibble. Shown colours: pimoroni inky's SATURATED palette
      // for the 7.3" AC073TC1A (inky_ac073tc1a.py).
      {"waveshare-7in3f", "7.3\" ACeP 7-colour: 4-bit codes, left pixel in the high nibble", 800, 480,
       acep({0x000000, 0xd9f2ff, 0x037c4c, 0x1b2ec6, 0xf55022, 0xffff44, 0xef792c}), panel_output::raw, 4},
      // Waveshare epd5in65f.py getbuffer, as the 7.3" F. Shown colours:
      // pimoroni inky's SATURATED palette for the UC8159 (inky_uc8159.py).
      {"waveshare-5in65f", "5.65\" ACeP 7-colour: 4-bit codes, left pixel in the high nibble", 600, 448,
       acep({0x393039, 0xffffff, 0x3a5b46, 0x3d3b5e, 0x9c484b, 0xd0be47, 0xb16a49}), panel_output::raw, 4},
      // Waveshare epd7in3e.py getbuffer: 4-bit codes, left pixel high.
      {"waveshare-7in3e", "7.3\" Spectra 6: 4-bit codes, left pixel in the high nibble", 800, 480,
       spectra6(), panel_output::raw, 4},
      // Waveshare epd13in3E.py: the whole 1200-pixel rows; its display
      // sends each row's left half to one controller, the right to the other.
      {"waveshare-13in3e", "13.3\" Spectra 6: 4-bit codes, left pixel in the high nibble", 1200, 1600,
       spectra6(), panel_output::raw, 4},
      // Waveshare epd7in5_V2.py: command 0x13 takes 1 = black, leftmost
      // pixel in the top bit.
      {"waveshare-7in5-v2", "7.5\" black and white: 1 bit, 1 black, leftmost pixel in the top bit", 800,
       480, {entry(0xffffff, 0xffffff, 0), entry(0x000000, 0x000000, 1)}, panel_output::raw, 1},
      // Waveshare EPD_7IN5B_V2_Display (C) and GxEPD2 3C writeImage: a black
      // plane, then a red one, each 0 where its ink is.
      {"waveshare-7in5b-v2", "7.5\" black, white, red: two 1-bit planes, black then red, 0 ink", 800, 480,
       {entry(0xffffff, 0xffffff, 0), entry(0x000000, 0x000000, 1), entry(0xff0000, 0xff0000, 2)},
       panel_output::raw, 1, true},
      // Inkplate10.cpp writePixel in 3-bit mode: a nibble a pixel holding
      // codes 0 (black) to 7 (white), the left pixel in the high nibble.
      {"inkplate10-3bit", "Inkplate 10, 3-bit mode: codes 0-7 a nibble, left pixel in the high nibble", 1200,
       825, greys(8), panel_output::raw, 4},
      // epdiy epd_draw_pixel: 0 black to 15 white, the left pixel in the low
      // nibble. epdiy has boards of many sizes: 1200 by 825 is the ED097TC2's.
      {"epdiy-16gray", "epdiy 16 greys: 4-bit codes, left pixel in the low nibble", 1200, 825, greys(16),
       panel_output::raw, 4, false, true},
      // TRMNL firmware parseBMPHeader: 800 by 480 at 1 bit, bottom-up, the
      // palette black then white.
      {"trmnl", "TRMNL: a 1-bit BMP, black then white in its palette", 800, 480, greys(2), panel_output::bmp},
  };
  return all;
}

const panel_preset* find_panel(std::string_view name) {
  for (const panel_preset& p : panel_presets()) {
    if (name == p.name) return &p;
  }
  return nullptr;
}

void print_panel_presets(std::FILE* stream) {
  for (const panel_preset& p : panel_presets()) {
    std::fprintf(stream, "%-18s %u by %u, %s\n", p.name, p.cols, p.rows, p.description);
  }
}
