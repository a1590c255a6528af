#include "imagelib/read/png_inflate.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

#include "imagelib/vorlix.h"

struct png_inflater::state {
  z_stream z{};
  // The Adler-32 of the output, computed here (by ISA-L where the build
  // has it, a third of zlib's time), and the last four bytes taken, which
  // at the stream's end are its Adler-32.
  std::uint32_t adler = 1;
  unsigned char last[4] = {};
  ~state() { inflateEnd(&z); }
};

png_inflater::png_inflater() : self(std::make_unique<state>()) {
  if (inflateInit(&self->z) != Z_OK) pm_error("PNG: out of memory");
  // zlib still reads the checksum where it would check it, so that a
  // fault comes at the same place; it is compared here.
  inflateValidate(&self->z, 0);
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
  const std::span<const unsigned char> taken = in.first(in_size - z.avail_in);
  const std::span<const unsigned char> given = out.first(out_size - z.avail_out);
  in = in.subspan(taken.size());
  out = out.subspan(given.size());
  state& s = *self;
  s.adler = png_adler(s.adler, given);
  if (taken.size() >= 4) {
    std::copy(taken.end() - 4, taken.end(), s.last);
  } else if (!taken.empty()) {
    std::copy(s.last + taken.size(), s.last + 4, s.last);
    std::copy(taken.begin(), taken.end(), s.last + 4 - taken.size());
  }
  if (result == Z_STREAM_END) {
    const std::uint32_t stored = std::uint32_t{s.last[0]} << 24 | std::uint32_t{s.last[1]} << 16 |
                                 std::uint32_t{s.last[2]} << 8 | s.last[3];
    return stored == s.adler ? status::finished : status::damaged;
  }
  if (result == Z_OK || result == Z_BUF_ERROR) return status::going;
  return status::damaged;
}
