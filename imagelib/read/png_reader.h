// PNG input, with libspng where the build has it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "imagelib/read/image_header.h"
#include "imagelib/read/input_buffer.h"
#include "imagelib/vorlix.h"

class png_decoder;

// Frees a decoder, whose type only the PNG reader knows.
struct png_decoder_free {
  void operator()(png_decoder* png) const;
};

class png_reader {
 public:
  // Reads the signature and the chunks before the image data. A malformed
  // PNG is reported as "PNG: <reason>"; so is any PNG in a build without
  // libspng. 16-bit images have maxval 65535, others 255; a tRNS chunk
  // counts as alpha. The orientation of an eXIf chunk before the image
  // data is in the header, not applied.
  explicit png_reader(input_buffer& in);

  image_header header() const { return head; }

  // The `out.size()` pixels from column `col` of row `row`, the next ones;
  // alpha into `alpha` when the image has it.
  void read(std::uint32_t row, std::uint32_t col, std::span<rgb_pixel> out,
            std::span<std::uint32_t> alpha);

  // After the last row: the rest of the file, to its end chunk, is checked.
  void finish();

  // Before the first row, for a run on workers: the image data is inflated
  // on a second thread ahead of the rows read, where that reads the same.
  void inflate_on_second_thread();

 private:
  std::unique_ptr<png_decoder, png_decoder_free> png;
  image_header head;
};
