// A build without libheif: a HEIC is recognised and said to be unreadable.
#include "imagelib/read/heic_reader.h"

class heic_decoder {};

bool heic_readable() { return false; }

void heic_decoder_free::operator()(heic_decoder* heic) const { delete heic; }

heic_reader::heic_reader(input_buffer&) {
  pm_error("HEIC: this build reads no HEIC images (build with libheif-dev installed and -DCUBEDITHER_HEIC=ON)");
}

void heic_reader::read(std::uint32_t, std::uint32_t, std::span<rgb_pixel>, std::span<std::uint32_t>) {}
