// Palettes from images, from text files, by name and as lists.
#include "filter/palette/palette_file.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_set>

#include "filter/palette/palette_entry.h"
#include "filter/palette/palette_text.h"
#include "imagelib/memory_policy.h"
#include "imagelib/read/image_reader.h"
#include "imagelib/read/image_signature.h"

namespace {

// All 48 bits of a colour in the hash: the standard one keeps only the low
// 32 on 32-bit systems, where colours that differ in red alone would share
// a bucket.
struct color_hash {
  std::size_t operator()(std::uint64_t key) const {
    const std::uint64_t mixed = key * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(mixed >> 32 ^ mixed);
  }
};

// Distinct colours in the order they first come.
class distinct_colors {
 public:
  explicit distinct_colors(std::uint32_t maxval) { palette.maxval = maxval; }

  // False when the palette is already full and the colour is new.
  bool add(const rgb_pixel& p) {
    if (!seen.insert(color_key(p)).second) return true;
    if (palette.colors.size() == largest_palette) return false;
    palette.colors.push_back(p);
    return true;
  }

  dither_palette palette;

 private:
  std::unordered_set<std::uint64_t, color_hash> seen;
};

std::optional<dither_palette> distinct_of(const std::vector<rgb_pixel>& colors) {
  distinct_colors distinct(255);
  for (const rgb_pixel& c : colors) {
    if (!distinct.add(c)) return std::nullopt;
  }
  return std::move(distinct.palette);
}

// Text files of palettes are small; a file of more is read as an image.
constexpr std::size_t largest_text_palette = memory_policy::palette_text_largest_bytes;

// The whole of a seekable stream that is no image and at most
// largest_text_palette bytes, or nothing (the stream then rewound).
std::optional<std::string> palette_text_of(std::FILE* stream) {
  const long at = std::ftell(stream);
  if (at < 0 || std::fseek(stream, at, SEEK_SET) != 0) return std::nullopt;  // a pipe
  unsigned char start[signature_bytes];
  const std::size_t got = std::fread(start, 1, sizeof start, stream);
  if (std::fseek(stream, at, SEEK_SET) != 0) return std::nullopt;
  if (recognise_image({start, got}) != image_format::unknown) return std::nullopt;
  std::string text(largest_text_palette + 1, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), stream));
  std::fseek(stream, at, SEEK_SET);
  if (text.size() > largest_text_palette || !(is_gimp_palette(text) || is_hex_file(text))) {
    return std::nullopt;
  }
  return text;
}

[[noreturn]] void palette_fault(const char* path, const std::string& reason) {
  pm_error("palette %s: %s", path, reason.c_str());
}

[[noreturn]] void too_many_colors(const char* path) {
  pm_error("palette %s: more than %u colours", path, static_cast<unsigned>(largest_palette));
}

// A palette given as text: its colours, or the report of its fault. A
// colour given twice is dropped, unless the entries say what they write.
dither_palette from_text(const char* path, const palette_text_result& text) {
  if (!text.fault.empty()) palette_fault(path, text.fault);
  if (text.gives_outputs) {
    if (text.colors.size() > largest_palette) too_many_colors(path);
    dither_palette palette{text.colors, 255, {}, {}};
    const std::string fault = give_outputs(palette, text.outputs, text.codes);
    if (!fault.empty()) palette_fault(path, fault);
    return palette;
  }
  std::optional<dither_palette> palette = distinct_of(text.colors);
  if (!palette) too_many_colors(path);
  return std::move(*palette);
}

}  // namespace

std::optional<dither_palette> read_palette(std::FILE* stream) {
  image_reader reader(stream);
  distinct_colors distinct(reader.maxval());
  std::vector<rgb_pixel> segment(reader.segment_size());
  while (!reader.done()) {
    const std::span<rgb_pixel> piece(segment.data(), reader.next_piece(segment.size()));
    reader.read(piece);
    for (const rgb_pixel& p : piece) {
      if (!distinct.add(p)) return std::nullopt;
    }
  }
  return std::move(distinct.palette);
}

dither_palette load_palette(const char* path) {
  // A name or a list only where no file of that name exists.
  std::error_code error;
  if (std::strcmp(path, "-") != 0 && !std::filesystem::exists(path, error)) {
    if (const named_palette* named = find_named_palette(path)) {
      dither_palette palette{named->colors, 255, {}, {}};
      if (!named->codes.empty()) {
        const std::vector<std::optional<std::uint16_t>> codes(named->codes.begin(), named->codes.end());
        give_outputs(palette, {}, codes);
      }
      return palette;
    }
    if (looks_like_color_list(path)) return from_text(path, parse_color_list(path));
  }
  std::FILE* stream = nullptr;
  std::optional<std::string> text;
  std::optional<dither_palette> palette;
  try {
    stream = pm_openr(path);
    text = palette_text_of(stream);
    if (!text) palette = read_palette(stream);
  } catch (const pm_failure& failure) {
    if (stream != nullptr) std::fclose(stream);
    // The reader's reason, after the program's name.
    const std::string prefix = pm_progname() + ": ";
    const std::string& line = failure.line;
    palette_fault(path, line.starts_with(prefix) ? line.substr(prefix.size()) : line);
  }
  pm_close(stream);
  if (text) return from_text(path, parse_palette_text(*text));
  if (!palette) too_many_colors(path);
  return std::move(*palette);
}
