#include "filter/source_chain.h"

source_chain build_source_chain(const run_settings& /*settings*/, image_reader& reader) {
  source_chain chain;
  chain.top = &reader;
  return chain;
}
