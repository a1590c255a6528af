// HEIC input through libheif: the file is read whole (libheif reads from
// memory and finds the primary image's boxes anywhere in it), its boxes are
// read at once, and the primary image is decoded whole, strictly (damaged
// data is a report, not a padded image), at the first row. An 8-bit image
// without alpha is decoded to YCbCr 4:2:0 planes and turned into RGB here,
// each pixel with the chroma of its 2 x 2 block and the full-range BT.601
// matrix, as ImageMagick turns them (libheif's own conversion differs from
// it by up to 2 levels); deeper images and those with alpha are turned into
// RGB by libheif.
#include "imagelib/read/heic_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <libheif/heif.h>

#include "imagelib/array.h"
#include "imagelib/memory_policy.h"

namespace {

// The whole input, as it arrives, up to heic_largest_file_bytes.
std::vector<std::uint8_t> read_whole(input_buffer& in) {
  std::vector<std::uint8_t> file;
  for (;;) {
    const auto piece = in.available(memory_policy::input_largest_bytes);
    if (piece.empty()) return file;
    if (piece.size() > memory_policy::heic_largest_file_bytes - file.size()) {
      pm_error("HEIC: a file of more than %llu MiB",
               static_cast<unsigned long long>(memory_policy::heic_largest_file_bytes >> 20));
    }
    file.insert(file.end(), piece.begin(), piece.end());
    in.consume(piece.size());
  }
}

// ImageMagick's sums for full-range YCbCr to RGB, on samples of 65535
// (8-bit samples times 257), one row of terms for each of Y, Cb and Cr.
struct ycbcr_terms {
  double y[3][256];
  double cb[3][256];
  double cr[3][256];
};

const ycbcr_terms& ycbcr_to_rgb() {
  static const ycbcr_terms terms = [] {
    ycbcr_terms t{};
    constexpr double top = 65535;
    for (int i = 0; i < 256; ++i) {
      const double v = 257.0 * i;
      const double centred = 2.0 * v - top;
      t.y[0][i] = 0.99999999999914679361 * v;
      t.cb[0][i] = 0.5 * -1.2188941887145875e-06 * centred;
      t.cr[0][i] = 0.5 * 1.4019995886561440468 * centred;
      t.y[1][i] = 0.99999975910502514331 * v;
      t.cb[1][i] = 0.5 * -0.34413567816504303521 * centred;
      t.cr[1][i] = 0.5 * -0.71413649331646789076 * centred;
      t.y[2][i] = 1.00000124040004623180 * v;
      t.cb[2][i] = 0.5 * 1.77200006607230409200 * centred;
      t.cr[2][i] = 0.5 * 2.1453384174593273e-06 * centred;
    }
    return t;
  }();
  return terms;
}

// A sum on 65535 rounded to 16 bits, then to 8 as ImageMagick does.
std::uint32_t to_8_bits(double sum) {
  const double clamped = sum <= 0 ? 0 : sum >= 65535 ? 65535 : sum;
  const auto q = static_cast<std::uint32_t>(clamped + 0.5);
  return (q + 128 - ((q + 128) >> 8)) >> 8;
}

}  // namespace

class heic_decoder {
 public:
  std::vector<std::uint8_t> file;
  heif_context* context = nullptr;
  heif_image_handle* handle = nullptr;
  heif_image* image = nullptr;
  std::uint32_t cols = 0, rows = 0;
  bool deep = false;   // more than 8 bits: 16-bit samples of `range`
  bool alpha = false;
  std::uint32_t range = 255;
  const std::uint8_t* samples = nullptr;
  std::size_t stride = 0;
  // An 8-bit image without alpha: its planes.
  bool planes = false;
  const std::uint8_t* chroma[2] = {nullptr, nullptr};
  std::size_t chroma_stride[2] = {0, 0};

  heic_decoder() { heif_init(nullptr); }
  ~heic_decoder() {
    if (image != nullptr) heif_image_release(image);
    if (handle != nullptr) heif_image_handle_release(handle);
    if (context != nullptr) heif_context_free(context);
    heif_deinit();
  }

  [[noreturn]] static void fault(const heif_error& error) {
    if (error.code == heif_error_Memory_allocation_error) pm_error("HEIC: out of memory");
    // One line: libheif's messages may end with a line break.
    std::string reason = error.message != nullptr ? error.message : "unknown fault";
    for (char& c : reason) {
      if (c == '\n' || c == '\r') c = ' ';
    }
    while (!reason.empty() && reason.back() == ' ') reason.pop_back();
    pm_error("HEIC: %s", reason.c_str());
  }

  // The samples of row `row`, decoding the image at the first call.
  const std::uint8_t* row_start(std::uint32_t row) {
    if (samples == nullptr) decode();
    return samples + row * stride;
  }

