// An allocation that fails inside a callback libjpeg makes (the input
// buffer's growth, as the JPEG reader asks for more bytes) comes out of the
// reader as std::bad_alloc, which the program reports as it reports any
// lack of memory, once the call has left libjpeg's frames; the decoder is
// freed on the way (the sanitized build checks for leaks).
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "imagelib/read/image_reader.h"
#include "tests/failing_allocations.h"
#include "tests/support/byte_streams.h"
#include "tests/support/tiny_jpeg.h"

#ifdef CUBEDITHER_JPEG

namespace {

// Reads the whole image, keeping none of it.
void read_through(const std::string& bytes) {
  memory_stream in(bytes);
  image_reader reader(in.stream);
  std::vector<rgb_pixel> got(4096);
  while (!reader.done()) reader.read({got.data(), reader.next_piece(got.size())});
}

}  // namespace

TEST(JpegAllocation, FailureInTheInputBuffersGrowthIsOutOfMemory) {
  if (!failing_allocations::available) GTEST_SKIP() << "operator new is the sanitizer's";
  tiny_jpeg_layout markers;  // 20 KB of comments before the frame
  markers.comments = 4000;
  tiny_jpeg_layout data;  // 17.6 KB of entropy-coded data
  data.width = 4096;
  data.height = 1100;
  for (const tiny_jpeg_layout& layout : {markers, data}) {
    const std::string jpeg = tiny_jpeg(layout);
    ASSERT_GT(jpeg.size(), std::size_t{20000 - 3000});
    read_through(jpeg);  // sound with memory to grow into
    // The buffer starts at 16 KiB and doubles as reads fill it.
    bool out_of_memory = false;
    {
      const failing_allocations failing(std::size_t{32} << 10);
      try {
        read_through(jpeg);
      } catch (const std::bad_alloc&) {
        out_of_memory = true;
      }
    }
    EXPECT_TRUE(out_of_memory) << layout.comments << " comments";
  }
}

#endif
