/*
 * Sends a writer's encoded bytes to the output stream, either at once or after holding them in
 * memory. stream_sink passes each put straight to write_output. held_sink keeps a small first
 * buffer for header-sized bytes, then output-sized blocks, and writes both in order at commit();
 * later puts then go straight through.
 */
#include "imagelib/write/byte_sink.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "imagelib/memory_policy.h"
#include "imagelib/vorlix.h"

void write_output(std::FILE* stream, std::span<const unsigned char> bytes) {
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size()) {
    // A short write that leaves errno at 0 is reported with EIO's message.
    pm_error("error writing the output: %s", std::strerror(errno != 0 ? errno : EIO));
  }
}

void stream_sink::put(std::span<const unsigned char> bytes) { write_output(stream, bytes); }

void stream_sink::lose_memory() { throw std::bad_alloc(); }

void memory_sink::lose_memory() { throw std::bad_alloc(); }

void held_sink::put(std::span<const unsigned char> bytes) {
  if (committed) {
    write_output(stream, bytes);
    return;
  }
  // A header alone takes no block: the first block is megabytes.
  constexpr std::size_t first_bytes = 4096;
  // Once a block holds bytes, even small puts go to blocks, so the first buffer always precedes
  // them in the output.
  if (held.size() == 0 && first.size() + bytes.size() <= first_bytes) {
    try {
      first.insert(first.end(), bytes.begin(), bytes.end());
    } catch (const std::bad_alloc&) {
      // Recorded, not raised: kept_all() then tells the caller the held output is incomplete.
      lost = true;
    }
    return;
  }
  // A block at a time, so that no request passes the largest block.
  while (!bytes.empty() && !lost) {
    const std::size_t count = std::min(bytes.size(), memory_policy::output_block_bytes);
    unsigned char* target = held.room(count);
    if (target == nullptr) {
      lost = true;
      return;
    }
    std::memcpy(target, bytes.data(), count);
    held.keep(count);
    bytes = bytes.subspan(count);
  }
}

void held_sink::commit() {
  committed = true;
  write_output(stream, first);
  // Swapping with an empty vector releases the buffer's memory, which clear() would keep.
  std::vector<unsigned char>().swap(first);
  held.for_each([this](std::span<const unsigned char> bytes) { write_output(stream, bytes); });
  held = held_bytes();
}

std::unique_ptr<byte_sink> open_sink(std::FILE* stream, bool hold) {
  if (hold) return std::make_unique<held_sink>(stream);
  return std::make_unique<stream_sink>(stream);
}
