// Runs the built filter stopped at one read(2) of its input file, so that a
// test can change the file at an exact point of a reading: the filter is
// traced (ptrace) from its start until that read, changed there, and then
// let go to run on alone.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/run_program.h"

// The read to stop at: the first of reading `reading` (1 or 2; the second
// begins where the filter moves the file back to where the first began)
// that starts at `offset` of the file or past it.
struct read_stop {
  int reading = 1;
  std::uint64_t offset = 0;
};

struct traced_result {
  run_result run;
  bool stopped = false;  // whether the read came, and `change` was made
};

// Whether this machine lets the tests trace the filter (not under an
// emulator, and where the system allows ptrace).
bool can_trace_runs();

// Runs the filter with `args` on the file `path` (named among the args, or
// given as standard input with `stdin_from_path`), calling `change` at
// `stop`.
traced_result run_stopped_at_read(const std::vector<std::string>& args, const std::string& path,
                                  read_stop stop, const std::function<void()>& change,
                                  bool stdin_from_path = false);
