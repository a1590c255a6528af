// TIFF input through libtiff, which seeks: a regular file is read where it
// lies (a strip at a time, as libtiff asks), any other input is held whole
// and read from memory; the first image is
// decoded a row at a time when its samples are contiguous in strips, else
// a band at a time: a strip of every plane, or a row of tiles.
//
// libtiff reports through handlers given when the file is opened: the
// first error is kept and becomes the one-line report once the call that
// met it returns; warnings are dropped. Its process-wide handlers, which
// print, are silenced once for the few messages that do not name a file.
#include "imagelib/read/tiff_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include <tiffio.h>

#include "imagelib/array.h"
#include "imagelib/checked.h"
#include "imagelib/memory_policy.h"
#include "imagelib/read/read_digest.h"

namespace {

// The input as libtiff reads, seeks and maps it: a regular file from
// `base` on, read where it lies, or the bytes of any other input, held.
struct held_file {
  int fd = -1;
  std::uint64_t base = 0;
  std::uint64_t size = 0;
  std::vector<unsigned char> bytes;
  std::uint64_t at = 0;
};

tmsize_t read_held(thandle_t handle, void* into, tmsize_t size) {
  auto& file = *static_cast<held_file*>(handle);
  if (size <= 0 || file.at >= file.size) return 0;
  const auto count = static_cast<std::size_t>(
      std::min<std::uint64_t>(static_cast<std::uint64_t>(size), file.size - file.at));
  if (file.fd < 0) {
    std::memcpy(into, file.bytes.data() + file.at, count);
    file.at += count;
    return static_cast<tmsize_t>(count);
  }
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = pread(file.fd, static_cast<unsigned char*>(into) + done, count - done,
                              static_cast<off_t>(file.base + file.at + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // libtiff reports the short read
    done += static_cast<std::size_t>(got);
  }
  file.at += done;
  return static_cast<tmsize_t>(done);
}

tmsize_t write_nothing(thandle_t, void*, tmsize_t) { return 0; }

toff_t seek_held(thandle_t handle, toff_t offset, int whence) {
  auto& file = *static_cast<held_file*>(handle);
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) base = file.at;
  if (whence == SEEK_END) base = file.size;
  const auto to = checked_add<std::uint64_t>(base, offset);
  if (!to) return static_cast<toff_t>(-1);
  file.at = *to;
  return *to;
}

int close_nothing(thandle_t) { return 0; }

toff_t size_held(thandle_t handle) { return static_cast<held_file*>(handle)->size; }

// Nothing is mapped: a file that shrinks while it is read is a short
// read, not a fault, and held bytes are read as a file is, with the same
// reports.
int map_nothing(thandle_t, void**, toff_t*) { return 0; }

void unmap_nothing(thandle_t, void*, toff_t) {}

// The name libtiff gives the file in some of its messages, where the
// report has its own.
constexpr char file_name[] = "TIFF";

// Keeps the first error; says it was handled, so that nothing prints.
int keep_error(TIFF*, void* user_data, const char*, const char* format, va_list args) {
  auto& kept = *static_cast<std::string*>(user_data);
  if (kept.empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    kept = text;
    const std::string prefix = std::string(file_name) + ": ";
    if (kept.compare(0, prefix.size(), prefix) == 0) kept.erase(0, prefix.size());
    if (kept.empty()) kept = "unreadable file";
  }
  return 1;
}

int drop_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

void silence_process_handlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
}

// Sample `index` of a row of samples of `Bits` bits, most significant
// first; 16-bit samples are in the machine's order, as libtiff gives them.
template <unsigned Bits>
std::uint32_t sample_at(const unsigned char* row, std::size_t index) {
  if constexpr (Bits == 8) {
    return row[index];
  } else if constexpr (Bits == 16) {
    std::uint16_t value;
    std::memcpy(&value, row + 2 * index, 2);
    return value;
  } else {
    const std::size_t bit = index * Bits;
    return (row[bit >> 3] >> (8 - Bits - (bit & 7))) & ((1u << Bits) - 1);
  }
}

