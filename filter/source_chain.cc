#include "filter/source_chain.h"

#include "filter/geometry/resize_stage.h"

namespace {

void push(source_chain& chain, std::unique_ptr<pixel_source> stage) {
  if (!stage) return;
  chain.top = stage.get();
  chain.stages.push_back(std::move(stage));
}

}  // namespace

source_chain build_source_chain(const run_settings& settings, image_reader& reader) {
  source_chain chain;
  chain.top = &reader;
  push(chain, resize_stage(settings.resize, reader));
  return chain;
}
