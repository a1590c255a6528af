// JPEG input through libjpeg: the markers up to the first scan, then rows
// as the reader asks for them, then the rest of the file to its end marker.
//
// libjpeg reports by calling back, and its callbacks may not return; they
// jump back to the call that was made, and the report is raised from there.
// No C++ exception ever passes through libjpeg's frames: whatever a callback
// throws (a report, std::bad_alloc from the input buffer's growth) is caught
// in the callback, kept, and raised again once the jump is made. Its
// warnings of corrupt or missing data are reports too: a damaged file never
// gives a padded image. An arithmetic-coded scan whose data ends too soon,
// which libjpeg decodes on from zeros without a warning, is reported as a
// Huffman-coded one is.
#include "imagelib/read/jpeg_reader.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "imagelib/memory_policy.h"
#include "imagelib/read/exif_orientation.h"

namespace {

// Orientation and the like; the one warning that is no fault of the data.
bool harmless_warning(int code) { return code == JWRN_JFIF_MAJOR; }

// Whether the markers from here, with the entropy-coded data of their
// scans, run to the end marker before the stream ends: what can be known
// of a file that cannot be decoded for want of memory.
bool reaches_end_marker(input_buffer& in) {
  for (;;) {
    int c = in.next();
    if (c < 0) return false;
    if (c != 0xff) continue;  // entropy-coded data, or junk between markers
    do c = in.next(); while (c == 0xff);
    if (c < 0) return false;
    if (c == 0 || (c >= 0xd0 && c <= 0xd7)) continue;  // a stuffed byte, a restart
    if (c == 0xd9) return true;
    if (c == 0xd8 || c == 0x01) continue;              // markers without a length
    const int high = in.next();
    const int low = in.next();
    if (low < 0) return false;
    for (int left = (high << 8 | low) - 2; left > 0; --left) {
      if (in.next() < 0) return false;
    }
  }
}

// Whether an arithmetic-coded scan met a marker, the end of its data, with
// too much of it still to decode. The coder's last bytes may be left out
// when they are zeros, so a sound scan often ends its data a little early,
// and a flat stretch (a plain bottom, a band of detail with nothing in it)
// takes no bytes at all; libjpeg decodes what is missing from zeros. Here,
// seen between rows of MCUs, a scan that makes pixels (a sequential scan,
// a progressive image's first DC scan) may not make more than a quarter of
// its MCUs from no data: a file cut short, or a size claim over a few
// bytes, is refused as soon as it is seen. Scans that only add detail to
// blocks already made are let be. With restart intervals, each interval's
// data ends before its marker, which libjpeg checks, so no more than one
// interval is made from no data: the bound there is a quarter of the scan,
// and a quarter of the interval once more than `interval_slack` MCUs are
// missing (a large interval claimed over a few bytes); shorter flat
// stretches are sound.
constexpr std::uint64_t interval_slack = 1024;

bool arithmetic_data_ends_early(const jpeg_decompress_struct& info) {
  if (!info.arith_code || info.unread_marker == 0) return false;
  if (info.input_iMCU_row >= info.total_iMCU_rows) return false;  // between scans
  if (info.progressive_mode && (info.Ss != 0 || info.Ah != 0)) return false;
  // MCUs of the scan and those decoded: one component's scan has an MCU a
  // block, and v_samp_factor rows of them in a row of the image's MCUs.
  const std::uint64_t per_row = info.MCUs_per_row;
  const std::uint64_t rows = info.MCU_rows_in_scan;
  const std::uint64_t rows_done =
      info.comps_in_scan > 1
          ? info.input_iMCU_row
          : std::min<std::uint64_t>(
                std::uint64_t{info.input_iMCU_row} *
                    static_cast<unsigned>(info.cur_comp_info[0]->v_samp_factor),
                rows);
  const std::uint64_t total = per_row * rows;
  const std::uint64_t done = per_row * rows_done;
  std::uint64_t start = 0;
  std::uint64_t end = total;
  if (info.restart_interval != 0) {
    const std::uint64_t interval = info.restart_interval;
    if (done % interval == 0) return false;  // a restart marker is due: libjpeg checks it
    start = done - done % interval;
    end = std::min(total, start + interval);
  }
  const std::uint64_t missing = end - done;
  return 4 * missing > total || (missing > interval_slack && 4 * missing > end - start);
}

// Whether an arithmetic-coded progressive image, read to its end marker,
// left coefficients short of their last bit: a file cut short between its
// scans, or in a scan that only adds detail, which the check above lets be.
// Huffman-coded images are not held to this (their cuts inside a scan are
// libjpeg's warnings).
bool arithmetic_progression_unfinished(const jpeg_decompress_struct& info) {
  if (!info.arith_code || !info.progressive_mode || info.coef_bits == nullptr) return false;
  for (int c = 0; c < info.num_components; ++c) {
    for (int k = 0; k < DCTSIZE2; ++k) {
      if (info.coef_bits[c][k] != 0) return true;
    }
  }
  return false;
}

}  // namespace

