// How much memory the program holds, and when: every size that follows from
// an image lives here, so that the whole policy reads in one place.
//
// A run holds memory for what has arrived, never for what a header claims:
//
// 1. Input bytes: one buffer that starts at `input_first_bytes` and doubles
//    up to `input_largest_bytes` while reads keep filling it. An input pipe
//    is asked to hold `input_pipe_bytes`, so that its writer runs ahead.
// 2. Pixels in flight: the reader hands out row segments of at most
//    `segment_pixels` pixels (12 bytes each), so a row of any width passes
//    through a buffer that stays in cache. With worker threads (for images
//    of more than one batch), two batches of `batch_pixels` pixels are in
//    flight instead (one read while the other is dithered), with their
//    results. Workers start only when `worker_headroom_bytes` of address
//    space is free at the start beyond what grows with the image (twice
//    the held output, and 8 bytes a pixel of compressed input, which may be
//    held whole: 5 and 6), else the run takes one thread. What they add
//    (their stacks of `worker_stack_bytes`, the larger batches, compression in flight:
//    some tens of MiB at 64 threads) then fits wherever the run fits with
//    one thread, so that a memory limit gives no thread count an outcome
//    of its own.
// 3. Held output (the streamed run): the dithered image is kept, compactly,
//    until the input is known to be good. It lives in blocks that start at
//    `held_first_bytes` and double up to `held_largest_bytes`; each block is
//    faulted in `held_populate_bytes` at a time as its data arrives, so
//    memory that cannot be had is a report, not the out-of-memory killer.
//    At most -hold MiB (`hold_default_mib` unless given) are held: a
//    regular file whose output would take more is read twice instead, and
//    its output written as it is made.
// 4. Whole images (ppm_readppm): rows are added in blocks that start near
//    `rows_first_bytes` and double. A row longer than `long_row_bytes` is a
//    block of its own that doubles from that size as its data arrives.
// 5. PNG input: a side of at most `png_largest_side` pixels, ancillary
//    chunks (kept whole by the decoder) of at most `png_largest_chunk`
//    bytes each and `png_chunk_cache_bytes` in all; image data is streamed.
//    An interlaced image, whose rows come in seven passes, is held whole
//    (4 bytes a pixel, 8 at 16 bits) in one block whose pages are touched
//    as the passes arrive; when the block cannot be had, the rest of the
//    file is still decoded and checked, so that its faults come first.
//    A run on workers inflates the rows of the own row path on a thread
//    of their own into a ring of at most `png_stage_ring_bytes`, taken
//    only when it holds `png_stage_least_rows` rows (else the rows are
//    inflated on the reader's thread), and before the first row.
// 6. JPEG input: libjpeg's own memory (a few rows of samples; for
//    progressive and multi-scan images a coefficient buffer of 2 bytes a
//    sample of every component, held whole) is capped at
//    `jpeg_largest_bytes`. At most `jpeg_largest_scans` scans and
//    `jpeg_largest_markers` markers between them are read.
// 6a. TIFF input: libtiff seeks anywhere in the file. A regular file is
//    read where it lies, libtiff holding a strip or tile of its bytes at a
//    time; any other input (a pipe) is held whole, in a buffer that grows
//    as it arrives, to at most `tiff_largest_file_bytes`, which libtiff
//    reads as it reads a file. Contiguous
//    samples in strips are decoded a row at a time; planar ones a strip
//    of every plane at a time, and tiles a row of tiles at a time, with
//    one tile besides (at most the image's samples, when a strip or a
//    tile is the whole image), taken when the first pixel is read.
// 7. Dither tables: the cube's per-sample tables are folded with the
//    matrix into one table while it takes at most `folded_table_bytes`.
//    A palette's plan is built once and shared by the worker threads:
//    read-only, its tables (per colour its working values, CIELAB, rank
//    and exact-colour entry, about 120 bytes; per input sample 10 bytes)
//    and the grid of 8; filled as the run goes, its lists, two tables over
//    its lattice of 65 levels a channel: 14 bytes a point (3.7 MiB) and 64
//    bytes a cell (16 MiB; 96 bytes, 24 MiB, for palettes of more than 256
//    colours), whatever the image, in zeroed blocks whose pages are
//    touched only as lists are made. When they cannot be had, that is
//    reported once the input is checked. A worker adds only its own
//    handle on the plan and a cell to fill while another fills the shared
//    one: at most `palette_worker_bytes`, whatever the palette.
// 8. Nearest colours of palettes of more than 16 colours: a grid of cells
//    of 2^`color_grid_cell_bits` working units a side (32³ cells), shared
//    by the workers, each cell filled once, when it is first searched,
//    with at most `color_grid_most_candidates` two-byte indexes. They go
//    to a pool with room for that many a cell, or the palette's colours
//    when fewer (16 MiB of address space at most), from the heap in small
//    pages, filled from its start and so touched only as cells fill:
//    about 2 MiB for a photo's 4,057 colours on a 24 MP photo. Palettes of
//    up to 256 colours search it only with a matrix of one cell (0.3 MiB
//    for 256 colours). Without the pool every search scans.
// 9. PNG output: rows go to the compressor as they arrive, in chunks that
//    end at the first row end past `png_chunk_end_bytes`, or after
//    `png_output_chunk_bytes` within a longer row; at most 2 a worker and
//    2 more are compressed at once: indexes by libdeflate, whose state (656
//    KiB at level 2) each thread that compresses keeps for its next chunk
//    once it has one; RGB by zlib, each chunk with its state (about 300
//    KiB). A chunk that cannot get its memory on a worker is compressed
//    again on the main thread once the others are done; only when that
//    fails too is it out of memory.
// 10. Every block of at least `mapped_minimum` bytes is mapped at a
//    `huge_page` boundary and advised for huge pages; smaller ones come
//    from malloc.
// 11. Palette files: a file that is no image is read whole as a text
//    palette while it holds at most `palette_text_largest_bytes`; a
//    larger one is read as an image.
// 12. PNM output is formatted in blocks of `output_block_bytes` before it
//    is written.
// 13. -batch: an image whose run's memory (held output, compressed input,
//    staged rasters: image_memory) is at most `batch_shared_image_bytes`
//    runs beside the others, one a worker, each on one thread; a larger
//    one waits for the others and runs alone on all the workers, so that
//    the images at once hold at most that much each.
// 14. BMP input: a top-down file is read row by row, a row's bytes as
//    its pixels are asked for. A bottom-up one (most are), whose first row
//    is the image's last, is held whole at its first pixel: its stored
//    rows with their padding, in blocks of whole rows of about
//    `bmp_held_block_bytes`, each taken when the data reaches it (a row
//    that is larger is a block that doubles from that size as its data
//    arrives). An RLE file is decoded at its first pixel into
//    one index a pixel (of rows padded as the file's uncompressed rows
//    would be), held up to the last row its codes reach; rows after its
//    end are one shared row of index 0. Both are within the size limit,
//    which the header has passed.
// 15. WebP input: the file is held whole as it arrives (its RIFF chunk,
//    under 4 GiB, never more than has arrived), and a still image's
//    pixels whole (3 bytes a pixel, 4 with alpha) in one block whose pages
//    are touched as rows are decoded, fed `webp_feed_bytes` of the file at
//    a time. An animation's first frame is held whole (4 bytes a pixel of
//    the frame) and placed on its canvas as rows are read.
// 16. HEIC input: the file is held whole as it arrives, at most
//    `heic_largest_file_bytes`, and its primary image is decoded whole by
//    libheif (its planes, then interleaved RGB: about 4.5 bytes a pixel,
//    twice that above 8 bits, more with alpha).
#pragma once

