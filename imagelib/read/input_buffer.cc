/*
 * Refills the cursor's buffer from the stream, growing it up to a limit and passing each byte read
 * to the digest.
 */
#include "imagelib/read/input_buffer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "imagelib/memory_policy.h"
#include "imagelib/platform/platform.h"
#include "imagelib/vorlix.h"

input_buffer::input_buffer(std::FILE* source, read_digest* digest)
    : stream(source), digest(digest), bytes(memory_policy::input_first_bytes) {
  enlarge_input_pipe(source);
}

std::size_t input_buffer::refill(std::size_t want) {
  // After the end has been seen, the stream is not read again, and what is left in the buffer is
  // returned.
  if (at_eof) return end - pos;
  if (pos != 0) {
    // Unread bytes move to the front, so the free space after them is one block that fread can
    // fill.
    std::memmove(bytes.data(), bytes.data() + pos, end - pos);
    end -= pos;
    pos = 0;
  }
  // The buffer doubles on each refill until it reaches input_largest_bytes, so a want above that
  // is never fully met.
  if (bytes.size() < memory_policy::input_largest_bytes) {
    bytes.resize(std::min(2 * bytes.size(), memory_policy::input_largest_bytes));
  }
  while (end < want && end < bytes.size() && !at_eof) {
    const std::size_t got =
        std::fread(bytes.data() + end, 1, bytes.size() - end, stream);
    if (digest != nullptr) add_to_digest(*digest, {bytes.data() + end, got});
    end += got;
    // A short read ends the input, but a stream error is reported instead.
    if (got == 0 || std::feof(stream)) {
      if (std::ferror(stream)) {
        pm_error("error reading the input: %s", std::strerror(errno));
      }
      at_eof = true;
    }
  }
  return end - pos;
}
