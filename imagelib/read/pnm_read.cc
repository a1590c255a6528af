// Reading the first image of a stream into pixel rows: the row reader in a
// loop, the rows kept as their data arrives.
#include "imagelib/array.h"
#include "imagelib/read/image_builder.h"
#include "imagelib/memory_policy.h"
#include "imagelib/read/image_reader.h"

image_rows ppm_readppm(std::FILE* stream, std::uint32_t& cols,
                       std::uint32_t& rows, std::uint32_t& maxval) {
  image_reader reader(stream);
  image_builder image(reader.cols(), reader.rows());
  while (!reader.done()) {
    const std::size_t count = reader.next_piece(memory_policy::segment_pixels);
    reader.read({image.room(reader.row(), reader.col(), count), count});
  }
  cols = reader.cols();
  rows = reader.rows();
  maxval = reader.maxval();
  return image.finish();
}
