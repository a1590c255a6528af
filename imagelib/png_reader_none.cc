// A build without libspng: a PNG is recognised and said to be unreadable.
#include "imagelib/png_reader.h"

class png_decoder {};

void png_decoder_free::operator()(png_decoder* png) const { delete png; }

png_handle open_png(input_buffer&, png_header&) {
  pm_error("PNG: this build reads no PNG images (it was built without libspng)");
}

void read_png(png_decoder&, std::uint32_t, std::uint32_t, std::span<rgb_pixel>,
              std::span<std::uint32_t>) {}