class jpeg_decoder {
 public:
  explicit jpeg_decoder(input_buffer& in) : in(in) {
    info.err = jpeg_std_error(&errors);
    errors.error_exit = error_exit;
    errors.emit_message = emit_message;
    errors.output_message = [](j_common_ptr) noexcept {};
    source.init_source = [](j_decompress_ptr) noexcept {};
    source.fill_input_buffer = fill_input_buffer;
    source.skip_input_data = skip_input_data;
    source.resync_to_restart = jpeg_resync_to_restart;
    source.term_source = [](j_decompress_ptr) noexcept {};
    progress.progress_monitor = watch_progress;
    // Nothing of libjpeg's runs before its error handler is set, so this
    // cannot jump.
    jpeg_create_decompress(&info);
    info.client_data = this;
    info.src = &source;
    info.progress = &progress;
    info.mem->max_memory_to_use = static_cast<long>(
        std::min<std::size_t>(memory_policy::jpeg_largest_bytes, LONG_MAX));
    for (int marker = JPEG_APP0 + 1; marker <= JPEG_APP0 + 15; ++marker) {
      if (marker != JPEG_APP0 + 14) jpeg_set_marker_processor(&info, marker, skip_marker);
    }
    jpeg_set_marker_processor(&info, JPEG_APP0 + 1, read_app1);
    jpeg_set_marker_processor(&info, JPEG_COM, skip_marker);
  }
  ~jpeg_decoder() { jpeg_destroy_decompress(&info); }
  jpeg_decoder(const jpeg_decoder&) = delete;
  jpeg_decoder& operator=(const jpeg_decoder&) = delete;

  // Runs `call` (libjpeg's work) and raises what it reported.
  template <class Call>
  void guarded(Call call) {
    if (!jumped_back(call)) fail();
  }

  // Inside a guarded call: ends it with libjpeg's warning `code`.
  [[noreturn]] void warn(int code) noexcept {
    errors.msg_code = code;
    jump_back();
  }

  input_buffer& in;
  jpeg_decompress_struct info{};
  std::vector<JSAMPLE> row;  // the current row, as libjpeg gives it
  bool cmyk = false;
  bool inverted = false;  // Adobe's CMYK, stored as 255 - ink
  orientation orient = upright;  // of the first EXIF APP1
  bool saw_exif = false;
  std::vector<unsigned char> app1;  // the data of the APP1 marker being read

 private:
  template <class Call>
  bool jumped_back(Call& call) {
    if (setjmp(jump) != 0) return false;
    call();
    return true;
  }

  [[noreturn]] void fail() {
    if (thrown) std::rethrow_exception(thrown);
    if (own_fault == fault::scans) {
      pm_error("JPEG: more than %d scans", memory_policy::jpeg_largest_scans);
    }
    if (own_fault == fault::markers) {
      pm_error("JPEG: more than %u markers", memory_policy::jpeg_largest_markers);
    }
    const int code = errors.msg_code;
    if (code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE) {
      // The input's faults come first: a file cut short is still known as
      // such, though its data cannot be decoded.
      in.consume(given - source.bytes_in_buffer);
      given = 0;
      if (!reaches_end_marker(in)) pm_error("JPEG: Premature end of JPEG file");
      pm_error("out of memory for an image of %u by %u pixels", info.image_width,
               info.image_height);
    }
    char text[JMSG_LENGTH_MAX];
    errors.format_message(reinterpret_cast<j_common_ptr>(&info), text);
    pm_error("JPEG: %s", text);
  }

  static jpeg_decoder& self(j_common_ptr info) {
    return *static_cast<jpeg_decoder*>(info->client_data);
  }
  static jpeg_decoder& self(j_decompress_ptr info) {
    return *static_cast<jpeg_decoder*>(info->client_data);
  }

