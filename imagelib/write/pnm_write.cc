// Writing a whole image: the piece by piece writer over its rows.
#include "imagelib/write/pnm_color_writer.h"

void ppm_writeppm(std::FILE* stream, const image_rows& pixels,
                  std::uint32_t cols, std::uint32_t rows,
                  std::uint32_t maxval, int forceplain) {
  stream_sink sink(stream);
  pnm_color_writer writer(sink, cols, rows, maxval, forceplain);
  for (std::uint32_t row = 0; row < rows; ++row) {
    writer.write_pixels({pixels[row], cols});
  }
  writer.finish();
}
