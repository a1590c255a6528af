// Reading the first image of a PNM stream into pixel rows.
#include <algorithm>

#include "imagelib/array.h"
#include "imagelib/raster_target.h"
#include "imagelib/checked.h"
#include "imagelib/input_buffer.h"
#include "imagelib/vorlix.h"

namespace {

// Maxvals above this are refused, and plain samples are clamped just past it.
constexpr std::uint32_t largest_maxval = 65535;

// A bitmap keeps maxval 1, as its header carries none.
struct pnm_header {
  char format = 0;  // the digit of the magic number, '1' to '6'
  std::uint32_t cols = 0;
  std::uint32_t rows = 0;
  std::uint32_t maxval = 1;

  // Formats P1 to P3 are text, and P4 to P6 are their raw forms.
  bool plain() const { return format <= '3'; }
  bool bitmap() const { return format == '1' || format == '4'; }
  unsigned channels() const { return format == '3' || format == '6' ? 3 : 1; }
};

bool is_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// White space and comments, a comment running from "#" to the end of its
// line. Gives false when the stream ends inside a comment.
bool skip_space_and_comments(input_buffer& in) {
  for (;;) {
    int c = in.peek();
    if (is_space(c)) {
      ++in.pos;
    } else if (c == '#') {
      do {
        c = in.next();
      } while (c >= 0 && c != '\n' && c != '\r');
      if (c < 0) return false;
    } else {
      return true;
    }
  }
}

// One header number: plain decimal digits, no sign, at most 4294967295.
// The last number of a raw format is followed by exactly one white-space
// byte, which is taken; any other number ends at white space or a comment.
std::uint32_t read_header_number(input_buffer& in, const char* name,
                                 bool last_of_raw) {
  if (!skip_space_and_comments(in)) {
    pm_error("unexpected end of file in a header comment");
  }
  int c = in.peek();
  if (c < 0) pm_error("unexpected end of file in the header, before the %s", name);
  if (!is_digit(c)) pm_error("junk in the header where the %s should be", name);
  // The value is held in 64 bits and checked at each digit, so 4294967295 passes while 4294967296
  // is refused before anything overflows.
  std::uint64_t value = 0;
  while (is_digit(c = in.peek())) {
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > UINT32_MAX) pm_error("the %s in the header is too large", name);
    ++in.pos;
  }
  // The one byte after the last raw number is taken whatever white-space byte it is, since the
  // raster starts right after it and may itself begin with such bytes.
  if (last_of_raw) {
    if (c < 0) pm_error("unexpected end of file in the header, after the %s", name);
    if (!is_space(c)) pm_error("no white space after the %s in the header", name);
    ++in.pos;
  } else if (c >= 0 && !is_space(c) && c != '#') {
    pm_error("junk in the header after the %s", name);
  }
  return static_cast<std::uint32_t>(value);
}

// Reads the magic number, width and height, then a maxval unless the image is a bitmap; a raw
// header ends with the height for bitmaps or the maxval otherwise.
pnm_header read_header(input_buffer& in) {
  pnm_header header;
  const int p = in.next();
  if (p < 0) pm_error("the input is empty: no image to read");
  const int digit = in.next();
  if (p != 'P' || digit < '1' || digit > '6') {
    pm_error("bad magic number: not a PPM, PGM or PBM image");
  }
  header.format = static_cast<char>(digit);
  const int after = in.peek();
  if (after < 0) pm_error("unexpected end of file in the header, before the width");
  // The magic number must be followed by white space or a comment, so "P61" is refused.
  if (!is_space(after) && after != '#') {
    pm_error("no white space after the magic number");
  }
  const bool raw = !header.plain();
  header.cols = read_header_number(in, "width", false);
  if (header.cols == 0) pm_error("the width in the header is 0");
  header.rows = read_header_number(in, "height", raw && header.bitmap());
  if (header.rows == 0) pm_error("the height in the header is 0");
  if (!header.bitmap()) {
    header.maxval = read_header_number(in, "maxval", raw);
    if (header.maxval == 0) pm_error("the maxval in the header is 0");
    if (header.maxval > largest_maxval) {
      pm_error("the maxval in the header, %u, is above %u", header.maxval,
               largest_maxval);
    }
  }
  return header;
}

// Messages count rows from 1, so a file that ends in the first row says row 1.
[[noreturn]] void truncated(std::uint32_t row, std::uint32_t rows) {
  pm_error("unexpected end of file in the image data, at row %u of %u",
           row + 1, rows);
}

[[noreturn]] void above_maxval(std::uint32_t maxval, std::uint32_t row,
                               std::uint32_t rows) {
  pm_error("a sample is above the maxval %u, at row %u of %u", maxval,
           row + 1, rows);
}

