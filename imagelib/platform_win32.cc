#include "imagelib/platform.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>

void set_binary_streams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

void enlarge_input_pipe(std::FILE*) {}

const char* executable_suffix() { return ".exe"; }

const char* path_separators() { return "/\\:"; }

// The start-up code expands wildcard patterns in the arguments into the
// names of the matching files, as the platform's shells leave that to the
// program.
extern "C" {
int _dowildcard = -1;
}
