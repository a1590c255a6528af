// A build without libjpeg: a JPEG is recognised and said to be unreadable.
#include "imagelib/read/jpeg_reader.h"

class jpeg_decoder {};

void jpeg_decoder_free::operator()(jpeg_decoder* jpeg) const { delete jpeg; }

jpeg_reader::jpeg_reader(input_buffer&) {
  pm_error("JPEG: this build reads no JPEG images (build with libjpeg62-turbo-dev installed and "
           "-DCUBEDITHER_JPEG=ON)");
}

void jpeg_reader::read(std::uint32_t, std::uint32_t, std::span<rgb_pixel>, std::span<std::uint32_t>) {}

void jpeg_reader::finish() {}

void jpeg_reader::shrink_to_at_least(std::uint32_t, std::uint32_t) {}
