// PNG input: libspng reads and checks the header and the chunks before the
// image data. The rows of a non-interlaced image of 8- or 16-bit samples
// without a colour key, which is what photographs are, are then decoded
// here (png_direct_rows.h), and the rest of the file is checked by a second
// libspng context (png_trailer_check.h); those of any other image are
// decoded by libspng (png_libspng_rows.h), which then checks the rest of
// the file to its end chunk.
#include "imagelib/read/png_reader.h"

#include <spng.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <span>

#include "imagelib/array.h"
#include "imagelib/memory_policy.h"
#include "imagelib/read/exif_orientation.h"
#include "imagelib/read/png_direct_rows.h"
#include "imagelib/read/png_libspng_rows.h"
#include "imagelib/read/png_spng_context.h"
#include "imagelib/read/png_trailer_check.h"

class png_decoder {
 public:
  // Reads the signature and the chunks before the image data, and starts
  // decoding the rows on one of the two paths.
  explicit png_decoder(input_buffer& in);
  png_decoder(const png_decoder&) = delete;
  png_decoder& operator=(const png_decoder&) = delete;

  image_header header() const;
  void read(std::uint32_t row, std::uint32_t col, std::span<rgb_pixel> out, std::span<std::uint32_t> alpha);
  void finish() {
    if (!decoded) check_to_end();
  }
  void inflate_on_second_thread() {
    if (direct) direct->inflate_on_second_thread();
  }

 private:
  static int read_stream(spng_ctx*, void* user, void* target, std::size_t length);
  int read_into(unsigned char* out, std::size_t length);
  void check(int result, std::uint32_t row = 0);
  pm_failure out_of_memory() const;
  bool take_rows(const spng_ihdr& ihdr, bool has_trns);
  void decode_interlaced();
  void check_to_end();

  input_buffer& in;
  png_context ctx;                      // the first context, which reads the file from its start
  std::optional<pm_failure> stream_fault;  // of the input, kept while libspng runs
  bool hit_end = false;                 // the stream ended where libspng wanted more
  std::uint32_t cols = 0;
  std::uint32_t rows = 0;
  bool sixteen = false;
  bool alpha = false;
  orientation orient = upright;  // of an eXIf chunk before the image data
  bool decoded = false;  // every row has been decoded and the rest of the file checked
  png_trailer_check trailer;
  std::optional<png_direct_rows> direct;   // the rows decoded here
  std::optional<png_libspng_rows> libspng;  // or by libspng
};

// Raises a fault of libspng, or of the stream beneath it, as a report.
void png_decoder::check(int result, std::uint32_t row) {
  if (result == SPNG_OK) return;
  if (stream_fault) throw *stream_fault;
  if (result == SPNG_IO_EOF) {
    if (rows == 0) pm_error("PNG: unexpected end of file in the header");
    pm_error("PNG: unexpected end of file, at row %u of %u", row + 1, rows);
  }
  pm_error("PNG: %s", spng_strerror(result));
}

// libspng's reader. It is called from C: nothing may be thrown through it,
// so a fault of the stream beneath (a read error, no memory for the input)
// is kept, and raised again once libspng has returned.
int png_decoder::read_stream(spng_ctx*, void* user, void* target, std::size_t length) {
  auto& self = *static_cast<png_decoder*>(user);
  try {
    return self.read_into(static_cast<unsigned char*>(target), length);
  } catch (const pm_failure& failure) {
    self.stream_fault = failure;
  } catch (const std::bad_alloc&) {
    self.stream_fault = self.out_of_memory();
  } catch (...) {
    self.stream_fault = pm_failure_of("PNG: unexpected fault while reading the input");
  }
  return SPNG_IO_ERROR;
}

// The trailer check's stand-in first, then the file; what the first
// context reads up to the image data is recorded for that check.
int png_decoder::read_into(unsigned char* out, std::size_t length) {
  const std::span<const unsigned char> asked(out, length);
  const std::size_t replayed = trailer.replay(out, length);
  out += replayed;
  length -= replayed;
  while (length > 0) {
    const auto bytes = in.available(std::min(length, memory_policy::input_largest_bytes));
    if (bytes.empty()) {
      hit_end = true;
      return SPNG_IO_EOF;
    }
    const std::size_t count = std::min(bytes.size(), length);
    std::memcpy(out, bytes.data(), count);
    in.consume(count);
    out += count;
    length -= count;
  }
  trailer.record(asked);
  return 0;
}

// The program's report of memory that cannot be had, once the image's size
// is known.
pm_failure png_decoder::out_of_memory() const {
  if (rows == 0) return pm_failure_of("PNG: out of memory");
  return pm_failure_of("out of memory for an image of %u by %u pixels", cols, rows);
}

