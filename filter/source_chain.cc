#include "filter/source_chain.h"

#include "filter/geometry/resize_stage.h"
#include "imagelib/transform/oriented_source.h"

namespace {

void push(source_chain& chain, std::unique_ptr<pixel_source> stage) {
  if (!stage) return;
  chain.top = stage.get();
  chain.stages.push_back(std::move(stage));
}

// The turn of the stored raster to the output's: its EXIF orientation
// (unless -noorient), then -rotate.
orientation turn_of(const run_settings& settings, const image_reader& reader) {
  const orientation stored = settings.no_orient ? upright : reader.orientation();
  return compose(stored, clockwise(settings.rotate));
}

// The side of the stored raster that becomes side `place` of the turned
// one: the middle of that side on a 3 by 3 raster, traced back.
gravity stored_gravity(orientation turn, gravity place) {
  using orientation_detail::point;
  point at = {1, 1};
  switch (place) {
    case gravity::center: return gravity::center;
    case gravity::north: at = {1, 0}; break;
    case gravity::south: at = {1, 2}; break;
    case gravity::east: at = {2, 1}; break;
    case gravity::west: at = {0, 1}; break;
  }
  const point from = orientation_detail::source_of(turn, 3, 3, at);
  if (from.y == 0) return gravity::north;
  if (from.y == 2) return gravity::south;
  return from.x == 0 ? gravity::west : gravity::east;
}

// The request as the stored raster takes it: resizing comes before the
// turn, so that only the resized raster is held to be turned.
resize_request stored_request(resize_request request, orientation turn) {
  if (swaps_axes(turn)) std::swap(request.cols, request.rows);
  request.place = stored_gravity(turn, request.place);
  return request;
}

}  // namespace

source_chain build_source_chain(const run_settings& settings, image_reader& reader) {
  source_chain chain;
  chain.top = &reader;
  const orientation turn = turn_of(settings, reader);
  push(chain, resize_stage(stored_request(settings.resize, turn), reader));
  if (turn != upright) push(chain, std::make_unique<oriented_source>(*chain.top, turn, settings.keep_alpha));
  return chain;
}
