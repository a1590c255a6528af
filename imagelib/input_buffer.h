// A bounded cursor over a stream, refilled in large blocks: the parser
// looks at bytes in place instead of calling the stream per byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

struct input_buffer {
  explicit input_buffer(std::FILE* source);

  // Makes at least `want` bytes (at most `largest_capacity`) available from
  // `pos` unless the stream ends first; gives the number available. Read
  // errors are reported.
  std::size_t fill(std::size_t want);

  // The next byte, or -1 at the end of the stream.
  int next() {
    if (pos == end && fill(1) == 0) return -1;
    return bytes[pos++];
  }

  // The next byte without taking it, or -1 at the end of the stream.
  int peek() {
    if (pos == end && fill(1) == 0) return -1;
    return bytes[pos];
  }

  // Bytes the stream still holds beyond the buffer, when it is a regular
  // file whose size is known; otherwise UINT64_MAX.
  std::uint64_t known_remaining() const;

  // The buffer starts small, for small images, and doubles up to this as
  // reads keep filling it.
  static constexpr std::size_t first_capacity = 16 * 1024;
  static constexpr std::size_t largest_capacity = 256 * 1024;

  std::FILE* stream;
  std::vector<unsigned char> bytes;
  std::size_t pos = 0;
  std::size_t end = 0;
  bool at_eof = false;
};