enum class colour_kind { grey, inverted_grey, palette, rgb };

}  // namespace

class tiff_decoder {
 public:
  explicit tiff_decoder(input_buffer& in) {
    hold_whole_input(in);
    silence_process_handlers();
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) throw std::bad_alloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, keep_error, &error);
    TIFFOpenOptionsSetWarningHandlerExtR(options, drop_warning, nullptr);
    tif = TIFFClientOpenExt(file_name, "rm", &file, read_held, write_nothing, seek_held, close_nothing,
                            size_held, map_nothing, unmap_nothing, options);
    TIFFOpenOptionsFree(options);
    // The first directory is read here: its faults come before any pixel.
    if (tif == nullptr) fail();
  }
  ~tiff_decoder() {
    if (tif != nullptr) TIFFClose(tif);
  }
  tiff_decoder(const tiff_decoder&) = delete;
  tiff_decoder& operator=(const tiff_decoder&) = delete;

  // Reads and checks the first directory's tags.
  image_header read_layout();

  void read(std::uint32_t row, std::uint32_t col, std::span<rgb_pixel> out, std::span<std::uint32_t> alpha);

 private:
  void hold_whole_input(input_buffer& in);
  [[noreturn]] void fail();
  [[noreturn]] void fail_at(std::uint32_t row);
  void decode_band(std::uint32_t row);
  template <unsigned Bits>
  void convert(std::uint32_t row, std::uint32_t col, std::span<rgb_pixel> out, std::span<std::uint32_t> alpha);

  held_file file;
  TIFF* tif = nullptr;
  std::string error;

  image_header head;
  colour_kind kind = colour_kind::rgb;
  unsigned bits = 8;
  unsigned samples = 1;          // samples a pixel
  unsigned colour_samples = 1;   // of them, colour
  bool associated = false;       // colours multiplied by alpha
  bool planar = false;
  bool tiled = false;
  std::uint32_t band_rows = 0;   // rows of a strip or of a tile
  std::uint32_t tile_cols = 0;
  std::size_t row_bytes = 0;     // a row of one plane
  std::vector<std::uint32_t> colour_map;  // red, green and blue of each palette entry

  std::unique_ptr<unsigned char[]> band;  // band_rows rows of every plane
  std::size_t plane_bytes = 0;
  std::unique_ptr<unsigned char[]> tile;
  std::uint32_t band_first = 0;
  bool band_ready = false;
};

void tiff_decoder_free::operator()(tiff_decoder* tiff) const { delete tiff; }

void tiff_decoder::hold_whole_input(input_buffer& in) {
  std::FILE* stream = in.source();
  struct stat status {};
  const int fd = fileno(stream);
  const off_t after = fd >= 0 ? ftello(stream) : -1;
  if (fd >= 0 && after >= 0 && fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    // The bytes in the buffer lie just before the stream's position.
    const std::size_t buffered = in.available(0).size();
    const auto end = static_cast<std::uint64_t>(status.st_size);
    if (static_cast<std::uint64_t>(after) >= buffered && end >= static_cast<std::uint64_t>(after)) {
      file.fd = fd;
      file.base = static_cast<std::uint64_t>(after) - buffered;
      file.size = end - file.base;
      in.consume(buffered);
      // A file read twice is known by the bytes of each reading, in order.
      if (read_digest* digest = in.digest_of_source()) read_into_digest(*digest, stream, UINT64_MAX);
      return;
    }
  }
  for (;;) {
    const auto got = in.available(memory_policy::input_largest_bytes);
    if (got.empty()) break;
    if (got.size() > memory_policy::tiff_largest_file_bytes - file.bytes.size()) {
      pm_error("TIFF: the file is larger than %llu MiB, the most that is held",
               static_cast<unsigned long long>(memory_policy::tiff_largest_file_bytes >> 20));
    }
    file.bytes.insert(file.bytes.end(), got.begin(), got.end());
    in.consume(got.size());
  }
  file.size = file.bytes.size();
}

