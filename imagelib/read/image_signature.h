// Which format an image is, known by its first bytes.
#pragma once

#include <cstddef>
#include <span>

enum class image_format { empty, pnm, png, jpeg, gif, webp, tiff, bmp, heic, avif, unknown };

// Bytes that are no longer needed to tell the formats apart.
constexpr std::size_t signature_bytes = 12;

// The format of an image that starts with `start` (the whole input when it
// is shorter than signature_bytes).
image_format recognise_image(std::span<const unsigned char> start);

// The name reports give a format ("JPEG"); nullptr for empty and unknown.
const char* format_name(image_format format);

// Whether the format is one that no build reads (GIF,
// AVIF), and the file name extension it usually has ("webp").
bool no_build_reads(image_format format);
const char* format_extension(image_format format);
