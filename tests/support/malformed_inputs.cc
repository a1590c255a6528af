/*
 * Builds the table of malformed inputs, each a name, its bytes and the exact one-line report
 * expected, over PNM, PAM, PNG, JPEG, BMP, WebP, HEIC, TIFF and formats no build reads. Small
 * helpers assemble each broken file from the tiny_* generators and deflate_bits, so that a fault
 * sits at a chosen byte, row or chunk. A report can depend on the build: each *_report helper
 * gives the library's message where the build reads that format and a fixed message of no support
 * otherwise. The claim helpers and malformed_inputs switch on the width of size_t, since a 32-bit
 * build refuses large sizes at the header.
 */
#include "tests/support/malformed_inputs.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/support/oversized_claim.h"
#include "tests/support/tiny_bmp.h"
#include "tests/support/tiny_heic.h"
#include "tests/support/tiny_jpeg.h"
#include "tests/support/tiny_png.h"
#include "tests/support/tiny_tiff.h"
#include "tests/support/tiny_webp.h"

namespace {

// Takes an explicit size so that zero bytes inside the text are kept; a string built from the bare
// pointer would stop at the first zero byte.
std::string raw(const char* text, std::size_t size) { return std::string(text, size); }

// A PNG's report where the build reads PNG, and the one report of a build
// without libspng.
std::string png_report(const char* report) {
#ifdef CUBEDITHER_PNG
  // With PNG support the expected report is the case's own text.
  return report;
#else
  (void)report;
  // Without it every PNG case expects this one report whatever its fault, so the same table serves
  // both builds.
  return "PNG: this build reads no PNG images (build with libspng-dev installed and -DCUBEDITHER_PNG=ON)";
#endif
}

// A JPEG's report where the build reads JPEG, and the one report of a build
// without libjpeg.
std::string jpeg_report(const char* report) {
#ifdef CUBEDITHER_JPEG
  return report;
#else
  (void)report;
  return "JPEG: this build reads no JPEG images (build with libjpeg62-turbo-dev installed and "
         "-DCUBEDITHER_JPEG=ON)";
#endif
}

// A TIFF's report where the build reads TIFF, and the one report of a build
// without libtiff.
std::string tiff_report(const std::string& report) {
#ifdef CUBEDITHER_TIFF
  // Takes a std::string, unlike the other report helpers, as the TIFF claim reports are built by
  // joining the claim's sizes.
  return report;
#else
  (void)report;
  return "TIFF: this build reads no TIFF images (build with libtiff-dev installed and -DCUBEDITHER_TIFF=ON)";
#endif
}

// Starts from the default layout and applies `change`, so each case states only what it alters; a
// lambda without captures converts to the function pointer.
tiny_tiff_layout tiff_with(void (*change)(tiny_tiff_layout&)) {
  tiny_tiff_layout layout;
  change(layout);
  return layout;
}

// A Deflate strip of the tiny TIFF's first `rows` rows of four samples.
std::string tiff_deflate_rows(std::size_t rows) {
  // Takes 4 × rows bytes from offset 8 of the default tiny TIFF as the rows, e.g. 8 bytes for the
  // two rows the short-strip case uses.
  const std::string raw = tiny_tiff().substr(8, 4 * rows);
  deflate_bits bits;
  bits.fixed_literals(true, raw);
  bits.align();
  // The zlib stream in order: its two-byte header, the rows as one final block of fixed-code
  // literals padded to a byte, then their Adler-32 big-endian.
  return zlib_head() + bits.bytes() + big_endian(tiny_adler32(raw));
}

// A WebP's report where the build reads WebP, and the one report of a build
// without libwebp.
std::string webp_report(const char* report) {
#ifdef CUBEDITHER_WEBP
  return report;
#else
  (void)report;
  return "WebP: this build reads no WebP images (build with libwebp-dev installed and -DCUBEDITHER_WEBP=ON)";
#endif
}

// A HEIC's report where the build reads HEIC, and the one report of a build
// without libheif.
std::string heic_report(const char* report) {
#ifdef CUBEDITHER_HEIC
  return report;
#else
  (void)report;
  return "HEIC: this build reads no HEIC images (build with libheif-dev installed and -DCUBEDITHER_HEIC=ON)";
#endif
}

// A WebP's bytes with `count` of them from `at` inverted.
std::string damaged(std::string webp, std::size_t at, std::size_t count) {
  // Every bit of each byte is flipped; the bound on webp.size() lets a range run past the end,
  // damaging only the bytes that exist.
  for (std::size_t i = at; i < at + count && i < webp.size(); ++i) webp[i] = static_cast<char>(~webp[i]);
  return webp;
}

// A lossless WebP whose header claims `cols` by `rows` pixels (sides less
// one in 14 bits each) over the data of 4 by 3.
std::string lossless_webp_claiming(std::uint32_t cols, std::uint32_t rows) {
  std::string webp = tiny_lossless_webp();
  // The fields hold sides less one: cols − 1 in bits 0–13, rows − 1 in bits 14–27, and the top
  // four bits of byte 24 are kept at bits 28–31. For 1000 by 1000, 999 | 999 << 14 is 16368615
  // before those top bits.
  const std::uint32_t bits = (cols - 1) | (rows - 1) << 14 | (static_cast<std::uint32_t>(webp[24]) & 0xf0u) << 24;
  // Writes the 32 bits little-endian over bytes 21 to 24, the lowest byte first.
  for (int i = 0; i < 4; ++i) webp[21 + i] = static_cast<char>(bits >> (8 * i) & 0xff);
  return webp;
}

// The report on a format no build reads.
std::string unread(const std::string& name, const std::string& extension) {
  // The report names the format and gives a convert command whose input name carries the file's
  // extension.
  return name + ": this build reads no " + name + " images; convert it first: convert in." + extension +
         " ppm:- | cubedither ...";
}

// A PNG of three rows of four RGB pixels whose zlib stream is `stream`.
std::string three_rows(const std::string& stream) { return png_file(png_head(4, 3), {stream}); }

// Those rows as a zlib stream: its header, the rows in blocks that `rows`
// writes, then anything `after` adds, and the rows' Adler-32.
std::string rows_stream(void (*rows)(deflate_bits&, const std::string&), void (*after)(deflate_bits&),
                        const std::string& head = zlib_head()) {
  // Three rows of 12 sample bytes, four RGB pixels of 8 bits each, each row with its filter byte.
  const std::string raw = png_raw_rows(3, 12);
  deflate_bits bits;
  rows(bits, raw);
  // `after` writes into the same bit stream before the padding, so its blocks follow the rows'
  // blocks bit for bit; a null `after` adds nothing.
  if (after != nullptr) after(bits);
  bits.align();
  // The checksum is of the rows alone, so it matches the data whenever `after` adds no bytes.
  return head + bits.bytes() + big_endian(tiny_adler32(raw));
}

// The rows as one final block of fixed-code literals, the last block of the stream.
void final_block(deflate_bits& bits, const std::string& raw) { bits.fixed_literals(true, raw); }
// The rows in a block that is not final, so a decoder expects more blocks after them.
void open_block(deflate_bits& bits, const std::string& raw) { bits.fixed_literals(false, raw); }
void synced_block(deflate_bits& bits, const std::string& raw) {
  // An empty stored block after the open block brings the stream to a byte boundary, the shape of
  // a zlib sync flush.
  bits.fixed_literals(false, raw);
  bits.stored(false, "");
}

// The three rows' stream without its checksum: its header and the rows
// in blocks that `rows` writes.
std::string rows_unchecked(void (*rows)(deflate_bits&, const std::string&)) {
  deflate_bits bits;
  rows(bits, png_raw_rows(3, 12));
  // With no Adler-32 after the blocks; the length of this stream also marks where the rows' part
  // of a full stream ends.
  return zlib_head() + bits.bytes();
}

// The three rows in an open block, then bad stored lengths, the image
// data split after the rows' bytes, so that the fault is in a later chunk.
std::string bad_stored_lengths_in_later_chunk() {
  // The open rows, then a final stored block written with 0x1234 in its length fields and no data.
  const std::string stream = rows_stream(open_block, [](deflate_bits& bits) { bits.stored(true, "", 0x1234); });
  // Splits after as many bytes as the rows' part takes, header included, so the stored block's
  // lengths land in the second data chunk.
  const std::size_t split = rows_unchecked(open_block).size();
  return png_file(png_head(4, 3), {stream.substr(0, split), stream.substr(split)});
}

// Literal/length codes of 8 and 9 bits for the symbols up to 257: a
// complete code.
std::vector<int> complete_literals() {
  // 254 codes of 8 bits take 254/256 of the code space and 4 codes of 9 bits take 4/512 = 2/256,
  // together exactly 1, so the code is complete and only a later fault is found.
  std::vector<int> lengths(258, 8);
  std::fill(lengths.end() - 4, lengths.end(), 9);
  return lengths;
}

// Rows with a bad filter type, their stream stored so that a fault can be
// placed at any byte: `bad_row`'s filter type is 5, and the stream comes
// in chunks split at `splits`; the file is cut `cut` bytes into the
// chunk after the first split, when `cut` is not 0.
std::string bad_filter_rows(std::uint32_t bad_row, std::vector<std::size_t> splits, std::size_t cut = 0) {
  // Six rows of 12 sample bytes, 13 with the filter byte that begins each row.
  std::string raw = png_raw_rows(6, 12);
  // PNG's filter types run 0 to 4, so 5 is refused; row r's filter byte sits at r × 13.
  raw[bad_row * 13] = 5;
  deflate_bits bits;
  // One final stored block keeps every byte of the rows unchanged in the stream, so an offset in
  // the rows is also a byte position in the stream.
  bits.stored(true, raw);
  const std::string stream = zlib_head() + bits.bytes() + big_endian(tiny_adler32(raw));
  // Offsets in the stream: 7 bytes of headers, then the rows.
  std::vector<std::string> chunks;
  std::size_t at = 0;
  for (std::size_t split : splits) {
    // The 7 header bytes are zlib's 2 and the stored block's 5, so each chunk ends 7 + split bytes
    // into the stream. With splits {1, 3} the chunks take stream bytes 0–7, 8–9 and 10 on, the
    // first ending just after row 0's filter byte.
    chunks.push_back(stream.substr(at, 7 + split - at));
    at = 7 + split;
  }
  // The rest, through the Adler-32, is the last chunk.
  chunks.push_back(stream.substr(at));
  std::string file = png_file(png_head(4, 6), chunks);
  // The length counts the 8-byte signature, the 25-byte header chunk, the first data chunk's 12
  // bytes of length, type and CRC around its data, and the next chunk's 8 bytes of length and
  // type. With splits {1, 3} and cut 4 the file keeps 8 + 25 + 12 + 8 + 8 + 4 = 65 bytes.
  if (cut != 0) file.resize(8 + 25 + 12 + chunks[0].size() + 8 + cut);
  return file;
}

// Rows of 2000 bytes with their filter bytes, of 64 values coded in 6
// bits (and 7 for two), of which libspng reads the stream in pieces of
// 8192 bytes: a file cut in the second piece ends in the sixth row.
std::string cut_in_sixth_row() {
  // 24 rows of 1999 grey pixels of 8 bits, 2000 bytes each with the filter byte.
  std::string raw = png_raw_rows(24, 1999);
  // Masking to 6 bits leaves each byte among the 64 values 0 to 63; filter bytes already below 64
  // are unchanged.
  for (char& c : raw) c = static_cast<char>(c & 63);
  std::vector<int> literals(257, 0);
  std::fill(literals.begin(), literals.begin() + 64, 6);
  // Symbols 63 and 256, the end of block, take 7 bits so that the code is complete: 63 × 1/64 + 2
  // × 1/128 = 1.
  literals[63] = literals[256] = 7;
  deflate_bits bits;
  bits.dynamic_literals(true, literals, {1, 1}, raw);
  std::string file = png_file(png_head(1999, 24, 8, 0), {zlib_head() + bits.bytes() + big_endian(tiny_adler32(raw))});
  // Keeps the 8-byte signature, the 25-byte header chunk, the data chunk's 8 bytes of length and
  // type, and 9000 bytes of the stream, past the first 8192-byte piece. At near 6 bits a byte, a
  // 2000-byte row takes about 1500 bytes, so 9000 bytes reach into about the sixth row.
  file.resize(8 + 25 + 8 + 9000);
  return file;
}

// A row of 16,777,216 RGBA pixels of 16 bits in 69 bytes: its stream ends
// after a few bytes.
std::string one_wide_row() {
  // Four zero bytes in one final block: a filter byte and three samples, far short of the row's
  // 134217729 bytes, 8 a pixel plus its filter byte.
  deflate_bits bits;
  bits.fixed_literals(true, std::string(4, '\0'));
  return png_file(png_head(16777216, 1, 16, 6),
                  {zlib_head() + bits.bytes() + big_endian(tiny_adler32(std::string(4, '\0')))});
}

// A JPEG claiming more pixels than a 32-bit build can hold: refused there
// at its header, as a PNM's claim is; a 64-bit build reads on to `report`.
std::string jpeg_claim_report(const char* report, const char* by) {
#ifdef CUBEDITHER_JPEG
  // A size_t of fewer than 8 bytes marks a 32-bit build; the message is the one the PNM size
  // claims in the table expect, with no JPEG prefix.
  if (sizeof(std::size_t) < 8) return std::string("image of ") + by + " pixels is too large to hold in memory";
#else
  (void)by;
#endif
  return jpeg_report(report);
}

// As tiff_with, for a JPEG layout.
tiny_jpeg_layout jpeg_with(void (*change)(tiny_jpeg_layout&)) {
  tiny_jpeg_layout layout;
  change(layout);
  return layout;
}

// The file closed with its end marker before its last scan.
std::string without_last_scan(const std::string& jpeg) {
  // rfind finds the last start-of-scan marker, FF DA; everything from it on is dropped and the
  // end-of-image marker FF D9 closes the file.
  return jpeg.substr(0, jpeg.rfind("\xff\xda")) + "\xff\xd9";
}

// A BMP of 2 by 2 pixels, 24-bit unless `change` says otherwise.
std::string bmp_with(void (*change)(tiny_bmp_layout&)) {
  tiny_bmp_layout layout;
  // 16 bytes are two rows of two 24-bit pixels, 6 bytes each padded to BMP's 4-byte rows of 8.
  layout.pixels = std::string(16, '\x40');
  change(layout);
  return tiny_bmp(layout);
}

// An 8-bit BMP of 2 by 2 pixels, of two colours, whose pixel data is `pixels`.
tiny_bmp_layout indexed_bmp(std::uint32_t compression, const std::string& pixels) {
  tiny_bmp_layout layout;
  // BMP's compression 0 is none, 1 RLE8 and 2 RLE4, the values the cases pass; uncompressed, each
  // row of two 8-bit indexes takes 4 bytes with its padding, 8 for the image.
  layout.bits = 8;
  layout.compression = compression;
  layout.colors_used = 2;
  // Index 0 is black and index 1 white, so any index of 2 or more lies beyond the palette.
  layout.palette = {{0, 0, 0}, {255, 255, 255}};
  layout.pixels = pixels;
  return layout;
}

// A claim of 60000 by 60000 pixels: past a 32-bit build's size limit,
// within a 64-bit one's, which reads on to `report`.
std::string bmp_claim_report(const char* report) {
  // As in jpeg_claim_report, a 32-bit build is known by its size_t; 60000 × 60000 is 3,600,000,000
  // pixels.
  if (sizeof(std::size_t) < 8) return "image of 60000 by 60000 pixels is too large to hold in memory";
  return report;
}

}  // namespace

