// Palettes written as text: hex colours in a list or a file of one a line,
// GIMP palettes, and the palettes known by name.
#include "filter/palette/palette_text.h"

#include <cctype>
#include <cstring>

#include "filter/palette/palette_entry.h"

namespace {

// Gives a hex digit's value from 0 to 15, and -1 for any other character, which callers take as a
// bad colour.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Returns a copy rather than a view so that callers can keep it as a std::string. The cast to
// unsigned char keeps bytes above 0x7f valid for std::isspace.
std::string trimmed(std::string_view text) {
  std::size_t first = 0, last = text.size();
  while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
  while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
  return std::string(text.substr(first, last - first));
}

// Text from the input as a report may show it: bytes outside printable
// ASCII become "?", and it is cut short.
std::string shown(std::string_view text) {
  // Keeps at most the first 40 bytes; shorter text is kept whole. Where char is signed, bytes
  // above 0x7f are negative, so the `c < 0x20` test also turns them into "?".
  std::string out(text.substr(0, 40));
  for (char& c : out) {
    if (c < 0x20 || c > 0x7e) c = '?';
  }
  return out;
}

constexpr rgb_pixel gray(std::uint32_t g) { return {g, g, g}; }

// Splits 24 bits into channels; for example 0xff8000 gives red 255, green 128 and blue 0. Red is
// not masked, so the value must fit in 24 bits, as every caller here gives.
rgb_pixel from_hex(std::uint32_t rgb) { return {rgb >> 16, rgb >> 8 & 0xff, rgb & 0xff}; }

std::vector<rgb_pixel> from_hex_list(std::initializer_list<std::uint32_t> list) {
  std::vector<rgb_pixel> colors;
  for (std::uint32_t rgb : list) colors.push_back(from_hex(rgb));
  return colors;
}

// Spreads `levels` greys from 0 to 255 with rounding down, so `levels` must be at least 2 (the
// divisor is levels − 1). For example, 4 gives 0, 85, 170 and 255.
std::vector<rgb_pixel> evenly(std::uint32_t levels) {
  std::vector<rgb_pixel> colors;
  for (std::uint32_t k = 0; k < levels; ++k) colors.push_back(gray(k * 255 / (levels - 1)));
  return colors;
}

// Uses six levels a channel in steps of 51 (0 to 255), with red in the outer loop, so colour 36r +
// 6g + b has channel levels r, g and b.
std::vector<rgb_pixel> web216() {
  std::vector<rgb_pixel> colors;
  for (std::uint32_t r = 0; r < 6; ++r) {
    for (std::uint32_t g = 0; g < 6; ++g) {
      for (std::uint32_t b = 0; b < 6; ++b) colors.push_back({r * 51, g * 51, b * 51});
    }
  }
  return colors;
}

// The 7-colour (ACeP) panels' codes: black 0, white 1, green 2, blue 3,
// red 4, yellow 5, orange 6.
const std::vector<rgb_pixel> acep7 =
    from_hex_list({0x000000, 0xffffff, 0x00ff00, 0x0000ff, 0xff0000, 0xffff00, 0xff8000});

// The Spectra 6 panels' codes: black 0, white 1, yellow 2, red 3, blue 5,
// green 6; 4 is never written.
const std::vector<rgb_pixel> spectra6 =
    from_hex_list({0x000000, 0xffffff, 0xffff00, 0xff0000, 0x0000ff, 0x00ff00});
// Parallel to spectra6, giving each colour's code by place: code 4 is skipped, so blue, at place
// 4, writes code 5.
const std::vector<std::uint16_t> spectra6_codes = {0, 1, 2, 3, 5, 6};

// Adds an entry to the result, with its output and code once any entry
// has one.
void add_entry(palette_text_result& result, const palette_entry& entry) {
  // The first entry with an output or a code switches the result to carrying outputs. Earlier
  // entries are then backfilled with their own colour as output and no code, so from then on
  // outputs and codes stay as long as colors.
  if (!result.gives_outputs && (entry.output || entry.code)) {
    result.gives_outputs = true;
    result.outputs = result.colors;
    result.codes.assign(result.colors.size(), std::nullopt);
  }
  result.colors.push_back(entry.color);
  if (!result.gives_outputs) return;
  result.outputs.push_back(entry.output.value_or(entry.color));
  result.codes.push_back(entry.code);
}

}  // namespace

