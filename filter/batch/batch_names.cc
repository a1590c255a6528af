/*
 * Derives the file names a batch writes: the stem from an input's path, the extension from the
 * settings or the written header, a check that no two stems collide, and the joining of a
 * directory and a name. None of the functions keeps state between calls.
 */
#include "filter/batch/batch_names.h"

#include <cstring>
#include <unordered_map>

#include "imagelib/platform/platform.h"

std::string output_stem(std::string_view input_name) {
  // Any of the platform's separators counts, and the last one found ends the directory part.
  const std::size_t separator = input_name.find_last_of(path_separators());
  const std::string_view base =
      separator == std::string_view::npos ? input_name : input_name.substr(separator + 1);
  const std::size_t dot = base.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(base);
  return std::string(base.substr(0, dot));
}

std::string_view settings_extension(const run_settings& settings) {
  if (settings.png) return "png";
  if (settings.bmp) return "bmp";
  if (settings.raw) return "raw";
  return {};
}

std::string_view written_extension(std::string_view first_bytes) {
  if (first_bytes.size() == 2 && first_bytes[0] == 'P') {
    switch (first_bytes[1]) {
      case '1': case '4': return "pbm";
      case '2': case '5': return "pgm";
      case '3': case '6': return "ppm";
      case '7': return "pam";
      default: break;
    }
  }
  return "pnm";
}

std::optional<std::pair<std::size_t, std::size_t>> repeated_stem(const std::vector<std::string>& stems) {
  std::unordered_map<std::string_view, std::size_t> first;
  for (std::size_t i = 0; i < stems.size(); ++i) {
    const auto [at, added] = first.emplace(stems[i], i);
    // The map's keys view the strings inside stems, so stems must outlive the map; {"a","b","a"}
    // gives the pair (0, 2).
    if (!added) return std::pair{at->second, i};
  }
  return std::nullopt;
}

std::string path_in(const std::string& dir, std::string_view name) {
  std::string path = dir;
  // An empty dir gives the name alone; otherwise '/' is added unless dir already ends in one of
  // the platform's separators.
  if (!path.empty() && std::strchr(path_separators(), path.back()) == nullptr) path += '/';
  path += name;
  return path;
}
