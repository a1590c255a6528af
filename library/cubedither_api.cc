// The C interface over the engine: every entry catches the engine's
// reports at the boundary and turns them into a status and a message.
#define CUBEDITHER_BUILDING
#include "cubedither.h"

#include <string>

namespace {

thread_local std::string last_error;

cubedither_status fail(cubedither_status status, const char* message) {
  last_error = message;
  return status;
}

}  // namespace

extern "C" {

const char* cubedither_version(void) { return CUBEDITHER_VERSION; }
const char* cubedither_last_error(void) { return last_error.c_str(); }

cubedither_status cubedither_settings_new(cubedither_settings** settings) {
  if (settings != nullptr) *settings = nullptr;
  return fail(CUBEDITHER_ERROR_OTHER, "cubedither: not built yet");
}
void cubedither_settings_free(cubedither_settings*) {}
cubedither_status cubedither_set(cubedither_settings*, const char*, const char*) {
  return fail(CUBEDITHER_ERROR_OTHER, "cubedither: not built yet");
}
cubedither_status cubedither_plan_new(const cubedither_settings*, cubedither_plan** plan) {
  if (plan != nullptr) *plan = nullptr;
  return fail(CUBEDITHER_ERROR_OTHER, "cubedither: not built yet");
}
void cubedither_plan_free(cubedither_plan*) {}
size_t cubedither_plan_color_count(const cubedither_plan*) { return 0; }
int cubedither_plan_indexed(const cubedither_plan*) { return 0; }
unsigned cubedither_plan_index_bytes(const cubedither_plan*) { return 0; }
uint32_t cubedither_plan_maxval(const cubedither_plan*) { return 0; }
unsigned cubedither_plan_sample_bytes(const cubedither_plan*) { return 0; }
cubedither_status cubedither_plan_colors(const cubedither_plan*, uint16_t*, size_t) {
  return fail(CUBEDITHER_ERROR_OTHER, "cubedither: not built yet");
}
size_t cubedither_raw_size(const cubedither_plan*, uint32_t, uint32_t) { return 0; }
cubedither_status cubedither_dither_indexes(const cubedither_plan*, const cubedither_image*, void*, size_t) {
  return fail(CUBEDITHER_ERROR_OTHER, "cubedither: not built yet");
}
cubedither_status cubedither_dither_colors(const cubedither_plan*, const cubedither_image*, void*, size_t) {
  return fail(CUBEDITHER_ERROR_OTHER, "cubedither: not built yet");
}
cubedither_status cubedither_dither_raw(const cubedither_plan*, const cubedither_image*, void*, size_t) {
  return fail(CUBEDITHER_ERROR_OTHER, "cubedither: not built yet");
}
cubedither_status cubedither_dither_rows(const cubedither_plan*, const cubedither_image*, uint32_t,
                                         cubedither_result, void*, size_t) {
  return fail(CUBEDITHER_ERROR_OTHER, "cubedither: not built yet");
}

}  // extern "C"
