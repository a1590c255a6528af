// Rewrites the PNG on standard input for the fuzz seeds: each row of a
// non-interlaced image filtered by the given filter type (or row r by type
// r % 5, with "each"), and the image data cut into chunks of N bytes with
// an empty chunk after the first (N of 0: one chunk).
//   png_seed keep|0|1|2|3|4|each N < in.png > out.png
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/png_chunks.h"
#include "tests/support/png_filter.h"

namespace {

// The rows as they are, from the rows filtered as the file has them.
std::vector<std::uint8_t> unfiltered(const std::vector<std::uint8_t>& raw, std::size_t line, std::size_t bpp) {
  std::vector<std::uint8_t> rows;
  std::vector<std::uint8_t> prior(line, 0);
  for (std::size_t at = 0; at + line + 1 <= raw.size(); at += line + 1) {
    std::vector<std::uint8_t> row(raw.begin() + static_cast<std::ptrdiff_t>(at + 1),
                                  raw.begin() + static_cast<std::ptrdiff_t>(at + 1 + line));
    for (std::size_t i = 0; i < line; ++i) {
      const int a = i >= bpp ? row[i - bpp] : 0;
      const int c = i >= bpp ? prior[i - bpp] : 0;
      row[i] = static_cast<std::uint8_t>(row[i] + png_predictor(raw[at], a, prior[i], c));
    }
    rows.insert(rows.end(), row.begin(), row.end());
    prior = row;
  }
  return rows;
}

std::vector<std::uint8_t> filtered(const std::vector<std::uint8_t>& rows, std::size_t line, std::size_t bpp,
                                   int filter) {
  std::vector<std::uint8_t> raw;
  std::vector<std::uint8_t> prior(line, 0);
  for (std::size_t at = 0, r = 0; at + line <= rows.size(); at += line, ++r) {
    const unsigned type = filter < 0 ? r % 5 : static_cast<unsigned>(filter);
    raw.push_back(static_cast<std::uint8_t>(type));
    for (std::size_t i = 0; i < line; ++i) {
      const int a = i >= bpp ? rows[at + i - bpp] : 0;
      const int c = i >= bpp ? prior[i - bpp] : 0;
      raw.push_back(static_cast<std::uint8_t>(rows[at + i] - png_predictor(type, a, prior[i], c)));
    }
    prior.assign(rows.begin() + static_cast<std::ptrdiff_t>(at),
                 rows.begin() + static_cast<std::ptrdiff_t>(at + line));
  }
  return raw;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: png_seed keep|0|1|2|3|4|each N < in.png > out.png\n");
    return 1;
  }
  const std::string mode = argv[1];
  const auto piece = static_cast<std::size_t>(std::strtoul(argv[2], nullptr, 10));
  std::vector<std::uint8_t> bytes;
  for (int c; (c = std::getchar()) != EOF;) bytes.push_back(static_cast<std::uint8_t>(c));
  std::optional<png_file> file = parse_png(bytes);
  const std::optional<png_header> header = file ? header_of(*file) : std::nullopt;
  if (!header) {
    std::fprintf(stderr, "png_seed: not a PNG\n");
    return 1;
  }
  std::vector<std::uint8_t> data = image_data(*file);
  if (mode != "keep" && header->interlace == 0) {
    const int filter = mode == "each" ? -1 : std::atoi(mode.c_str());
    const std::size_t line = row_bytes(*header);
    const std::size_t bpp = pixel_bytes(*header);
    data = deflated(filtered(unfiltered(inflated(data, (line + 1) * header->height), line, bpp), line, bpp, filter));
  }
  std::vector<std::size_t> sizes;
  if (piece > 0) {
    sizes = {piece, 0};
    for (std::size_t at = 2 * piece; at < data.size(); at += piece) sizes.push_back(piece);
  }
  set_image_data(*file, data, sizes);
  const std::vector<std::uint8_t> out = write_png(*file);
  return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() ? 0 : 1;
}
