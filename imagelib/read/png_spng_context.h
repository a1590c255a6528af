// A libspng context as every reader of a PNG file sets it up.
#pragma once

#include <spng.h>

#include <memory>

struct png_context_free {
  void operator()(spng_ctx* ctx) const;
};
using png_context = std::unique_ptr<spng_ctx, png_context_free>;

// A new decoding context; no memory for it is reported as "PNG: out of
// memory".
png_context png_new_context();

// Sets `ctx` to read the file from `read` (called with `user`), with the
// program's limits on sides and chunks, every damaged chunk an error,
// whether or not its content is used. 0, or libspng's code of the first
// setting it refuses. Every context that reads the file has the same
// settings, so that each finds the same faults.
int png_read_settings(spng_ctx* ctx, spng_rw_fn* read, void* user);
