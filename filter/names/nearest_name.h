// The names a mistyped name may have meant: for reports that list the
// names a keyword takes and the nearest of them.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The edit distance between two names: the fewest letters inserted,
// deleted or replaced to turn one into the other, letters compared
// without regard to case.
std::size_t edit_distance(std::string_view a, std::string_view b);

// The names nearest to `text`, in the order of `names`: those that hold
// it, when it has at least 3 letters and at most 3 names do; else those of
// the least edit distance, when they are near enough to be a mistyping of
// it (at most 2 edits, or a fifth of the name's letters, and fewer edits
// than `text` has letters) and at most 3; else none.
std::vector<std::string_view> nearest_names(std::string_view text, std::span<const std::string_view> names);

// The tail of a report on a name that none of `names` is: "; the nearest
// is NAME (names: A, B, C)" ("the nearest are A and B" for two), without
// the nearest when none is near.
std::string names_hint(std::string_view text, std::span<const std::string_view> names);
