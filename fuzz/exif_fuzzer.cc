// The EXIF Orientation reader on arbitrary bytes, as a PNG eXIf chunk's
// data and as a JPEG APP1 marker's: it reads nothing past the bytes (the
// sanitizer sees an exact-sized copy), gives one of the eight values and
// the same one from both framings.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "imagelib/read/exif_orientation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const orientation tiff = exif_orientation({data, size});
  if (tiff.code < 1 || tiff.code > 8) std::abort();
  // The same bytes behind EXIF's signature in an APP1 marker.
  const std::unique_ptr<unsigned char[]> app1(new unsigned char[size + 6]);
  std::memcpy(app1.get(), "Exif\0\0", 6);
  if (size != 0) std::memcpy(app1.get() + 6, data, size);
  if (jpeg_exif_orientation({app1.get(), size + 6}) != tiff) std::abort();
  // Any other APP1 is none.
  if (size >= 6 && std::memcmp(data, "Exif\0\0", 6) != 0 && jpeg_exif_orientation({data, size}) != upright) {
    std::abort();
  }
  return 0;
}
