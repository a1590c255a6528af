// Where a writer's encoded bytes go: straight to the output stream, or held
// in memory until the whole input is known to be good. Holding is the
// sink's concern, so every writer writes the same way whether its output
// is held or not.
#pragma once

#include <cstdio>
#include <memory>
#include <span>
#include <vector>

#include "imagelib/write/held_bytes.h"

// Abstract so that a writer need not know whether its bytes are held:
// stream_sink writes them at once, held_sink keeps them until commit().
class byte_sink {
 public:
  virtual ~byte_sink() = default;

  // The next bytes of the output. Write errors are reported.
  virtual void put(std::span<const unsigned char> bytes) = 0;

  // Whether bytes are kept back until commit(); a writer whose bytes come
  // out of order (a PNG's compressed rows) keeps its own back then too.
  virtual bool holds() const = 0;

  // Memory for the output could not be had: held output is then marked
  // incomplete (kept_all() is false); streamed output raises bad_alloc.
  virtual void lose_memory() = 0;

  // False when held bytes could not get memory: what is held is incomplete.
  virtual bool kept_all() const = 0;

  // Writes what is held; later bytes go straight to the stream.
  virtual void commit() = 0;
};

// Bytes written to the stream as they come.
class stream_sink final : public byte_sink {
 public:
  explicit stream_sink(std::FILE* stream) : stream(stream) {}
  void put(std::span<const unsigned char> bytes) override;
  bool holds() const override { return false; }
  void lose_memory() override;
  bool kept_all() const override { return true; }
  void commit() override {}

 private:
  std::FILE* stream;
};

// Bytes held in memory until commit(): the first few (a header) in a
// small buffer of their own, the rest in blocks that grow with them.
class held_sink final : public byte_sink {
 public:
  explicit held_sink(std::FILE* stream) : stream(stream) {}
  void put(std::span<const unsigned char> bytes) override;
  bool holds() const override { return !committed; }
  void lose_memory() override { lost = true; }
  bool kept_all() const override { return !lost; }
  void commit() override;

 private:
  std::FILE* stream;
  std::vector<unsigned char> first;
  held_bytes held;
  bool lost = false;
  bool committed = false;
};

// Bytes kept in memory as they come, for the library's results.
class memory_sink final : public byte_sink {
 public:
  void put(std::span<const unsigned char> bytes) override { kept.insert(kept.end(), bytes.begin(), bytes.end()); }
  bool holds() const override { return false; }
  void lose_memory() override;
  bool kept_all() const override { return true; }
  void commit() override {}

  std::vector<unsigned char> kept;
};

// Writes `bytes` to `stream`; a short write is reported.
void write_output(std::FILE* stream, std::span<const unsigned char> bytes);

// A held_sink with `hold`, else a stream_sink, over `stream`.
std::unique_ptr<byte_sink> open_sink(std::FILE* stream, bool hold);