  [[noreturn]] void jump_back() noexcept { std::longjmp(jump, 1); }

  // Runs the C++ work of a callback; false when it threw, which is kept, to
  // be raised again after the jump (made outside the handler).
  template <class Work>
  bool ran(Work work) noexcept {
    try {
      work();
      return true;
    } catch (...) {
      thrown = std::current_exception();
    }
    return false;
  }

  static void error_exit(j_common_ptr info) noexcept { self(info).jump_back(); }

  static void emit_message(j_common_ptr info, int level) noexcept {
    if (level < 0 && !harmless_warning(info->err->msg_code)) self(info).jump_back();
  }

  enum class fault { none, scans, markers };

  [[noreturn]] void fail_with(fault which) noexcept {
    own_fault = which;
    jump_back();
  }

  // The input buffer's bytes, given to libjpeg in place; those it was given
  // before are used up when it asks again.
  static boolean fill_input_buffer(j_decompress_ptr info) noexcept {
    jpeg_decoder& d = self(info);
    d.in.consume(d.given);
    d.given = 0;
    std::span<const unsigned char> bytes;
    if (!d.ran([&] { bytes = d.in.available(memory_policy::input_largest_bytes); })) {
      d.jump_back();
    }
    if (bytes.empty()) {
      d.errors.msg_code = JWRN_JPEG_EOF;
      d.jump_back();
    }
    d.given = bytes.size();
    d.source.next_input_byte = bytes.data();
    d.source.bytes_in_buffer = bytes.size();
    return TRUE;
  }

  static void skip_input_data(j_decompress_ptr info, long count) noexcept {
    jpeg_source_mgr& source = *info->src;
    while (count > 0 && static_cast<unsigned long>(count) > source.bytes_in_buffer) {
      count -= static_cast<long>(source.bytes_in_buffer);
      source.bytes_in_buffer = 0;
      fill_input_buffer(info);
    }
    if (count > 0) {
      source.next_input_byte += count;
      source.bytes_in_buffer -= static_cast<std::size_t>(count);
    }
  }

  static int next_byte(j_decompress_ptr info) noexcept {
    jpeg_source_mgr& source = *info->src;
    if (source.bytes_in_buffer == 0) fill_input_buffer(info);
    --source.bytes_in_buffer;
    return *source.next_input_byte++;
  }

  // Application markers and comments are skipped unread (Adobe's, which
  // says how the colours are stored, and JFIF's are libjpeg's to read); a
  // file of more than a bounded number of them is refused.
  static boolean skip_marker(j_decompress_ptr info) noexcept {
    skip_input_data(info, counted_marker_length(info));
    return TRUE;
  }

  // Counts a marker against the bound and reads its length: the bytes of
  // its body that follow.
  static long counted_marker_length(j_decompress_ptr info) noexcept {
    jpeg_decoder& d = self(info);
    if (++d.markers > memory_policy::jpeg_largest_markers) {
      d.fail_with(fault::markers);
    }
    const int high = next_byte(info);
    const int length = high << 8 | next_byte(info);
    if (length < 2) {
      d.errors.msg_code = JERR_BAD_LENGTH;
      d.jump_back();
    }
    return length - 2;
  }

  // An APP1 marker is read whole (at most 65533 bytes): the first one of
  // EXIF gives the orientation; it is then counted and skipped as others.
  static boolean read_app1(j_decompress_ptr info) noexcept {
    const long length = counted_marker_length(info);
    jpeg_decoder& d = self(info);
    if (!d.ran([&] { d.app1.resize(static_cast<std::size_t>(length)); })) d.jump_back();
    for (unsigned char& byte : d.app1) byte = static_cast<unsigned char>(next_byte(info));
    if (!d.saw_exif && is_jpeg_exif(d.app1)) {
      d.saw_exif = true;
      d.orient = jpeg_exif_orientation(d.app1);
    }
    return TRUE;
  }

  // Called between rows of MCUs, as input is consumed and rows are read.
  static void watch_progress(j_common_ptr info) noexcept {
    auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_scan_number > memory_policy::jpeg_largest_scans) {
      self(info).fail_with(fault::scans);
    }
    if (arithmetic_data_ends_early(*decompress)) self(info).warn(JWRN_HIT_MARKER);
  }

  jpeg_error_mgr errors{};
  jpeg_source_mgr source{};
  jpeg_progress_mgr progress{};
  std::jmp_buf jump{};
  std::size_t given = 0;  // bytes of the input buffer handed to libjpeg
  unsigned markers = 0;
  fault own_fault = fault::none;
  std::exception_ptr thrown;  // what a callback's work threw
};