// Converters from raw bytes to pixels; each gives the largest sample.
std::uint32_t convert_rgb8(const unsigned char* in, std::size_t count,
                           rgb_pixel* out) {
  std::uint32_t top = 0;
  for (std::size_t i = 0; i < count; ++i, in += 3) {
    out[i] = {in[0], in[1], in[2]};
    top = std::max({top, out[i].red, out[i].green, out[i].blue});
  }
  return top;
}

// Raw 16-bit samples are big-endian: the bytes 0x01 0x02 give 258.
std::uint32_t sample16(const unsigned char* in) {
  return std::uint32_t{in[0]} << 8 | in[1];
}

std::uint32_t convert_rgb16(const unsigned char* in, std::size_t count,
                            rgb_pixel* out) {
  std::uint32_t top = 0;
  for (std::size_t i = 0; i < count; ++i, in += 6) {
    out[i] = {sample16(in), sample16(in + 2), sample16(in + 4)};
    top = std::max({top, out[i].red, out[i].green, out[i].blue});
  }
  return top;
}

std::uint32_t convert_gray8(const unsigned char* in, std::size_t count,
                            rgb_pixel* out) {
  std::uint32_t top = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t g = in[i];
    out[i] = {g, g, g};
    top = std::max(top, g);
  }
  return top;
}

std::uint32_t convert_gray16(const unsigned char* in, std::size_t count,
                             rgb_pixel* out) {
  std::uint32_t top = 0;
  for (std::size_t i = 0; i < count; ++i, in += 2) {
    const std::uint32_t g = sample16(in);
    out[i] = {g, g, g};
    top = std::max(top, g);
  }
  return top;
}

// A bitmap's maxval is 1, and a 1 bit or a "1" digit means black, so black is 0 and white is 1.
constexpr rgb_pixel black{0, 0, 0};
constexpr rgb_pixel white{1, 1, 1};

// A raw bitmap has eight pixels a byte, most significant bit first, and each row starts on a new
// byte: 10 columns take 2 bytes a row, and the second byte gives 2 pixels and 6 ignored bits.
void read_raw_bitmap(input_buffer& in, const pnm_header& header,
                     raster_target& target) {
  for (std::uint32_t row = 0; row < header.rows; ++row) {
    target.begin_row(row);
    std::uint32_t col = 0;
    while (col < header.cols) {
      // fill gives how many bytes are buffered from in.pos; none left means the raster ended
      // inside this row.
      const std::size_t available = in.fill(1);
      if (available == 0) truncated(row, header.rows);
      // Whole bytes of eight pixels; the padding bits of the last are ignored.
      const std::size_t wanted = (std::size_t{header.cols - col} + 7) / 8;
      const std::size_t count =
          std::min({available, wanted, raster_target::chunk_pixels / 8});
      rgb_pixel* out =
          target.at(col, std::min<std::size_t>(8 * count, header.cols - col));
      const unsigned char* bytes = in.bytes.data() + in.pos;
      std::size_t written = 0;
      for (std::size_t i = 0; i < count; ++i) {
        // The column test stops at the row's last pixel, so padding bits are never written out.
        for (int bit = 7; bit >= 0 && col + written < header.cols; --bit) {
          out[written++] = (bytes[i] >> bit) & 1 ? black : white;
        }
      }
      in.pos += count;
      col += static_cast<std::uint32_t>(written);
    }
  }
}

void read_raw(input_buffer& in, const pnm_header& header,
              raster_target& target) {
  // Maxvals above 255 take two bytes a sample, so raw RGB at maxval 1023 is 6 bytes a pixel.
  const bool wide = header.maxval > 255;
  const std::size_t bytes_per_pixel = header.channels() * (wide ? 2u : 1u);
  const auto convert = header.channels() == 3
                           ? (wide ? convert_rgb16 : convert_rgb8)
                           : (wide ? convert_gray16 : convert_gray8);
  for (std::uint32_t row = 0; row < header.rows; ++row) {
    target.begin_row(row);
    std::uint32_t col = 0;
    while (col < header.cols) {
      const std::size_t available = in.fill(bytes_per_pixel);
      // fill is asked for one whole pixel, and fewer bytes than that means the file ended inside
      // this row.
      if (available < bytes_per_pixel) truncated(row, header.rows);
      const std::size_t count =
          std::min({std::size_t{header.cols - col}, available / bytes_per_pixel,
                    raster_target::chunk_pixels});
      const std::uint32_t top =
          convert(in.bytes.data() + in.pos, count, target.at(col, count));
      // Only the chunk's largest sample is compared, so there is one test per chunk rather than
      // one per sample.
      if (top > header.maxval) above_maxval(header.maxval, row, header.rows);
      in.pos += count * bytes_per_pixel;
      col += static_cast<std::uint32_t>(count);
    }
  }
}