void tiff_decoder::fail() {
  pm_error("TIFF: %s", error.empty() ? "unreadable file" : error.c_str());
}

void tiff_decoder::fail_at(std::uint32_t row) {
  pm_error("TIFF: %s, at row %u of %u", error.empty() ? "unreadable data" : error.c_str(), row + 1,
           head.rows);
}

image_header tiff_decoder::read_layout() {
  std::uint32_t width = 0, length = 0;
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &length)) {
    pm_error("TIFF: no image width or length");
  }
  if (width == 0 || length == 0) pm_error("TIFF: an image of %u by %u pixels", width, length);
  std::uint16_t bits_per_sample = 1, samples_per_pixel = 1, sample_format = SAMPLEFORMAT_UINT,
                photometric = 0, planar_config = PLANARCONFIG_CONTIG, compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits_per_sample);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples_per_pixel);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &sample_format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar_config);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) pm_error("TIFF: no photometric interpretation");
  if (sample_format != SAMPLEFORMAT_UINT && sample_format != SAMPLEFORMAT_VOID) {
    pm_error("TIFF: samples of format %u are not read, only unsigned integers", sample_format);
  }
  std::uint16_t extra_count = 0;
  std::uint16_t* extra_types = nullptr;
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra_count, &extra_types);
  bits = bits_per_sample;
  samples = samples_per_pixel;
  switch (photometric) {
    case PHOTOMETRIC_MINISBLACK: kind = colour_kind::grey; colour_samples = 1; break;
    case PHOTOMETRIC_MINISWHITE: kind = colour_kind::inverted_grey; colour_samples = 1; break;
    case PHOTOMETRIC_PALETTE: kind = colour_kind::palette; colour_samples = 1; break;
    case PHOTOMETRIC_RGB: kind = colour_kind::rgb; colour_samples = 3; break;
    case PHOTOMETRIC_YCBCR:
      if (compression != COMPRESSION_JPEG) pm_error("TIFF: YCbCr images are read only in JPEG");
      // libjpeg turns them into RGB.
      if (!TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB)) fail();
      kind = colour_kind::rgb;
      colour_samples = 3;
      break;
    case PHOTOMETRIC_SEPARATED: pm_error("TIFF: CMYK images are not read");
    default: pm_error("TIFF: images of photometric interpretation %u are not read", photometric);
  }
  const bool few_bits = bits == 1 || bits == 2 || bits == 4 || bits == 8;
  const bool bits_fit = kind == colour_kind::rgb     ? bits == 8 || bits == 16
                        : kind == colour_kind::palette ? few_bits
                                                     : few_bits || bits == 16;
  if (!bits_fit) pm_error("TIFF: %u-bit samples are not read for this kind of image", bits);
  if (samples < colour_samples) pm_error("TIFF: %u samples a pixel, too few for its colours", samples);
  if (samples > colour_samples) {
    // The first extra sample is alpha when it says so; others are left.
    const std::uint16_t first = extra_count > 0 && extra_types != nullptr ? extra_types[0] : 0;
    head.alpha = first == EXTRASAMPLE_ASSOCALPHA || first == EXTRASAMPLE_UNASSALPHA;
    associated = first == EXTRASAMPLE_ASSOCALPHA;
  }
  if (kind == colour_kind::palette) {
    std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue)) pm_error("TIFF: a palette image without its colour map");
    // The entries are 16-bit; ImageMagick reads them to 8 bits, rounded.
    const std::size_t entries = std::size_t{1} << bits;
    colour_map.resize(3 * entries);
    const auto eight_bits = [](std::uint16_t v) { return (std::uint32_t{v} * 255 + 32767) / 65535; };
    for (std::size_t i = 0; i < entries; ++i) {
      colour_map[3 * i] = eight_bits(red[i]);
      colour_map[3 * i + 1] = eight_bits(green[i]);
      colour_map[3 * i + 2] = eight_bits(blue[i]);
    }
    head.maxval = 255;
  } else {
    head.maxval = (std::uint32_t{1} << bits) - 1;
  }
  planar = planar_config == PLANARCONFIG_SEPARATE && samples > 1;
  tiled = TIFFIsTiled(tif) != 0;
  const std::uint64_t row_samples = std::uint64_t{width} * (planar ? 1 : samples);
  const auto row_bits = checked_mul<std::uint64_t>(row_samples, bits);
  if (!row_bits || *row_bits / 8 > PTRDIFF_MAX) {
    pm_error("image of %u by %u pixels is too large to hold in memory", width, length);
  }
  row_bytes = static_cast<std::size_t>((*row_bits + 7) / 8);
  if (tiled) {
    std::uint32_t tw = 0, tl = 0;
    if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw) || !TIFFGetField(tif, TIFFTAG_TILELENGTH, &tl) || tw == 0 ||
        tl == 0) {
      pm_error("TIFF: tiles without their size");
    }
    // Tiles of sub-byte samples must start on bytes.
    if (std::uint64_t{tw} * (planar ? 1 : samples) * bits % 8 != 0) pm_error("TIFF: tiles of %u pixels a row", tw);
    tile_cols = tw;
    band_rows = std::min(tl, length);
  } else {
    // Contiguous samples are decoded a row at a time, whatever the strip
    // claims; planes a strip of each at a time, as libtiff decodes a strip
    // from its start.
    std::uint32_t rows_per_strip = length;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
    band_rows = planar ? std::clamp<std::uint32_t>(rows_per_strip, 1, length) : 1;
  }
  // The Orientation tag turns the image upright, as a JPEG's EXIF does.
  std::uint16_t orientation_code = 1;
  if (TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation_code) && orientation_code >= 1 && orientation_code <= 8) {
    head.orient = orientation{static_cast<std::uint8_t>(orientation_code)};
  }
  head.cols = width;
  head.rows = length;
  return head;
}

