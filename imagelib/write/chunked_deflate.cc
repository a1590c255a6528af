#include "imagelib/write/chunked_deflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <new>

#include "imagelib/vorlix.h"
#include "imagelib/write/deflate_final_block.h"

namespace {

constexpr std::size_t window_bytes = std::size_t{32} << 10;

// The zlib header's level field for `level`, as zlib and libdeflate write it.
unsigned char header_level(int level) {
  if (level < 2) return 0;
  if (level < 6) return 1;
  return level == 6 ? 2 : 3;
}

}  // namespace

struct chunked_deflate::chunk {
  explicit chunk(worker_pool& pool) : group(pool, true) {}
  std::vector<unsigned char> dictionary;  // zlib's: the 32 KiB before raw
  std::vector<unsigned char> raw;
  std::vector<unsigned char> out;
  std::size_t length = 0;
  std::uint32_t adler = 1;
  bool last = false;
  bool failed = false;  // its memory could not be had; raw and dictionary are kept
  bool retried = false;
  std::atomic<bool> done{false};
  task_group group;
};

namespace {

// A thread's compressor, kept for its later chunks: its tables are large.
struct compressor_release {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

libdeflate_compressor* thread_compressor(int level) {
  thread_local std::unique_ptr<libdeflate_compressor, compressor_release> held;
  thread_local int held_level = 0;
  if (!held || held_level != level) {
    held.reset(libdeflate_alloc_compressor(level));
    held_level = level;
  }
  return held.get();
}

// Deflates a chunk's raw bytes into its `out` with libdeflate, a whole
// stream when it is the last, else one that the next chunk's may follow;
// false when the memory fails.
bool compress_libdeflate(const std::vector<unsigned char>& raw, bool last, int level,
                         std::vector<unsigned char>& out) {
  libdeflate_compressor* compressor = thread_compressor(level);
  if (compressor == nullptr) return false;
  out.resize(libdeflate_deflate_compress_bound(compressor, raw.size()) + 16);
  const std::size_t made = libdeflate_deflate_compress(compressor, raw.data(), raw.size(), out.data(), out.size());
  if (made == 0) return false;
  out.resize(made);
  return last || make_stream_continue(out);
}

// Deflates a chunk's raw bytes into its `out` with zlib, from the 32 KiB
// before them, ending on a sync flush unless it is the last; false when
// zlib or the memory fails.
bool compress_zlib(const std::vector<unsigned char>& raw, const std::vector<unsigned char>& dictionary,
                   bool last, const chunked_deflate::tuning& settings, std::vector<unsigned char>& out) {
  z_stream z = {};
  if (deflateInit2(&z, settings.level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  struct end_stream {
    z_stream* z;
    ~end_stream() { deflateEnd(z); }
  } ender{&z};
  if (settings.max_chain != 0 &&
      deflateTune(&z, settings.good_length, settings.max_lazy, settings.nice_length,
                  settings.max_chain) != Z_OK) {
    return false;
  }
  if (!dictionary.empty() &&
      deflateSetDictionary(&z, dictionary.data(), static_cast<uInt>(dictionary.size())) != Z_OK) {
    return false;
  }
  out.resize(deflateBound(&z, static_cast<uLong>(raw.size())) + 16);
  z.next_in = const_cast<unsigned char*>(raw.data());
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  for (;;) {
    const int result = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    if (result == Z_STREAM_ERROR) return false;
    if (last ? result == Z_STREAM_END : (z.avail_in == 0 && z.avail_out != 0)) break;
    // Out of room: more, and go on.
    const std::size_t used = out.size() - z.avail_out;
    out.resize(out.size() * 2);
    z.next_out = out.data() + used;
    z.avail_out = static_cast<uInt>(out.size() - used);
  }
  out.resize(out.size() - z.avail_out);
  return true;
}

bool compress(const std::vector<unsigned char>& raw, const std::vector<unsigned char>& dictionary,
              bool last, const chunked_deflate::tuning& settings, std::vector<unsigned char>& out,
              std::uint32_t& adler) {
  adler = static_cast<std::uint32_t>(adler32(1, raw.data(), static_cast<uInt>(raw.size())));
  const bool made = settings.zlib ? compress_zlib(raw, dictionary, last, settings, out)
                                  : compress_libdeflate(raw, last, settings.level, out);
  if (made) out.shrink_to_fit();
  return made;
}

}  // namespace

chunked_deflate::chunked_deflate(tuning settings, worker_pool* pool, bool hold, emitter emit)
    : settings(settings), pool(pool), hold(hold), emit(std::move(emit)) {
  raw.reserve(chunk_bytes + (std::size_t{64} << 10));
}

// A chunk's group is its last member: its end waits for the chunk's task.
chunked_deflate::~chunked_deflate() = default;

void chunked_deflate::add(std::span<const unsigned char> bytes) {
  // A row longer than a chunk may be is split, so that memory follows the
  // chunk, not the row, and zlib's 32-bit counts hold.
  while (raw.size() + bytes.size() > longest_chunk_bytes) {
    const std::size_t count = longest_chunk_bytes - raw.size();
    raw.insert(raw.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
    bytes = bytes.subspan(count);
    submit(false);
  }
  raw.insert(raw.end(), bytes.begin(), bytes.end());
}

void chunked_deflate::boundary() {
  if (raw.size() >= chunk_bytes) submit(false);
}

void chunked_deflate::submit(bool last) {
  static worker_pool inline_pool(1);
  auto c = std::make_unique<chunk>(pool != nullptr ? *pool : inline_pool);
  c->last = last;
  c->length = raw.size();
  if (settings.zlib) {
    c->dictionary = tail;
    // The window the next chunk starts from.
    if (raw.size() >= window_bytes) {
      tail.assign(raw.end() - window_bytes, raw.end());
    } else {
      tail.insert(tail.end(), raw.begin(), raw.end());
      if (tail.size() > window_bytes) tail.erase(tail.begin(), tail.end() - window_bytes);
    }
  }
  c->raw.swap(raw);
  raw.clear();
  raw.reserve(chunk_bytes + (std::size_t{64} << 10));
  chunk* job = c.get();
  const tuning chunk_settings = settings;
  chunks.push_back(std::move(c));
  std::atomic<bool>* failures = &any_failed;
  job->group.run([job, chunk_settings, failures](unsigned) {
    bool made = false;
    try {
      made = compress(job->raw, job->dictionary, job->last, chunk_settings, job->out, job->adler);
    } catch (...) {
    }
    job->failed = !made;
    if (made) {
      std::vector<unsigned char>().swap(job->raw);
      std::vector<unsigned char>().swap(job->dictionary);
    } else {
      std::vector<unsigned char>().swap(job->out);
      failures->store(true, std::memory_order_relaxed);
    }
    job->done.store(true, std::memory_order_release);
  });
  // Bounded work in flight: wait for the oldest when too many are pending.
  running.push_back(job);
  while (!running.empty() && running.front()->done.load(std::memory_order_acquire)) {
    running.pop_front();
  }
  const std::size_t most = 2 * std::size_t{pool != nullptr ? pool->slots() : 1} + 2;
  if (running.size() > most) {
    running.front()->group.wait();
    running.pop_front();
  }
  if (any_failed.load(std::memory_order_relaxed)) recover();
  if (!hold) emit_done(false);
}

// A chunk that could not get memory on a worker, while others took theirs,
// is compressed again here once every chunk in flight is done: the run
// then needs no more memory with workers than without them.
void chunked_deflate::recover() {
  for (auto& c : chunks) c->group.wait();
  running.clear();
  any_failed.store(false, std::memory_order_relaxed);
  const bool workers = pool != nullptr && pool->slots() > 1;
  for (auto& c : chunks) {
    if (!c->failed || c->retried) continue;
    c->retried = true;
    if (workers) {
      try {
        c->failed = !compress(c->raw, c->dictionary, c->last, settings, c->out, c->adler);
      } catch (...) {
        c->failed = true;
      }
    }
    std::vector<unsigned char>().swap(c->raw);
    std::vector<unsigned char>().swap(c->dictionary);
  }
}

void chunked_deflate::emit_done(bool wait_all) {
  while (!chunks.empty()) {
    chunk& c = *chunks.front();
    if (!wait_all && !c.done.load(std::memory_order_acquire)) return;
    c.group.wait();
    if (c.failed && any_failed.load(std::memory_order_relaxed)) recover();
    if (c.failed) pm_error("PNG: out of memory");
    if (!header_emitted) {
      // Deflate with a 32 KiB window; the flags' check makes the pair a
      // multiple of 31.
      const unsigned flags = header_level(settings.level) << 6;
      const unsigned char header[2] = {
          0x78, static_cast<unsigned char>(flags + (31 - (0x7800 + flags) % 31) % 31)};
      emit(header);
      header_emitted = true;
    }
    emit(c.out);
    adler = static_cast<std::uint32_t>(adler32_combine(adler, c.adler, static_cast<z_off_t>(c.length)));
    const bool last = c.last;
    if (!running.empty() && running.front() == &c) running.pop_front();
    chunks.pop_front();
    if (last) {
      const unsigned char check[4] = {
          static_cast<unsigned char>(adler >> 24), static_cast<unsigned char>(adler >> 16),
          static_cast<unsigned char>(adler >> 8), static_cast<unsigned char>(adler)};
      emit(check);
    }
  }
}

bool chunked_deflate::settle() {
  for (auto& c : chunks) c->group.wait();
  if (any_failed.load(std::memory_order_relaxed)) recover();
  for (const auto& c : chunks) {
    if (c->failed) return false;
  }
  return true;
}

void chunked_deflate::finish() {
  submit(true);
  emit_done(true);
}
