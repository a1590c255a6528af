/*
 * Buffers a stdio stream. fill moves the unread bytes to the front, grows the vector toward
 * largest_capacity and reads until `want` bytes are available or the stream ends; next and peek
 * call it for one byte. known_remaining finds the bytes past the stream position with fstat and
 * ftello, for regular files only.
 */
#include "imagelib/input_buffer.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "imagelib/vorlix.h"

input_buffer::input_buffer(std::FILE* source)
    : stream(source), bytes(first_capacity) {}

std::size_t input_buffer::fill(std::size_t want) {
  // When enough bytes are already there, or the stream has ended, the call returns what is held
  // without reading.
  if (end - pos >= want || at_eof) return end - pos;
  if (pos != 0) {
    std::memmove(bytes.data(), bytes.data() + pos, end - pos);
    end -= pos;
    pos = 0;
  }
  if (bytes.size() < largest_capacity) {
    // Each fill that gets this far doubles the buffer: 16 KiB, 32 KiB and so on up to 256 KiB.
    bytes.resize(std::min(2 * bytes.size(), largest_capacity));
  }
  // fread may return fewer bytes than asked for, so the loop reads again until `want` is met or
  // the stream ends.
  while (end < want && end < bytes.size() && !at_eof) {
    const std::size_t got =
        std::fread(bytes.data() + end, 1, bytes.size() - end, stream);
    end += got;
    if (got == 0 || std::feof(stream)) {
      if (std::ferror(stream)) {
        pm_error("error reading the input: %s", std::strerror(errno));
      }
      at_eof = std::feof(stream) != 0 || got == 0;
    }
  }
  return end - pos;
}

std::uint64_t input_buffer::known_remaining() const {
  struct stat status;
  const int descriptor = fileno(stream);
  if (descriptor < 0 || fstat(descriptor, &status) != 0 ||
      !S_ISREG(status.st_mode)) {
    return UINT64_MAX;
  }
  const off_t offset = ftello(stream);
  // An offset past the file's size, as in a file that has shrunk, counts as unknown.
  if (offset < 0 || offset > status.st_size) return UINT64_MAX;
  return static_cast<std::uint64_t>(status.st_size - offset);
}
