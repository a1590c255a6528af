#include "imagelib/platform.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>

void set_binary_streams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

const char* path_separators() { return "/\\:"; }
