// Runs the built filter as a child process on real bytes.
#pragma once

#include <string>
#include <vector>

#include "tests/support/file_bytes.h"

struct run_result {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
};

struct run_options {
  // Where standard input comes from: `input` through a pipe, unless
  // `stdin_path` names a file; `close_stdin` runs with it closed.
  std::string input;
  std::string stdin_path;
  bool close_stdin = false;
  // When set, standard output goes to this file instead of being captured.
  std::string stdout_path;
  // Standard output is a pipe whose reader has gone before the run starts.
  bool close_stdout_reader = false;
  // A shell command run before the filter in the same shell, e.g. "ulimit -v 100000".
  std::string shell_prefix;
};

// Whether a run can be held to a small address space (ulimit -v): not
// under a sanitizer or an emulator, which need far more of it themselves.
constexpr bool can_limit_memory() {
#if defined(CUBEDITHER_SANITIZED) || defined(CUBEDITHER_EMULATED)
  return false;
#else
  return true;
#endif
}

// Runs the filter with `args` (argv[1] on).
run_result run_cubedither(const std::vector<std::string>& args,
                          const run_options& options = {});

// Runs a shell command line (sh -c); CUBEDITHER in its environment is the
// filter's path.
run_result run_shell(const std::string& command, const std::string& input = "");


// Expects a failed run: status 1, nothing on standard output, and exactly
// `message` on standard error.
void expect_failure(const run_result& result, const std::string& message);

// A fresh path in the test's temporary directory.
std::string temp_path(const std::string& name);