png_decoder::png_decoder(input_buffer& in) : in(in), ctx(png_new_context()) {
  check(png_read_settings(ctx.get(), read_stream, this));
  spng_ihdr ihdr{};
  check(spng_get_ihdr(ctx.get(), &ihdr));
  cols = ihdr.width;
  rows = ihdr.height;
  sixteen = ihdr.bit_depth == 16;
  // Looking for tRNS reads the chunks before the image data.
  spng_trns trns{};
  const int trns_result = spng_get_trns(ctx.get(), &trns);
  if (trns_result != SPNG_ECHUNKAVAIL) check(trns_result);
  const bool has_trns = trns_result == SPNG_OK;
  // Only an eXIf before the image data turns the image: the turn must be
  // known before the first row is handed out (and the format puts it
  // there). libspng has checked its start; a chunk it did not take is none.
  spng_exif exif{};
  if (spng_get_exif(ctx.get(), &exif) == SPNG_OK && exif.data != nullptr) {
    orient = exif_orientation({reinterpret_cast<const unsigned char*>(exif.data), exif.length});
  }
  alpha = has_trns || ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
          ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  if (!take_rows(ihdr, has_trns)) {
    libspng.emplace(ctx.get(), cols, rows, sixteen, alpha, ihdr.interlace_method != 0);
    check(libspng->start());
  }
}

// Whether the rows are decoded here: the image data is then read from here
// on, and libspng's first context is done.
bool png_decoder::take_rows(const spng_ihdr& ihdr, bool has_trns) {
  const bool interlaced = ihdr.interlace_method != 0;
  const bool eight_or_sixteen = ihdr.bit_depth == 8 || ihdr.bit_depth == 16;
  const bool direct_colour = ihdr.color_type != SPNG_COLOR_TYPE_INDEXED;
  const bool keyed = has_trns && (ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE ||
                                  ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR);
  if (interlaced || !eight_or_sixteen || !direct_colour || keyed) {
    trailer.drop();
    return false;
  }
  std::size_t samples = 4;
  switch (ihdr.color_type) {
    case SPNG_COLOR_TYPE_GRAYSCALE: samples = 1; break;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: samples = 2; break;
    case SPNG_COLOR_TYPE_TRUECOLOR: samples = 3; break;
    default: break;
  }
  const auto first_length = trailer.make_stand_in(samples * (sixteen ? 2 : 1));
  if (!first_length) return false;
  direct.emplace(in, *first_length, cols, rows, samples, sixteen);
  return true;
}

image_header png_decoder::header() const {
  image_header head;
  head.cols = cols;
  head.rows = rows;
  head.maxval = sixteen ? 65535 : 255;
  head.alpha = alpha;
  head.orient = orient;
  return head;
}

// The rows of all seven passes, then the rest of the file. Without memory
// for the whole image the run ends as out of memory, once the file is
// known to be sound.
void png_decoder::decode_interlaced() {
  const png_row_fault fault = libspng->decode_passes();
  check(fault.code, fault.row);
  check_to_end();
  if (!libspng->whole()) image_out_of_memory(cols, rows);
}

void png_decoder::check_to_end() {
  if (direct) {
    check(direct->finish(), rows - 1);
    check(trailer.check(read_stream, this), rows - 1);
  } else {
    check(spng_decode_chunks(ctx.get()), rows - 1);
  }
  // libspng takes an end chunk whose checksum is cut short as whole.
  if (hit_end) check(SPNG_IO_EOF, rows - 1);
  // A stream damaged or unended after the rows, once the file is otherwise
  // sound.
  if (direct) check(direct->stream_fault(), rows - 1);
  decoded = true;
}

void png_decoder::read(std::uint32_t row, std::uint32_t col, std::span<rgb_pixel> out,
                       std::span<std::uint32_t> alpha_out) {
  if (direct) {
    if (col == 0) {
      int result = 0;
      try {
        result = direct->next_row();
      } catch (const std::bad_alloc&) {
        throw out_of_memory();
      }
      check(result, row);
    }
    direct->convert(col, out, alpha_out);
    return;
  }
  if (libspng->interlaced()) {
    if (!decoded) decode_interlaced();
  } else if (col == 0) {
    check(libspng->next_row(), row);
  }
  libspng->convert(row, col, out, alpha_out);
}

void png_decoder_free::operator()(png_decoder* png) const { delete png; }

png_reader::png_reader(input_buffer& in) : png(new png_decoder(in)), head(png->header()) {}

void png_reader::read(std::uint32_t row, std::uint32_t col, std::span<rgb_pixel> out,
                      std::span<std::uint32_t> alpha) {
  png->read(row, col, out, alpha);
}

void png_reader::finish() { png->finish(); }

void png_reader::inflate_on_second_thread() { png->inflate_on_second_thread(); }
