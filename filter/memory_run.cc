#include "filter/memory_run.h"

#include <cstring>
#include <mutex>

#include "filter/dither_run.h"
#include "filter/dither_target.h"
#include "filter/matrix/threshold_matrix.h"
#include "filter/open_input.h"
#include "filter/output/output_settings.h"
#include "filter/run_palette.h"
#include "filter/set_up.h"
#include "filter/thread_policy.h"
#include "imagelib/array.h"
#include "imagelib/write/byte_sink.h"

namespace {

// The threshold matrix is the engine's, one for the process: runs take
// turns on it.
std::mutex& engine_turn() {
  static std::mutex turn;
  return turn;
}

// The matrix the process's threshold_matrix was last set up for.
struct matrix_setting {
  std::uint32_t power = 0;
  matrix_kind kind = matrix_kind::ordered;
  bool set = false;
};
matrix_setting& current_matrix() {
  static matrix_setting current;
  return current;
}

// The program-wide matrix settings for a run of `settings`; with `set_up`,
// the matrix itself too, unless it is that run's already.
void set_matrix_settings(const run_settings& settings, bool set_up) {
  dither_power = settings.power;
  debug_flag = false;
  matrix_setting& current = current_matrix();
  const matrix_kind kind = matrix_kind_of(settings);
  if (set_up && !(current.set && current.power == settings.power && current.kind == kind)) {
    current.set = false;
    if (const std::optional<pm_failure> fault = set_up_matrix(settings.power, kind)) throw *fault;
  }
  current = {settings.power, kind, true};
}

}  // namespace

struct kept_target {
  std::uint32_t cols = 0;
  std::uint32_t maxval = 0;
  unsigned slots = 0;
  std::unique_ptr<worker_pool> pool;
  std::unique_ptr<dither_target> target;
};

namespace {

// The target of `plan` for `source`, with the pool it runs on: the plan's
// kept one when it fits the source, else one built and kept in its place.
// The first fault of the settings, or of memory, is raised.
struct memory_run {
  memory_run(const memory_plan& plan, pixel_source& source) : source(source) {
    kept_target& kept = *plan.kept;
    const dither_palette* palette = plan.palette ? &*plan.palette : nullptr;
    const unsigned slots = run_threads(plan.settings, source, palette, true);
    if (kept.target && kept.cols == source.cols() && kept.maxval == source.maxval() && kept.slots == slots) {
      set_matrix_settings(plan.settings, true);
    } else {
      kept.target.reset();
      kept.pool = std::make_unique<worker_pool>(slots);
      // build_target sets up the matrix itself.
      set_matrix_settings(plan.settings, false);
      current_matrix().set = false;
      open_input input(nullptr);
      const run_context context{plan.settings, source, input, nullptr, palette, true, *kept.pool};
      auto target = std::make_unique<dither_target>();
      build_target(context, *target);
      if (target->fault) throw *target->fault;
      if (target->out_of_memory) image_out_of_memory(source.cols(), source.rows());
      current_matrix().set = true;
      kept.target = std::move(target);
      kept.cols = source.cols();
      kept.maxval = source.maxval();
      kept.slots = slots;
    }
    target = kept.target.get();
    pool = kept.pool.get();
  }