// Built once, on the first call, as a function-local static that is never changed afterwards, so
// the pointers that find_named_palette returns stay valid for the whole run.
const std::vector<named_palette>& named_palettes() {
  static const std::vector<named_palette> all = {
      {"bw", "black and white", evenly(2)},
      {"gray4", "4 greys", evenly(4)},
      {"gray16", "16 greys", evenly(16)},
      {"epaper6", "Spectra 6 e-paper: black, white, yellow, red, blue, green", spectra6,
       spectra6_codes},
      {"epaper7", "7-colour (ACeP) e-paper: black, white, green, blue, red, yellow, orange", acep7},
      {"bwr", "three-colour e-paper: white, black, red", from_hex_list({0xffffff, 0x000000, 0xff0000})},
      {"bwy", "three-colour e-paper: white, black, yellow",
       from_hex_list({0xffffff, 0x000000, 0xffff00})},
      {"cga16", "the 16 colours of CGA",
       from_hex_list({0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500,
                      0xaaaaaa, 0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff,
                      0xffff55, 0xffffff})},
      {"pico8", "the 16 colours of the PICO-8 fantasy console",
       from_hex_list({0x000000, 0x1d2b53, 0x7e2553, 0x008751, 0xab5236, 0x5f574f, 0xc2c3c7,
                      0xfff1e8, 0xff004d, 0xffa300, 0xffec27, 0x00e436, 0x29adff, 0x83769c,
                      0xff77a8, 0xffccaa})},
      {"web216", "the 216 web-safe colours, red slowest", web216()},
  };
  return all;
}

// Matches the name exactly, case included, and returns nullptr when no palette has it.
const named_palette* find_named_palette(std::string_view name) {
  for (const named_palette& p : named_palettes()) {
    if (name == p.name) return &p;
  }
  return nullptr;
}

// Prints each colour as #rrggbb. A code is added as "@N" only where it differs from the colour's
// place; for example, Spectra 6's blue prints "#0000ff@5".
void print_named_palettes(std::FILE* stream) {
  for (const named_palette& p : named_palettes()) {
    std::fprintf(stream, "%-8s %s:", p.name, p.description);
    for (std::size_t i = 0; i < p.colors.size(); ++i) {
      const rgb_pixel& c = p.colors[i];
      std::fprintf(stream, " #%02x%02x%02x", c.red, c.green, c.blue);
      if (!p.codes.empty() && p.codes[i] != i) std::fprintf(stream, "@%u", unsigned{p.codes[i]});
    }
    std::fputc('\n', stream);
  }
  std::fputs("An entry of a list or hex file is COLOUR[=OUTPUT][@CODE]: COLOUR is mixed, "
             "OUTPUT written (COLOUR by default), CODE written by -raw and indexed PNG "
             "(its place by default).\n",
             stream);
}

// Accepts one optional leading '#', then exactly 3 or 6 hex digits; any other length or character
// gives nothing.
std::optional<rgb_pixel> parse_hex_color(std::string_view text) {
  if (!text.empty() && text[0] == '#') text.remove_prefix(1);
  if (text.size() != 3 && text.size() != 6) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    const int d = hex_digit(c);
    if (d < 0) return std::nullopt;
    value = value << 4 | static_cast<std::uint32_t>(d);
  }
  if (text.size() == 3) {
    // #abc is #aabbcc.
    const std::uint32_t r = value >> 8, g = value >> 4 & 0xf, b = value & 0xf;
    // Multiplying by 17 repeats the digit, so 0xa becomes 0xaa, which is 170.
    return rgb_pixel{r * 17, g * 17, b * 17};
  }
  return from_hex(value);
}

// Splits on commas and trims each item. Colours are numbered from 1 for reports. The first faulty
// item stops the parse, and the result keeps the colours read before it. An empty item, such as
// after a trailing comma, is reported as "(nothing)" when it is a fault.
palette_text_result parse_color_list(std::string_view list) {
  palette_text_result result;
  std::size_t number = 1;
  for (;;) {
    const std::size_t comma = list.find(',');
    const std::string item = trimmed(list.substr(0, comma));
    const palette_entry entry = parse_palette_entry(item);
    if (entry.fault != entry_fault::none) {
      result.fault = "colour " + std::to_string(number) + " of the list " +
                     list_entry_fault_phrase(entry.fault) + ": " +
                     (item.empty() ? std::string("(nothing)") : shown(item));
      return result;
    }
    add_entry(result, entry);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
    ++number;
  }
  return result;
}

