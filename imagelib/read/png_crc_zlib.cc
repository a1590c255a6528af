/*
 * The CRC-32 and Adler-32 of png_inflate.h, computed by zlib.
 */
#include <zlib.h>

#include <algorithm>
#include <climits>

#include "imagelib/read/png_inflate.h"

std::uint32_t png_crc(std::uint32_t crc, std::span<const unsigned char> bytes) {
  while (!bytes.empty()) {
    // zlib takes a length as uInt, so a longer span goes in pieces of at most UINT_MAX bytes, each
    // carrying on from the CRC of the piece before.
    const std::size_t count = std::min<std::size_t>(bytes.size(), UINT_MAX);
    crc = static_cast<std::uint32_t>(crc32(crc, bytes.data(), static_cast<uInt>(count)));
    bytes = bytes.subspan(count);
  }
  return crc;
}

std::uint32_t png_adler(std::uint32_t adler, std::span<const unsigned char> bytes) {
  while (!bytes.empty()) {
    // The Adler-32 is split into pieces the same way.
    const std::size_t count = std::min<std::size_t>(bytes.size(), UINT_MAX);
    adler = static_cast<std::uint32_t>(adler32(adler, bytes.data(), static_cast<uInt>(count)));
    bytes = bytes.subspan(count);
  }
  return adler;
}