 private:
  void decode() {
    heif_decoding_options* options = heif_decoding_options_alloc();
    if (options == nullptr) image_out_of_memory(cols, rows);
    options->strict_decoding = 1;
    planes = !deep && !alpha;
    const heif_chroma interleaved = deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                    : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    const heif_error error =
        planes ? heif_decode_image(handle, &image, heif_colorspace_YCbCr, heif_chroma_420, options)
               : heif_decode_image(handle, &image, heif_colorspace_RGB, interleaved, options);
    heif_decoding_options_free(options);
    if (error.code != heif_error_Ok) fault(error);
    const heif_channel first = planes ? heif_channel_Y : heif_channel_interleaved;
    if (static_cast<std::uint32_t>(heif_image_get_width(image, first)) != cols ||
        static_cast<std::uint32_t>(heif_image_get_height(image, first)) != rows) {
      pm_error("HEIC: the decoded image is not of the size its boxes give");
    }
    if (deep) {
      const int bits = heif_image_get_bits_per_pixel_range(image, heif_channel_interleaved);
      if (bits < 9 || bits > 16) pm_error("HEIC: unsupported sample depth %d", bits);
      range = (std::uint32_t{1} << bits) - 1;
    }
    int image_stride = 0;
    samples = heif_image_get_plane_readonly(image, first, &image_stride);
    if (samples == nullptr) pm_error("HEIC: the decoded image has no samples");
    stride = static_cast<std::size_t>(image_stride);
    if (planes) {
      const heif_channel channels[2] = {heif_channel_Cb, heif_channel_Cr};
      for (int k = 0; k < 2; ++k) {
        int plane_stride = 0;
        chroma[k] = heif_image_get_plane_readonly(image, channels[k], &plane_stride);
        if (chroma[k] == nullptr || heif_image_get_width(image, channels[k]) < static_cast<int>((cols + 1) / 2) ||
            heif_image_get_height(image, channels[k]) < static_cast<int>((rows + 1) / 2)) {
          pm_error("HEIC: the decoded image has no chroma planes");
        }
        chroma_stride[k] = static_cast<std::size_t>(plane_stride);
      }
    }
  }
};

bool heic_readable() {
  heif_init(nullptr);
  const bool readable = heif_have_decoder_for_format(heif_compression_HEVC) != 0;
  heif_deinit();
  return readable;
}

void heic_decoder_free::operator()(heic_decoder* heic) const { delete heic; }

heic_reader::heic_reader(input_buffer& in) : heic(new heic_decoder) {
  heic_decoder& d = *heic;
  if (!heic_readable()) {
    pm_error("HEIC: this build reads no HEIC images (its libheif has no HEVC decoder: install libde265-0)");
  }
  d.file = read_whole(in);
  d.context = heif_context_alloc();
  if (d.context == nullptr) pm_error("HEIC: out of memory");
  heif_error error = heif_context_read_from_memory_without_copy(d.context, d.file.data(), d.file.size(), nullptr);
  if (error.code != heif_error_Ok) heic_decoder::fault(error);
  error = heif_context_get_primary_image_handle(d.context, &d.handle);
  if (error.code != heif_error_Ok) heic_decoder::fault(error);
  const int width = heif_image_handle_get_width(d.handle);
  const int height = heif_image_handle_get_height(d.handle);
  if (width <= 0 || height <= 0) pm_error("HEIC: an image of no pixels");
  d.cols = static_cast<std::uint32_t>(width);
  d.rows = static_cast<std::uint32_t>(height);
  d.alpha = heif_image_handle_has_alpha_channel(d.handle) != 0;
  d.deep = heif_image_handle_get_luma_bits_per_pixel(d.handle) > 8;
  head.cols = d.cols;
  head.rows = d.rows;
  head.maxval = d.deep ? 65535 : 255;
  head.alpha = d.alpha;
  // libheif turns and mirrors the image as its boxes say.
  head.orient = upright;
}

void heic_reader::read(std::uint32_t row, std::uint32_t col, std::span<rgb_pixel> out,
                       std::span<std::uint32_t> alpha) {
  heic_decoder& d = *heic;
  const std::size_t channels = d.alpha ? 4 : 3;
  const std::uint8_t* p = d.row_start(row);
  if (d.planes) {
    const ycbcr_terms& t = ycbcr_to_rgb();
    const std::uint8_t* cb = d.chroma[0] + std::size_t{row / 2} * d.chroma_stride[0];
    const std::uint8_t* cr = d.chroma[1] + std::size_t{row / 2} * d.chroma_stride[1];
    for (std::size_t i = 0; i < out.size(); ++i) {
      const std::uint32_t x = col + static_cast<std::uint32_t>(i);
      const std::uint8_t y = p[x], b = cb[x / 2], r = cr[x / 2];
      out[i] = {to_8_bits(t.y[0][y] + t.cb[0][b] + t.cr[0][r]), to_8_bits(t.y[1][y] + t.cb[1][b] + t.cr[1][r]),
                to_8_bits(t.y[2][y] + t.cb[2][b] + t.cr[2][r])};
    }
    return;
  }
  if (!d.deep) {
    p += std::size_t{col} * channels;
    for (std::size_t i = 0; i < out.size(); ++i, p += channels) {
      out[i] = {p[0], p[1], p[2]};
      if (!alpha.empty()) alpha[i] = d.alpha ? p[3] : 255u;
    }
    return;
  }
  // Samples of `range` (1023 for 10 bits), little-endian, scaled to 65535
  // and rounded.
  const std::uint32_t range = d.range;
  const auto scaled = [range](const std::uint8_t* s) {
    const std::uint32_t v = std::min<std::uint32_t>(std::uint32_t{s[0]} | std::uint32_t{s[1]} << 8, range);
    return (v * 65535u + range / 2) / range;
  };
  p += std::size_t{col} * channels * 2;
  for (std::size_t i = 0; i < out.size(); ++i, p += channels * 2) {
    out[i] = {scaled(p), scaled(p + 2), scaled(p + 4)};
    if (!alpha.empty()) alpha[i] = d.alpha ? scaled(p + 6) : 65535u;
  }
}
