// The nearest names a report offers for a mistyped one.
#include "filter/names/nearest_name.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace {

using names = std::vector<std::string_view>;

const names palettes = {"bw", "gray4", "gray16", "epaper6", "epaper7", "bwr", "bwy", "cga16", "pico8", "web216"};

}  // namespace

TEST(NearestName, EditDistanceCountsInsertionsDeletionsAndReplacements) {
  const struct {
    std::string_view a, b;
    std::size_t distance;
  } table[] = {
      {"", "", 0},          {"", "bw", 2},         {"bw", "", 2},          {"bw", "bw", 0},
      {"BW", "bw", 0},      {"epaper8", "epaper7", 1}, {"pico-8", "pico8", 1}, {"gray", "grey", 1},
      {"kitten", "sitting", 3}, {"flaw", "lawn", 2}, {"abc", "cba", 2},    {"web216", "bw", 5},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(std::string(row.a) + " / " + std::string(row.b));
    EXPECT_EQ(edit_distance(row.a, row.b), row.distance);
    EXPECT_EQ(edit_distance(row.b, row.a), row.distance);
  }
}

TEST(NearestName, NamesTheNearOnesOnly) {
  const struct {
    std::string_view text;
    names nearest;
  } table[] = {
      {"epaper8", {"epaper6", "epaper7"}},  // ties are all named, in order
      {"grey4", {"gray4"}},
      {"BW", {"bw"}},
      {"cga", {"cga16"}},                   // a part of one name
      {"gray", {"gray4", "gray16"}},
      {"bwg", {"bw", "bwr", "bwy"}},
      {"pico-8", {"pico8"}},
      {"nosuchpalette", {}},                // too far from every name
      {"x", {}},                            // as many edits as letters
      {"b", {}},
      {"", {}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(nearest_names(row.text, palettes), row.nearest);
  }
  // More than three that hold it, or tie, are no help.
  EXPECT_EQ(nearest_names("waveshare", names{"waveshare-a", "waveshare-b", "waveshare-c", "waveshare-d"}), names{});
  EXPECT_EQ(nearest_names("ab", names{"a", "b", "abc", "abd"}), names{});
  // A fifth of a long name's letters may differ.
  EXPECT_EQ(nearest_names("waveshare-7in5b", names{"waveshare-7in3f", "waveshare-7in5b-v2"}),
            names{"waveshare-7in5b-v2"});
  EXPECT_EQ(nearest_names("waveshare-7n5bv", names{"waveshare-7in5b-v2"}), names{"waveshare-7in5b-v2"});
}

TEST(NearestName, TheHintListsEveryName) {
  EXPECT_EQ(names_hint("epaper8", palettes),
            "; the nearest are epaper6 and epaper7 (names: bw, gray4, gray16, epaper6, epaper7, bwr, bwy, cga16, "
            "pico8, web216)");
  EXPECT_EQ(names_hint("bwg", names{"bw", "bwr", "bwy"}), "; the nearest are bw, bwr and bwy (names: bw, bwr, bwy)");
  EXPECT_EQ(names_hint("grey4", names{"bw", "gray4"}), "; the nearest is gray4 (names: bw, gray4)");
  EXPECT_EQ(names_hint("zzz", names{"bw", "gray4"}), " (names: bw, gray4)");
}
