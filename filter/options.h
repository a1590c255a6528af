// The command line: option keywords and their numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "filter/geometry/resize_request.h"
#include "filter/matrix/matrix_kind.h"
#include "filter/tone/tone_settings.h"
#include "imagelib/memory_policy.h"

// The synopsis usage errors show.
inline constexpr const char usage_synopsis[] =
    "[-dim <num>] [-red <num>] [-green <num>] [-blue <num>] [ppmfile]";

// Which of the cube's settings and -bits the command line gives, so that
// those another option leaves without effect can be reported.
struct given_settings {
  bool red = false;
  bool green = false;
  bool blue = false;
  bool maxval = false;
  bool bits = false;
};

// The settings of a run, as the command line gives them.
struct run_settings {
  std::uint32_t red = 5;      // shades of each channel
  std::uint32_t green = 9;
  std::uint32_t blue = 5;
  std::uint32_t maxval = 255;  // the most the output maxval may be
  bool linear = false;         // choose between shades in linear light
  bool keep_alpha = false;     // write a PAM with the alpha dithered, not composited
  bool png = false;            // write a PNG rather than a PPM or PAM
  std::string palette = {};    // a palette image to dither to, instead of the cube
  bool raw = false;            // write only the indexes, packed
  std::uint32_t bits = 0;      // bits an index of -raw; 0: the least that holds them
  bool planes = false;         // -raw as 1-bit planes, one an entry after the first
  bool invert = false;         // every bit of -raw flipped
  bool lsb_first = false;      // -raw's first pixel in the lowest bits of a byte
  bool bottom_up = false;      // -raw's rows last to first
  bool full_scale = false;     // PNM and PAM at maxval 255 (65535), samples scaled
  std::optional<std::uint32_t> gray = {};  // dither the luminance to this many greys
  bool blue_noise = false;     // a blue-noise matrix instead of the ordered one
  bool no_linear = false;      // palettes and greys mix in the samples' own scale, not linear light
  std::uint32_t threads = 0;   // worker threads; 0: one a core
  // MiB of output held before a regular file is read twice
  std::uint32_t hold_limit = memory_policy::hold_default_mib;
  // Copied into the program-wide dither_power and debug_flag for the run.
  std::uint32_t power = 4;     // the matrix side is 2 to this power
  bool debug = false;          // list the matrix on standard error
  bool bmp = false;            // write a BMP rather than a PPM or PAM
  std::string panel = {};      // a panel by name: its palette, size and driver's buffer
  bool preview = false;        // write the colours a palette's entries show, not their outputs
  std::uint32_t panel_cols = 0;  // the size a panel takes; 0: no panel
  std::uint32_t panel_rows = 0;
  given_settings given = {};
  tone_settings tone = {};     // -brightness, -gamma, -contrast, -saturation
  resize_request resize = {};  // -fit, -fill or -resize, -gravity, -background
  bool no_orient = false;      // the raster as stored, not turned by its EXIF orientation
  std::uint32_t rotate = 0;    // degrees clockwise after that: 0, 90, 180 or 270
  std::optional<std::string> batch = {};  // -batch: the directory each input's output goes to
};

// The kind of matrix the settings ask for.
inline matrix_kind matrix_kind_of(const run_settings& settings) {
  return settings.blue_noise ? matrix_kind::blue_noise : matrix_kind::ordered;
}

// What the command line asks for besides a run.
enum class command_request { run, help, version };

struct parsed_command {
  int first_operand = 1;  // the index of the first argument that is not an option
  command_request request = command_request::run;
};

// Reads an unsigned number as "%u" does: leading white space, one optional
// sign (a minus negates modulo 2^32), digits up to the first non-digit,
// the rest ignored. Digits beyond 4294967295 hold at 4294967295 before the
// sign applies. False when no digit is found.
bool read_unsigned(const char* text, std::uint32_t& value);

// Parses the options from argv[1] on into `settings`. Reports a usage error for an unknown option or a bad number;
// a request for help or the version ends the parse where it stands.
parsed_command parse_options(int argc, char** argv, run_settings& settings);
