// The check of the chunks after a PNG's image data, for the images whose
// rows are decoded here rather than by libspng (png_direct_rows.h).
//
// Why it exists: where libspng decodes the rows, it goes on to check the
// rest of the file to its end chunk (the chunks' order, lengths and
// checksums, and their content against the chunks before the image data,
// which it keeps), and the run reports the first fault it finds as
// libspng words it. Where the rows are decoded
// here, the first libspng context has stopped at the header of the first
// IDAT chunk, and libspng cannot be started in the middle of a file; the
// own row path would see none of those faults, or word them otherwise.
//
// How: the bytes the first context read, up to that header, are recorded.
// A second context is then given a stand-in for the file to the end of
// its image data: the signature, the same chunks whose content libspng
// keeps (the ones that bear on how it checks the chunks after the image
// data), an IHDR of one pixel with the image's depth and colour type, and
// that pixel's image data. It decodes the pixel, then reads on from the
// file where the real image data ended. What libspng checks after the
// image data depends only on the chunks before it, never on the image's
// size or its pixels, so the second context reports the same fault as the
// first would have, after the same rows.
#pragma once

#include <spng.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "imagelib/memory_policy.h"

class png_trailer_check {
 public:
  // Keeps `bytes`, which libspng's first context has just read, after
  // those before. Past `most_head_bytes` in all, nothing is kept: the rows
  // are then libspng's.
  void record(std::span<const unsigned char> bytes);

  // The rows are libspng's: what was kept is dropped, and nothing more is.
  void drop();

  // Ends the record, which ends with the header of the first IDAT chunk,
  // and makes the stand-in from it, for pixels of `pixel_bytes` bytes. The
  // first IDAT chunk's length; nothing when the record was dropped or does
  // not end so (the rows are then libspng's).
  std::optional<std::uint32_t> make_stand_in(std::size_t pixel_bytes);

  // The stand-in's next bytes, at most `length` of them, into `out`: how
  // many (0 once the stand-in has all been read).
  std::size_t replay(unsigned char* out, std::size_t length);

  // After the rows and the rest of the image data, with the input at the
  // header of the chunk after it: a second context, with the first's
  // settings, reads the stand-in from `read` (called with `user`, which
  // gives it the stand-in through replay() and then the file), decodes
  // its pixel and checks the chunks to the end chunk. 0, or libspng's code
  // of the first fault, as the first context would have found it.
  int check(spng_rw_fn* read, void* user);

  // The chunks before the image data that libspng keeps are at most its
  // cache; others, which it skips, may pass that.
  static constexpr std::size_t most_head_bytes =
      memory_policy::png_chunk_cache_bytes + memory_policy::png_largest_chunk;

 private:
  bool recording = true;
  std::vector<unsigned char> head;  // the bytes the first context read
  std::vector<unsigned char> stand_in;
  std::size_t stand_in_at = 0;  // the stand-in's bytes read so far
};
