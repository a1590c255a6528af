// Palette entries that carry what they write: COLOUR[=OUTPUT][@CODE].
#include "filter/palette/palette_entry.h"

#include <algorithm>
#include <unordered_map>

#include "filter/palette/palette_text.h"

// Splits at the first '@', then at the first '=' before it, and checks the code, then the output,
// then the colour, returning at the first fault; "ff0000=00ff00@7" gives colour ff0000, output
// 00ff00 and code 7.
palette_entry parse_palette_entry(std::string_view text) {
  palette_entry entry;
  const std::size_t at = text.find('@');
  std::string_view colors = text.substr(0, at);
  if (at != std::string_view::npos) {
    const std::string_view digits = text.substr(at + 1);
    // Nine digits at most keep the value under 10^9, inside 32 bits, so "@300" is read as 300 and
    // refused as large_code rather than wrapping.
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      entry.fault = entry_fault::no_code;
      return entry;
    }
    std::uint32_t code = 0;
    for (char c : digits) code = code * 10 + static_cast<std::uint32_t>(c - '0');
    if (code > largest_code) {
      entry.fault = entry_fault::large_code;
      return entry;
    }
    entry.code = static_cast<std::uint16_t>(code);
  }
  // Only the text before '@' is searched, so an '=' after the code lands among the digits and
  // fails as no_code.
  const std::size_t equals = colors.find('=');
  if (equals != std::string_view::npos) {
    entry.output = parse_hex_color(colors.substr(equals + 1));
    if (!entry.output) {
      entry.fault = entry_fault::output;
      return entry;
    }
  }
  // With no '=', equals is npos and the whole text before '@' is the colour.
  const std::optional<rgb_pixel> color = parse_hex_color(colors.substr(0, equals));
  if (!color) {
    entry.fault = entry_fault::color;
    return entry;
  }
  entry.color = *color;
  return entry;
}

bool has_entry_suffix(std::string_view text) {
  return text.find_first_of("=@") != std::string_view::npos;
}

const char* entry_fault_phrase(entry_fault fault) {
  switch (fault) {
    case entry_fault::output: return "not a hex colour after =";
    case entry_fault::no_code: return "not a code (0 to 255) after @";
    case entry_fault::large_code: return "a code over 255";
    default: return "not a hex colour";
  }
}

const char* list_entry_fault_phrase(entry_fault fault) {
  switch (fault) {
    case entry_fault::output: return "has no hex colour after =";
    case entry_fault::no_code: return "has no code (0 to 255) after @";
    case entry_fault::large_code: return "has a code over 255";
    default: return "is not a hex colour";
  }
}

// A first pass refuses a repeated colour or code, naming both entries by their 1-based places;
// only then is written filled, by code.
std::string give_outputs(dither_palette& palette, std::span<const rgb_pixel> outputs,
                         std::span<const std::optional<std::uint16_t>> codes) {
  const std::size_t count = palette.colors.size();
  std::unordered_map<std::uint64_t, std::size_t> color_at;
  std::unordered_map<std::uint32_t, std::size_t> code_at;
  std::vector<std::uint16_t> code_of(count);
  std::uint32_t highest = 0;
  bool coded = false;
  for (std::size_t i = 0; i < count; ++i) {
    const auto [color, fresh] = color_at.emplace(color_key(palette.colors[i]), i);
    if (!fresh) {
      return "colours " + std::to_string(color->second + 1) + " and " + std::to_string(i + 1) +
             " are the same colour";
    }
    const bool given = i < codes.size() && codes[i];
    coded = coded || given;
    // An entry without a code takes its place: codes {5, none, none} give 5, 1 and 2, so written
    // has six colours, with codes 0, 3 and 4 black.
    const std::uint32_t code = given ? *codes[i] : static_cast<std::uint32_t>(i);
    const auto [other, fresh_code] = code_at.emplace(code, i);
    if (!fresh_code) {
      return "colours " + std::to_string(other->second + 1) + " and " + std::to_string(i + 1) +
             " have the same code " + std::to_string(code);
    }
    code_of[i] = static_cast<std::uint16_t>(code);
    highest = std::max(highest, code);
  }
  palette.written.assign(std::size_t{highest} + 1, rgb_pixel{0, 0, 0});
  for (std::size_t i = 0; i < count; ++i) {
    // outputs, when not empty, is read by entry place, not by code.
    palette.written[code_of[i]] = outputs.empty() ? palette.colors[i] : outputs[i];
  }
  // When no entry gave a code, palette.codes is left untouched.
  if (coded) palette.codes = std::move(code_of);
  return {};
}
