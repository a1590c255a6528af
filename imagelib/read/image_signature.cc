/*
 * Tells an image's format from its first bytes by testing fixed signatures in turn, and maps each
 * format to the name used in reports and its usual file extension. Single-byte tests for PNG and
 * PNM run before the longer signatures, so they take precedence.
 */
#include "imagelib/read/image_signature.h"

#include <cstring>

namespace {

bool starts_with(std::span<const unsigned char> bytes, const char* prefix, std::size_t length,
                 std::size_t at = 0) {
  // Returns false rather than reading past the input when it is shorter than at + length bytes.
  // For example, a 10-byte input fails the WEBP test at offset 8.
  return bytes.size() >= at + length && std::memcmp(bytes.data() + at, prefix, length) == 0;
}

}  // namespace

image_format recognise_image(std::span<const unsigned char> start) {
  if (start.empty()) return image_format::empty;
  // Every byte that begins a PNG signature is read as one, so that a
  // damaged signature is the PNG reader's report.
  if (start[0] == 0x89) return image_format::png;
  // A lone 'P' is enough here, so any input that begins with that letter is taken as PNM.
  if (start[0] == 'P') return image_format::pnm;
  if (starts_with(start, "\xff\xd8\xff", 3)) return image_format::jpeg;
  if (starts_with(start, "GIF87a", 6) || starts_with(start, "GIF89a", 6)) return image_format::gif;
  if (starts_with(start, "RIFF", 4) && starts_with(start, "WEBP", 4, 8)) return image_format::webp;
  if (starts_with(start, "II*\0", 4) || starts_with(start, "MM\0*", 4)) return image_format::tiff;
  // A BMP file header is 14 bytes, so a shorter input that starts with "BM" falls through to
  // unknown.
  if (starts_with(start, "BM", 2) && start.size() >= 14) return image_format::bmp;
  // An ISO media file: its type box first, then the major brand.
  if (starts_with(start, "ftyp", 4, 4)) {
    for (const char* brand : {"avif", "avis"}) {
      if (starts_with(start, brand, 4, 8)) return image_format::avif;
    }
    for (const char* brand : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"}) {
      if (starts_with(start, brand, 4, 8)) return image_format::heic;
    }
  }
  // Also reached for an ISO media file whose major brand is neither AVIF nor HEIC.
  return image_format::unknown;
}

const char* format_name(image_format format) {
  switch (format) {
    case image_format::pnm: return "PNM";
    case image_format::png: return "PNG";
    case image_format::jpeg: return "JPEG";
    case image_format::gif: return "GIF";
    case image_format::webp: return "WebP";
    case image_format::tiff: return "TIFF";
    case image_format::bmp: return "BMP";
    case image_format::heic: return "HEIC";
    case image_format::avif: return "AVIF";
    case image_format::empty:
    case image_format::unknown: break;
  }
  // Reached for empty and unknown, so callers must handle nullptr.
  return nullptr;
}

bool no_build_reads(image_format format) {
  switch (format) {
    case image_format::gif:
    case image_format::avif: return true;
    default: return false;
  }
}

const char* format_extension(image_format format) {
  switch (format) {
    case image_format::gif: return "gif";
    case image_format::webp: return "webp";
    case image_format::tiff: return "tif";
    case image_format::bmp: return "bmp";
    case image_format::heic: return "heic";
    case image_format::avif: return "avif";
    // PNM, PNG and JPEG get an empty string.
    default: return "";
  }
}
