/*
 * Checks pm_keymatch against a table in which a row selects its keyword only when the argument is
 * a case-sensitive prefix of it at least `minimum` characters long, so "-" selects "-dim" while ""
 * and "-debu" (minimum 6) do not.
 */
#include <gtest/gtest.h>

#include "imagelib/vorlix.h"

TEST(Keymatch, PrefixesOfAtLeastTheMinimumSelectTheKeyword) {
  struct row {
    const char* arg;
    const char* keyword;
    std::size_t minimum;
    bool selects;
  };
  const row table[] = {
      {"-d", "-dim", 1, true},       {"-", "-dim", 1, true},
      {"-dim", "-dim", 1, true},     {"-dimx", "-dim", 1, false},
      {"-Dim", "-dim", 1, false},    {"-r", "-red", 1, true},
      {"-gr", "-green", 1, true},    {"-b", "-blue", 1, true},
      {"-bleu", "-blue", 1, false},  {"-debug", "-debug", 6, true},
      {"-debu", "-debug", 6, false}, {"-debugs", "-debug", 6, false},
      {"", "-dim", 1, false},        {"dim", "-dim", 1, false},
  };
  for (const row& r : table) {
    // The streamed argument and keyword name the failing row.
    EXPECT_EQ(pm_keymatch(r.arg, r.keyword, r.minimum), r.selects)
        << r.arg << " against " << r.keyword;
  }
}
