// A build without libwebp: a WebP is recognised and said to be unreadable.
#include "imagelib/read/webp_reader.h"

class webp_decoder {};

void webp_decoder_free::operator()(webp_decoder* webp) const { delete webp; }

webp_reader::webp_reader(input_buffer&) {
  pm_error("WebP: this build reads no WebP images (build with libwebp-dev installed and -DCUBEDITHER_WEBP=ON)");
}

void webp_reader::read(std::uint32_t, std::uint32_t, std::span<rgb_pixel>, std::span<std::uint32_t>) {}
