/*
 * Parses a Netpbm header on construction and then turns the image data into rgb_pixel runs on each
 * read() call. The header accepts the magic numbers P1 to P6 and the keyword header of PAM (P7).
 * The header fills `format`, which every read consults to choose one of four paths: PAM samples
 * with optional alpha, plain ASCII digits, packed raw bitmap bits, or raw 8- or 16-bit samples.
 * Reads must follow file order, because each path consumes the input as it goes and the raw bitmap
 * path carries `bitmap_bit` from one call to the next. Every fault is reported through pm_error,
 * naming the row given to read().
 */
#include "imagelib/read/pnm_reader.h"

#include <algorithm>

namespace {

// The largest maxval a header may give; plain samples are clamped to one above it, so a long digit
// run cannot overflow and still fails the maxval check.
constexpr std::uint32_t largest_maxval = 65535;

// The six ASCII white-space bytes; the end of input, which peek gives as a negative value, is
// never space.
bool is_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Converters from raw bytes to pixels.
void convert_rgb8(const unsigned char* in, std::size_t count, rgb_pixel* out) {
  for (std::size_t i = 0; i < count; ++i, in += 3) out[i] = {in[0], in[1], in[2]};
}

// A big-endian two-byte sample: the bytes 0x01 0x02 give 258.
std::uint32_t sample16(const unsigned char* in) {
  return std::uint32_t{in[0]} << 8 | in[1];
}

void convert_rgb16(const unsigned char* in, std::size_t count, rgb_pixel* out) {
  for (std::size_t i = 0; i < count; ++i, in += 6) {
    out[i] = {sample16(in), sample16(in + 2), sample16(in + 4)};
  }
}

void convert_gray8(const unsigned char* in, std::size_t count, rgb_pixel* out) {
  for (std::size_t i = 0; i < count; ++i) out[i] = {in[i], in[i], in[i]};
}

void convert_gray16(const unsigned char* in, std::size_t count, rgb_pixel* out) {
  for (std::size_t i = 0; i < count; ++i, in += 2) {
    const std::uint32_t g = sample16(in);
    out[i] = {g, g, g};
  }
}

// The largest channel over `count` pixels, 0 when `count` is 0, so read_raw can check a whole run
// against the maxval at once.
std::uint32_t largest_sample(const rgb_pixel* pixels, std::size_t count) {
  std::uint32_t top = 0;
  for (std::size_t i = 0; i < count; ++i) {
    top = std::max({top, pixels[i].red, pixels[i].green, pixels[i].blue});
  }
  return top;
}

// Bitmap colours on a scale of 0 to 1: a set bit, or a '1' digit, is black and a clear one is
// white.
constexpr rgb_pixel black{0, 0, 0};
constexpr rgb_pixel white{1, 1, 1};

}  // namespace

// The whole header is read here, so `format` is complete before the first read().
pnm_reader::pnm_reader(input_buffer& in) : in(in) { read_header(); }

