// Opening and closing the streams of a run.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "imagelib/vorlix.h"

std::FILE* pm_openr(const char* name) {
  if (std::strcmp(name, "-") == 0) return stdin;
  std::FILE* stream = std::fopen(name, "rb");
  if (stream == nullptr) {
    pm_error("cannot open %s: %s", name, std::strerror(errno));
  }
  // A directory opens for reading on some systems and fails at the first
  // read; say what it is instead.
  struct stat status;
  if (fstat(fileno(stream), &status) == 0 && S_ISDIR(status.st_mode)) {
    std::fclose(stream);
    pm_error("cannot open %s: %s", name, std::strerror(EISDIR));
  }
  return stream;
}

void pm_close(std::FILE* stream) {
  if (stream != stdout && stream != stderr) {
    // An input stream: its read errors were reported by the reader.
    std::fclose(stream);
    return;
  }
  errno = 0;
  const bool flushed = std::fflush(stream) == 0;
  const int flush_error = errno;
  const bool failed_before = std::ferror(stream) != 0;
  errno = 0;
  const bool closed = std::fclose(stream) == 0;
  const int close_error = errno;
  if (!flushed || failed_before || !closed) {
    const int reason = !flushed ? flush_error : close_error;
    pm_error("error writing the output: %s",
             reason != 0 ? std::strerror(reason) : "write failed");
  }
}

void pm_flush_output(std::FILE* stream) {
  errno = 0;
  const bool flushed = std::fflush(stream) == 0;
  const int flush_error = errno;
  if (!flushed || std::ferror(stream) != 0) {
    pm_error("error writing the output: %s", flush_error != 0 ? std::strerror(flush_error) : "write failed");
  }
}
