/*
 * The CRC-32 and Adler-32 of png_inflate.h, computed by ISA-L.
 */
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <climits>

#include "imagelib/read/png_inflate.h"

std::uint32_t png_crc(std::uint32_t crc, std::span<const unsigned char> bytes) {
  while (!bytes.empty()) {
    // The span goes in pieces of at most UINT32_MAX bytes, each carrying on from the CRC of the
    // piece before.
    const std::size_t count = std::min<std::size_t>(bytes.size(), UINT32_MAX);
    crc = crc32_gzip_refl(crc, bytes.data(), count);
    bytes = bytes.subspan(count);
  }
  return crc;
}

std::uint32_t png_adler(std::uint32_t adler, std::span<const unsigned char> bytes) {
  // An empty span gives back `adler` unchanged.
  return bytes.empty() ? adler : isal_adler32(adler, bytes.data(), bytes.size());
}
