/*
 * POSIX builds keep streams as they are; only "/" separates paths.
 */
#include "imagelib/platform.h"

void set_binary_streams() {}

const char* path_separators() { return "/"; }
