/*
 * POSIX versions of the platform calls, each a thin wrapper over one or two system calls; binary
 * mode and the executable suffix need nothing here. create_new_file gets its never-overwrite rule
 * from O_EXCL. File stamps read nanosecond times from the field names Apple uses or from those
 * other systems use.
 */
#include "imagelib/platform/platform.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <cerrno>
#include <csignal>
#include <cstdint>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "imagelib/memory_policy.h"

void set_binary_streams() {}

void set_up_process() {
#ifdef SIGXFSZ
  // Once ignored, a write past the file size limit fails with EFBIG instead of the process being
  // ended by the signal.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
#ifdef M_ARENA_MAX
  // Each arena reserves 64 MiB of address space for the thread that made it.
  mallopt(M_ARENA_MAX, 1);
#endif
}

bool address_space_free(std::uint64_t bytes) {
  // A size that size_t cannot hold is taken as not available; 0 is probed as 1 byte, since mmap
  // refuses a zero length.
  if (bytes > SIZE_MAX) return false;
  const auto size = static_cast<std::size_t>(bytes == 0 ? 1 : bytes);
  // PROT_NONE with MAP_NORESERVE takes only address space, with no memory or swap set aside for
  // it.
  void* mapped = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapped == MAP_FAILED) return false;
  munmap(mapped, size);
  return true;
}

void enlarge_input_pipe([[maybe_unused]] std::FILE* stream) {
#ifdef F_SETPIPE_SZ
  struct stat status;
  const int descriptor = fileno(stream);
  if (descriptor >= 0 && fstat(descriptor, &status) == 0 && S_ISFIFO(status.st_mode)) {
    // Refused above the system's limit: the pipe keeps its size.
    fcntl(descriptor, F_SETPIPE_SZ, static_cast<int>(memory_policy::input_pipe_bytes));
  }
#endif
}

const char* executable_suffix() { return ""; }

const char* path_separators() { return "/"; }

unsigned long process_id() { return static_cast<unsigned long>(getpid()); }

std::FILE* create_new_file(const char* path) {
  const int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* const stream = fdopen(fd, "w+b");
  if (stream == nullptr) {
    // errno is saved before close and unlink can change it, and the file just made is removed, so
    // a failed call leaves no file behind.
    const int error = errno;
    close(fd);
    unlink(path);
    errno = error;
  }
  return stream;
}

std::optional<file_stamp> regular_file_stamp(std::FILE* stream) {
  struct stat status;
  const int descriptor = fileno(stream);
  if (descriptor < 0 || fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  file_stamp stamp;
  stamp.size = static_cast<std::uint64_t>(status.st_size);
  stamp.device = static_cast<std::uint64_t>(status.st_dev);
  stamp.file_number = static_cast<std::uint64_t>(status.st_ino);
#if defined(__APPLE__)
  stamp.modified_seconds = status.st_mtimespec.tv_sec;
  stamp.modified_nanoseconds = status.st_mtimespec.tv_nsec;
  stamp.changed_seconds = status.st_ctimespec.tv_sec;
  stamp.changed_nanoseconds = status.st_ctimespec.tv_nsec;
#else
  stamp.modified_seconds = status.st_mtim.tv_sec;
  stamp.modified_nanoseconds = status.st_mtim.tv_nsec;
  stamp.changed_seconds = status.st_ctim.tv_sec;
  stamp.changed_nanoseconds = status.st_ctim.tv_nsec;
#endif
  return stamp;
}

std::optional<std::uint64_t> stream_position(std::FILE* stream) {
  const off_t offset = ftello(stream);
  if (offset < 0) return std::nullopt;
  return static_cast<std::uint64_t>(offset);
}

bool set_stream_position(std::FILE* stream, std::uint64_t offset) {
  // An offset above off_t's range fails here instead of turning negative in the cast.
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
  return fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0;
}
