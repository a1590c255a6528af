// Image rows inside uninitialised blocks, shared by the allocator and the
// reader (which adds rows as their data arrives).
#pragma once

#include <cstdint>

#include "imagelib/vorlix.h"

// Reports an image whose pixels or row table cannot fit in memory.
void check_image_size(std::uint32_t cols, std::uint32_t rows);

// Reports that memory for an image of `cols` by `rows` pixels cannot be had.
[[noreturn]] void image_out_of_memory(std::uint32_t cols, std::uint32_t rows);

// Appends `count` rows of `cols` pixels in one new block; reports an image
// of `cols` by `rows` pixels as out of memory when the block cannot be had.
// The size must have passed check_image_size.
void append_rows(image_rows& image, std::uint32_t cols, std::uint32_t count,
                 std::uint32_t rows);
