#include <string>
#include <unordered_set>

#include "filter/palette.h"
#include "imagelib/image_reader.h"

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

}  // namespace

std::optional<dither_palette> read_palette(std::FILE* stream) {
  image_reader reader(stream);
  dither_palette palette;
  palette.maxval = reader.maxval();
  std::unordered_set<std::uint64_t, color_hash> seen;
  std::vector<rgb_pixel> segment(reader.segment_size());
  while (!reader.done()) {
    const std::span<rgb_pixel> piece(segment.data(), reader.next_piece(segment.size()));
    reader.read(piece);
    for (const rgb_pixel& p : piece) {
      const std::uint64_t key = std::uint64_t{p.red} << 32 | std::uint64_t{p.green} << 16 | p.blue;
      if (!seen.insert(key).second) continue;
      if (palette.colors.size() == largest_palette) return std::nullopt;
      palette.colors.push_back(p);
    }
  }
  return palette;
}

dither_palette load_palette(const char* path) {
  std::FILE* stream = nullptr;
  std::optional<dither_palette> palette;
  try {
    stream = pm_openr(path);
    palette = read_palette(stream);
  } catch (const pm_failure& failure) {
    if (stream != nullptr) std::fclose(stream);
    // The reader's reason, after the program's name.
    const std::string prefix = pm_progname() + ": ";
    const std::string& line = failure.line;
    const std::string reason = line.starts_with(prefix) ? line.substr(prefix.size()) : line;
    pm_error("palette %s: %s", path, reason.c_str());
  }
  pm_close(stream);
  if (!palette) pm_error("palette %s: more than %u colours", path, static_cast<unsigned>(largest_palette));
  return std::move(*palette);
}