#include <cstddef>
#include <cstdint>

namespace memory_policy {

constexpr std::size_t input_first_bytes = std::size_t{16} << 10;
constexpr std::size_t input_largest_bytes = std::size_t{256} << 10;
constexpr std::size_t input_pipe_bytes = std::size_t{1} << 20;

constexpr std::size_t segment_pixels = std::size_t{16} << 10;
constexpr std::size_t batch_pixels = std::size_t{128} << 10;
constexpr std::uint64_t worker_headroom_bytes = std::uint64_t{256} << 20;
constexpr std::size_t worker_stack_bytes = std::size_t{128} << 10;

constexpr std::size_t held_first_bytes = std::size_t{2} << 20;
constexpr std::size_t held_largest_bytes = std::size_t{64} << 20;
constexpr std::size_t held_populate_bytes = std::size_t{2} << 20;
constexpr std::uint32_t hold_default_mib = 1024;

constexpr std::size_t rows_first_bytes = std::size_t{2} << 20;
constexpr std::size_t long_row_bytes = std::size_t{16} << 20;

constexpr std::uint32_t png_largest_side = std::uint32_t{1} << 24;
constexpr std::size_t png_largest_chunk = std::size_t{1} << 20;
constexpr std::size_t png_chunk_cache_bytes = std::size_t{8} << 20;
constexpr std::size_t png_stage_ring_bytes = std::size_t{4} << 20;
constexpr std::size_t png_stage_least_rows = 8;

constexpr std::size_t jpeg_largest_bytes =
    sizeof(std::size_t) == 8 ? std::size_t{64} << 30 : std::size_t{1536} << 20;
constexpr int jpeg_largest_scans = 500;
constexpr unsigned jpeg_largest_markers = 4096;

constexpr std::size_t tiff_largest_file_bytes =
    sizeof(std::size_t) == 8 ? std::size_t{16} << 30 : std::size_t{1} << 30;

constexpr std::size_t folded_table_bytes = std::size_t{1} << 20;

constexpr std::size_t palette_worker_bytes = std::size_t{1} << 10;

constexpr int color_grid_cell_bits = 9;
constexpr std::size_t color_grid_most_candidates = 255;

constexpr std::size_t png_chunk_end_bytes = std::size_t{256} << 10;
constexpr std::size_t png_output_chunk_bytes = std::size_t{16} << 20;

constexpr std::size_t mapped_minimum = std::size_t{256} << 10;
constexpr std::size_t huge_page = std::size_t{2} << 20;

constexpr std::size_t palette_text_largest_bytes = std::size_t{1} << 20;

constexpr std::size_t output_block_bytes = std::size_t{256} << 10;

constexpr std::uint64_t batch_shared_image_bytes = std::uint64_t{64} << 20;
constexpr std::size_t bmp_held_block_bytes = std::size_t{8} << 20;

constexpr std::size_t webp_feed_bytes = std::size_t{256} << 10;

constexpr std::size_t heic_largest_file_bytes = std::size_t{1} << 30;

}  // namespace memory_policy
