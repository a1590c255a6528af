// The names a batch writes: each input's output in the batch's directory,
// under the input's base name, with the extension of what was written.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filter/options.h"

// An input name's last path component without its extension (from its
// last dot on, unless that dot begins the component): "a/b.c.jpg" gives
// "b.c", ".jpg" gives ".jpg". Empty when the name ends in a separator.
std::string output_stem(std::string_view input_name);

// The extension the settings give every output ("png", "bmp", "raw"), or
// empty when the PNM writer's choice decides it (see written_extension).
std::string_view settings_extension(const run_settings& settings);

// The extension of a PNM or PAM output by its first two bytes ("P4" gives
// "pbm", "P5" "pgm", "P6" "ppm", "P7" "pam"); "pnm" for anything else.
std::string_view written_extension(std::string_view first_bytes);

// The first input whose stem repeats an earlier one's, as the index of
// each, or none: two outputs of one name would overwrite each other.
std::optional<std::pair<std::size_t, std::size_t>> repeated_stem(const std::vector<std::string>& stems);

// `dir` joined with `name` by the platform's separator unless `dir` ends
// in one.
std::string path_in(const std::string& dir, std::string_view name);
