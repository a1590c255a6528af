// The resampling stage a resize request asks of the reader, if any.
#pragma once

#include <memory>

#include "filter/geometry/resize_request.h"
#include "imagelib/read/image_reader.h"
#include "imagelib/transform/pixel_source.h"

// None when nothing is asked, or when the image already is the size asked
// (the run is then the plain run). A JPEG is shrunk as it is decoded when
// that leaves it at least the scaled size.
std::unique_ptr<pixel_source> resize_stage(const resize_request& request, image_reader& reader);
