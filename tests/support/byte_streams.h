// Streams over bytes in memory, for the tests and the fuzz targets.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

// A stream of `size` bytes from memory (of unknown size to the reader) or,
// with `as_file`, from an anonymous regular file (of known size). Null when
// the system cannot make one.
inline std::FILE* open_bytes(const void* data, std::size_t size, bool as_file) {
  if (!as_file) {
    static const std::uint8_t nothing = 0;
    std::FILE* stream = fmemopen(const_cast<void*>(size != 0 ? data : &nothing),
                                 size != 0 ? size : 1, "rb");
    if (stream != nullptr && size == 0) std::fgetc(stream);  // at its end
    return stream;
  }
  const int fd = memfd_create("test-input", 0);
  if (fd < 0) return nullptr;
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = write(fd, static_cast<const char*>(data) + written, size - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  lseek(fd, 0, SEEK_SET);
  return fdopen(fd, "rb");
}

// A stream that reads `bytes` from memory, closed with the object.
struct memory_stream {
  explicit memory_stream(const std::string& bytes, bool as_file = false)
      : data(bytes), stream(open_bytes(data.data(), data.size(), as_file)) {}
  ~memory_stream() {
    if (stream != nullptr) std::fclose(stream);
  }
  memory_stream(const memory_stream&) = delete;
  memory_stream& operator=(const memory_stream&) = delete;

  std::string data;
  std::FILE* stream;
};

// Everything written to `stream`, a stream of memory, as bytes.
struct captured_output {
  captured_output() : stream(open_memstream(&data, &size)) {}
  ~captured_output() {
    if (stream != nullptr) std::fclose(stream);
    std::free(data);
  }
  captured_output(const captured_output&) = delete;
  captured_output& operator=(const captured_output&) = delete;

  // The bytes so far; after close(), every byte.
  std::string bytes() {
    if (stream != nullptr) std::fflush(stream);
    return std::string(data != nullptr ? data : "", size);
  }
  // For a caller that closes the stream itself.
  void closed() { stream = nullptr; }

  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* stream;
};
