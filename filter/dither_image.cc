// The input read once, its output held until it is known to be good; or,
// when that would hold too much, read twice.
#include "filter/dither_image.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>

#include "filter/dither_run.h"
#include "filter/open_input.h"
#include "filter/read_twice.h"
#include "filter/source_chain.h"
#include "filter/thread_policy.h"
#include "imagelib/platform/platform.h"
#include "imagelib/platform/worker_pool.h"
#include "imagelib/read/image_reader.h"
#include "imagelib/read/read_digest.h"

namespace {

// The run over the stages of a reader whose header has been read; with
// `hold`, nothing is written before the whole input is read and checked.
void dither_read_image(const run_settings& settings, image_reader& reader, pixel_source& source,
                       open_input& input, std::FILE* output, const dither_palette* palette, bool hold,
                       unsigned most_threads, kept_palette_plans* kept_plans) {
  worker_pool pool(std::min(run_threads(settings, source, palette, hold), most_threads));
  // The reader is the run's critical path: with workers, its decoding
  // takes a thread of its own too.
  if (pool.slots() > 1) reader.decode_on_second_thread();
  dither_run({settings, source, input, output, palette, hold, pool, kept_plans});
}

}  // namespace

void dither_image(const run_settings& settings, std::FILE* input_stream, std::FILE* output,
                  const dither_palette* palette, const image_share* share) {
  open_input input(input_stream);
  // A regular file read twice has its stamp taken before the first byte,
  // and the bytes each reading saw are compared too, which no restored
  // time or coarse clock can hide.
  const std::optional<file_stamp> stamp = regular_file_stamp(input_stream);
  const std::optional<std::uint64_t> start =
      stamp ? stream_position(input_stream) : std::nullopt;
  read_digest first;
  unsigned most_threads = UINT_MAX;
  kept_palette_plans* const kept_plans = share != nullptr ? share->kept_plans : nullptr;
  const auto unchanged = [&] {
    if (regular_file_stamp(input_stream) != stamp) {
      pm_error("the input file changed while it was read twice; the output is incomplete");
    }
  };
  {
    image_reader reader(input_stream, start ? &first : nullptr);
    const source_chain chain = build_source_chain(settings, reader);
    if (share != nullptr && share->gate) most_threads = std::max(1u, share->gate(chain.source()));
    if (!reads_twice(settings, chain.source(), palette, start.has_value())) {
      stop_digest(first);
      dither_read_image(settings, reader, chain.source(), input, output, palette, true, most_threads, kept_plans);
      return;
    }
    try {
      chain.source().skip_rest();
    } catch (const pm_failure&) {
      // A fault that a change of the file made is the change.
      unchanged();
      throw;
    }
    unchanged();
    if (!set_stream_position(input_stream, *start)) {
      pm_error("cannot read the input file again: %s", std::strerror(errno));
    }
  }
  read_digest second;
  second.limit = first.bytes;
  // Checked again once the second reading is done, before its last pixels
  // are written: bytes the first reading read ahead are read once more.
  const auto same_file = [&] {
    unchanged();
    read_into_digest(second, input_stream, first.bytes);
    if (!same_bytes(first, second)) {
      pm_error("the input file changed while it was read twice; the output is incomplete");
    }
  };
  try {
    image_reader reader(input_stream, &second);
    reader.after_last = same_file;
    const source_chain chain = build_source_chain(settings, reader);
    dither_read_image(settings, reader, chain.source(), input, output, palette, false, most_threads, kept_plans);
  } catch (const pm_failure&) {
    // A fault of the second reading that the first did not have, unless it
    // is the output's. Its bytes are not read on to be compared: a run
    // whose output has gone need not read the rest of a large file.
    if (input.stream != nullptr) unchanged();
    throw;
  }
}
