// A build without libspng writes no PNG images: the program reports that
// before it reads anything, so no writer is ever made.
#include "imagelib/write/png_writer.h"

class png_encoder {};

void png_encoder_free::operator()(png_encoder* png) const { delete png; }

void require_png_output() {
  pm_error("PNG: this build writes no PNG images (build with libspng-dev installed and -DCUBEDITHER_PNG=ON)");
}

png_writer::png_writer(byte_sink& sink, std::uint32_t, std::uint32_t, std::uint32_t,
                       std::span<const rgb_pixel>, bool, worker_pool*)
    : sink(sink) {
  require_png_output();
}

png_writer::png_writer(byte_sink& sink, std::uint32_t, std::uint32_t, std::uint32_t, truecolor,
                       bool, std::span<const rgb_pixel>, worker_pool*)
    : sink(sink) {
  require_png_output();
}

png_writer::~png_writer() = default;

void png_writer::write_pixels(std::span<const rgb_pixel>, std::span<const std::uint8_t>) {}

void png_writer::write_indexes(std::span<const std::uint8_t>, std::span<const std::uint8_t>) {}

void png_writer::write_indexes(std::span<const std::uint16_t>, std::span<const std::uint8_t>) {}

bool png_writer::held_all() { return false; }

void png_writer::finish() {}
