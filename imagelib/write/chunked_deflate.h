// One zlib stream compressed in independent chunks, on worker threads when
// there are any: each chunk is deflated by libdeflate as a stream of its
// own, whose final flag is then cleared and whose end is brought to a byte
// by an empty stored block (deflate_final_block.h); or by zlib with the
// 32 KiB before it as its dictionary, ending byte-aligned on a sync flush.
// So the chunks join into one stream, whose checksum is joined from theirs.
// Chunk ends depend only on the data given, and each library's output only
// on its version and settings, so the stream is the same whatever the
// threads or the machine.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "imagelib/memory_policy.h"
#include "imagelib/platform/worker_pool.h"

class chunked_deflate {
 public:
  // The pieces of the stream go to `emit(bytes)` in order: the zlib header
  // first, the checksum last. With `hold`, none before finish(); else each
  // as soon as it and those before it are compressed.
  using emitter = std::function<void(std::span<const unsigned char>)>;
  // libdeflate's level; or, with `zlib`, zlib's and the match search of
  // deflateTune (0s: the level's own).
  struct tuning {
    bool zlib = false;
    int level = 6;
    int good_length = 0, max_lazy = 0, nice_length = 0, max_chain = 0;
  };
  chunked_deflate(tuning settings, worker_pool* pool, bool hold, emitter emit);
  ~chunked_deflate();
  chunked_deflate(const chunked_deflate&) = delete;
  chunked_deflate& operator=(const chunked_deflate&) = delete;

  // Adds bytes to the stream.
  void add(std::span<const unsigned char> bytes);
  // Marks a place where a chunk may end (a PNG row's end): it ends at the
  // first such place past chunk_bytes.
  void boundary();

  // Waits for every chunk given so far; false when one could not get
  // memory for its compressed bytes.
  bool settle();

  // Ends the stream and emits the rest of it.
  void finish();

  static constexpr std::size_t chunk_bytes = memory_policy::png_chunk_end_bytes;
  // A chunk ends here within a row of more (see memory_policy.h).
  static constexpr std::size_t longest_chunk_bytes = memory_policy::png_output_chunk_bytes;

 private:
  struct chunk;
  void submit(bool last);
  void emit_done(bool wait_all);
  void recover();

  tuning settings;
  worker_pool* pool;
  bool hold;
  emitter emit;
  std::vector<unsigned char> raw;   // the chunk being gathered
  std::vector<unsigned char> tail;  // for zlib: the last 32 KiB before it
  std::deque<std::unique_ptr<chunk>> chunks;  // given, not yet emitted
  std::deque<chunk*> running;  // of those, the ones not seen done, oldest first
  std::uint32_t adler = 1;
  bool header_emitted = false;
  std::atomic<bool> any_failed{false};  // a chunk's memory could not be had
};
