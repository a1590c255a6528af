// The Orientation of a photograph, from its EXIF block: a small bounded
// reader of the one tag, which never reads past the bytes it is given and
// never fails: anything malformed or out of bounds is no orientation.
#pragma once

#include <span>

#include "imagelib/transform/orientation.h"

// The Orientation (tag 0x0112, a SHORT of count 1, 1 to 8) in the first
// directory (IFD0) of `tiff`, a TIFF-structured block ("II" or "MM", 42,
// the directory's offset): the data of a PNG eXIf chunk, or what follows
// "Exif\0\0" in a JPEG's APP1. Upright (1) when there is none.
orientation exif_orientation(std::span<const unsigned char> tiff);

// Whether a JPEG APP1 marker's data is EXIF's: "Exif\0\0", then the block.
bool is_jpeg_exif(std::span<const unsigned char> app1);

// The Orientation of a JPEG APP1 marker's data; upright for any other APP1.
orientation jpeg_exif_orientation(std::span<const unsigned char> app1);
