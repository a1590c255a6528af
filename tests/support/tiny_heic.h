// A small HEIC for the malformed-input table: gen_image 8 24 -pattern photo
// written by ImageMagick (a grid of one 64 x 64 HEVC tile, 605 bytes).
#pragma once

#include <string>

std::string tiny_heic();