// Any leading '#' or any comma counts as a list without parsing. Otherwise the whole text must
// parse as one entry.
bool looks_like_color_list(std::string_view text) {
  if (text.starts_with('#') || text.find(',') != std::string_view::npos) return true;
  return parse_palette_entry(text).fault == entry_fault::none;
}

// The header must open the text exactly: leading blanks or a blank first line make it not a GIMP
// palette.
bool is_gimp_palette(std::string_view text) { return text.starts_with("GIMP Palette"); }

// Blank lines are skipped, and only the first non-blank line decides. A first line starting with
// ';' or '/' therefore makes this false, although parse_palette_text would skip such a line.
bool is_hex_file(std::string_view text) {
  // The first line that holds anything is a hex colour.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string line = trimmed(text.substr(0, end));
    // An entry's colour, before any "=" or "@".
    if (!line.empty()) {
      // When the line has neither '=' nor '@', find_first_of gives npos and substr keeps the whole
      // line.
      return parse_hex_color(std::string_view(line).substr(0, line.find_first_of("=@"))).has_value();
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return false;
}

// Counts every line, blank ones included, so faults name the line as numbered in the file. Whether
// the text is a GIMP palette is decided once, from its start.
palette_text_result parse_palette_text(std::string_view text) {
  palette_text_result result;
  const bool gimp = is_gimp_palette(text);
  std::size_t number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t end = text.find('\n');
    const std::string line = trimmed(text.substr(0, end));
    // Drops the line and its newline before any `continue`, so every path moves on through the
    // text.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Only records the fault; each caller returns right after, leaving the colours read so far.
    const auto fail = [&](const std::string& what) {
      result.fault = "line " + std::to_string(number) + ": " + what + ": " + shown(line);
    };
    if (line.empty()) continue;
    if (gimp) {
      // The header, its Name: and Columns: lines, and comments; then
      // "R G B name" a line, each 0 to 255.
      if (number == 1 || line[0] == '#' || line.starts_with("Name:") ||
          line.starts_with("Columns:")) {
        continue;
      }
      unsigned long rgb[3];
      const char* p = line.c_str();
      for (unsigned long& v : rgb) {
        while (*p == ' ' || *p == '\t') ++p;
        // Requires a digit first, because strtoul would also accept a sign; with "-1", for
        // example, it wraps to a huge value instead of failing.
        if (!std::isdigit(static_cast<unsigned char>(*p))) {
          fail("not three numbers");
          return result;
        }
        char* after = nullptr;
        v = std::strtoul(p, &after, 10);
        // The digit count also rejects text such as "0255", whose value passes but which has four
        // digits.
        if (v > 255 || after - p > 3) {
          fail("a number above 255");
          return result;
        }
        p = after;
      }
      // The third number must end the line or be followed by a blank, so "12 34 56x" fails.
      if (*p != '\0' && *p != ' ' && *p != '\t') {
        fail("not three numbers");
        return result;
      }
      palette_entry entry;
      // A name "=RRGGBB@N", "=RRGGBB" or "@N" gives the output and code.
      const std::string name = trimmed(p);
      if (name.starts_with('=') || name.starts_with('@')) {
        // The "000" prefix gives parse_palette_entry a placeholder colour to read before the
        // output and code; the colour is overwritten below. The name is cut at its first blank, so
        // "=ff0000 red" parses as "=ff0000".
        entry = parse_palette_entry("000" + name.substr(0, name.find_first_of(" \t")));
        if (entry.fault != entry_fault::none) {
          fail(entry_fault_phrase(entry.fault));
          return result;
        }
      }
      entry.color = {static_cast<std::uint32_t>(rgb[0]), static_cast<std::uint32_t>(rgb[1]),
                     static_cast<std::uint32_t>(rgb[2])};
      add_entry(result, entry);
      continue;
    }
    // In plain files ';' and '/' start comments, whereas '#' starts a colour; in GIMP palettes '#'
    // is the comment sign.
    if (line[0] == ';' || line[0] == '/') continue;  // comments some palette files carry
    const palette_entry entry = parse_palette_entry(line);
    if (entry.fault != entry_fault::none) {
      fail(entry_fault_phrase(entry.fault));
      return result;
    }
    add_entry(result, entry);
  }
  // A text of only blanks, comments or headers gives the "no colours" fault.
  if (result.colors.empty()) result.fault = "no colours";
  return result;
}
