// A build without libtiff: a TIFF is recognised and said to be unreadable.
#include "imagelib/read/tiff_reader.h"

class tiff_decoder {};

void tiff_decoder_free::operator()(tiff_decoder* tiff) const { delete tiff; }

tiff_reader::tiff_reader(input_buffer&) {
  pm_error("TIFF: this build reads no TIFF images (build with libtiff-dev installed and "
           "-DCUBEDITHER_TIFF=ON)");
}

void tiff_reader::read(std::uint32_t, std::uint32_t, std::span<rgb_pixel>, std::span<std::uint32_t>) {}

void tiff_reader::finish() {}
