/*
 * Builds the libspng context each PNG reader uses: a context libspng cannot create fails the run,
 * and png_read_settings applies the stream, then the limits, then the checksum rule.
 */
#include "imagelib/read/png_spng_context.h"

#include "imagelib/memory_policy.h"
#include "imagelib/vorlix.h"

void png_context_free::operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }

png_context png_new_context() {
  png_context ctx(spng_ctx_new(0));
  if (ctx == nullptr) pm_error("PNG: out of memory");
  return ctx;
}

int png_read_settings(spng_ctx* ctx, spng_rw_fn* read, void* user) {
  // Each step returns at once with libspng's code, so no later setting is applied once one is
  // refused.
  if (const int result = spng_set_png_stream(ctx, read, user)) return result;
  if (const int result =
          spng_set_image_limits(ctx, memory_policy::png_largest_side, memory_policy::png_largest_side)) {
    return result;
  }
  if (const int result =
          spng_set_chunk_limits(ctx, memory_policy::png_largest_chunk, memory_policy::png_chunk_cache_bytes)) {
    return result;
  }
  return spng_set_crc_action(ctx, SPNG_CRC_ERROR, SPNG_CRC_ERROR);
}
