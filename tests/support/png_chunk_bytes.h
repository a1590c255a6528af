// PNG chunks written by hand, for tests that build PNGs no writer would:
// a big-endian 32-bit field, and a chunk with its checksum (or a wrong
// one). Needs zlib, which every build with PNG support has.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>

inline void put_u32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(v >> shift & 0xff);
}

inline void put_chunk(std::string& out, const char* type, const std::string& body,
                      bool bad_crc = false) {
  put_u32(out, static_cast<std::uint32_t>(body.size()));
  const std::string typed = type + body;
  out += typed;
  const auto crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size())));
  put_u32(out, bad_crc ? crc ^ 1 : crc);
}
