/*
 * Finds the names a mistyped keyword may have meant and words them for a report. nearest_names
 * first looks for names holding the text, ignoring case, and otherwise falls back to the
 * case-folded edit distance from edit_distance. names_hint turns that result into a report tail.
 */
#include "filter/names/nearest_name.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <numeric>
#include <vector>

namespace {

char folded(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Whether `name` holds `text`, letters compared without regard to case.
bool holds(std::string_view name, std::string_view text) {
  return std::search(name.begin(), name.end(), text.begin(), text.end(),
                     [](char a, char b) { return folded(a) == folded(b); }) != name.end();
}

}  // namespace

std::size_t edit_distance(std::string_view a, std::string_view b) {
  // One row of the table at a time: row[j] is the distance between the
  // first i letters of a and the first j of b.
  std::vector<std::size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), std::size_t{0});
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // diagonal keeps the previous row's value at j − 1, which row[j − 1] no longer holds once it
    // is overwritten.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      const std::size_t replaced = diagonal + (folded(a[i - 1]) == folded(b[j - 1]) ? 0 : 1);
      row[j] = std::min({replaced, above + 1, row[j - 1] + 1});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::vector<std::string_view> nearest_names(std::string_view text, std::span<const std::string_view> names) {
  constexpr std::size_t most = 3;
  std::vector<std::string_view> nearest;
  if (text.size() >= 3) {
    for (std::string_view name : names) {
      if (holds(name, text)) nearest.push_back(name);
    }
    // Holding names count only when one to three match; none, or four or more, falls through to
    // edit distance.
    if (!nearest.empty() && nearest.size() <= most) return nearest;
    nearest.clear();
  }
  std::size_t least = SIZE_MAX;
  for (std::string_view name : names) {
    const std::size_t distance = edit_distance(text, name);
    // Names farther than the best so far are skipped. For example, "-dum" against "-dim" is 1
    // edit, under its 4 letters and within max(2, 4 / 5 = 0) = 2, so it is kept.
    if (distance > least || distance >= text.size() || distance > std::max<std::size_t>(2, name.size() / 5)) {
      continue;
    }
    // A strictly nearer name drops the earlier ties, and equal ones join them.
    if (distance < least) nearest.clear();
    least = distance;
    nearest.push_back(name);
  }
  // More than three names tied at the least distance give none.
  if (nearest.size() > most) nearest.clear();
  return nearest;
}

std::string names_hint(std::string_view text, std::span<const std::string_view> names) {
  std::string hint;
  const std::vector<std::string_view> nearest = nearest_names(text, names);
  for (std::size_t i = 0; i < nearest.size(); ++i) {
    hint.append(i == 0 ? (nearest.size() == 1 ? "; the nearest is " : "; the nearest are ")
                       : (i + 1 == nearest.size() ? " and " : ", "));
    hint.append(nearest[i]);
  }
  hint.append(" (names:");
  // Every name is listed, even when no nearest one was found.
  for (std::size_t i = 0; i < names.size(); ++i) hint.append(i == 0 ? " " : ", ").append(names[i]);
  hint.append(")");
  return hint;
}