// White space and comments, a comment running from "#" to the end of its
// line. Gives false when the stream ends inside a comment.
bool pnm_reader::skip_space_and_comments() {
  for (;;) {
    int c = in.peek();
    if (is_space(c)) {
      in.take();
    } else if (c == '#') {
      // The '#' and every byte up to and including the ending LF or CR are consumed; an end of
      // input inside the comment gives false, and the caller chooses the message.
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
std::uint32_t pnm_reader::read_header_number(const char* name, bool last_of_raw) {
  if (!skip_space_and_comments()) {
    pm_error("unexpected end of file in a header comment");
  }
  int c = in.peek();
  if (c < 0) pm_error("unexpected end of file in the header, before the %s", name);
  if (!is_digit(c)) pm_error("junk in the header where the %s should be", name);
  // The value is built in 64 bits so the overflow is seen: 4294967296 fails at its last digit,
  // since 429496729 * 10 + 6 is above UINT32_MAX.
  std::uint64_t value = 0;
  while (is_digit(c = in.peek())) {
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > UINT32_MAX) pm_error("the %s in the header is too large", name);
    in.take();
  }
  // In a raw format this single byte is the boundary with the binary data, so only it is taken; a
  // '#' here is an error, because a comment cannot stand before the data.
  if (last_of_raw) {
    if (c < 0) pm_error("unexpected end of file in the header, after the %s", name);
    if (!is_space(c)) pm_error("no white space after the %s in the header", name);
    in.take();
  } else if (c >= 0 && !is_space(c) && c != '#') {
    pm_error("junk in the header after the %s", name);
  }
  return static_cast<std::uint32_t>(value);
}

void pnm_reader::read_header() {
  const int p = in.next();
  if (p < 0) pm_error("the input is empty: no image to read");
  const int digit = in.next();
  // The magic number must be 'P' and a digit from 1 to 7; an empty input gets its own message.
  if (p != 'P' || digit < '1' || digit > '7') {
    pm_error("bad magic number: not a PPM, PGM or PBM image");
  }
  format.magic = static_cast<char>(digit);
  const int after = in.peek();
  if (after < 0) {
    pm_error(digit == '7' ? "unexpected end of file in the PAM header"
                          : "unexpected end of file in the header, before the width");
  }
  if (!is_space(after) && after != '#') {
    pm_error("no white space after the magic number");
  }
  // PAM has its own keyword header, which sets the depth and alpha as well.
  if (digit == '7') {
    read_pam_header();
    return;
  }
  // The height is the last header number only in a raw bitmap, which has no maxval; in any other
  // raw format the maxval is the last.
  const bool raw = !format.plain();
  format.cols = read_header_number("width", false);
  if (format.cols == 0) pm_error("the width in the header is 0");
  format.rows = read_header_number("height", raw && format.bitmap());
  if (format.rows == 0) pm_error("the height in the header is 0");
  if (!format.bitmap()) {
    format.maxval = read_header_number("maxval", raw);
    if (format.maxval == 0) pm_error("the maxval in the header is 0");
    if (format.maxval > largest_maxval) {
      pm_error("the maxval in the header, %u, is above %u", format.maxval,
               largest_maxval);
    }
  }
}

// A word of the PAM header: the bytes up to white space, at most `longest`.
std::string pnm_reader::read_pam_word(std::size_t longest) {
  // A longer word is cut at `longest` bytes, and the rest stays in the input for the next read.
  std::string word;
  for (int c = in.peek(); c >= 0 && !is_space(c) && word.size() < longest; c = in.peek()) {
    word += static_cast<char>(c);
    in.take();
  }
  return word;
}

namespace {

// A word from the input as a report may show it: bytes outside printable
// ASCII become "?", so that no input can send control codes to a terminal.
std::string printable(std::string word) {
  for (char& c : word) {
    // Where char is signed, bytes above 0x7f are negative and are caught by the first test; where
    // it is unsigned, the second test catches them.
    if (c < 0x20 || c > 0x7e) c = '?';
  }
  return word;
}

}  // namespace

// Lines of a keyword and its value, in any order, up to ENDHDR and its
// newline; comments wherever white space may stand.
void pnm_reader::read_pam_header() {
  // Each required numeric keyword, the member of `format` it fills and whether it was given, so
  // that both duplicates and omissions are caught.
  struct field {
    const char* keyword;
    const char* name;
    std::uint32_t* value;
    bool seen = false;
  };
  field fields[] = {{"WIDTH", "width", &format.cols},
                    {"HEIGHT", "height", &format.rows},
                    {"DEPTH", "depth", &format.depth},
                    {"MAXVAL", "maxval", &format.maxval}};
  std::string tuple_type;
  bool tuple_type_seen = false;
  for (;;) {
    if (!skip_space_and_comments()) pm_error("unexpected end of file in a header comment");
    if (in.peek() < 0) pm_error("unexpected end of file in the PAM header");
    const std::string keyword = read_pam_word(32);
    if (keyword == "ENDHDR") {
      // ENDHDR may be followed by spaces, tabs and CRs before its newline; the newline is consumed
      // so that the image data starts at the next byte.
      int c = in.next();
      while (c == ' ' || c == '\t' || c == '\r') c = in.next();
      if (c < 0) pm_error("unexpected end of file in the PAM header");
      if (c != '\n') pm_error("junk in the PAM header after ENDHDR");
      break;
    }
    if (keyword == "TUPLTYPE") {
      if (tuple_type_seen) pm_error("the PAM header gives TUPLTYPE twice");
      tuple_type_seen = true;
      while (in.peek() == ' ' || in.peek() == '\t') in.take();
      tuple_type = read_pam_word(32);
      continue;
    }
    field* known = nullptr;
    for (field& f : fields) {
      if (keyword == f.keyword) known = &f;
    }
    if (known == nullptr) {
      pm_error("unknown line in the PAM header: %s", printable(keyword).c_str());
    }
    if (known->seen) pm_error("the PAM header gives %s twice", known->keyword);
    known->seen = true;
    *known->value = read_header_number(known->name, false);
  }
  for (const field& f : fields) {
    if (!f.seen) pm_error("the PAM header has no %s", f.keyword);
  }
  // The zero and range checks wait until after ENDHDR, because the keywords may come in any order.
  if (format.cols == 0) pm_error("the width in the header is 0");
  if (format.rows == 0) pm_error("the height in the header is 0");
  if (format.maxval == 0) pm_error("the maxval in the header is 0");
  if (format.maxval > largest_maxval) {
    pm_error("the maxval in the header, %u, is above %u", format.maxval, largest_maxval);
  }
  if (format.depth == 0 || format.depth > 4) {
    pm_error("the PAM depth %u is not 1 to 4", format.depth);
  }
  // BLACKANDWHITE is grey of any maxval, as images are written in
  // practice (maxval 255 and more among them), not only of maxval 1.
  struct tuple {
    const char* name;
    std::uint32_t depth;
  };
  // The depth each type requires. Without TUPLTYPE, depth 1 picks GRAYSCALE, 2 GRAYSCALE_ALPHA, 3
  // RGB and 4 RGB_ALPHA; the depth check above keeps that index in range.
  static constexpr tuple tuples[] = {
      {"BLACKANDWHITE", 1}, {"GRAYSCALE", 1}, {"RGB", 3},
      {"BLACKANDWHITE_ALPHA", 2}, {"GRAYSCALE_ALPHA", 2}, {"RGB_ALPHA", 4},
  };
  // Without a tuple type the depth says what the samples are.
  if (!tuple_type_seen) tuple_type = tuples[format.depth == 1   ? 1
                                            : format.depth == 2 ? 4
                                            : format.depth == 3 ? 2
                                                                : 5].name;
  const tuple* type = nullptr;
  for (const tuple& t : tuples) {
    if (tuple_type == t.name) type = &t;
  }
  if (type == nullptr) pm_error("unknown PAM tuple type: %s", printable(tuple_type).c_str());
  // A given tuple type must match DEPTH exactly: RGB with DEPTH 4 fails.
  if (type->depth != format.depth) {
    pm_error("the PAM tuple type %s has depth %u, not %u", type->name, type->depth, format.depth);
  }
  // The alpha is the last sample of a tuple of depth 2 or 4.
  format.alpha = format.depth == 2 || format.depth == 4;
}

// The row is shown counting from 1, taken from the row given to the current read().
void pnm_reader::truncated() const {
  pm_error("unexpected end of file in the image data, at row %u of %u",
           row + 1, format.rows);
}

void pnm_reader::above_maxval() const {
  pm_error("a sample is above the maxval %u, at row %u of %u", format.maxval,
           row + 1, format.rows);
}

void pnm_reader::junk() const {
  pm_error("junk in the image data, at row %u of %u", row + 1, format.rows);
}

// Only the raw bitmap path needs `col`, to know where a row's last byte ends; the other paths
// consume the samples in order.
void pnm_reader::read(std::uint32_t row_now, std::uint32_t col, std::span<rgb_pixel> out,
                      std::span<std::uint32_t> alpha) {
  row = row_now;
  if (format.magic == '7') {
    read_pam(out, alpha);
  } else if (format.plain()) {
    read_plain(out);
  } else if (format.bitmap()) {
    read_raw_bitmap(col, out);
  } else {
    read_raw(out);
  }
}

void pnm_reader::read_pam(std::span<rgb_pixel> out, std::span<std::uint32_t> alpha) {
  // Samples take two bytes when the maxval is above 255, so a depth 4 pixel at maxval 65535 is 8
  // bytes.
  const bool two_byte = format.maxval > 255;
  const unsigned depth = format.depth;
  const std::size_t bytes_per_pixel = depth * (two_byte ? 2u : 1u);
  std::size_t done = 0;
  while (done < out.size()) {
    // Fewer than one pixel's bytes is taken as the file ending inside a pixel. Only whole pixels
    // are converted and consumed on each pass.
    const auto bytes = in.available(bytes_per_pixel);
    if (bytes.size() < bytes_per_pixel) truncated();
    const std::size_t count = std::min(out.size() - done, bytes.size() / bytes_per_pixel);
    const unsigned char* p = bytes.data();
    for (std::size_t i = 0; i < count; ++i) {
      std::uint32_t s[4] = {0, 0, 0, 0};
      for (unsigned k = 0; k < depth; ++k, p += two_byte ? 2 : 1) {
        s[k] = two_byte ? sample16(p) : *p;
        if (s[k] > format.maxval) above_maxval();
      }
      // Depths 1 and 2 are grey, copied to all three channels, and depths 3 and 4 are RGB; the
      // alpha is s[1] at depth 2 and s[3] at depth 4.
      out[done + i] = depth >= 3 ? rgb_pixel{s[0], s[1], s[2]} : rgb_pixel{s[0], s[0], s[0]};
      if (format.alpha) alpha[done + i] = s[depth - 1];
    }
    in.consume(count * bytes_per_pixel);
    done += count;
  }
}

void pnm_reader::read_raw(std::span<rgb_pixel> out) {
  const bool two_byte = format.maxval > 255;
  const std::size_t bytes_per_pixel = format.channels() * (two_byte ? 2u : 1u);
  const auto convert = format.channels() == 3
                           ? (two_byte ? convert_rgb16 : convert_rgb8)
                           : (two_byte ? convert_gray16 : convert_gray8);
  // With these maxvals no sample can lie above it.
  const bool checked = format.maxval != 255 && format.maxval != 65535;
  std::size_t done = 0;
  while (done < out.size()) {
    const auto bytes = in.available(bytes_per_pixel);
    if (bytes.size() < bytes_per_pixel) truncated();
    const std::size_t count = std::min(out.size() - done, bytes.size() / bytes_per_pixel);
    convert(bytes.data(), count, out.data() + done);
    // The check runs over the whole converted run before its bytes are consumed.
    if (checked && largest_sample(out.data() + done, count) > format.maxval) {
      above_maxval();
    }
    in.consume(count * bytes_per_pixel);
    done += count;
  }
}

// Eight pixels to a byte, most significant bit first. `bitmap_bit` is the next bit of the current
// byte and survives between calls, so a row may be read in pieces.
void pnm_reader::read_raw_bitmap(std::uint32_t col, std::span<rgb_pixel> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const auto bytes = in.available(1);
    if (bytes.empty()) truncated();
    std::size_t used = 0;
    while (done < out.size() && used < bytes.size()) {
      // For example, the byte 0xA0 gives black at bit 0, white at bit 1 and black at bit 2.
      out[done++] = (bytes[used] >> (7 - bitmap_bit)) & 1 ? black : white;
      // A row starts on a whole byte; the padding bits of its last byte are
      // ignored.
      const bool row_ends = col + done == format.cols;
      // A byte is used up when all 8 bits are read or the row ends. A width of 10 takes two bytes,
      // and the second is left after its first 2 bits.
      if (++bitmap_bit == 8 || row_ends) {
        bitmap_bit = 0;
        ++used;
      }
    }
    // Only the bytes used up are consumed; a partly read byte stays in the input for the next
    // call, with `bitmap_bit` marking the place.
    in.consume(used);
  }
}

// The next plain sample, digits with or without white space and comments
// before them. Values above the largest maxval are held at one above it.
std::uint32_t pnm_reader::read_plain_sample() {
  if (!skip_space_and_comments()) truncated();
  int c = in.peek();
  if (c < 0) truncated();
  // A non-digit here, such as a sign, is junk.
  if (!is_digit(c)) junk();
  std::uint32_t value = 0;
  while (is_digit(c = in.peek())) {
    // Clamping at 65536 keeps the product far from overflow and still above any maxval, so
    // 99999999999 fails as above the maxval instead of wrapping.
    value = std::min<std::uint32_t>(value * 10 + static_cast<unsigned>(c - '0'),
                                    largest_maxval + 1);
    in.take();
  }
  return value;
}

void pnm_reader::read_plain(std::span<rgb_pixel> out) {
  for (rgb_pixel& pixel : out) {
    if (format.bitmap()) {
      // Plain bitmap digits need no white space between them.
      if (!skip_space_and_comments()) truncated();
      const int c = in.next();
      if (c < 0) truncated();
      // Any byte other than '0' or '1' is junk, and that includes a digit such as '2'.
      if (c != '0' && c != '1') junk();
      pixel = c == '1' ? black : white;
      continue;
    }
    std::uint32_t samples[3];
    // Plain grey has one sample per pixel and plain colour three; each sample is checked against
    // the maxval as it is read, so the error names the row where it lies.
    for (unsigned i = 0; i < format.channels(); ++i) {
      samples[i] = read_plain_sample();
      if (samples[i] > format.maxval) above_maxval();
    }
    pixel = format.channels() == 3 ? rgb_pixel{samples[0], samples[1], samples[2]}
                                   : rgb_pixel{samples[0], samples[0], samples[0]};
  }
}
