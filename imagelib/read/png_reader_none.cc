// A build without libspng: a PNG is recognised and said to be unreadable.
#include "imagelib/read/png_reader.h"

class png_decoder {};

void png_decoder_free::operator()(png_decoder* png) const { delete png; }

png_reader::png_reader(input_buffer&) {
  pm_error("PNG: this build reads no PNG images (build with libspng-dev installed and -DCUBEDITHER_PNG=ON)");
}

void png_reader::read(std::uint32_t, std::uint32_t, std::span<rgb_pixel>, std::span<std::uint32_t>) {}

void png_reader::finish() {}

void png_reader::inflate_on_second_thread() {}