void jpeg_decoder_free::operator()(jpeg_decoder* jpeg) const { delete jpeg; }

jpeg_reader::jpeg_reader(input_buffer& in) : jpeg(new jpeg_decoder(in)) {
  jpeg_decoder& d = *jpeg;
  d.guarded([&] { jpeg_read_header(&d.info, TRUE); });
  // The settings that give the pixels other programs on this library give:
  // the accurate integer transform and smooth upsampling of chroma.
  d.info.dct_method = JDCT_ISLOW;
  d.info.do_fancy_upsampling = TRUE;
  d.info.do_block_smoothing = TRUE;
  const J_COLOR_SPACE space = d.info.jpeg_color_space;
  d.cmyk = space == JCS_CMYK || space == JCS_YCCK;
  if (d.cmyk) {
    d.info.out_color_space = JCS_CMYK;
    d.inverted = d.info.saw_Adobe_marker;
  } else if (space == JCS_GRAYSCALE) {
    d.info.out_color_space = JCS_GRAYSCALE;
  } else if (space == JCS_YCbCr || space == JCS_RGB) {
    d.info.out_color_space = JCS_RGB;
  } else {
    pm_error("JPEG: unsupported colour space of %d components", d.info.num_components);
  }
  head.cols = d.info.image_width;
  head.rows = d.info.image_height;
  head.maxval = 255;
  head.orient = d.orient;
  std::vector<unsigned char>().swap(d.app1);
}

void jpeg_reader::shrink_to_at_least(std::uint32_t cols, std::uint32_t rows) {
  jpeg_decoder& d = *jpeg;
  if (!d.row.empty()) return;
  // libjpeg's scaled size rounds up: ceil(side / denominator).
  const auto scaled = [](std::uint32_t side, unsigned denominator) {
    return side / denominator + (side % denominator != 0 ? 1u : 0u);
  };
  for (const unsigned denominator : {8u, 4u, 2u}) {
    if (scaled(d.info.image_width, denominator) < cols || scaled(d.info.image_height, denominator) < rows) {
      continue;
    }
    d.info.scale_num = 1;
    d.info.scale_denom = denominator;
    d.guarded([&] { jpeg_calc_output_dimensions(&d.info); });
    head.cols = d.info.output_width;
    head.rows = d.info.output_height;
    return;
  }
}

void jpeg_reader::read(std::uint32_t, std::uint32_t col, std::span<rgb_pixel> out,
                       std::span<std::uint32_t>) {
  jpeg_decoder& d = *jpeg;
  if (col == 0) {
    if (d.row.empty()) {
      // Decoding starts with the first row, once the caller has checked the
      // size: a progressive image's coefficients are allocated here.
      d.guarded([&] {
        jpeg_start_decompress(&d.info);
        // A progressive image is read whole by now.
        if (arithmetic_progression_unfinished(d.info)) d.warn(JWRN_HIT_MARKER);
      });
      d.row.resize(std::size_t{d.info.output_width} *
                   static_cast<unsigned>(d.info.output_components));
    }
    JSAMPROW rows[] = {d.row.data()};
    d.guarded([&] { jpeg_read_scanlines(&d.info, rows, 1); });
  }
  const JSAMPLE* p = d.row.data() + std::size_t{col} * static_cast<unsigned>(d.info.output_components);
  if (d.cmyk) {
    for (rgb_pixel& pixel : out) {
      std::uint32_t s[4];
      for (int k = 0; k < 4; ++k) s[k] = d.inverted ? *p++ : 255u - *p++;
      // Each ink darkens the light that is left: (255 - c)(255 - k) / 255.
      pixel = {(s[0] * s[3] + 127) / 255, (s[1] * s[3] + 127) / 255, (s[2] * s[3] + 127) / 255};
    }
  } else if (d.info.output_components == 1) {
    for (rgb_pixel& pixel : out) {
      pixel = {*p, *p, *p};
      ++p;
    }
  } else {
    for (rgb_pixel& pixel : out) {
      pixel = {p[0], p[1], p[2]};
      p += 3;
    }
  }
}

void jpeg_reader::finish() {
  jpeg_decoder& d = *jpeg;
  d.guarded([&] { jpeg_finish_decompress(&d.info); });
}
