/*
 * Hands out palette plans from a store keyed by maxval, under a mutex, building a plan with
 * plan_palette the first time each maxval is seen.
 */
#include "filter/palette/kept_plans.h"

palette_plan kept_palette_plan(kept_palette_plans& kept, std::uint32_t cols, std::uint32_t maxval,
                               const dither_palette& palette, bool linear) {
  const std::lock_guard<std::mutex> hold(kept.lock);
  const auto found = kept.by_maxval.find(maxval);
  if (found == kept.by_maxval.end()) {
    return kept.by_maxval.emplace(maxval, plan_palette(cols, maxval, palette, linear)).first->second;
  }
  palette_plan plan = found->second;
  // Only the threshold placement is recomputed for this image's width; the rest comes from the
  // kept plan.
  plan.matrix = plan_thresholds(cols, maxval);
  return plan;
}
