/*
 * Tells whether `arg` is a prefix of `keyword` at least `minimum` characters long.
 */
#include <cstring>

#include "imagelib/vorlix.h"

bool pm_keymatch(const char* arg, const char* keyword, std::size_t minimum) {
  const std::size_t length = std::strlen(arg);
  return length >= minimum && length <= std::strlen(keyword) &&
         std::strncmp(arg, keyword, length) == 0;
}
