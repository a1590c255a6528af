#include "filter/source_chain.h"

#include "imagelib/transform/oriented_source.h"

namespace {

// The turn of the stored raster to the output's: its EXIF orientation
// (unless -noorient), then -rotate.
orientation turn_of(const run_settings& settings, const image_reader& reader) {
  const orientation stored = settings.no_orient ? upright : reader.orientation();
  return compose(stored, clockwise(settings.rotate));
}

}  // namespace

source_chain build_source_chain(const run_settings& settings, image_reader& reader) {
  source_chain chain;
  chain.top = &reader;
  const orientation turn = turn_of(settings, reader);
  if (turn != upright) {
    chain.stages.push_back(std::make_unique<oriented_source>(*chain.top, turn, settings.keep_alpha));
    chain.top = chain.stages.back().get();
  }
  return chain;
}
