// WebP input through libwebp. The file is read whole first: libwebp decodes
// from memory, and an animation's frames are found by their chunks. A still
// image is then fed to the incremental decoder a piece at a time as rows are
// asked for, so that a fault in its data is reported at the first row it
// spoils, after the good rows before it. An animation's first frame is
// decoded whole at the first row, and placed on its canvas as rows are
// read: the rest of the canvas is clear and takes no memory.
#include "imagelib/read/webp_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <webp/decode.h>
#include <webp/demux.h>

#include "imagelib/array.h"
#include "imagelib/memory_policy.h"
#include "imagelib/platform/memory_block.h"

namespace {

constexpr std::size_t riff_header_bytes = 12;

std::uint32_t little_endian32(const unsigned char* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// The bytes of the RIFF chunk, as they arrive: never more than arrives, and
// nothing after the chunk's claimed end.
std::vector<std::uint8_t> read_riff_chunk(input_buffer& in) {
  std::vector<std::uint8_t> file;
  auto start = in.available(riff_header_bytes);
  if (start.size() < riff_header_bytes) return {start.begin(), start.end()};
  const std::uint64_t total = std::uint64_t{little_endian32(start.data() + 4)} + 8;
  while (file.size() < total) {
    const auto piece = in.available(memory_policy::input_largest_bytes);
    if (piece.empty()) break;
    const std::size_t take =
        static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), total - file.size()));
    file.insert(file.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(take));
    in.consume(take);
  }
  return file;
}

const char* status_reason(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_NOT_ENOUGH_DATA:
    case VP8_STATUS_SUSPENDED: return "unexpected end of file";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported feature";
    default: return "damaged image data";
  }
}

}  // namespace

// An animation's first frame: where it lies on the canvas, and whether its
// clear pixels are blended onto the canvas (which leaves them clear black,
// as libwebp's own animation decoder gives them) or replace it.
struct first_frame {
  std::uint32_t left = 0, top = 0, cols = 0, rows = 0;
  bool blend = false;
  WebPData data{};  // its bitstream, inside the file
};

class webp_decoder {
 public:
  std::vector<std::uint8_t> file;
  std::uint32_t cols = 0;
  std::uint32_t rows = 0;
  std::size_t channels = 3;  // RGB, or RGBA with alpha
  bool animated = false;

  // A still image: its pixels as they are decoded, and how far.
  memory_block pixels;
  WebPIDecoder* incremental = nullptr;
  std::size_t fed = 0;
  std::uint32_t decoded_rows = 0;
  VP8StatusCode fault = VP8_STATUS_OK;

  // An animation: its first frame, decoded into `pixels` (RGBA) at the
  // first row; the rest of the canvas is clear and takes no memory.
  first_frame frame;

  ~webp_decoder() {
    if (incremental != nullptr) WebPIDelete(incremental);
  }

  // The samples of row `row` of a still image, decoding as far as needed;
  // a fault is reported at the first row it leaves undecoded.
  const std::uint8_t* still_row(std::uint32_t row) {
    if (incremental == nullptr) start_still();
    while (decoded_rows <= row) feed_more(row);
    return static_cast<const std::uint8_t*>(pixels.get()) + std::size_t{row} * cols * channels;
  }

  // The RGBA samples of row `row` of the first frame (of the frame's own
  // rows), decoding it at the first call.
  const std::uint8_t* frame_row(std::uint32_t row) {
    if (!pixels) decode_first_frame();
    return static_cast<const std::uint8_t*>(pixels.get()) + std::size_t{row} * frame.cols * 4;
  }

 private:
  void start_still() {
    // Sides are at most 2^24 (a VP8X canvas, 2^32 pixels at most) and have
    // passed check_image_size.
    const std::size_t bytes = std::size_t{cols} * rows * channels;
    pixels = allocate_block(bytes);
    if (!pixels) {
      check_without_pixels();
      image_out_of_memory(cols, rows);
    }
    incremental = WebPINewRGB(channels == 4 ? MODE_RGBA : MODE_RGB, static_cast<std::uint8_t*>(pixels.get()),
                              bytes, static_cast<int>(cols * channels));
    if (incremental == nullptr) image_out_of_memory(cols, rows);
  }

