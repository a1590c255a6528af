// The raster dithered to a target into one of two sinks: a writer, which
// encodes each batch as it is done (and holds it or not, as its byte sink
// does), or held indexes, written once the input is known to be good.
#pragma once

#include "filter/dither_target.h"
#include "filter/held_indexes.h"
#include "filter/run_context.h"
#include "imagelib/platform/worker_pool.h"
#include "imagelib/write/image_writer.h"

// Reads and dithers the whole raster on `pool` into `writer`. False when
// memory for a batch or for the held output could not be had; the raster
// is then still read and checked.
bool dither_into_writer(const run_context& run, const dither_target& target, worker_pool& pool,
                        image_writer& writer);

// The same into held indexes, for a target that gives indexes.
bool dither_into_held(const run_context& run, const dither_target& target, worker_pool& pool,
                      held_indexes& held);

// Writes the held indexes of `target`'s kind to `writer`.
void write_held(const dither_target& target, const held_indexes& held, image_writer& writer);

// The same `passes` times over, each with the rows last to first when
// `bottom_up`, rows of `cols` indexes (and no alpha).
void write_held(const dither_target& target, const held_indexes& held, image_writer& writer,
                std::size_t passes, bool bottom_up, std::size_t cols);