  pixel_source& source;
  dither_target* target;
  worker_pool* pool;
};

// Dithers the raster into results of type Out, `deliver` taking each batch.
template <class Out>
void dither_batches_of(memory_run& run, const piece_dither<Out>& dither, const batch_room_of<Out>& room,
                       const batch_delivery<Out>& deliver) {
  worker_pool alone(1);
  worker_pool& pool = run.target->one_thread ? alone : *run.pool;
  const bool kept = dither_in_batches<Out>(
      run.source, pool, false, room,
      [&dither](unsigned worker, const raster_piece& piece, Out* out, std::uint8_t*) {
        dither(worker, piece, std::span<Out>(out, piece.pixels.size()));
      },
      deliver);
  if (!kept) image_out_of_memory(run.source.cols(), run.source.rows());
}

// Indexes straight into the caller's room.
template <class Index>
void indexes_into(memory_run& run, const piece_dither<Index>& dither, Index* out) {
  std::size_t at = 0;
  dither_batches_of<Index>(
      run, dither,
      [&at, out](std::size_t count) {
        batch_room<Index> room;
        room.out = out + at;
        at += count;
        return room;
      },
      [](const batch_room<Index>&, std::size_t) {});
}

// A sample of a colour result: 1 byte, or 2 in host order.
template <class Sample>
void put_colors(std::span<const rgb_pixel> colors, unsigned char* out) {
  for (const rgb_pixel& p : colors) {
    const Sample s[3] = {static_cast<Sample>(p.red), static_cast<Sample>(p.green), static_cast<Sample>(p.blue)};
    std::memcpy(out, s, sizeof s);
    out += sizeof s;
  }
}

// Colours looked up by index, a batch at a time.
template <class Index, class Sample>
void colors_by_index(memory_run& run, const piece_dither<Index>& dither, unsigned char* out) {
  batch_buffers<Index> buffers(false);
  const std::span<const rgb_pixel> table = run.target->colors;
  std::vector<rgb_pixel> looked_up;
  dither_batches_of<Index>(
      run, dither, [&buffers](std::size_t count) { return buffers.room(count); },
      [&](const batch_room<Index>& at, std::size_t count) {
        looked_up.resize(count);
        for (std::size_t i = 0; i < count; ++i) looked_up[i] = table[at.out[i]];
        put_colors<Sample>(looked_up, out);
        out += count * 3 * sizeof(Sample);
      });
}

template <class Sample>
void colors_of(memory_run& run, unsigned char* out) {
  const dither_target& target = *run.target;
  if (target.index8) {
    colors_by_index<std::uint8_t, Sample>(run, target.index8, out);
  } else if (target.index16) {
    colors_by_index<std::uint16_t, Sample>(run, target.index16, out);
  } else {
    batch_buffers<rgb_pixel> buffers(false);
    dither_batches_of<rgb_pixel>(
        run, target.pixels, [&buffers](std::size_t count) { return buffers.room(count); },
        [&out](const batch_room<rgb_pixel>& at, std::size_t count) {
          put_colors<Sample>({at.out, count}, out);
          out += count * 3 * sizeof(Sample);
        });
  }
}

}  // namespace

memory_plan plan_memory_run(run_settings settings) {
  // The library's packed result is -raw's, so a panel's packing is -raw's.
  settings.raw = true;
  const panel_preset* panel = apply_panel_settings(settings);
  memory_plan plan;
  plan.kept = std::make_shared<kept_target>();
  plan.palette = run_palette(settings, panel, false);
  plan.settings = settings;
  // The colours, from a target for one pixel: the same for every image.
  const unsigned char pixel[3] = {0, 0, 0};
  memory_source probe({pixel, 1, 1, 3, 3, 1, 255, 0});
  const std::lock_guard<std::mutex> turn(engine_turn());
  memory_run run(plan, probe);
  plan.colors.assign(run.target->colors.begin(), run.target->colors.end());
  plan.maxval = run.target->maxval;
  plan.color_count = run.target->color_count;
  plan.indexed = !run.target->pixels;
  plan.coded = run.target->coded;
  return plan;
}

std::size_t raw_bytes(const memory_plan& plan, std::uint32_t cols, std::uint32_t rows) {
  const output_settings output = output_of(plan.settings);
  if (cols == 0 || rows == 0 || output_fault(output, plan.color_count, cols, rows, plan.coded)) return 0;
  const std::uint64_t row = (std::uint64_t{cols} * raw_bits(output, plan.color_count) + 7) / 8;
  const std::uint64_t passes = raw_passes(output, plan.color_count);
  if (row > SIZE_MAX / rows / passes) return 0;
  return static_cast<std::size_t>(row * rows * passes);
}

void dither_memory_indexes(const memory_plan& plan, const memory_image& image, void* out) {
  memory_source source(image);
  const std::lock_guard<std::mutex> turn(engine_turn());
  memory_run run(plan, source);
  if (run.target->index8) {
    indexes_into<std::uint8_t>(run, run.target->index8, static_cast<std::uint8_t*>(out));
  } else {
    indexes_into<std::uint16_t>(run, run.target->index16, static_cast<std::uint16_t*>(out));
  }
}

void dither_memory_colors(const memory_plan& plan, const memory_image& image, void* out) {
  memory_source source(image);
  const std::lock_guard<std::mutex> turn(engine_turn());
  memory_run run(plan, source);
  if (plan.maxval <= 255) {
    colors_of<std::uint8_t>(run, static_cast<unsigned char*>(out));
  } else {
    colors_of<std::uint16_t>(run, static_cast<unsigned char*>(out));
  }
}

std::vector<unsigned char> dither_memory_raw(const memory_plan& plan, const memory_image& image) {
  memory_source source(image);
  open_input input(nullptr);
  memory_sink sink;
  const dither_palette* palette = plan.palette ? &*plan.palette : nullptr;
  const std::lock_guard<std::mutex> turn(engine_turn());
  memory_run run(plan, source);
  dither_run({plan.settings, source, input, nullptr, palette, true, *run.pool, &sink}, run.target);
  return std::move(sink.kept);
}