std::vector<malformed_input> malformed_inputs() {
  // A size_t of 8 bytes marks a 64-bit build, which reads on through claims that a 32-bit build
  // refuses at the header.
  const bool large_address_space = sizeof(std::size_t) == 8;
  const std::string claim = far_claim().size;
  const std::string claim_rows = far_claim().rows;
  // The claim's text is "cols rows"; the width is the number before the first space, wanted as a
  // number by the TIFF cases.
  const auto claim_cols = static_cast<std::uint32_t>(std::stoul(claim.substr(0, claim.find(' '))));
  // For the address-space case: 4294967295 on each side where size_t has 64 bits, and on a 32-bit
  // build 65536 × 65536 = 2^32 pixels, one past what a 32-bit size_t counts.
  const std::string oversized = large_address_space ? "4294967295 4294967295" : "65536 65536";
  const std::string oversized_by =
      large_address_space ? "4294967295 by 4294967295" : "65536 by 65536";
  // Each entry is a name, the bytes and the exact report expected; the reports that depend on the
  // build or on size_t come from the helpers above and the values just computed.
  return {
      // The magic number.
      {"empty", "", "the input is empty: no image to read"},
      {"one byte", "P", "bad magic number: not a PPM, PGM or PBM image"},
      {"P0", "P0 1 1 255\n\1\2\3", "bad magic number: not a PPM, PGM or PBM image"},
      {"P8", "P8\nWIDTH 1\n", "bad magic number: not a PPM, PGM or PBM image"},
      {"lower case", "p6 1 1 255\n\1\2\3", "bad magic number: not a PPM, PGM or PBM image"},
      {"PNG header cut short", raw("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
       png_report("PNG: unexpected end of file in the header")},
      {"byte order mark", "\xef\xbb\xbfP6 1 1 255\n\1\2\3", "bad magic number: not a PPM, PGM or PBM image"},
      {"leading space", " P6 1 1 255\n", "bad magic number: not a PPM, PGM or PBM image"},
      {"magic only", "P6", "unexpected end of file in the header, before the width"},
      {"no space after magic", "P61 1 255\n\1\2\3", "no white space after the magic number"},
      // The numbers.
      {"no height", "P6 1", "unexpected end of file in the header, before the height"},
      {"missing maxval", "P6 1 1\n", "unexpected end of file in the header, before the maxval"},
      {"no space before raster", "P6 1 1 255", "unexpected end of file in the header, after the maxval"},
      {"bitmap without space after height", "P4 1 1", "unexpected end of file in the header, after the height"},
      {"negative width", "P6 -1 1 255\n", "junk in the header where the width should be"},
      {"signed width", "P6 +1 1 255\n", "junk in the header where the width should be"},
      {"signed height", "P6 1 +1 255\n", "junk in the header where the height should be"},
      {"letters", "P6 one 1 255\n", "junk in the header where the width should be"},
      {"fraction", "P6 1.5 1 255\n", "junk in the header after the width"},
      {"hexadecimal", "P6 0x10 1 255\n", "junk in the header after the width"},
      {"fractional maxval", "P6 1 1 255.0\n", "no white space after the maxval in the header"},
      {"junk after maxval", "P5 1 1 255x\1", "no white space after the maxval in the header"},
      {"junk after bitmap height", "P4 8 1x", "no white space after the height in the header"},
      {"overlong width", "P6 99999999999999999999999 1 255\n", "the width in the header is too large"},
      {"width 2^32", "P6 4294967296 1 255\n", "the width in the header is too large"},
      {"overlong height", "P6 1 99999999999999999999 255\n", "the height in the header is too large"},
      {"overlong maxval", "P6 1 1 4294967296\n", "the maxval in the header is too large"},
      {"zero width", "P6 0 1 255\n", "the width in the header is 0"},
      {"zero height", "P5 1 0 255\n", "the height in the header is 0"},
      {"zero maxval", "P6 1 1 0\n", "the maxval in the header is 0"},
      {"maxval 65536", "P6 1 1 65536\n", "the maxval in the header, 65536, is above 65535"},
      {"maxval 2^32 - 1", "P6 1 1 4294967295\n", "the maxval in the header, 4294967295, is above 65535"},
      // Comments.
      {"comment never ending", "P6\n# a comment without its line end",
       "unexpected end of file in a header comment"},
      {"comment glued to maxval", "P6 1 1 255#\n\1\2\3", "no white space after the maxval in the header"},
      {"comment glued to height of bitmap", "P4 8 1#\n\1", "no white space after the height in the header"},
      {"plain raster comment never ending", "P3 1 1 255 1 # 2 3",
       "unexpected end of file in the image data, at row 1 of 1"},
      // The raster, truncated at each stage.
      {"no raster", "P6 2 2 255\n", "unexpected end of file in the image data, at row 1 of 2"},
      {"part of a pixel", "P6 2 2 255\n\1\2", "unexpected end of file in the image data, at row 1 of 2"},
      {"part of a row", "P6 2 2 255\n\1\2\3\4", "unexpected end of file in the image data, at row 1 of 2"},
      {"last byte missing", "P6 2 2 255\n\1\2\3\4\5\6\7\1\2\3\4",
       "unexpected end of file in the image data, at row 2 of 2"},
      {"half a 16-bit sample", raw("P6 1 1 65535\n\0\1\0\1\0", 18),
       "unexpected end of file in the image data, at row 1 of 1"},
      {"grey row short", "P5 3 2 255\n\1\2\3", "unexpected end of file in the image data, at row 2 of 2"},
      {"bitmap row short", "P4 16 2\n\1\2\3", "unexpected end of file in the image data, at row 2 of 2"},
      {"odd bitmap row short", "P4 9 2\n\1\2\3", "unexpected end of file in the image data, at row 2 of 2"},
      {"plain samples missing", "P3 2 1 255 1 2 3 4 5", "unexpected end of file in the image data, at row 1 of 1"},
      {"plain row missing", "P3 1 2 9 1 2 3 4 5", "unexpected end of file in the image data, at row 2 of 2"},
      {"plain bitmap short", "P1 3 3 101 010 1", "unexpected end of file in the image data, at row 3 of 3"},
      // Samples above maxval.
      {"8-bit above maxval", "P6 2 1 100\n\1\2\3\4\x65\6", "a sample is above the maxval 100, at row 1 of 1"},
      {"16-bit above maxval", raw("P5 2 2 1000\n\0\0\0\0\3\xe8\3\xe9", 20),
       "a sample is above the maxval 1000, at row 2 of 2"},
      {"16-bit above 255", raw("P6 1 1 256\n\1\1\0\0\0\0", 17), "a sample is above the maxval 256, at row 1 of 1"},
      {"plain above maxval", "P2 2 1 7 7 8", "a sample is above the maxval 7, at row 1 of 1"},
      {"plain colour above maxval", "P3 1 1 9 1 10 1", "a sample is above the maxval 9, at row 1 of 1"},
      {"plain overlong sample", "P2 1 1 65535 100000000000000000000",
       "a sample is above the maxval 65535, at row 1 of 1"},
      {"plain negative sample", "P2 1 1 9 -1", "junk in the image data, at row 1 of 1"},
      {"plain bitmap digit 2", "P1 2 1 12", "junk in the image data, at row 1 of 1"},
      // PAM headers and rasters.
      {"PAM magic only", "P7", "unexpected end of file in the PAM header"},
      {"PAM without ENDHDR", "P7\nWIDTH 1\n", "unexpected end of file in the PAM header"},
      {"PAM missing height", "P7\nWIDTH 1\nDEPTH 3\nMAXVAL 255\nENDHDR\n\1\2\3",
       "the PAM header has no HEIGHT"},
      {"PAM width twice", "P7\nWIDTH 1\nWIDTH 2\n", "the PAM header gives WIDTH twice"},
      {"PAM tuple type twice", "P7\nTUPLTYPE RGB\nTUPLTYPE RGB\n", "the PAM header gives TUPLTYPE twice"},
      {"PAM unknown line", "P7\nWIDTH 1\nCOLOUR red\n", "unknown line in the PAM header: COLOUR"},
      {"PAM control codes in a word", "P7\nWIDTH 1\n\x1b[2J\x7f\n", "unknown line in the PAM header: ?[2J?"},
      {"PAM junk width", "P7\nWIDTH one\n", "junk in the header where the width should be"},
      {"PAM zero width", "P7\nWIDTH 0\nHEIGHT 1\nDEPTH 1\nMAXVAL 1\nENDHDR\n", "the width in the header is 0"},
      {"PAM maxval 65536", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 65536\nENDHDR\n",
       "the maxval in the header, 65536, is above 65535"},
      {"PAM depth 5", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 5\nMAXVAL 255\nENDHDR\n", "the PAM depth 5 is not 1 to 4"},
      {"PAM unknown tuple type", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\n",
       "unknown PAM tuple type: CMYK"},
      {"PAM depth against tuple type", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\n",
       "the PAM tuple type GRAYSCALE has depth 1, not 3"},
      {"PAM junk after ENDHDR", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nENDHDR x\n\1",
       "junk in the PAM header after ENDHDR"},
      {"PAM raster short", "P7\nWIDTH 2\nHEIGHT 2\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n\1\2\3\4\5",
       "unexpected end of file in the image data, at row 1 of 2"},
      {"PAM alpha above maxval", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 2\nMAXVAL 100\nENDHDR\n\x10\x65",
       "a sample is above the maxval 100, at row 1 of 1"},
      {"PAM huge claim", "P7\nWIDTH " + claim.substr(0, claim.find(' ')) + "\nHEIGHT " + claim_rows +
                             "\nDEPTH 4\nMAXVAL 255\nENDHDR\n" + std::string(100, 'x'),
       "unexpected end of file in the image data, at row 1 of " + claim_rows},
      // PNG: every fault is libspng's, in one line.
      {"PNG with its image data cut short", raw("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02\x08\x02\x00\x00\x00\xfd\xd4\x9a\x73\x00\x00\x00\x16\x49\x44\x41\x54\x78\xda\x63\x60\x64\x62\x66\x61\x65\x63\x60", 52),
       png_report("PNG: unexpected end of file, at row 1 of 2")},
      {"PNG with a bad header checksum", raw("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02\x08\x02\x00\x00\x00\xfd\xd4\x9a\x72\x00\x00\x00\x16\x49\x44\x41\x54\x78\xda\x63\x60\x64\x62\x66\x61\x65\x63\x60\xe7\xe0\xe4\xe2\xe6\x01\x00\x01\x8f\x00\x4f\x06\xa8\xe5\x8a\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82", 79),
       png_report("PNG: invalid chunk checksum")},
      {"PNG with a bad image data checksum", raw("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02\x08\x02\x00\x00\x00\xfd\xd4\x9a\x73\x00\x00\x00\x16\x49\x44\x41\x54\x78\xda\x63\x60\x64\x62\x66\x61\x65\x63\x60\xe7\xe0\xe4\xe2\xe6\x01\x00\x01\x8f\x00\x4f\x06\xa8\xe5\x8b\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82", 79),
       png_report("PNG: invalid chunk checksum")},
      {"PNG claiming 2^31 - 1 by 2^31 - 1", raw("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x7f\xff\xff\xff\x7f\xff\xff\xff\x08\x02\x00\x00\x00\x9b\xab\x9c\x31\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82", 45),
       png_report("PNG: image width exceeds user limit")},
      {"PNG of width 0", raw("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x00\x00\x00\x00\x02\x08\x02\x00\x00\x00\xf9\x21\x4a\x4e\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82", 45), png_report("PNG: invalid image width")},
      {"PNG of bit depth 7", raw("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02\x07\x02\x00\x00\x00\x7f\x84\x0d\xa2\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82", 45), png_report("PNG: invalid bit depth")},
      {"PNG signature only", "\x89PNG\r\n\x1a\n", png_report("PNG: unexpected end of file in the header")},
      // PNG, interlaced or not, checked to its end chunk.
      {"interlaced PNG without its end chunk", raw("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02\x08\x02\x00\x00\x01\x8a\xd3\xaa\xe5\x00\x00\x00\x17\x49\x44\x41\x54\x78\xda\x63\xe0\x12\x91\x63\xd0\x30\xb2\x61\x70\x0b\x88\x4a\xc9\xab\x00\x00\x0f\x55\x03\x0d\xa1\x99\x83\x0f", 68),
       png_report("PNG: unexpected end of file, at row 2 of 2")},
      {"interlaced PNG with a bad image data checksum", raw("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02\x08\x02\x00\x00\x01\x8a\xd3\xaa\xe5\x00\x00\x00\x17\x49\x44\x41\x54\x78\xda\x63\xe0\x12\x91\x63\xd0\x30\xb2\x61\x70\x0b\x88\x4a\xc9\xab\x00\x00\x0f\x55\x03\x0d\xa1\x99\x83\x0e\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82", 80),
       png_report("PNG: invalid chunk checksum")},
      {"interlaced PNG with its image data checksum cut", raw("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02\x08\x02\x00\x00\x01\x8a\xd3\xaa\xe5\x00\x00\x00\x17\x49\x44\x41\x54\x78\xda\x63\xe0\x12\x91\x63\xd0\x30\xb2\x61\x70\x0b\x88\x4a\xc9\xab\x00\x00\x0f\x55\x03\x0d\xa1\x99", 66),
       png_report("PNG: unexpected end of file, at row 2 of 2")},
      {"interlaced PNG with a critical chunk after the data", raw("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02\x08\x02\x00\x00\x01\x8a\xd3\xaa\xe5\x00\x00\x00\x17\x49\x44\x41\x54\x78\xda\x63\xe0\x12\x91\x63\xd0\x30\xb2\x61\x70\x0b\x88\x4a\xc9\xab\x00\x00\x0f\x55\x03\x0d\xa1\x99\x83\x0f\x00\x00\x00\x01\x43\x52\x49\x54\x78\x47\x37\xc5\xbc\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82", 93),
       png_report("PNG: unknown critical chunk")},
      {"interlaced PNG with a second header", raw("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02\x08\x02\x00\x00\x01\x8a\xd3\xaa\xe5\x00\x00\x00\x17\x49\x44\x41\x54\x78\xda\x63\xe0\x12\x91\x63\xd0\x30\xb2\x61\x70\x0b\x88\x4a\xc9\xab\x00\x00\x0f\x55\x03\x0d\xa1\x99\x83\x0f\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02\x08\x02\x00\x00\x01\x8a\xd3\xaa\xe5\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82", 105),
       png_report("PNG: invalid chunk position")},
      {"interlaced PNG with its end checksum cut", raw("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02\x08\x02\x00\x00\x01\x8a\xd3\xaa\xe5\x00\x00\x00\x17\x49\x44\x41\x54\x78\xda\x63\xe0\x12\x91\x63\xd0\x30\xb2\x61\x70\x0b\x88\x4a\xc9\xab\x00\x00\x0f\x55\x03\x0d\xa1\x99\x83\x0f\x00\x00\x00\x00\x49\x45\x4e\x44\xae", 77),
       png_report("PNG: unexpected end of file, at row 2 of 2")},
      {"PNG with its end checksum cut", raw("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02\x08\x02\x00\x00\x00\xfd\xd4\x9a\x73\x00\x00\x00\x16\x49\x44\x41\x54\x78\xda\x63\xe0\x12\x91\xd3\x30\xb2\x61\x70\x0b\x88\x4a\xc9\xab\x00\x00\x0f\x18\x03\x0d\xb9\xb9\xe8\x64\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42", 77),
       png_report("PNG: unexpected end of file, at row 2 of 2")},
      {"PNG with a bad text checksum after the data", raw("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02\x08\x02\x00\x00\x00\xfd\xd4\x9a\x73\x00\x00\x00\x16\x49\x44\x41\x54\x78\xda\x63\xe0\x12\x91\xd3\x30\xb2\x61\x70\x0b\x88\x4a\xc9\xab\x00\x00\x0f\x18\x03\x0d\xb9\xb9\xe8\x64\x00\x00\x00\x03\x74\x45\x58\x74\x61\x00\x62\xdc\x49\xa2\x3a\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82", 94),
       png_report("PNG: invalid chunk checksum")},
      // PNG: faults of the zlib stream, found where zlib finds them as
      // libspng inflates the rows, and after the last row, where the
      // reader reads the stream to its end (its final block, its Adler-32).
      {"PNG whose stream has an incomplete distance code",
       three_rows(rows_stream([](deflate_bits& bits, const std::string& raw) {
         // The literal code is complete, but three distance codes of 2 bits cover 3 × 1/4 = 3/4 of
         // the code space, so the distance code is incomplete.
         bits.dynamic_literals(true, complete_literals(), {2, 2, 2}, raw);
       }, nullptr)),
       png_report("PNG: IDAT stream error")},
      {"PNG whose stream claims a 64 KiB window", three_rows(rows_stream(final_block, nullptr, zlib_head(8))),
       png_report("PNG: IDAT stream error")},
      {"PNG whose stream needs a preset dictionary",
       three_rows(rows_stream(final_block, nullptr, zlib_head(7, true))), png_report("PNG: IDAT stream error")},
      {"PNG whose stream copies from before its start",
       three_rows(rows_stream([](deflate_bits& bits, const std::string& raw) {
         // A final block of fixed codes whose first symbol is a match of length 3 and distance 1,
         // with nothing output before it, so the copy reaches before the stream's start.
         bits.fixed_header(true);
         bits.fixed_match(3, 1);
         // The rest of the rows as literals keeps the output at the rows' length.
         bits.fixed_codes(raw.substr(3));
         bits.fixed_end();
       }, nullptr)),
       png_report("PNG: IDAT stream error")},
      {"PNG with a bad block type after its rows",
       three_rows(rows_stream(open_block, [](deflate_bits& bits) {
         // A final block of type 3, the value deflate reserves, written as the bits right after
         // the rows' open block.
         bits.put(1, 1);
         bits.put(3, 2);
       })),
       png_report("PNG: IDAT stream error")},
      {"PNG with bad stored lengths after its rows",
       three_rows(rows_stream(open_block, [](deflate_bits& bits) { bits.stored(true, "", 0x1234); })),
       png_report("PNG: IDAT stream error")},
      {"PNG with an incomplete code-length code after its rows",
       three_rows(rows_stream(open_block, [](deflate_bits& bits) {
         // A complete literal code of two 1-bit symbols, 0 and the end of block, sent with
         // code-length codes for 0, 1 and 2 of 2 bits each: 3/4 of the space, an incomplete
         // code-length code.
         std::vector<int> literals(257, 0);
         literals[0] = literals[256] = 1;
         std::vector<int> code_lengths(19, 0);
         code_lengths[0] = code_lengths[1] = code_lengths[2] = 2;
         bits.dynamic_literals(true, literals, {1}, "", code_lengths);
       })),
       png_report("PNG: IDAT stream error")},
      {"PNG with a bad stream checksum after its rows",
       three_rows(zlib_head() + [] {
         // The rows as one complete final block, then 1 written where their Adler-32 goes, so only
         // the checksum is at fault.
         deflate_bits bits;
         bits.fixed_literals(true, png_raw_rows(3, 12));
         return bits.bytes();
       }() + big_endian(1)),
       png_report("PNG: IDAT stream error")},
      {"PNG whose stream never ends", three_rows(rows_unchecked(open_block)),
       png_report("PNG: IDAT stream too short")},
      {"PNG whose sync-flushed stream is cut short after its rows",
       three_rows(rows_unchecked(synced_block).substr(0, rows_unchecked(synced_block).size() - 2)),
       png_report("PNG: IDAT stream too short")},
      {"PNG whose stream has no checksum", three_rows(rows_unchecked(final_block)),
       png_report("PNG: IDAT stream too short")},
      {"PNG with bad stored lengths after its rows in a later chunk", bad_stored_lengths_in_later_chunk(),
       png_report("PNG: IDAT stream error")},
      {"PNG with an incomplete distance code after a byte past its rows",
       three_rows(rows_stream(open_block, [](deflate_bits& bits) {
         // One literal byte past the rows in another open block, then a final block with the
         // incomplete distance code of the first case, so the fault comes a byte beyond the rows'
         // data.
         bits.fixed_literals(false, "x");
         bits.dynamic_literals(true, complete_literals(), {2, 2, 2}, "");
       })),
       png_report("PNG: IDAT stream error")},
      // The first fault in the file is reported: a filter type as soon as
      // it arrives, before a bad checksum or a cut further on, and before
      // a damaged stream past the byte it is in.
      {"PNG whose first filter type is bad, then a bad checksum", [] {
         // Row 0's filter byte is 5 and the first chunk ends right after it; the flipped byte at 8
         // + 25 + 12 + 8 + 8 + 2 = 63 is the first of the second chunk's CRC, that chunk holding
         // stream bytes 8 and 9.
         std::string file = bad_filter_rows(0, {1, 3});
         file[8 + 25 + 12 + 8 + 8 + 2] ^= 1;
         return file;
       }(), png_report("PNG: invalid scanline filter")},
      {"PNG whose first filter type is bad, then cut short", bad_filter_rows(0, {1, 3}, 4),
       png_report("PNG: invalid scanline filter")},
      {"PNG with a bad filter type in its third row, then a damaged stream", [] {
         // The third row's filter byte, at 2 × 13 = 26, is 5; an open stored block carries the
         // first 30 bytes, through that filter byte and three samples after it, then a final block
         // of the reserved type 3 follows, with no checksum.
         std::string raw = png_raw_rows(6, 12);
         raw[2 * 13] = 5;
         deflate_bits bits;
         bits.stored(false, raw.substr(0, 2 * 13 + 4));
         bits.put(1, 1);
         bits.put(3, 2);
         bits.align();
         return png_file(png_head(4, 6), {zlib_head() + bits.bytes()});
       }(), png_report("PNG: invalid scanline filter")},
      {"PNG cut short in its sixth row of 24", cut_in_sixth_row(),
       png_report("PNG: unexpected end of file, at row 6 of 24")},
      // A row claimed far longer than its data takes memory for its data.
      {"PNG of one row of 16777216 RGBA pixels in 69 bytes", one_wide_row(),
       png_report("PNG: IDAT stream too short")},
      {"PNG of one row of 16777216 RGBA pixels, cut short", one_wide_row().substr(0, 50),
       png_report("PNG: unexpected end of file, at row 1 of 1")},
      // JPEG: libjpeg's faults, its warnings of damaged data among them, and
      // the bounds on scans and markers.
      {"JPEG cut inside its scan", tiny_jpeg(jpeg_with([](tiny_jpeg_layout& j) { j.entropy_data = false; })),
       jpeg_report("JPEG: Premature end of JPEG file")},
      {"JPEG without its end marker", tiny_jpeg().substr(0, tiny_jpeg().size() - 2),
       jpeg_report("JPEG: Premature end of JPEG file")},
      {"JPEG signature only", "\xff\xd8\xff", jpeg_report("JPEG: Premature end of JPEG file")},
      {"JPEG with a bad Huffman table", tiny_jpeg(jpeg_with([](tiny_jpeg_layout& j) { j.bad_huffman_table = true; })),
       jpeg_report("JPEG: Bogus Huffman table definition")},
      {"JPEG of width 0", tiny_jpeg(jpeg_with([](tiny_jpeg_layout& j) { j.width = 0; })),
       jpeg_report("JPEG: Empty JPEG image (DNL not supported)")},
      {"JPEG of 12 bits", tiny_jpeg(jpeg_with([](tiny_jpeg_layout& j) { j.precision = 12; })),
       jpeg_report("JPEG: Unsupported JPEG data precision 12")},
      {"JPEG claiming 65500 by 65500",
       tiny_jpeg(jpeg_with([](tiny_jpeg_layout& j) { j.width = j.height = 65500; j.cut_at = 400; })),
       jpeg_claim_report("JPEG: Premature end of JPEG file", "65500 by 65500")},
      {"progressive JPEG of 694 scans", tiny_jpeg(jpeg_with([](tiny_jpeg_layout& j) {
         // With ten refinements the generator's progressive layout gives the 694 scans of the
         // case's name, past the 500 the report names.
         j.progressive = true;
         j.refinements = 10;
       })),
       jpeg_report("JPEG: more than 500 scans")},
      // Its coefficients would take 512 MB, which a run under the
      // hostile-input limit cannot have.
      {"progressive JPEG claiming 16000 by 16000",
       tiny_jpeg(jpeg_with([](tiny_jpeg_layout& j) {
         // 16000 × 16000 is 256,000,000 pixels; the generated file is cut at 600 bytes, so the
         // data ends soon after the claim.
         j.progressive = true;
         j.width = j.height = 16000;
         j.cut_at = 600;
       })),
       jpeg_claim_report("JPEG: Premature end of JPEG file", "16000 by 16000")},
      // Arithmetic coding, whose decoder goes on from zeros when the data
      // ends: a scan cut short, and sizes claimed over no data, must be
      // reported, and at once.
      {"arithmetic JPEG cut to a quarter of its data, closed with its end marker",
       // The generator's 32 x 48 picture, coded by libjpeg's encoder.
       raw(
           "\xff\xd8\xff\xdb\x00\x43\x00\x08\x06\x06\x07\x06\x05\x08\x07\x07\x07\x09\x09\x08\x0a\x0c\x14\x0d"
           "\x0c\x0b\x0b\x0c\x19\x12\x13\x0f\x14\x1d\x1a\x1f\x1e\x1d\x1a\x1c\x1c\x20\x24\x2e\x27\x20\x22\x2c"
           "\x23\x1c\x1c\x28\x37\x29\x2c\x30\x31\x34\x34\x34\x1f\x27\x39\x3d\x38\x32\x3c\x2e\x33\x34\x32\xff"
           "\xdb\x00\x43\x01\x09\x09\x09\x0c\x0b\x0c\x18\x0d\x0d\x18\x32\x21\x1c\x21\x32\x32\x32\x32\x32\x32"
           "\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32"
           "\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\xff\xc9\x00\x11"
           "\x08\x00\x30\x00\x20\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01\xff\xcc\x00\x0a\x00\x10\x10\x05\x01"
           "\x10\x11\x05\xff\xda\x00\x0c\x03\x01\x00\x02\x11\x03\x11\x00\x3f\x00\xff\x00\x90\xee\x09\x1a\x4c"
           "\x63\xe9\x2e\xee\x24\x1d\x8c\x09\xc2\xa0\xf2\x12\x23\x95\x21\x2f\xc9\x51\x3b\x4e\x78\xc2\x2e\x7d"
           "\xc0\xf1\x2c\xe3\x7e\xf1\xdf\xe8\xed\xa7\x91\x17\xe3\xd3\x77\xaa\x13\xa4\x38\x5f\xff\xd9",
           238),
       jpeg_report("JPEG: Corrupt JPEG data: premature end of data segment")},
      {"arithmetic JPEG claiming 8000 by 8000", tiny_jpeg(jpeg_with([](tiny_jpeg_layout& j) {
         // 8000 × 8000 is 64,000,000 pixels over the generator's few bytes of arithmetic-coded
         // data.
         j.arithmetic = true;
         j.width = j.height = 8000;
       })),
       jpeg_report("JPEG: Corrupt JPEG data: premature end of data segment")},
      {"arithmetic JPEG claiming 65500 by 65500", tiny_jpeg(jpeg_with([](tiny_jpeg_layout& j) {
         // 65500 × 65500 is 4,290,250,000 pixels, just under 2^32, which a 32-bit build refuses at
         // the header.
         j.arithmetic = true;
         j.width = j.height = 65500;
       })),
       jpeg_claim_report("JPEG: Corrupt JPEG data: premature end of data segment", "65500 by 65500")},
      {"progressive arithmetic JPEG closed before its last scan",
       without_last_scan(tiny_jpeg(jpeg_with([](tiny_jpeg_layout& j) {
         // Arithmetic and progressive, so the file has several scans and dropping the last leaves
         // the image short of data.
         j.arithmetic = true;
         j.progressive = true;
       }))),
       jpeg_report("JPEG: Corrupt JPEG data: premature end of data segment")},
      {"JPEG of 5000 comments", tiny_jpeg(jpeg_with([](tiny_jpeg_layout& j) { j.comments = 5000; })),
       jpeg_report("JPEG: more than 4096 markers")},
      // BMP: faults of the headers before any pixel, then of the pixel data
      // at its row (the file's first row is the image's last).
      {"BMP cut inside its info header's size", raw("BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0", 16),
       "BMP: the file ends inside its headers"},
      {"BMP cut inside its info header", tiny_bmp({}).substr(0, 40), "BMP: the file ends inside its headers"},
      {"BMP with an info header of 41 bytes", bmp_with([](tiny_bmp_layout& b) { b.info_bytes = 41; }),
       "BMP: an info header of 41 bytes is not one that is read"},
      {"BMP of width 0", bmp_with([](tiny_bmp_layout& b) { b.width = 0; }), "BMP: the width 0 is not positive"},
      {"BMP of a negative width", bmp_with([](tiny_bmp_layout& b) { b.width = -2; }),
       "BMP: the width -2 is not positive"},
      {"BMP of height 0", bmp_with([](tiny_bmp_layout& b) { b.height = 0; }), "BMP: the height is 0"},
      {"BMP of the height INT32_MIN", bmp_with([](tiny_bmp_layout& b) { b.height = INT32_MIN; }),
       "BMP: the height -2147483648 has no size"},
      {"BMP of two planes", bmp_with([](tiny_bmp_layout& b) { b.planes = 2; }), "BMP: 2 planes, not 1"},
      {"BMP of 2 bits a pixel", bmp_with([](tiny_bmp_layout& b) { b.bits = 2; }),
       "BMP: 2 bits a pixel is not read"},
      {"BMP of RLE8 at 24 bits", bmp_with([](tiny_bmp_layout& b) { b.compression = 1; }),
       "BMP: RLE8 compression of 24 bits a pixel"},
      {"BMP of RLE4 at 8 bits", tiny_bmp(indexed_bmp(2, "")), "BMP: RLE4 compression of 8 bits a pixel"},
      {"BMP of masks at 24 bits", bmp_with([](tiny_bmp_layout& b) { b.compression = 3; }),
       "BMP: channel masks for 24 bits a pixel"},
      {"BMP of JPEG pixels", bmp_with([](tiny_bmp_layout& b) { b.compression = 4; }),
       "BMP: JPEG-compressed pixels are not read"},
      {"BMP of compression 9", bmp_with([](tiny_bmp_layout& b) { b.compression = 9; }),
       "BMP: unknown compression 9"},
      {"BMP of top-down RLE8", [] {
         // RLE8 pixel data with a negative height, which BMP reads as rows stored top to bottom.
         tiny_bmp_layout b = indexed_bmp(1, std::string("\2\1\0\0\2\1\0\1", 8));
         b.height = -2;
         return tiny_bmp(b);
       }(), "BMP: a top-down image cannot be RLE-compressed"},
      {"BMP of overlapping masks", bmp_with([](tiny_bmp_layout& b) {
         // 0xf800 covers bits 11–15 and 0x0fe0 bits 5–11, so both masks hold bit 11.
         b.bits = 16;
         b.compression = 3;
         b.masks = {0xf800, 0x0fe0, 0x001f};
       }), "BMP: the channel masks overlap"},
      {"BMP of a mask of two runs of bits", bmp_with([](tiny_bmp_layout& b) {
         // 0x0015 is binary 10101, three separate bits rather than one run.
         b.bits = 16;
         b.compression = 3;
         b.masks = {0xf800, 0x07e0, 0x0015};
       }), "BMP: the channel mask 00000015 is not one run of bits within a pixel of 16 bits"},
      {"BMP of a mask beyond its 16-bit pixels", bmp_with([](tiny_bmp_layout& b) {
         // A 56-byte info header carries a fourth mask; 0xf0000 covers bits 16–19, beyond a pixel
         // of 16 bits.
         b.info_bytes = 56;
         b.bits = 16;
         b.compression = 3;
         b.masks = {0xf800, 0x07e0, 0x001f, 0xf0000};
       }), "BMP: the channel mask 000f0000 is not one run of bits within a pixel of 16 bits"},
      {"BMP of an empty colour mask", bmp_with([](tiny_bmp_layout& b) {
         // The second colour mask is 0, with one-byte runs for the other two.
         b.bits = 32;
         b.compression = 3;
         b.masks = {0xff0000, 0, 0xff};
       }), "BMP: a colour channel's mask is empty"},
      {"BMP of masks cut short", tiny_bmp([] {
         // Masks for 16 bits with only one mask given, so the file ends where the other two
         // belong.
         tiny_bmp_layout b;
         b.bits = 16;
         b.compression = 3;
         b.masks = {0xf800};
         return b;
       }()), "BMP: the file ends inside its headers"},
      {"BMP of a palette of 3 colours for 1-bit indexes", bmp_with([](tiny_bmp_layout& b) {
         // 1-bit indexes reach two colours, 0 and 1, against a palette of three.
         b.bits = 1;
         b.colors_used = 3;
         b.palette = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
       }), "BMP: a palette of 3 colours, more than 1-bit indexes reach"},
      {"BMP cut inside its palette", tiny_bmp(indexed_bmp(0, "")).substr(0, 14 + 40 + 6),
       "BMP: the file ends inside its headers"},
      {"BMP whose pixel data starts inside its palette", bmp_with([](tiny_bmp_layout& b) {
         // Headers of 14 + 40 bytes and two palette entries of 4 bytes end at 62, so an offset of
         // 58 falls inside the palette.
         b = indexed_bmp(0, std::string(8, '\1'));
         b.pixel_offset = 58;
       }), "BMP: the pixel data's offset 58 lies inside the headers, which end at 62"},
      {"BMP whose pixel data starts past its end", [] {
         // The file is cut to 200 bytes, well short of the offset 1000.
         std::string file = bmp_with([](tiny_bmp_layout& b) { b.pixel_offset = 1000; });
         return file.substr(0, 200);
       }(), "BMP: the pixel data's offset 1000 is past the end of the file"},
      {"BMP of one of its two rows", bmp_with([](tiny_bmp_layout& b) { b.pixels.resize(8); }),
       "BMP: the pixel data ends early, in row 1 of 2"},
      {"BMP cut inside its first stored row", bmp_with([](tiny_bmp_layout& b) { b.pixels.resize(3); }),
       "BMP: the pixel data ends early, in row 2 of 2"},
      {"top-down BMP of one of its two rows", bmp_with([](tiny_bmp_layout& b) {
         // Top-down with one padded row of 8 bytes: the first stored row is the image's first, so
         // the data ends in row 2, where the bottom-up case ends in row 1.
         b.height = -2;
         b.pixels.resize(8);
       }), "BMP: the pixel data ends early, in row 2 of 2"},
      {"top-down BMP without the padding of its last row", bmp_with([](tiny_bmp_layout& b) {
         // 14 bytes: the first row's 8 and the second row's 6 bytes of pixels, without the 2 bytes
         // of padding that end it.
         b.height = -2;
         b.pixels.resize(14);
       }), "BMP: the pixel data ends early, in row 2 of 2"},
      {"BMP of an index beyond its palette", tiny_bmp(indexed_bmp(0, std::string("\1\1\0\0\1\2\0\0", 8))),
       "BMP: the index 2 is beyond the palette's 2 colours, in row 1 of 2"},
      {"BMP of 4-bit indexes beyond a palette of 2", bmp_with([](tiny_bmp_layout& b) {
         // 4-bit indexes: the stored rows hold 1, 0 and then 1, 15, and the second stored row is
         // the image's first, hence row 1 of 2.
         b = indexed_bmp(0, std::string("\x10\0\0\0\x1f\0\0\0", 8));
         b.bits = 4;
       }), "BMP: the index 15 is beyond the palette's 2 colours, in row 1 of 2"},
      {"BMP of an RLE8 run past its padded row", tiny_bmp(indexed_bmp(1, std::string("\5\1\0\0\0\1", 6))),
       "BMP: the RLE data runs past the end of row 2 of 2"},
      {"BMP of RLE8 literals past their row", tiny_bmp(indexed_bmp(1, std::string("\2\1\0\3\1\1\1\0", 8))),
       "BMP: the RLE data runs past the end of row 2 of 2"},
      {"BMP of an RLE8 delta past its image", tiny_bmp(indexed_bmp(1, std::string("\0\2\0\3\0\1", 6))),
       "BMP: an RLE delta moves past the image, from row 2 of 2"},
      {"BMP of RLE8 that ends in its last row", tiny_bmp(indexed_bmp(1, std::string("\2\1\0\0\2\1", 6))),
       "BMP: the pixel data ends early, in row 1 of 2"},
      {"BMP of RLE8 cut inside its literals", tiny_bmp(indexed_bmp(1, std::string("\0\4\1\1", 4))),
       "BMP: the pixel data ends early, in row 2 of 2"},
      {"BMP of RLE4 runs past its row", bmp_with([](tiny_bmp_layout& b) {
         // RLE4 with a run of 9 pixels in rows 2 pixels wide; the first stored row is the image's
         // last, row 2.
         b = indexed_bmp(2, std::string("\x09\x11\0\1", 4));
         b.bits = 4;
       }), "BMP: the RLE data runs past the end of row 2 of 2"},
      {"BMP of sides of 2147483647", bmp_with([](tiny_bmp_layout& b) { b.width = b.height = INT32_MAX; }),
       "image of 2147483647 by 2147483647 pixels is too large to hold in memory"},
      {"BMP claiming 60000 by 60000 pixels", bmp_with([](tiny_bmp_layout& b) { b.width = b.height = 60000; }),
       bmp_claim_report("BMP: the pixel data ends early, in row 60000 of 60000")},
      {"RLE8 BMP claiming 60000 by 60000 pixels", [] {
         // RLE8 runs over a 60000-wide image stored bottom-up; the data runs out after reaching
         // the second stored row, the image's row 59999.
         tiny_bmp_layout b = indexed_bmp(1, std::string("\xff\1\xff\1\0\0\2\1", 8));
         b.width = b.height = 60000;
         return tiny_bmp(b);
       }(), bmp_claim_report("BMP: the pixel data ends early, in row 59999 of 60000")},
      {"BMP of two rows of 1000000000 pixels, cut short", bmp_with([](tiny_bmp_layout& b) { b.width = 1000000000; }),
       sizeof(std::size_t) < 8 ? "image of 1000000000 by 2 pixels is too large to hold in memory"
                               : "BMP: the pixel data ends early, in row 2 of 2"},
      {"top-down BMP claiming 60000 by 60000 pixels", bmp_with([](tiny_bmp_layout& b) {
         // A negative height makes the rows top-down, so the first row, the one the data ends in,
         // is row 1.
         b.width = 60000;
         b.height = -60000;
       }), bmp_claim_report("BMP: the pixel data ends early, in row 1 of 60000")},
      // WebP: the header, the data cut short or damaged (a fault in a
      // still image's data at its row), and an animation's chunks.
      {"WebP of its RIFF header and a chunk tag", raw("RIFF\x1a\0\0\0WEBPVP8 ", 16),
       webp_report("WebP: unexpected end of file in its header")},
      {"lossless WebP with a bad signature", [] {
         // Byte 20 of the lossless file is set to 0x2e, which the reader refuses as a bad header.
         std::string webp = tiny_lossless_webp();
         webp[20] = 0x2e;
         return webp;
       }(), webp_report("WebP: bad header")},
      {"lossy WebP cut after its frame header", tiny_lossy_webp().substr(0, 60),
       webp_report("WebP: unexpected end of file, at row 1 of 24")},
      {"lossy WebP cut short in its eighth row of 24", tiny_lossy_webp().substr(0, 180),
       webp_report("WebP: unexpected end of file, at row 8 of 24")},
      {"lossless WebP cut short", tiny_lossless_webp().substr(0, 80),
       webp_report("WebP: unexpected end of file, at row 1 of 3")},
      {"lossless WebP with damaged data", damaged(tiny_lossless_webp(), 40, 60),
       webp_report("WebP: damaged image data, at row 1 of 3")},
      // Lossless decoding holds the whole image, lossy decoding a few rows:
      // a claim that cannot have its pixels is still reported as the fault
      // of its data.
      {"lossless WebP claiming 1000 by 1000 over the data of 4 by 3", lossless_webp_claiming(1000, 1000),
       webp_report("WebP: damaged image data, at row 1 of 1000")},
      {"lossy WebP claiming 16383 by 16383 over the data of 8 by 24", [] {
         // Bytes 26 to 29 take two 16-bit little-endian sides of 0x3fff = 16383 each, with the two
         // scale bits above each side 0.
         std::string webp = tiny_lossy_webp();
         webp.replace(26, 4, "\xff\x3f\xff\x3f", 4);
         return webp;
       }(), webp_report("WebP: damaged image data, at row 1 of 16383")},
      {"WebP animation on a canvas of 16777216 by 16777216", webp_animation(16777216, 16777216),
       webp_report("WebP: bad header")},
      {"WebP animation whose frame runs off its canvas", webp_animation(4, 3, 2, 0),
       webp_report("WebP: bad animation chunks")},
      {"WebP animation cut short in its frame", webp_animation(8, 6).substr(0, 100),
       webp_report("WebP: unexpected end of file in its animation")},
      {"WebP animation with a damaged frame", damaged(webp_animation(8, 6), 90, 60),
       webp_report("WebP: damaged image data in its first frame")},
      // HEIC: libheif's reports on its boxes; the size is libheif's to bound.
      {"HEIC of its type box alone", raw("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24),
       heic_report("HEIC: Invalid input: No 'meta' box")},
      {"HEIF of the generic brand, its type box cut short", raw("\0\0\0\x10" "ftypmif1\0\0\0\0", 16),
       heic_report("HEIC: Invalid input: No 'ftyp' box")},
      {"HEIC cut short in its image data", tiny_heic().substr(0, 595),
       heic_report("HEIC: Invalid input: Unexpected end of file: Extent in iloc box references data outside of "
                   "file bounds (points to file position 462)")},
      {"HEIC cut short in its boxes", tiny_heic().substr(0, 300), heic_report("HEIC: Invalid input: No 'meta' box")},
      {"HEIC whose grid claims 60000 by 60000", [] {
         // Finds the ispe box from offset 0x170 on and, past its four-letter type and 4 bytes of
         // version and flags, writes width and height as 32-bit big-endian 0xea60 = 60000.
         std::string heic = tiny_heic();
         heic.replace(heic.find("ispe", 0x170) + 8, 8, std::string("\0\0\xea\x60\0\0\xea\x60", 8));
         return heic;
       }(), heic_report("HEIC: out of memory")},
      // Formats no build reads, each with the way to convert it.
      {"GIF", "GIF89a\1\0\1\0\0\0\0;", unread("GIF", "gif")},
      // TIFF: faults of the header and directory before any pixel, faults
      // of the data at their row, and kinds that are not read.
      {"TIFF, little-endian, of no directory entries", raw("II*\0\x08\0\0\0\0\0", 10),
       tiff_report("TIFF: Failed to allocate memory for to read TIFF directory (0 elements of 12 bytes each)")},
      {"TIFF, big-endian, of no directory entries", raw("MM\0*\0\0\0\x08\0\0", 10),
       tiff_report("TIFF: Failed to allocate memory for to read TIFF directory (0 elements of 12 bytes each)")},
      {"TIFF cut in its header", raw("II*\0\x08\0", 6), tiff_report("TIFF: Cannot read TIFF header")},
      {"TIFF cut in its directory", tiny_tiff(tiff_with([](tiny_tiff_layout& t) { t.cut_at = 60; })),
       tiff_report("TIFF: Can not read TIFF directory")},
      {"TIFF whose directory lies past its end",
       tiny_tiff(tiff_with([](tiny_tiff_layout& t) { t.directory_at = 5000; })),
       tiff_report("TIFF: Can not read TIFF directory count")},
      {"TIFF of width 0", tiny_tiff(tiff_with([](tiny_tiff_layout& t) { t.width = 0; })),
       tiff_report("TIFF: Computed scanline size is zero")},
      {"TIFF of 12-bit grey", tiny_tiff(tiff_with([](tiny_tiff_layout& t) { t.bits = 12; })),
       tiff_report("TIFF: 12-bit samples are not read for this kind of image")},
      {"TIFF in CMYK", tiny_tiff(tiff_with([](tiny_tiff_layout& t) { t.photometric = 5; })),
       tiff_report("TIFF: CMYK images are not read")},
      // A strip of the whole claim, which libtiff cuts into strips of a row.
      {"TIFF claiming " + claim + " over 12 bytes", tiny_tiff([&] {
         // Width and height from the far claim, over 12 bytes of data.
         tiny_tiff_layout t;
         t.width = claim_cols;
         t.height = static_cast<std::uint32_t>(std::stoul(claim_rows));
         t.data = "abcdefghijkl";
         return t;
       }()),
       tiff_report("TIFF: Read error at scanline 4294967295; got 126 bytes, expected " + std::to_string(claim_cols) +
                   ", at row 1 of " + claim_rows)},
      {"TIFF claiming " + claim + " in LZW over 4 bytes", tiny_tiff([&] {
         // The same claim with compression 5, LZW, over 4 bytes of code.
         tiny_tiff_layout t;
         t.width = claim_cols;
         t.height = static_cast<std::uint32_t>(std::stoul(claim_rows));
         t.compression = 5;
         t.data = std::string("\x80\x00\x20\x10", 4);
         return t;
       }()),
       tiff_report("TIFF: LZWDecode: Strip 0 not terminated with EOI code, at row 1 of " + claim_rows)},
      {"TIFF with a corrupt LZW strip", tiny_tiff(tiff_with([](tiny_tiff_layout& t) {
         // Compression 5, LZW, over 12 bytes mostly of 0xff.
         t.compression = 5;
         t.data = std::string("\x80\x01\x02\xff\xff\xff\xff\xff\xff\xff\xff\xff", 12);
       })),
       tiff_report("TIFF: Using code not yet in table, at row 1 of 3")},
      {"TIFF with a corrupt Deflate strip", tiny_tiff(tiff_with([](tiny_tiff_layout& t) {
         // Compression 8, Deflate: a two-byte zlib header followed by six 0xff bytes.
         t.compression = 8;
         t.data = std::string("\x78\x9c\xff\xff\xff\xff\xff\xff", 8);
       })),
       tiff_report("TIFF: Decoding error at scanline 0, invalid block type, at row 1 of 3")},
      {"TIFF whose Deflate strip ends after two rows of three", tiny_tiff([] {
         tiny_tiff_layout t;
         // A Deflate strip of the first two rows only, 8 bytes of data for an image of three rows
         // of 4 bytes.
         t.compression = 8;
         t.data = tiff_deflate_rows(2);
         return t;
       }()),
       tiff_report("TIFF: Not enough data at scanline 2 (short 4 bytes), at row 3 of 3")},
      {"TIFF with a PackBits strip short of its first row", tiny_tiff(tiff_with([](tiny_tiff_layout& t) {
         // Compression 32773, PackBits: the control byte 5 asks for 6 literal bytes and only 2
         // follow.
         t.compression = 32773;
         t.data = std::string("\x05\x01\x02", 3);
       })),
       tiff_report("TIFF: Not enough data for scanline 0, at row 1 of 3")},
      {"AVIF", raw("\0\0\0\x1c" "ftypavif\0\0\0\0avifmif1miaf", 28), unread("AVIF", "avif")},
      {"an ISO media file of another brand", raw("\0\0\0\x14" "ftypisom\0\0\0\0isom", 20),
       "bad magic number: not a PPM, PGM or PBM image"},
      {"two bytes of BMP", "BM", "bad magic number: not a PPM, PGM or PBM image"},
      // Sizes whose bytes do not fit, and huge claims over a few bytes.
      {"pixels overflow", "P6 4294967295 4294967295 255\n\1\2\3",
       "image of 4294967295 by 4294967295 pixels is too large to hold in memory"},
      {"too large for the address space", "P6 " + oversized + " 255\n",
       "image of " + oversized_by + " pixels is too large to hold in memory"},
      {"huge claim", "P6 " + claim + " 255\n" + std::string(500, 'x'),
       "unexpected end of file in the image data, at row 1 of " + claim_rows},
      {"huge plain claim", "P3 " + claim + " 255\n1 2 3 4",
       "unexpected end of file in the image data, at row 1 of " + claim_rows},
      {"huge bitmap claim", "P4 " + claim + "\n\xff\xff",
       "unexpected end of file in the image data, at row 1 of " + claim_rows},
      {"one enormous row", "P5 1000000000 1 255\n" + std::string(100, 'x'),
       large_address_space ? "unexpected end of file in the image data, at row 1 of 1"
                           : "image of 1000000000 by 1 pixels is too large to hold in memory"},
      {"a row longer than a long-row block", "P6 80000000 2 255\n" + std::string(5000, 'x'),
       "unexpected end of file in the image data, at row 1 of 2"},
  };
}
