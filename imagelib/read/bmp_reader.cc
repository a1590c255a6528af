#include "imagelib/read/bmp_reader.h"

#include <algorithm>

#include "imagelib/checked.h"
#include "imagelib/memory_policy.h"

namespace {

std::uint32_t u16(const unsigned char* at) { return at[0] | unsigned{at[1]} << 8; }
std::uint32_t u32(const unsigned char* at) { return u16(at) | u16(at + 2) << 16; }

// The bytes of a stored row's first `pixels` pixels of `bits` bits.
std::size_t bytes_of_pixels(std::uint64_t pixels, unsigned bits) {
  return static_cast<std::size_t>((pixels * bits + 7) / 8);
}

}  // namespace

bmp_reader::bmp_reader(input_buffer& in) : in(in), layout(read_bmp_layout(in)) {
  // Up to the pixel data.
  std::uint64_t at = layout.headers_end;
  while (at < layout.pixel_offset) {
    const auto got = in.available(memory_policy::input_largest_bytes);
    if (got.empty()) pm_error("BMP: the pixel data's offset %u is past the end of the file", layout.pixel_offset);
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(got.size(), layout.pixel_offset - at));
    in.consume(take);
    at += take;
  }
  // Sides of at most 2^31 - 1 pixels: no overflow in 64 bits. An RLE row
  // may run on into the padding of the row it would be stored as
  // (ImageMagick's runs do); its indexes there are dropped.
  rle = layout.coding == bmp_coding::rle8 || layout.coding == bmp_coding::rle4;
  const std::uint64_t padded = (std::uint64_t{layout.cols} * layout.bits + 31) / 32 * 4;
  const std::uint64_t stored_row = rle ? padded * 8 / layout.bits : padded;
  // Reported at the first pixel, after the size limit's report (the
  // limit is applied once the header is read).
  const auto all = array_bytes(stored_row, layout.rows);
  if (all) row_bytes = static_cast<std::size_t>(stored_row);
  held = rle || !layout.top_down;
}

void bmp_reader::check_stored_size() const {
  if (row_bytes == 0) {
    pm_error("BMP: %u rows of %u pixels at %u bits take more bytes than can be held", layout.rows, layout.cols,
             layout.bits);
  }
}

void bmp_reader::ends_early(std::uint64_t stored_rows_read) const {
  const std::uint64_t file_row = stored_rows_read;
  const std::uint64_t row = layout.top_down ? file_row : layout.rows - 1 - file_row;
  pm_error("BMP: the pixel data ends early, in row %llu of %u", static_cast<unsigned long long>(row + 1),
           layout.rows);
}

// The stored rows, whole, as they arrive (the file's first row is the
// image's last), in blocks of whole rows, each taken when the data reaches
// it; a row longer than a block is a block that doubles as its data
// arrives.
void bmp_reader::hold_stored_rows() {
  block_rows = static_cast<std::uint32_t>(
      std::clamp<std::size_t>(memory_policy::bmp_held_block_bytes / row_bytes, 1, layout.rows));
  std::uint32_t rows_held = 0;
  while (rows_held < layout.rows) {
    const std::uint32_t count = std::min(block_rows, layout.rows - rows_held);
    const std::size_t bytes = std::size_t{count} * row_bytes;
    std::vector<unsigned char>& block = held_blocks.emplace_back();
    block.reserve(std::min(bytes, memory_policy::bmp_held_block_bytes));
    while (block.size() < bytes) {
      const auto got = in.available(memory_policy::input_largest_bytes);
      if (got.empty()) ends_early(rows_held + block.size() / row_bytes);
      const std::size_t take = std::min(got.size(), bytes - block.size());
      block.insert(block.end(), got.begin(), got.begin() + static_cast<std::ptrdiff_t>(take));
      in.consume(take);
    }
    rows_held += count;
  }
}

