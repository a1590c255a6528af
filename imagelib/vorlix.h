// The image library layer. It holds, each part with its own header:
//  - read/: input of PNM (PPM, PGM, PBM) and PAM, and of PNG and JPEG where
//    the build has libspng and libjpeg; the format known by its first
//    bytes, the image read row by row (image_reader.h) or whole, and the
//    digest that tells a second reading of a file from the first;
//  - write/: output as PNM and PAM, PNG (compressed in chunks, on worker
//    threads when there are any) and packed palette indexes, written as
//    made or held until the input is known to be good;
//  - platform/: what differs between platforms, memory blocks, and the
//    worker threads;
//  - at its top: this header (reports, option keyword matching, image
//    arrays, the least common multiple, and the whole-image forms of
//    reading and writing), checked arithmetic (checked.h) and the memory
//    policy (memory_policy.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "imagelib/platform/memory_block.h"

// One pixel in memory: three samples, red, green, blue.
struct rgb_pixel {
  std::uint32_t red;
  std::uint32_t green;
  std::uint32_t blue;
};
static_assert(sizeof(rgb_pixel) == 12, "the pixel layout is three 32-bit samples");

// An image in memory: one row reference per row, top row first, each row a
// run of pixels, left column first; indexed [row][column]. The rows live in
// the blocks, which the record owns. Column count, row count and maxval
// travel beside it.
struct image_rows {
  std::vector<memory_block> blocks;
  std::vector<rgb_pixel*> rows;

  rgb_pixel* operator[](std::size_t row) const { return rows[row]; }
};

// A report that ends the run. The library raises it as an exception; the
// program's entry prints `line` and a newline on standard error and exits
// with `status`. It derives from nothing, so that no handler for other
// exceptions can swallow a report.
struct pm_failure {
  std::string line;
  int status = 1;

  const char* what() const { return line.c_str(); }
};

// Records the program name (the base name of argv[0]) for reports and puts
// the standard streams in binary mode. Consumes no arguments.
void ppm_init(int* argc, char** argv);

// The name recorded by ppm_init ("cubedither" before it is called).
const std::string& pm_progname();

// Raises the report "<program>: <message>" (printf formatting) as a
// pm_failure with status 1; it never returns.
[[noreturn]] void pm_error(const char* format, ...)
    __attribute__((format(printf, 1, 2)));

// The report that pm_error would raise, made but not raised, so that a run
// can find a fault early and report it later in its order.
pm_failure pm_failure_of(const char* format, ...)
    __attribute__((format(printf, 1, 2)));

// Raises the report "usage: <program> <synopsis>" with status 1.
[[noreturn]] void pm_usage(const char* synopsis);

// Prints a report on standard error and gives the status to exit with.
int pm_report(const pm_failure& failure);

// True when `arg` has at least `minimum` characters and is a prefix of
// `keyword` (case-sensitive, the leading "-" counted in both).
bool pm_keymatch(const char* arg, const char* keyword, std::size_t minimum);

// Opens a file for reading; a lone "-" is standard input. A file that cannot
// be opened, or a directory, is reported with its name and the reason.
std::FILE* pm_openr(const char* name);

// Closes a stream. Standard output and standard error are flushed and
// checked first: a write error is reported, never passed over. Any other
// stream is closed unchecked: it is an input, whose read errors the reader
// has reported, or a caller's own.
void pm_close(std::FILE* stream);

// Flushes an output file, leaving it open; a fault of writing it, then or
// before, is reported as pm_close reports standard output's.
void pm_flush_output(std::FILE* stream);

// Reads the first image of the stream whole: PPM (P6, P3), PGM (P5, P2,
// grey g read as (g, g, g)), PBM (P4, P1, black 0 and white 1, maxval 1),
// PAM (P7), and PNG and JPEG where the build reads them; alpha is
// composited over white. Every sample is at most maxval, and maxval is 1
// to 65535. Malformed headers, samples above maxval, truncated data and
// images too large for memory are reported. Memory grows with the data
// actually read, so a header that claims more than the stream holds fails
// without allocating the claim (unless the claim cannot fit in the address
// space at all, which is the too-large report). The row by row form is
// image_reader (read/image_reader.h).
image_rows ppm_readppm(std::FILE* stream, std::uint32_t& cols,
                       std::uint32_t& rows, std::uint32_t& maxval);

// Allocates `rows` rows of `cols` elements of `element_size` bytes, the
// rows inside one uninitialised block. Only pixel rows are held, so
// `element_size` is sizeof(rgb_pixel). A size that does not fit, or memory
// that cannot be had, is reported.
image_rows pm_allocarray(std::uint32_t cols, std::uint32_t rows,
                         std::size_t element_size);

// The least common multiple of x, y and z, or `limit` when any of them is 0
// or the multiple exceeds `limit`.
std::uint32_t pm_lcm(std::uint32_t x, std::uint32_t y, std::uint32_t z,
                     std::uint32_t limit);

// Writes the image as PPM with the given maxval: raw P6 when `forceplain`
// is 0 (one byte per sample up to maxval 255, else two, most significant
// first), plain P3 otherwise. Samples must be at most maxval. Write errors
// are reported. The piece by piece form is pnm_color_writer (write/pnm_color_writer.h).
void ppm_writeppm(std::FILE* stream, const image_rows& pixels,
                  std::uint32_t cols, std::uint32_t rows,
                  std::uint32_t maxval, int forceplain);
