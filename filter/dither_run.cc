#include "filter/dither_run.h"

#include <memory>
#include <optional>

#include "filter/dither_into.h"
#include "filter/dither_target.h"
#include "filter/held_indexes.h"
#include "filter/matrix/threshold_matrix.h"
#include "filter/output/open_writer.h"
#include "imagelib/array.h"
#include "imagelib/write/byte_sink.h"

namespace {

// After the input: the listing, when asked, comes before the first byte
// of the image.
void list_if_asked() {
  if (!debug_flag) return;
  fill_threshold_rows(matrix_side);
  list_threshold_matrix();
}

// A fault of the settings, if there is one, then the listing.
void report_settings(const std::optional<pm_failure>& fault) {
  if (fault) throw *fault;
  list_if_asked();
}

}  // namespace

void dither_run(const run_context& run, dither_target* built) {
  dither_target own_target;
  if (built == nullptr) build_target(run, own_target);
  dither_target& target = built != nullptr ? *built : own_target;
  if (target.fault || target.out_of_memory) {
    // A fault of the input comes first, so the raster is read and checked
    // before the set-up is reported.
    run.source.skip_rest();
    run.input.close();
    if (target.fault) throw *target.fault;
    image_out_of_memory(run.source.cols(), run.source.rows());
  }
  const output_settings output = output_of(run.settings);
  const std::optional<pm_failure> fault =
      output_fault(output, target.color_count, run.source.cols(), run.source.rows(), target.coded);
  const output_image image = {run.source.cols(), run.source.rows(), target.maxval, target.colors,
                              target.own_palette};
  if (!run.hold) {
    // The output starts at once: its faults are reported first.
    if (fault) run.input.close();
    report_settings(fault);
  }
  worker_pool alone(1);
  worker_pool& pool = target.one_thread ? alone : run.pool;
  // Held indexes take less memory than a held encoding, except a PNG's
  // rows, which are held compressed, and an indexed BMP's, held packed.
  // Planes, rows bottom up and a 24-bit BMP's rows (last first) are
  // written from held indexes whether the output is held or not.
  const bool whole =
      (writes_from_whole_raster(output) || writes_bmp_from_indexes(output, image)) && !fault;
  const bool hold_indexes =
      !target.colors.empty() && (whole || (run.hold && !writer_holds_rows(output, image)));
  const std::unique_ptr<byte_sink> own_sink =
      run.sink != nullptr ? nullptr : open_sink(run.output, run.hold && !hold_indexes);
  byte_sink* const sink = run.sink != nullptr ? run.sink : own_sink.get();
  std::unique_ptr<image_writer> writer;
  if (!hold_indexes) writer = open_writer(output, image, *sink, pool);
  held_indexes held(run.settings.keep_alpha);
  const bool kept = hold_indexes ? dither_into_held(run, target, pool, held)
                                 : dither_into_writer(run, target, pool, *writer);
  run.input.close();
  if (!kept) image_out_of_memory(run.source.cols(), run.source.rows());
  if (run.hold) report_settings(fault);
  if (hold_indexes) {
    output_image given = image;
    given.rows_last_first = whole && (output.bottom_up || output.bmp);
    writer = open_writer(output, given, *sink, pool);
    write_held(target, held, *writer, whole ? raw_passes(output, target.color_count) : 1,
               given.rows_last_first, run.source.cols());
  }
  writer->finish();
  if (run.sink == nullptr) pm_close(run.output);
}
