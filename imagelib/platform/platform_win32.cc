#include "imagelib/platform/platform.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

void set_binary_streams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

// No file size signal, and one heap for every thread.
void set_up_process() {}

bool address_space_free(std::uint64_t) { return true; }

void enlarge_input_pipe(std::FILE*) {}

const char* executable_suffix() { return ".exe"; }

const char* path_separators() { return "/\\:"; }

unsigned long process_id() { return GetCurrentProcessId(); }

std::FILE* create_new_file(const char* path) {
  const int fd = _open(path, _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE* const stream = _fdopen(fd, "w+b");
  if (stream == nullptr) {
    const int error = errno;
    _close(fd);
    _unlink(path);
    errno = error;
  }
  return stream;
}

// The start-up code expands wildcard patterns in the arguments into the
// names of the matching files, as the platform's shells leave that to the
// program.
extern "C" {
int _dowildcard = -1;
}

namespace {

// A time of 100 ns ticks (since 1601: only equality matters here).
void split_ticks(std::uint64_t ticks, std::int64_t& seconds, std::int64_t& nanoseconds) {
  seconds = static_cast<std::int64_t>(ticks / 10000000);
  nanoseconds = static_cast<std::int64_t>(ticks % 10000000) * 100;
}

}  // namespace

std::optional<file_stamp> regular_file_stamp(std::FILE* stream) {
  struct _stat64 status;
  const int descriptor = _fileno(stream);
  if (descriptor < 0 || _fstat64(descriptor, &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
    return std::nullopt;
  }
  file_stamp stamp;
  stamp.size = static_cast<std::uint64_t>(status.st_size);
  stamp.modified_seconds = static_cast<std::int64_t>(status.st_mtime);
  // The handle's own record: the volume, the file's index there, and the
  // times to 100 ns; the change time is the one no program sets back.
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
  BY_HANDLE_FILE_INFORMATION information;
  if (handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &information)) {
    stamp.size = (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
    stamp.device = information.dwVolumeSerialNumber;
    stamp.file_number = (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
    const FILETIME written = information.ftLastWriteTime;
    split_ticks((std::uint64_t{written.dwHighDateTime} << 32) | written.dwLowDateTime,
                stamp.modified_seconds, stamp.modified_nanoseconds);
  }
  FILE_BASIC_INFO basic;
  if (handle != INVALID_HANDLE_VALUE &&
      GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
    split_ticks(static_cast<std::uint64_t>(basic.ChangeTime.QuadPart), stamp.changed_seconds,
                stamp.changed_nanoseconds);
  }
  return stamp;
}

std::optional<std::uint64_t> stream_position(std::FILE* stream) {
  const __int64 offset = _ftelli64(stream);
  if (offset < 0) return std::nullopt;
  return static_cast<std::uint64_t>(offset);
}

bool set_stream_position(std::FILE* stream, std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(INT64_MAX) ||
      _fseeki64(stream, static_cast<__int64>(offset), SEEK_SET) != 0) {
    return false;
  }
  // Some C libraries keep the end-of-file flag through _fseeki64 (and
  // fsetpos), and the next read then stops after one buffer.
  std::clearerr(stream);
  return true;
}
