#include "imagelib/platform.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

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

// The start-up code expands wildcard patterns in the arguments into the
// names of the matching files, as the platform's shells leave that to the
// program.
extern "C" {
int _dowildcard = -1;
}

std::optional<file_stamp> regular_file_stamp(std::FILE* stream) {
  struct _stat64 status;
  const int descriptor = _fileno(stream);
  if (descriptor < 0 || _fstat64(descriptor, &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
    return std::nullopt;
  }
  file_stamp stamp;
  stamp.size = static_cast<std::uint64_t>(status.st_size);
  stamp.modified_seconds = static_cast<std::int64_t>(status.st_mtime);
  return stamp;
}
