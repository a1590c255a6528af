// Reports that end the run, and the program name they carry.
#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "imagelib/platform/platform.h"
#include "imagelib/vorlix.h"

namespace {

// The name is a function-local static, so it exists at its first use, even when a report comes
// before ppm_init; until ppm_init replaces it, reports carry "cubedither".
std::string& program_name() {
  static std::string name = "cubedither";
  return name;
}

}  // namespace

void ppm_init(int* argc, char** argv) {
  if (*argc > 0 && argv[0] != nullptr && argv[0][0] != '\0') {
    const std::string path = argv[0];
    // Only the part after the last separator is kept: "/usr/bin/cubedither.exe" gives
    // "cubedither.exe", then the suffix test below gives "cubedither".
    const auto slash = path.find_last_of(path_separators());
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // "cubedither.exe" and "CUBEDITHER.EXE" report as "cubedither" and "CUBEDITHER".
    const std::string suffix = executable_suffix();
    // Requiring the name to be longer than the suffix keeps a name that is nothing but the suffix;
    // an empty base, from a path ending in a separator, keeps the name already held.
    if (!suffix.empty() && base.size() > suffix.size()) {
      const std::string tail = base.substr(base.size() - suffix.size());
      const bool same = std::equal(tail.begin(), tail.end(), suffix.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
      });
      if (same) base.resize(base.size() - suffix.size());
    }
    if (!base.empty()) program_name() = base;
  }
  set_binary_streams();
}

const std::string& pm_progname() { return program_name(); }

namespace {

// The first vsnprintf only measures and uses up `args`, so the second pass formats from a copy;
// the size + 1 lets it write its closing null. A negative length gives an empty message.
pm_failure failure_of(const char* format, std::va_list args) {
  std::va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  std::string message(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(message.data(), message.size() + 1, format, again);
  va_end(again);
  return pm_failure{program_name() + ": " + message, 1};
}

}  // namespace

// The failure is thrown, not printed, so callers unwind; pm_report prints it and gives its status,
// 1.
void pm_error(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  pm_failure failure = failure_of(format, args);
  va_end(args);
  throw failure;
}

pm_failure pm_failure_of(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  pm_failure failure = failure_of(format, args);
  va_end(args);
  return failure;
}

void pm_usage(const char* synopsis) {
  throw pm_failure{"usage: " + program_name() + " " + synopsis, 1};
}

int pm_report(const pm_failure& failure) {
  // Flushing before and after puts the message after anything already written to stderr and out
  // before the status is returned.
  std::fflush(stderr);
  std::fprintf(stderr, "%s\n", failure.what());
  std::fflush(stderr);
  return failure.status;
}
