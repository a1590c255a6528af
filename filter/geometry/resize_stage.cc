/*
 * Builds the resampling stage for a resize request. It plans the geometry from the reader's size,
 * lets the reader shrink while decoding, then wraps the reader in a resampled_source.
 */
#include "filter/geometry/resize_stage.h"

#include <algorithm>
#include <new>

#include "imagelib/array.h"

#include "imagelib/transform/resampled_source.h"

std::unique_ptr<pixel_source> resize_stage(const resize_request& request, image_reader& reader) {
  if (request.mode == resize_mode::none) return nullptr;
  const resize_geometry geometry =
      plan_resize(reader.cols(), reader.rows(), request.cols, request.rows, request.mode, request.place);
  if (resize_is_identity(geometry, reader.cols(), reader.rows())) return nullptr;
  // The planned sides are 64-bit, and the reader is given at most UINT32_MAX.
  const auto side = [](std::uint64_t scaled) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(scaled, UINT32_MAX));
  };
  // The requested output size is checked before the reader is asked to shrink.
  check_image_size(request.cols, request.rows);
  reader.shrink_to_at_least(side(geometry.scaled_cols), side(geometry.scaled_rows));
  try {
    return std::make_unique<resampled_source>(reader, geometry,
                                              request.background.value_or(rgb_pixel{0, 0, 0}));
  } catch (const std::bad_alloc&) {
    // The input's faults come first.
    reader.skip_rest();
    image_out_of_memory(request.cols, request.rows);
  }
}
