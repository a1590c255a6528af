// Writing pixel rows as PPM, formatted through one reused block buffer.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "imagelib/vorlix.h"

namespace {

// Collects output in a 256 KiB block: room() and put() append at `used`, and flush() writes the
// filled part to the stream and empties the block.
struct output_buffer {
  explicit output_buffer(std::FILE* stream) : stream(stream), bytes(256 * 1024) {}

  // Room for at least `count` bytes (count ≤ the capacity) at `bytes + used`.
  unsigned char* room(std::size_t count) {
    // After a flush `used` is 0, so any request no larger than the block fits.
    if (bytes.size() - used < count) flush();
    return bytes.data() + used;
  }

  void put(const char* text, std::size_t count) {
    std::memcpy(room(count), text, count);
    used += count;
  }

  void flush() {
    // An empty block writes nothing; a short write is reported with the message for errno.
    if (used != 0 && std::fwrite(bytes.data(), 1, used, stream) != used) {
      pm_error("error writing the output: %s", std::strerror(errno));
    }
    used = 0;
  }

  std::FILE* stream;
  std::vector<unsigned char> bytes;
  std::size_t used = 0;
};

// Raw samples are big-endian when wide, so red 0x1234 gives bytes 0x12 0x34; narrow samples keep
// only their low byte, so they must not exceed 255. Pixels go out in batches of per_block, so
// 43690 wide pixels fill at most 262140 of the 262144 bytes, and room() is never asked for more
// than the block holds.
void write_raw_row(output_buffer& out, const rgb_pixel* row, std::uint32_t cols,
                   bool wide) {
  const std::size_t bytes_per_pixel = wide ? 6 : 3;
  const std::size_t per_block = out.bytes.size() / bytes_per_pixel;
  std::uint32_t col = 0;
  while (col < cols) {
    const std::size_t count = std::min<std::size_t>(cols - col, per_block);
    unsigned char* p = out.room(count * bytes_per_pixel);
    const rgb_pixel* pixel = row + col;
    if (wide) {
      for (std::size_t i = 0; i < count; ++i, p += 6) {
        p[0] = static_cast<unsigned char>(pixel[i].red >> 8);
        p[1] = static_cast<unsigned char>(pixel[i].red);
        p[2] = static_cast<unsigned char>(pixel[i].green >> 8);
        p[3] = static_cast<unsigned char>(pixel[i].green);
        p[4] = static_cast<unsigned char>(pixel[i].blue >> 8);
        p[5] = static_cast<unsigned char>(pixel[i].blue);
      }
    } else {
      for (std::size_t i = 0; i < count; ++i, p += 3) {
        p[0] = static_cast<unsigned char>(pixel[i].red);
        p[1] = static_cast<unsigned char>(pixel[i].green);
        p[2] = static_cast<unsigned char>(pixel[i].blue);
      }
    }
    // room() only reserves space; the bytes count as written once `used` moves past them.
    out.used += count * bytes_per_pixel;
    col += static_cast<std::uint32_t>(count);
  }
}

// Plain rows: samples separated by single spaces, lines of at most 70
// characters, each row ending its line.
void write_plain_row(output_buffer& out, const rgb_pixel* row,
                     std::uint32_t cols) {
  std::size_t line = 0;
  for (std::uint32_t col = 0; col < cols; ++col) {
    for (const std::uint32_t sample : {row[col].red, row[col].green, row[col].blue}) {
      char digits[16];
      const int length = std::snprintf(digits, sizeof digits, "%u", sample);
      const auto count = static_cast<std::size_t>(length);
      // A sample begins a new line when the space and its digits would pass 70 characters: at 68,
      // "255" needs 68 + 1 + 3 = 72, so it starts the next line.
      if (line != 0 && line + 1 + count > 70) {
        out.put("\n", 1);
        line = 0;
      } else if (line != 0) {
        out.put(" ", 1);
        ++line;
      }
      out.put(digits, count);
      line += count;
    }
  }
  out.put("\n", 1);
}

}  // namespace

// Writes the header "P6", or "P3" with forceplain, then the size and maxval, then each row; a
// maxval above 255 selects two-byte raw samples.
void ppm_writeppm(std::FILE* stream, const image_rows& pixels,
                  std::uint32_t cols, std::uint32_t rows,
                  std::uint32_t maxval, int forceplain) {
  output_buffer out(stream);
  char header[64];
  const int length = std::snprintf(header, sizeof header, "%s\n%u %u\n%u\n",
                                   forceplain ? "P3" : "P6", cols, rows, maxval);
  out.put(header, static_cast<std::size_t>(length));
  for (std::uint32_t row = 0; row < rows; ++row) {
    if (forceplain) {
      write_plain_row(out, pixels[row], cols);
    } else {
      write_raw_row(out, pixels[row], cols, maxval > 255);
    }
  }
  out.flush();
}
