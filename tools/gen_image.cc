// Writes deterministic test images as PPM on standard output:
//   gen_image WIDTH HEIGHT [-maxval N] [-plain] [-pattern gradient|photo]
// "gradient" is a smooth colour ramp; "photo" adds soft shapes and fine
// grain, so that neighbouring pixels differ the way a photograph's do.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Every malformed argument ends here, with exit status 2 after the usage line.
[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: gen_image WIDTH HEIGHT [-maxval N] [-plain] "
               "[-pattern gradient|photo]\n");
  std::exit(2);
}

// Only a whole decimal from 1 to 1000000 is accepted, so "0", "12x" and "" all end in usage.
std::uint32_t number(const char* text) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (end == text || *end != '\0' || value == 0 || value > 1000000) usage();
  return static_cast<std::uint32_t>(value);
}

// A small fixed generator, so the grain is the same on every machine.
struct grain {
  // A fixed starting state, so every run writes the same grain.
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  // Three xorshift steps; the top 53 bits divided by 2^53 give a value in [0, 1), and subtracting
  // 0.5 centres it on zero.
  double next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) usage();
  const std::uint32_t width = number(argv[1]);
  const std::uint32_t height = number(argv[2]);
  std::uint32_t maxval = 255;
  bool plain = false;
  bool photo = false;
  // An option that needs a value but comes last falls to the else branch and ends in usage.
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "-maxval") == 0 && i + 1 < argc) {
      maxval = number(argv[++i]);
      if (maxval > 65535) usage();
    } else if (std::strcmp(argv[i], "-plain") == 0) {
      plain = true;
    } else if (std::strcmp(argv[i], "-pattern") == 0 && i + 1 < argc) {
      const std::string name = argv[++i];
      if (name != "gradient" && name != "photo") usage();
      photo = name == "photo";
    } else {
      usage();
    }
  }

  // P3 is the text form and P6 the binary one; the header is the same for both apart from that
  // tag.
  std::printf("%s\n%u %u\n%u\n", plain ? "P3" : "P6", width, height, maxval);
  const bool two_byte = maxval > 255;
  grain noise;
  std::vector<unsigned char> row;
  std::string text;
  for (std::uint32_t y = 0; y < height; ++y) {
    row.clear();
    text.clear();
    // A single row gives fy 0 instead of a division by zero; fx does the same for a single column.
    const double fy = height > 1 ? double(y) / (height - 1) : 0.0;
    for (std::uint32_t x = 0; x < width; ++x) {
      const double fx = width > 1 ? double(x) / (width - 1) : 0.0;
      // Red follows x, green follows y, and blue falls as both grow: at the far corner (1, 1) blue
      // is 0.
      double channel[3] = {fx, fy, 1.0 - 0.5 * (fx + fy)};
      if (photo) {
        const double shape = 0.25 * std::sin(9.0 * fx + 4.0 * fy) *
                             std::cos(7.0 * fy - 3.0 * fx);
        const double ring = 0.2 * std::exp(-30.0 * ((fx - 0.6) * (fx - 0.6) +
                                                    (fy - 0.4) * (fy - 0.4)));
        for (int c = 0; c < 3; ++c) {
          // The ramp is squeezed into 0.15 to 0.85, the shape adds to red and blue but subtracts
          // from green, and the grain adds at most ±0.02.
          channel[c] = 0.15 + 0.7 * channel[c] + shape * (c == 1 ? -1 : 1) +
                       ring + 0.04 * noise.next();
        }
      }
      for (double value : channel) {
        const double clamped = value < 0 ? 0 : value > 1 ? 1 : value;
        // Rounds to the nearest level: 0.5 with maxval 255 gives 128.
        const auto sample = static_cast<std::uint32_t>(clamped * maxval + 0.5);
        if (plain) {
          text += std::to_string(sample);
          text += (x + 1 == width && &value == &channel[2]) ? '\n' : ' ';
        } else if (two_byte) {
          row.push_back(static_cast<unsigned char>(sample >> 8));
          row.push_back(static_cast<unsigned char>(sample));
        } else {
          row.push_back(static_cast<unsigned char>(sample));
        }
      }
    }
    if (plain) {
      std::fwrite(text.data(), 1, text.size(), stdout);
    } else {
      std::fwrite(row.data(), 1, row.size(), stdout);
    }
  }
  // A failed flush or write error gives exit status 1.
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
