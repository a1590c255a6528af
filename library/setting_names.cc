/*
 * Sorts a command-line option name into one the library takes with a value, one it takes as a bare
 * flag, or one it refuses, and writes a one-line report for each refusal. The tables are searched
 * in order: the valued names first, then the flags, then the names refused with a reason. A name
 * in none of them is refused as unknown. Each report starts with the program's name, followed by
 * the option with a dash put before it.
 */
#include "library/setting_names.h"

#include <cstring>
#include <string_view>

namespace {

constexpr const char* valued[] = {"palette", "gray",       "red",      "green",      "blue",
                                  "maxval",  "dim",        "bits",     "threads",    "panel",
                                  "gamma",   "brightness", "contrast", "saturation"};
constexpr const char* flags[] = {"linear", "nolinear", "bluenoise", "planes",
                                 "invert", "lsbfirst", "bottomup",  "preview"};

// The options a library call has no use for, and why.
struct refused_setting {
  const char* name;
  const char* reason;
};
constexpr refused_setting refused[] = {
    {"png", "the call chosen gives the result's form"},
    {"bmp", "the call chosen gives the result's form"},
    {"raw", "the call chosen gives the result's form"},
    {"alpha", "the call chosen gives the result's form"},
    {"fullscale", "the call chosen gives the result's form"},
    {"hold", "the library's input is in memory"},
    {"fit", "the image is dithered at its own size"},
    {"fill", "the image is dithered at its own size"},
    {"resize", "the image is dithered at its own size"},
    {"gravity", "the image is dithered at its own size"},
    {"background", "the image is dithered at its own size"},
    {"rotate", "the image is dithered as it is given"},
    {"noorient", "the image is dithered as it is given"},
    {"debug", "the library writes nothing on standard error"},
    {"help", "the library writes nothing"},
};

// A linear search by string equality over a table of names. The table's length N comes from the
// array's type, so no table needs a count of its own.
template <std::size_t N>
bool listed(const char* const (&names)[N], std::string_view name) {
  for (const char* n : names) {
    if (name == n) return true;
  }
  return false;
}

}  // namespace

setting_kind kind_of_setting(const char* name, const char* value, std::string& refusal) {
  const std::string_view n = name;
  std::string option = "-";
  option += n;
  if (listed(valued, n)) {
    if (value == nullptr) {
      refusal = "cubedither: " + option + " needs a value";
      return setting_kind::refused;
    }
    // Of all the palette's values, only "-" is refused. Any other value passes here as with_value.
    if (n == "palette" && std::strcmp(value, "-") == 0) {
      refusal = "cubedither: -palette -: the library has no standard input to read a palette from";
      return setting_kind::refused;
    }
    return setting_kind::with_value;
  }
  if (listed(flags, n)) {
    if (value != nullptr) {
      refusal = "cubedither: " + option + " takes no value";
      return setting_kind::refused;
    }
    return setting_kind::without_value;
  }
  // Names the library cannot use get their own reason. For example, "fit" gives "cubedither: -fit:
  // not a setting of the library (the image is dithered at its own size)".
  for (const refused_setting& r : refused) {
    if (n == r.name) {
      refusal = "cubedither: " + option + ": not a setting of the library (" + r.reason + ")";
      return setting_kind::refused;
    }
  }
  refusal = "cubedither: " + option + ": no such setting";
  return setting_kind::refused;
}
