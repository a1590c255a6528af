// A WebP's pixels are held whole, in a block that a plain build maps and
// touches only as rows are decoded. Under AddressSanitizer, as the fuzz
// targets run, a block of gigabytes passes libFuzzer's malloc limit: the
// targets leave out the files whose header claims more than this.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#ifdef CUBEDITHER_WEBP
#include <webp/decode.h>
#endif

inline constexpr std::uint64_t fuzzed_webp_pixels = std::uint64_t{1} << 22;

// Whether `bytes` are a WebP whose header claims more than
// fuzzed_webp_pixels (false in a build without WebP).
inline bool claims_large_webp(std::span<const std::uint8_t> bytes) {
#ifdef CUBEDITHER_WEBP
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WEBP", 4) != 0) {
    return false;
  }
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK) return false;
  return std::uint64_t(features.width) * std::uint64_t(features.height) > fuzzed_webp_pixels;
#else
  (void)bytes;
  return false;
#endif
}