// The next plain sample, digits with or without white space and comments
// before them. Values above the largest maxval are held at one above it.
std::uint32_t read_plain_sample(input_buffer& in, std::uint32_t row,
                                std::uint32_t rows) {
  if (!skip_space_and_comments(in)) truncated(row, rows);
  int c = in.peek();
  if (c < 0) truncated(row, rows);
  if (!is_digit(c)) pm_error("junk in the image data, at row %u of %u", row + 1, rows);
  std::uint32_t value = 0;
  while (is_digit(c = in.peek())) {
    // The clamp at 65536 keeps long digit runs from wrapping, and a clamped value is above every
    // allowed maxval, so it is reported.
    value = std::min<std::uint32_t>(value * 10 + static_cast<unsigned>(c - '0'),
                                    largest_maxval + 1);
    ++in.pos;
  }
  return value;
}

void read_plain(input_buffer& in, const pnm_header& header,
                raster_target& target) {
  for (std::uint32_t row = 0; row < header.rows; ++row) {
    target.begin_row(row);
    // Plain formats are read a pixel at a time, and each sample is parsed from text.
    for (std::uint32_t col = 0; col < header.cols; ++col) {
      rgb_pixel& out = *target.at(col, 1);
      if (header.bitmap()) {
        // Plain bitmap digits need no white space between them.
        if (!skip_space_and_comments(in)) truncated(row, header.rows);
        const int c = in.next();
        if (c < 0) truncated(row, header.rows);
        if (c != '0' && c != '1') {
          pm_error("junk in the image data, at row %u of %u", row + 1, header.rows);
        }
        out = c == '1' ? black : white;
        continue;
      }
      std::uint32_t samples[3];
      // A grey image has one sample a pixel, which is copied into all three channels below.
      for (unsigned i = 0; i < header.channels(); ++i) {
        samples[i] = read_plain_sample(in, row, header.rows);
        if (samples[i] > header.maxval) above_maxval(header.maxval, row, header.rows);
      }
      out = header.channels() == 3 ? rgb_pixel{samples[0], samples[1], samples[2]}
                                   : rgb_pixel{samples[0], samples[0], samples[0]};
    }
  }
}

// The fewest bytes the raster can take in the stream: exact for the raw
// formats, one byte per sample for the plain ones.
std::uint64_t minimum_raster_bytes(const pnm_header& header) {
  const std::uint64_t cols = header.cols;
  const std::uint64_t rows = header.rows;
  // Raw bitmap rows are padded to whole bytes, so 10 columns and 3 rows need 2 × 3 = 6 bytes.
  if (header.bitmap() && !header.plain()) return (cols + 7) / 8 * rows;
  // A plain sample takes at least one digit, and separators are not counted, so this stays a lower
  // bound.
  const std::uint64_t bytes_per_sample = !header.plain() && header.maxval > 255 ? 2 : 1;
  // At most 2^32 × 2^32 × 6, so this can only overflow past 2^64 / 6.
  const auto samples = checked_mul(cols * rows, std::uint64_t{header.channels()});
  if (!samples) return UINT64_MAX;
  return checked_mul(*samples, bytes_per_sample).value_or(UINT64_MAX);
}

}  // namespace

// Reads the header, chooses how the raster target stores rows from what the stream is known to
// hold, and reads the raster in its format; the caller's sizes are set only after all of that
// succeeds.
image_rows ppm_readppm(std::FILE* stream, std::uint32_t& cols,
                       std::uint32_t& rows, std::uint32_t& maxval) {
  input_buffer in(stream);
  const pnm_header header = read_header(in);
  check_image_size(header.cols, header.rows);

  image_rows image;
  // UINT64_MAX is taken to mean the remaining length is unknown, and held keeps that meaning.
  const std::uint64_t remaining = in.known_remaining();
  // Bytes that are buffered but not yet parsed count too: 100 bytes left in the file and 20
  // buffered give 120.
  const std::uint64_t held =
      remaining == UINT64_MAX ? UINT64_MAX : remaining + (in.end - in.pos);
  const bool too_short = held < minimum_raster_bytes(header);
  // A stream known to be too short gives checking, one known to be long enough gives whole, and an
  // unknown length gives growing; a too-short stream normally stops in truncated() before the
  // reading ends.
  const auto how = too_short               ? raster_target::mode::checking
                   : held != UINT64_MAX    ? raster_target::mode::whole
                                           : raster_target::mode::growing;
  raster_target target(image, header.cols, header.rows, how);
  if (header.plain()) {
    read_plain(in, header, target);
  } else if (header.bitmap()) {
    read_raw_bitmap(in, header, target);
  } else {
    read_raw(in, header, target);
  }
  target.finish();
  // Only a file that grew while it was read gets here.
  if (too_short) pm_error("the input file changed while it was being read");

  cols = header.cols;
  rows = header.rows;
  maxval = header.maxval;
  return image;
}
