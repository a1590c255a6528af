#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <climits>

#include "imagelib/png_inflate.h"

struct png_inflater::state {
  inflate_state isal;
};

png_inflater::png_inflater() : self(std::make_unique<state>()) {
  isal_inflate_init(&self->isal);
  // The zlib header is read and the Adler-32 checksum checked.
  self->isal.crc_flag = ISAL_ZLIB;
}

png_inflater::~png_inflater() = default;

png_inflater::status png_inflater::inflate(std::span<const unsigned char>& in,
                                           std::span<unsigned char>& out) {
  inflate_state& s = self->isal;
  // ISA-L counts in 32 bits.
  const std::size_t in_size = std::min<std::size_t>(in.size(), UINT32_MAX);
  const std::size_t out_size = std::min<std::size_t>(out.size(), UINT32_MAX);
  s.next_in = const_cast<unsigned char*>(in.data());
  s.avail_in = static_cast<std::uint32_t>(in_size);
  s.next_out = out.data();
  s.avail_out = static_cast<std::uint32_t>(out_size);
  const int result = isal_inflate(&s);
  // At the stream's end ISA-L gives back the bytes it read past it, which
  // may be of input it had before: those are past the stream, and need
  // not be seen again.
  in = in.subspan(in_size - std::min<std::size_t>(s.avail_in, in_size));
  out = out.subspan(out_size - s.avail_out);
  if (result != ISAL_DECOMP_OK) return status::damaged;
  // The end of the stream may have been decoded ahead into ISA-L's own
  // buffer, still to be given out.
  const bool given_out = s.tmp_out_valid == s.tmp_out_processed && s.write_overflow_len == 0;
  return s.block_state == ISAL_BLOCK_FINISH && given_out ? status::finished : status::going;
}

std::uint32_t png_crc(std::uint32_t crc, std::span<const unsigned char> bytes) {
  while (!bytes.empty()) {
    const std::size_t count = std::min<std::size_t>(bytes.size(), UINT32_MAX);
    crc = crc32_gzip_refl(crc, bytes.data(), count);
    bytes = bytes.subspan(count);
  }
  return crc;
}
