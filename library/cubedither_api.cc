// The C interface over the engine: every entry catches the engine's
// reports at the boundary and turns them into a status and a message.
#define CUBEDITHER_BUILDING
#include "cubedither.h"

#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "filter/memory_run.h"
#include "filter/options.h"
#include "imagelib/checked.h"
#include "library/setting_names.h"

// Each accepted option is kept as "-name" plus its value when it takes one; cubedither_plan_new
// hands the whole list to the parser again, in the order set.
struct cubedither_settings {
  // The options as the command line would give them, in order.
  std::vector<std::string> arguments;
};

// The opaque handle the C side sees; it holds the engine's plan by value, so freeing the handle
// frees the plan.
struct cubedither_plan {
  memory_plan plan;
};

namespace {

// One message per thread; only a later failure on that thread replaces it, so a success leaves the
// previous message in place.
thread_local std::string last_error;

cubedither_status fail(cubedither_status status, std::string message) {
  last_error = std::move(message);
  return status;
}

// Input faults get the same "cubedither: " prefix that the palette reports matched in status_of
// start with.
cubedither_status fail_input(const char* what) { return fail(CUBEDITHER_ERROR_INPUT, std::string("cubedither: ") + what); }

// The status of a report: memory that could not be had, a palette that
// could not be read, or a fault of the settings.
cubedither_status status_of(const pm_failure& failure) {
  const std::string_view line = failure.line;
  // Matching "ut of memory" catches both "Out of memory" and "out of memory" without folding case;
  // a report that is neither memory nor palette counts as a setting fault.
  if (line.find("ut of memory") != std::string_view::npos) return CUBEDITHER_ERROR_MEMORY;
  if (line.starts_with("cubedither: palette ")) return CUBEDITHER_ERROR_PALETTE;
  return CUBEDITHER_ERROR_SETTING;
}

// Runs `work`, turning every report and exception into a status.
template <class Work>
cubedither_status guarded(Work&& work) {
  // The catch order sends the engine's reports to status_of, allocation failures to MEMORY and
  // anything else to OTHER, so no exception crosses the extern "C" functions; work's results come
  // back only through its captures.
  try {
    work();
    return CUBEDITHER_OK;
  } catch (const pm_failure& failure) {
    return fail(status_of(failure), failure.line);
  } catch (const std::bad_alloc&) {
    return fail(CUBEDITHER_ERROR_MEMORY, "cubedither: out of memory");
  } catch (...) {
    return fail(CUBEDITHER_ERROR_OTHER, "cubedither: an unexpected failure in the library");
  }
}

// The settings parsed by the command line's parser.
run_settings parsed(const std::vector<std::string>& arguments) {
  // The program name goes first as argv[0] and argv ends with a null pointer, as main's arguments
  // do; words must outlive argv, whose pointers are into its strings.
  std::vector<std::string> words = {"cubedither"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  run_settings settings;
  parse_options(static_cast<int>(words.size()), argv.data(), settings);
  return settings;
}

// The image's layout checked and made a memory_image of; a status and its
// message when it is not one.
cubedither_status image_of(const cubedither_image* image, std::uint32_t first_row, memory_image& out) {
  if (image == nullptr) return fail_input("the image is a null pointer");
  if (image->pixels == nullptr) return fail_input("the image's pixels are a null pointer");
  if (image->width == 0 || image->height == 0) return fail_input("the image has no pixels (a width or height of 0)");
  if (image->channels != 3 && image->channels != 4) return fail_input("the image's channels are 3 (RGB) or 4 (RGBA)");
  if (image->bits != 8 && image->bits != 16) return fail_input("the image's samples are of 8 or 16 bits");
  const std::uint32_t bytes = image->bits / 8;
  // A maxval of 0 means the full range of the sample size: 255 for 8 bits, 65535 for 16.
  const std::uint32_t maxval = image->maxval != 0 ? image->maxval : (bytes == 1 ? 255 : 65535);
  // For example 8-bit samples with maxval 300 are refused; 16-bit samples may have any maxval from
  // 1 to 65535.
  if (maxval > (bytes == 1 ? 255u : 65535u)) return fail_input("the image's maxval is above its samples' range");
  // Computed in 64 bits: width 4294967295 × 4 channels × 2 bytes is about 3.4e10, past 32 bits.
  const std::uint64_t row_bytes = std::uint64_t{image->width} * image->channels * bytes;
  // This can only trip where size_t is narrower than 64 bits.
  if (row_bytes > SIZE_MAX) return fail_input("the image's rows do not fit in memory");
  const std::size_t stride = image->stride != 0 ? image->stride : static_cast<std::size_t>(row_bytes);
  // row_bytes is never 0 here, so a stride that passes is nonzero and the division below is
  // defined.
  if (stride < row_bytes) return fail_input("the image's stride is less than a row's bytes");
  // The last row starts (height - 1) × stride bytes in and takes row_bytes more; dividing keeps
  // that sum from overflowing, and height 1 always passes.
  if ((image->height - 1) > (SIZE_MAX - row_bytes) / stride) return fail_input("the image does not fit in memory");
  // first_row + height is one past the band's last row; first_row 4294967290 with height 10 is
  // refused.
  if (std::uint64_t{first_row} + image->height > UINT32_MAX) return fail_input("the band's rows pass the largest row number");
  out = {static_cast<const unsigned char*>(image->pixels), image->width, image->height, stride, image->channels,
         bytes, maxval, first_row};
  return CUBEDITHER_OK;
}

// Checks the result's room: `bytes_each` a pixel.
cubedither_status room_of(const memory_image& image, std::size_t bytes_each, const void* out, std::size_t out_size) {
  if (out == nullptr) return fail_input("the result's room is a null pointer");
  // Width × height fits in 64 bits; its product with bytes_each is checked against SIZE_MAX before
  // it is formed, e.g. 100 × 50 colours of 8-bit samples need 15000 bytes.
  const std::uint64_t pixels = std::uint64_t{image.cols} * image.rows;
  if (pixels > SIZE_MAX / bytes_each) return fail_input("the result does not fit in memory");
  const std::size_t need = static_cast<std::size_t>(pixels) * bytes_each;
  if (out_size < need) {
    return fail(CUBEDITHER_ERROR_INPUT, "cubedither: the result takes " + std::to_string(need) +
                                            " bytes; its room has " + std::to_string(out_size));
  }
  return CUBEDITHER_OK;
}

std::size_t index_bytes(const memory_plan& plan) {
  // Indexes 0 to 255 fit one byte, so 256 colours still take 1; 257 take 2.
  if (!plan.indexed) return 0;
  return plan.color_count <= 256 ? 1 : 2;
}

std::size_t sample_bytes(const memory_plan& plan) { return plan.maxval <= 255 ? 1 : 2; }

// The indexes or colours of a whole image or a band.
cubedither_status dither_into(const cubedither_plan* plan, const cubedither_image* image, std::uint32_t first_row,
                              cubedither_result result, void* out, std::size_t out_size) {
  if (plan == nullptr) return fail_input("the plan is a null pointer");
  memory_image pixels;
  if (image_of(image, first_row, pixels) != CUBEDITHER_OK) return CUBEDITHER_ERROR_INPUT;
  const memory_plan& p = plan->plan;
  // Checked before `each` is chosen, so index_bytes never yields 0 here and room_of never divides
  // by 0.
  if (result == CUBEDITHER_RESULT_INDEXES && !p.indexed) {
    return fail_input("the plan's results are colours, not indexes: its cube is too large to index");
  }
  // Any other value of the enum, which C callers can pass, is refused.
  if (result != CUBEDITHER_RESULT_INDEXES && result != CUBEDITHER_RESULT_COLORS) {
    return fail_input("the result is indexes or colours");
  }
  // Colours at maxval 1023, for example, take 3 × 2 = 6 bytes a pixel.
  const std::size_t each = result == CUBEDITHER_RESULT_INDEXES ? index_bytes(p) : 3 * sample_bytes(p);
  if (room_of(pixels, each, out, out_size) != CUBEDITHER_OK) return CUBEDITHER_ERROR_INPUT;
  try {
    // A sample above maxval is the caller's input fault; catching it here keeps status_of from
    // calling it a setting fault.
    check_memory_samples(pixels);
  } catch (const pm_failure& failure) {
    return fail(CUBEDITHER_ERROR_INPUT, failure.line);
  }
  // Only now does the engine run, with its reports mapped through status_of.
  return guarded([&] {
    if (result == CUBEDITHER_RESULT_INDEXES) {
      dither_memory_indexes(p, pixels, out);
    } else {
      dither_memory_colors(p, pixels, out);
    }
  });
}

}  // namespace

extern "C" {

const char* cubedither_version(void) { return CUBEDITHER_VERSION; }

const char* cubedither_last_error(void) { return last_error.c_str(); }

cubedither_status cubedither_settings_new(cubedither_settings** settings) {
  if (settings == nullptr) return fail_input("the settings' place is a null pointer");
  *settings = nullptr;
  return guarded([&] { *settings = new cubedither_settings; });
}

// Deleting a null pointer does nothing, which gives the header's rule for NULL.
void cubedither_settings_free(cubedither_settings* settings) { delete settings; }

cubedither_status cubedither_set(cubedither_settings* settings, const char* name, const char* value) {
  if (settings == nullptr) return fail_input("the settings are a null pointer");
  if (name == nullptr) return fail(CUBEDITHER_ERROR_SETTING, "cubedither: the setting's name is a null pointer");
  std::string refusal;
  // kind_of_setting refuses the names the library does not take and says whether this one takes a
  // value; its refusal text becomes the message.
  const setting_kind kind = kind_of_setting(name, value, refusal);
  if (kind == setting_kind::refused) return fail(CUBEDITHER_ERROR_SETTING, refusal);
  std::vector<std::string> option = {std::string("-") + name};
  if (kind == setting_kind::with_value) option.push_back(value);
  return guarded([&] {
    // Checked alone now, so that the report is this setting's.
    parsed(option);
    settings->arguments.insert(settings->arguments.end(), option.begin(), option.end());
  });
}

cubedither_status cubedither_plan_new(const cubedither_settings* settings, cubedither_plan** plan) {
  if (plan == nullptr) return fail_input("the plan's place is a null pointer");
  *plan = nullptr;
  if (settings == nullptr) return fail_input("the settings are a null pointer");
  // All options are parsed together here, so contradictions between them surface now; the plan is
  // built only if parsing succeeds.
  return guarded([&] { *plan = new cubedither_plan{plan_memory_run(parsed(settings->arguments))}; });
}

void cubedither_plan_free(cubedither_plan* plan) { delete plan; }

// These queries return no status and leave last_error alone: a null plan gives 0.
size_t cubedither_plan_color_count(const cubedither_plan* plan) {
  return plan == nullptr ? 0 : plan->plan.color_count;
}

int cubedither_plan_indexed(const cubedither_plan* plan) { return plan != nullptr && plan->plan.indexed; }

unsigned cubedither_plan_index_bytes(const cubedither_plan* plan) {
  return plan == nullptr ? 0 : static_cast<unsigned>(index_bytes(plan->plan));
}

uint32_t cubedither_plan_maxval(const cubedither_plan* plan) { return plan == nullptr ? 0 : plan->plan.maxval; }

unsigned cubedither_plan_sample_bytes(const cubedither_plan* plan) {
  return plan == nullptr ? 0 : static_cast<unsigned>(sample_bytes(plan->plan));
}

cubedither_status cubedither_plan_colors(const cubedither_plan* plan, uint16_t* rgb, size_t count) {
  if (plan == nullptr) return fail_input("the plan is a null pointer");
  if (rgb == nullptr) return fail_input("the colour table's room is a null pointer");
  const memory_plan& p = plan->plan;
  if (!p.indexed) return fail_input("the plan's results are colours, not indexes: its cube is too large to index");
  // The loop writes 3 × p.colors.size() samples; room past that in a larger table is left as it
  // was.
  if (count < p.colors.size()) {
    return fail(CUBEDITHER_ERROR_INPUT, "cubedither: the colour table has " + std::to_string(p.colors.size()) +
                                            " entries; its room has " + std::to_string(count));
  }
  for (const rgb_pixel& c : p.colors) {
    *rgb++ = static_cast<uint16_t>(c.red);
    *rgb++ = static_cast<uint16_t>(c.green);
    *rgb++ = static_cast<uint16_t>(c.blue);
  }
  return CUBEDITHER_OK;
}

size_t cubedither_raw_size(const cubedither_plan* plan, uint32_t width, uint32_t height) {
  if (plan == nullptr) return 0;
  // raw_bytes gives 0 for a plan that cannot pack or a size that overflows, the same value as a
  // null plan.
  return raw_bytes(plan->plan, width, height);
}

cubedither_status cubedither_dither_indexes(const cubedither_plan* plan, const cubedither_image* image, void* out,
                                            size_t out_size) {
  // A whole image is a band whose first row is row 0.
  return dither_into(plan, image, 0, CUBEDITHER_RESULT_INDEXES, out, out_size);
}

cubedither_status cubedither_dither_colors(const cubedither_plan* plan, const cubedither_image* image, void* out,
                                           size_t out_size) {
  return dither_into(plan, image, 0, CUBEDITHER_RESULT_COLORS, out, out_size);
}

cubedither_status cubedither_dither_rows(const cubedither_plan* plan, const cubedither_image* band,
                                         uint32_t first_row, cubedither_result result, void* out,
                                         size_t out_size) {
  return dither_into(plan, band, first_row, result, out, out_size);
}

cubedither_status cubedither_dither_raw(const cubedither_plan* plan, const cubedither_image* image, void* out,
                                        size_t out_size) {
  if (plan == nullptr) return fail_input("the plan is a null pointer");
  memory_image pixels;
  if (image_of(image, 0, pixels) != CUBEDITHER_OK) return CUBEDITHER_ERROR_INPUT;
  // The room's size cannot be checked yet: the raw result's length is known only once the engine
  // has produced it into `bytes`.
  if (out == nullptr) return fail_input("the result's room is a null pointer");
  try {
    check_memory_samples(pixels);
  } catch (const pm_failure& failure) {
    return fail(CUBEDITHER_ERROR_INPUT, failure.line);
  }
  std::vector<unsigned char> bytes;
  const cubedither_status status = guarded([&] { bytes = dither_memory_raw(plan->plan, pixels); });
  if (status != CUBEDITHER_OK) return status;
  // A room too small is found only after the whole dither, and nothing is then copied to out.
  if (out_size < bytes.size()) {
    return fail(CUBEDITHER_ERROR_INPUT, "cubedither: the result takes " + std::to_string(bytes.size()) +
                                            " bytes; its room has " + std::to_string(out_size));
  }
  // The copy is skipped for an empty result.
  if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
  return CUBEDITHER_OK;
}

}  // extern "C"
