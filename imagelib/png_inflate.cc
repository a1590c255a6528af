/*
 * Inflates PNG's zlib stream with zlib, one call at a time: each call lends zlib the caller's
 * spans, runs one Z_NO_FLUSH pass, then advances both spans past the bytes read and written. The
 * z_stream lives in a heap state between calls and is ended with it.
 */
#include <zlib.h>

#include <algorithm>
#include <climits>

#include "imagelib/png_inflate.h"
#include "imagelib/vorlix.h"

struct png_inflater::state {
  z_stream z{};
  ~state() { inflateEnd(&z); }
};

png_inflater::png_inflater() : self(std::make_unique<state>()) {
  if (inflateInit(&self->z) != Z_OK) pm_error("PNG: out of memory");
}

png_inflater::~png_inflater() = default;

png_inflater::status png_inflater::inflate(std::span<const unsigned char>& in,
                                           std::span<unsigned char>& out) {
  z_stream& z = self->z;
  const std::size_t in_size = std::min<std::size_t>(in.size(), UINT_MAX);
  const std::size_t out_size = std::min<std::size_t>(out.size(), UINT_MAX);
  z.next_in = const_cast<unsigned char*>(in.data());
  z.avail_in = static_cast<uInt>(in_size);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out_size);
  const int result = ::inflate(&z, Z_NO_FLUSH);
  in = in.subspan(in_size - z.avail_in);
  out = out.subspan(out_size - z.avail_out);
  if (result == Z_STREAM_END) return status::finished;
  // Z_BUF_ERROR only means no progress was possible with these buffers, so more input or room is
  // wanted.
  if (result == Z_OK || result == Z_BUF_ERROR) return status::going;
  return status::damaged;
}
