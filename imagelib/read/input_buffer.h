// A bounded cursor over a stream, refilled in large blocks: the parser
// looks at bytes in place instead of calling the stream per byte.
#pragma once

#include <cstddef>
#include <cstdio>
#include <span>
#include <vector>

#include "imagelib/read/read_digest.h"

class input_buffer {
 public:
  // Every byte read from `source` is also taken by `digest`, when given.
  explicit input_buffer(std::FILE* source, read_digest* digest = nullptr);

  // The next byte, or -1 at the end of the stream. Read errors are reported.
  int peek() {
    if (pos == end && refill(1) == 0) return -1;
    return bytes[pos];
  }

  // The next byte, taken, or -1 at the end of the stream.
  int next() {
    const int c = peek();
    if (c >= 0) ++pos;
    return c;
  }

  // Takes the byte that peek() gave.
  void take() { ++pos; }

  // At least `want` bytes (want at most the largest buffer) from the
  // cursor, or fewer when the stream ends first; empty only at its end.
  std::span<const unsigned char> available(std::size_t want) {
    if (end - pos < want) refill(want);
    return {bytes.data() + pos, end - pos};
  }

  // Takes `count` of the bytes that available() gave.
  void consume(std::size_t count) { pos += count; }

  // The stream beyond the bytes read into the buffer, and the digest that
  // takes them, for a reader that reads the rest of a file itself.
  std::FILE* source() const { return stream; }
  read_digest* digest_of_source() const { return digest; }

 private:
  std::size_t refill(std::size_t want);

  std::FILE* stream;
  read_digest* digest;
  std::vector<unsigned char> bytes;
  std::size_t pos = 0;
  std::size_t end = 0;
  bool at_eof = false;
};