void tiff_decoder::decode_band(std::uint32_t row) {
  const std::uint32_t first = row - row % band_rows;
  const std::uint32_t count = std::min(band_rows, head.rows - first);
  const unsigned planes = planar ? samples : 1;
  if (!band) {
    // The image has passed check_image_size: a band is at most its size
    // in samples, held once the first pixel is asked for.
    const auto bytes = checked_mul<std::uint64_t>(std::uint64_t{band_rows} * planes, row_bytes);
    if (!bytes || *bytes > PTRDIFF_MAX) image_out_of_memory(head.cols, head.rows);
    plane_bytes = static_cast<std::size_t>(std::uint64_t{band_rows} * row_bytes);
    band.reset(new (std::nothrow) unsigned char[static_cast<std::size_t>(*bytes)]);
    if (!band) image_out_of_memory(head.cols, head.rows);
    if (tiled) {
      const tmsize_t size = TIFFTileSize(tif);
      if (size <= 0) fail_at(row);
      tile.reset(new (std::nothrow) unsigned char[static_cast<std::size_t>(size)]);
      if (!tile) image_out_of_memory(head.cols, head.rows);
    }
  }
  if (!tiled && !planar) {
    if (TIFFReadScanline(tif, band.get(), row, 0) < 0) fail_at(row);
    band_first = row;
    band_ready = true;
    return;
  }
  for (unsigned plane = 0; plane < planes; ++plane) {
    unsigned char* into = band.get() + plane * plane_bytes;
    if (!tiled) {
      const tmsize_t want = static_cast<tmsize_t>(std::size_t{count} * row_bytes);
      const uint32_t strip = TIFFComputeStrip(tif, first, static_cast<std::uint16_t>(plane));
      if (TIFFReadEncodedStrip(tif, strip, into, want) != want) fail_at(first);
      continue;
    }
    const std::size_t tile_row_bytes =
        static_cast<std::size_t>((std::uint64_t{tile_cols} * (planar ? 1 : samples) * bits) / 8);
    for (std::uint32_t x = 0; x < head.cols; x += tile_cols) {
      const uint32_t number = TIFFComputeTile(tif, x, first, 0, static_cast<std::uint16_t>(plane));
      if (TIFFReadEncodedTile(tif, number, tile.get(), TIFFTileSize(tif)) < 0) fail_at(first);
      const std::size_t start = static_cast<std::size_t>(std::uint64_t{x} * (planar ? 1 : samples) * bits / 8);
      const std::size_t length = std::min(tile_row_bytes, row_bytes - start);
      for (std::uint32_t r = 0; r < count; ++r) {
        std::memcpy(into + r * row_bytes + start, tile.get() + r * tile_row_bytes, length);
      }
    }
  }
  band_first = first;
  band_ready = true;
}

