// One table of malformed, truncated and oversized inputs, each with the
// report it must give (without "cubedither: " and the newline), shared by
// the reader's unit tests and the program's end-to-end tests.
#pragma once

#include <string>
#include <vector>

struct malformed_input {
  std::string name;
  std::string bytes;
  std::string report;
};

// Sizes that a header claims adapt to the build's address space, so that
// each row means the same on 32-bit and 64-bit builds.
std::vector<malformed_input> malformed_inputs();