// The RLE stream, decoded to one index a pixel, row after stored row as
// its codes reach them; pixels that it skips keep index 0, and so do the
// rows after its end-of-bitmap code, which are not held. It ends there or
// once its ends of lines have passed the last row.
void bmp_reader::decode_rle() {
  const bool four = layout.coding == bmp_coding::rle4;
  std::uint32_t x = 0, y = 0;  // y counts stored rows, the last row first
  const auto next = [&] {
    const int c = in.next();
    if (c < 0) ends_early(y);
    return static_cast<unsigned>(c);
  };
  const auto room = [&](unsigned count) {
    if (count > row_bytes - x) {
      pm_error("BMP: the RLE data runs past the end of row %u of %u", layout.rows - y, layout.rows);
    }
    const std::size_t reached = (std::size_t{y} + 1) * row_bytes;
    if (stored.size() < reached) stored.resize(reached);
    unsigned char* start = stored.data() + std::size_t{y} * row_bytes + x;
    x += count;
    return start;
  };
  while (y < layout.rows) {
    const unsigned count = next();
    const unsigned code = next();
    if (count > 0) {
      unsigned char* run = room(count);
      for (unsigned i = 0; i < count; ++i) {
        run[i] = static_cast<unsigned char>(four ? (i % 2 == 0 ? code >> 4 : code & 15) : code);
      }
    } else if (code == 0) {
      x = 0;
      ++y;
    } else if (code == 1) {
      break;
    } else if (code == 2) {
      const unsigned right = next();
      const unsigned down = next();
      if (right > row_bytes - x || down > layout.rows - y) {
        pm_error("BMP: an RLE delta moves past the image, from row %u of %u", layout.rows - y, layout.rows);
      }
      x += right;
      y += down;
    } else {
      // Literal indexes, padded to a 16-bit word.
      unsigned char* run = room(code);
      const unsigned bytes = four ? (code + 1) / 2 : code;
      for (unsigned i = 0; i < bytes; ++i) {
        const unsigned byte = next();
        if (four) {
          run[2 * i] = static_cast<unsigned char>(byte >> 4);
          if (2 * i + 1 < code) run[2 * i + 1] = static_cast<unsigned char>(byte & 15);
        } else {
          run[i] = static_cast<unsigned char>(byte);
        }
      }
      if (bytes % 2 != 0) next();
    }
  }
}

// The stored bytes of `row` that hold its pixels up to column col + count.
std::span<const unsigned char> bmp_reader::row_bytes_for(std::uint32_t row, std::uint32_t col, std::size_t count) {
  if (row == 0 && col == 0) check_stored_size();
  if (held) {
    if (row == 0 && col == 0) {
      if (rle) {
        decode_rle();
      } else {
        hold_stored_rows();
      }
    }
    const std::size_t file_row = layout.top_down ? row : layout.rows - 1 - row;
    if (!rle) {
      const unsigned char* block = held_blocks[file_row / block_rows].data();
      return {block + file_row % block_rows * row_bytes, row_bytes};
    }
    if (stored.size() < (file_row + 1) * row_bytes) {
      // A row that RLE data left out.
      if (blank_row.empty()) blank_row.resize(row_bytes);
      return blank_row;
    }
    return {stored.data() + file_row * row_bytes, row_bytes};
  }
  // Top-down rows are read as they are asked for, with their padding once
  // the row's last pixel is.
  if (col == 0) row_data.clear();
  const std::size_t need = col + count == layout.cols ? row_bytes : bytes_of_pixels(col + count, layout.bits);
  while (row_data.size() < need) {
    const auto got = in.available(memory_policy::input_largest_bytes);
    if (got.empty()) ends_early(row);
    const std::size_t take = std::min(got.size(), need - row_data.size());
    row_data.insert(row_data.end(), got.begin(), got.begin() + static_cast<std::ptrdiff_t>(take));
    in.consume(take);
  }
  return row_data;
}

void bmp_reader::read(std::uint32_t row, std::uint32_t col, std::span<rgb_pixel> out,
                      std::span<std::uint32_t> alpha) {
  const std::span<const unsigned char> bytes = row_bytes_for(row, col, out.size());
  const unsigned bits = rle ? 8 : layout.bits;
  const std::size_t count = out.size();
  if (bits <= 8) {
    const std::size_t colors = layout.palette.size();
    const unsigned per_byte = 8 / bits;
    const unsigned top = (1u << bits) - 1;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t x = col + i;
      const unsigned index = (bytes[x / per_byte] >> (8 - bits - bits * (x % per_byte))) & top;
      if (index >= colors) {
        pm_error("BMP: the index %u is beyond the palette's %llu colours, in row %u of %u", index,
                 static_cast<unsigned long long>(colors), row + 1,
                 layout.rows);
      }
      out[i] = layout.palette[index];
    }
  } else if (bits == 24) {
    const unsigned char* at = bytes.data() + std::size_t{col} * 3;
    for (std::size_t i = 0; i < count; ++i, at += 3) out[i] = {at[2], at[1], at[0]};
  } else {
    const std::size_t step = bits / 8;
    const unsigned char* at = bytes.data() + std::size_t{col} * step;
    const bool has_alpha = layout.alpha_mask.bits != 0;
    for (std::size_t i = 0; i < count; ++i, at += step) {
      const std::uint32_t pixel = step == 2 ? u16(at) : u32(at);
      out[i] = {bmp_channel(pixel, layout.red), bmp_channel(pixel, layout.green), bmp_channel(pixel, layout.blue)};
      if (has_alpha) alpha[i] = bmp_channel(pixel, layout.alpha_mask);
    }
  }
}