template <unsigned Bits>
void tiff_decoder::convert(std::uint32_t row, std::uint32_t col, std::span<rgb_pixel> out,
                           std::span<std::uint32_t> alpha) {
  const std::size_t offset = std::size_t{row - band_first} * row_bytes;
  // Sample c of pixel x: in plane c at x when planar, else in plane 0 at
  // x × samples + c.
  const unsigned char* rows[4];
  std::size_t step = planar ? 1 : samples;
  const unsigned used = std::min(samples, colour_samples + (head.alpha ? 1u : 0u));
  std::size_t at[4];
  for (unsigned c = 0; c < used; ++c) {
    rows[c] = band.get() + (planar ? c * plane_bytes : 0) + offset;
    at[c] = planar ? 0 : c;
  }
  const std::uint32_t maxval = head.maxval;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::size_t x = col + i;
    rgb_pixel p;
    switch (kind) {
      case colour_kind::grey: {
        const std::uint32_t g = sample_at<Bits>(rows[0], x * step + at[0]);
        p = {g, g, g};
        break;
      }
      case colour_kind::inverted_grey: {
        const std::uint32_t g = maxval - sample_at<Bits>(rows[0], x * step + at[0]);
        p = {g, g, g};
        break;
      }
      case colour_kind::palette: {
        const std::uint32_t* entry = &colour_map[3 * std::size_t{sample_at<Bits>(rows[0], x * step + at[0])}];
        p = {entry[0], entry[1], entry[2]};
        break;
      }
      case colour_kind::rgb:
        p = {sample_at<Bits>(rows[0], x * step + at[0]), sample_at<Bits>(rows[1], x * step + at[1]),
             sample_at<Bits>(rows[2], x * step + at[2])};
        break;
    }
    if (head.alpha) {
      const unsigned a_index = colour_samples;
      const std::uint32_t a = sample_at<Bits>(rows[a_index], x * step + at[a_index]);
      if (associated && kind != colour_kind::palette) {
        // Divided out, as the colours are then composited or kept apart.
        const auto divide = [&](std::uint32_t c) {
          return a == 0 ? 0 : std::min<std::uint32_t>(maxval, (c * std::uint64_t{maxval} + a / 2) / a);
        };
        p = {divide(p.red), divide(p.green), divide(p.blue)};
      }
      alpha[i] = a;
    }
    out[i] = p;
  }
}

void tiff_decoder::read(std::uint32_t row, std::uint32_t col, std::span<rgb_pixel> out,
                        std::span<std::uint32_t> alpha) {
  if (!band_ready || row < band_first || row >= band_first + band_rows) decode_band(row);
  switch (bits) {
    case 1: convert<1>(row, col, out, alpha); break;
    case 2: convert<2>(row, col, out, alpha); break;
    case 4: convert<4>(row, col, out, alpha); break;
    case 8: convert<8>(row, col, out, alpha); break;
    default: convert<16>(row, col, out, alpha); break;
  }
}

tiff_reader::tiff_reader(input_buffer& in) : tiff(new tiff_decoder(in)) { head = tiff->read_layout(); }

void tiff_reader::read(std::uint32_t row, std::uint32_t col, std::span<rgb_pixel> out,
                       std::span<std::uint32_t> alpha) {
  tiff->read(row, col, out, alpha);
}

void tiff_reader::finish() {}
