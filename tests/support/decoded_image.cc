/*
 * Reads the image through image_reader row by row into one buffer, sizing pixels, and alphas when
 * the reader reports alpha, to cols × rows first.
 */
#include "tests/support/decoded_image.h"

#include "imagelib/read/image_reader.h"
#include "tests/support/byte_streams.h"

decoded_image decode_image(const std::string& bytes) {
  memory_stream in(bytes);
  image_reader reader(in.stream);
  decoded_image image{reader.cols(), reader.rows(), reader.maxval(), reader.has_alpha(), {}, {}};
  image.pixels.resize(std::size_t{image.cols} * image.rows);
  if (image.alpha) image.alphas.resize(image.pixels.size());
  for (std::uint32_t r = 0; r < image.rows; ++r) {
    const std::size_t at = std::size_t{r} * image.cols;
    // Row r starts at r × cols; without alpha an empty span is passed.
    reader.read({image.pixels.data() + at, image.cols},
                image.alpha ? std::span<std::uint32_t>(image.alphas.data() + at, image.cols)
                            : std::span<std::uint32_t>());
  }
  return image;
}