  // Without memory for the pixels, the file is still decoded to its end
  // as the rows would be, keeping only its last row's first pixel, so that
  // a fault in its data (a file cut short under a large claim) is the
  // report, not the memory.
  void check_without_pixels() {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return;
    config.output.colorspace = MODE_RGB;
    config.options.use_cropping = 1;
    config.options.crop_top = static_cast<int>(rows - 1);
    config.options.crop_width = config.options.crop_height = 1;
    WebPIDecoder* check = WebPIDecode(nullptr, 0, &config);
    if (check == nullptr) return;
    VP8StatusCode status = VP8_STATUS_SUSPENDED;
    for (std::size_t size = 0; status == VP8_STATUS_SUSPENDED && size < file.size();) {
      size = std::min(file.size(), size + memory_policy::webp_feed_bytes);
      status = WebPIUpdate(check, file.data(), size);
    }
    WebPIDelete(check);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK && status != VP8_STATUS_OUT_OF_MEMORY) {
      pm_error("WebP: %s, at row 1 of %u", status_reason(status), rows);
    }
  }

  void feed_more(std::uint32_t row) {
    if (fault == VP8_STATUS_OK && fed == file.size()) fault = VP8_STATUS_SUSPENDED;
    if (fault != VP8_STATUS_OK) {
      if (fault == VP8_STATUS_OUT_OF_MEMORY) image_out_of_memory(cols, rows);
      pm_error("WebP: %s, at row %u of %u", status_reason(fault), row + 1, rows);
    }
    fed = std::min(file.size(), fed + memory_policy::webp_feed_bytes);
    const VP8StatusCode status = WebPIUpdate(incremental, file.data(), fed);
    if (status != VP8_STATUS_OK && status != VP8_STATUS_SUSPENDED) {
      fault = status;
      return;
    }
    int last_y = 0;
    if (WebPIDecGetRGB(incremental, &last_y, nullptr, nullptr, nullptr) != nullptr && last_y > 0) {
      decoded_rows = std::max(decoded_rows, static_cast<std::uint32_t>(last_y));
    }
    if (status == VP8_STATUS_OK) decoded_rows = rows;
  }

  void decode_first_frame() {
    // The frame lies on the canvas, and its bitstream says its sides.
    int width = 0, height = 0;
    if (!WebPGetInfo(frame.data.bytes, frame.data.size, &width, &height) ||
        static_cast<std::uint32_t>(width) != frame.cols || static_cast<std::uint32_t>(height) != frame.rows) {
      pm_error("WebP: damaged image data in its first frame");
    }
    const std::size_t bytes = std::size_t{frame.cols} * frame.rows * 4;
    pixels = allocate_block(bytes);
    if (!pixels) image_out_of_memory(frame.cols, frame.rows);
    if (WebPDecodeRGBAInto(frame.data.bytes, frame.data.size, static_cast<std::uint8_t*>(pixels.get()), bytes,
                           static_cast<int>(frame.cols * 4)) == nullptr) {
      pm_error("WebP: damaged image data in its first frame");
    }
  }
};

namespace {

// A piece of a row of an animation's canvas: the first frame where it lies,
// clear black elsewhere.
void read_canvas(webp_decoder& d, std::uint32_t row, std::uint32_t col, std::span<rgb_pixel> out,
                 std::span<std::uint32_t> alpha) {
  const first_frame& f = d.frame;
  const bool in_rows = row >= f.top && row - f.top < f.rows;
  const std::uint8_t* samples = in_rows ? d.frame_row(row - f.top) : nullptr;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::uint32_t x = col + static_cast<std::uint32_t>(i);
    std::uint32_t r = 0, g = 0, b = 0, a = 0;
    if (in_rows && x >= f.left && x - f.left < f.cols) {
      const std::uint8_t* p = samples + std::size_t{x - f.left} * 4;
      if (!f.blend || p[3] != 0) r = p[0], g = p[1], b = p[2], a = p[3];
    }
    out[i] = {r, g, b};
    if (!alpha.empty()) alpha[i] = a;
  }
}

}  // namespace

void webp_decoder_free::operator()(webp_decoder* webp) const { delete webp; }

webp_reader::webp_reader(input_buffer& in) : webp(new webp_decoder) {
  webp_decoder& d = *webp;
  d.file = read_riff_chunk(in);
  WebPBitstreamFeatures features;
  const VP8StatusCode status = WebPGetFeatures(d.file.data(), d.file.size(), &features);
  if (status == VP8_STATUS_NOT_ENOUGH_DATA) pm_error("WebP: unexpected end of file in its header");
  if (status != VP8_STATUS_OK) pm_error("WebP: bad header");
  d.animated = features.has_animation != 0;
  if (d.animated) {
    // The chunks of every frame are checked now, before any pixel.
    const WebPData data{d.file.data(), d.file.size()};
    WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
    WebPDemuxer* demux = WebPDemuxPartial(&data, &state);
    WebPIterator iter;
    const bool found = state == WEBP_DEMUX_DONE && WebPDemuxGetFrame(demux, 1, &iter);
    if (found) {
      d.frame = {static_cast<std::uint32_t>(iter.x_offset), static_cast<std::uint32_t>(iter.y_offset),
                 static_cast<std::uint32_t>(iter.width), static_cast<std::uint32_t>(iter.height),
                 iter.blend_method == WEBP_MUX_BLEND, iter.fragment};
      WebPDemuxReleaseIterator(&iter);
    }
    if (demux != nullptr) WebPDemuxDelete(demux);
    if (state == WEBP_DEMUX_PARSE_ERROR) pm_error("WebP: bad animation chunks");
    if (state != WEBP_DEMUX_DONE) pm_error("WebP: unexpected end of file in its animation");
    if (!found) pm_error("WebP: an animation without frames");
    d.channels = 4;
  } else {
    d.channels = features.has_alpha ? 4 : 3;
  }
  d.cols = static_cast<std::uint32_t>(features.width);
  d.rows = static_cast<std::uint32_t>(features.height);
  head.cols = d.cols;
  head.rows = d.rows;
  head.maxval = 255;
  head.alpha = features.has_alpha != 0;
}

void webp_reader::read(std::uint32_t row, std::uint32_t col, std::span<rgb_pixel> out,
                       std::span<std::uint32_t> alpha) {
  webp_decoder& d = *webp;
  if (d.animated) {
    read_canvas(d, row, col, out, alpha);
    return;
  }
  const std::uint8_t* p = d.still_row(row) + std::size_t{col} * d.channels;
  if (d.channels == 3) {
    for (rgb_pixel& pixel : out) {
      pixel = {p[0], p[1], p[2]};
      p += 3;
    }
  } else if (alpha.empty()) {
    for (rgb_pixel& pixel : out) {
      pixel = {p[0], p[1], p[2]};
      p += 4;
    }
  } else {
    for (std::size_t i = 0; i < out.size(); ++i, p += 4) {
      out[i] = {p[0], p[1], p[2]};
      alpha[i] = p[3];
    }
  }
}
