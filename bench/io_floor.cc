// The I/O floor of the benchmark: reads the whole input file and writes as
// many bytes to the output file, through the same block size the filter
// uses, with no parsing or pixel work in between.
#include <cstdio>
#include <vector>

#include "imagelib/memory_policy.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: io_floor INPUT OUTPUT\n");
    return 2;
  }
  std::FILE* in = std::fopen(argv[1], "rb");
  std::FILE* out = std::fopen(argv[2], "wb");
  if (in == nullptr || out == nullptr) return 1;
  std::vector<char> block(memory_policy::output_block_bytes);
  std::size_t got;
  while ((got = std::fread(block.data(), 1, block.size(), in)) != 0) {
    if (std::fwrite(block.data(), 1, got, out) != got) return 1;
  }
  return std::fclose(out) == 0 && !std::ferror(in) ? 0 : 1;
}
