// Shared by the fuzz targets: a stream over the fuzzer's bytes.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

// A stream of `size` bytes from memory (of unknown size to the reader) or,
// with `as_file`, from an anonymous regular file (of known size).
inline std::FILE* open_bytes(const std::uint8_t* data, std::size_t size, bool as_file) {
  if (!as_file) {
    static const std::uint8_t nothing = 0;
    std::FILE* stream = fmemopen(const_cast<std::uint8_t*>(size != 0 ? data : &nothing),
                                 size != 0 ? size : 1, "rb");
    if (stream != nullptr && size == 0) std::fgetc(stream);
    return stream;
  }
  const int fd = memfd_create("fuzz-input", 0);
  if (fd < 0) return nullptr;
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = write(fd, data + written, size - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  lseek(fd, 0, SEEK_SET);
  return fdopen(fd, "rb");
}
