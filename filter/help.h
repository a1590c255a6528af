// What the program says of itself when asked.
#pragma once

#include <cstdio>

// A short help: the synopsis with every option, a line per option and
// where to read more.
void print_help(std::FILE* stream);

// "cubedither" and its version.
void print_version(std::FILE* stream);
