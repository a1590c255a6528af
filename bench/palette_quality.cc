// How far a dithered image looks from its original: both blurred as the
// eye blurs them (a Gaussian in linear light), then compared in CIELAB by
// the CIEDE2000 difference, averaged over the pixels.
//   palette_quality ORIGINAL.ppm DITHERED.ppm [SIGMA]
// Both are raw PPMs (P6) or PGMs (P5) of one size; prints the mean ΔE00
// and the mean lightness difference ΔL* (dithered minus original).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Pixels in row-major order, each as linear-light red, green and blue from 0 to 1; a grey input
// repeats its one sample in all three.
struct image {
  int cols = 0, rows = 0;
  std::vector<double> linear;  // three a pixel
};

double srgb_to_linear(double v) {
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// Reads a raw P5 or P6 file and decodes it to linear light; a file that will not open, a header
// short of four fields or too few sample bytes ends the program with status 2.
image read_pnm(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) std::exit(2);
  char magic[3] = {};
  int maxval = 0;
  image im;
  if (std::fscanf(f, "%2s %d %d %d", magic, &im.cols, &im.rows, &maxval) != 4) std::exit(2);
  // Consumes the single whitespace byte that ends the header, so the samples start at the next
  // byte.
  std::fgetc(f);
  const bool grey = std::string(magic) == "P5";
  const int channels = grey ? 1 : 3;
  const int bytes = maxval > 255 ? 2 : 1;
  std::vector<unsigned char> raw(static_cast<std::size_t>(im.cols) * im.rows * channels * bytes);
  if (std::fread(raw.data(), 1, raw.size(), f) != raw.size()) std::exit(2);
  std::fclose(f);
  im.linear.resize(static_cast<std::size_t>(im.cols) * im.rows * 3);
  for (std::size_t i = 0; i < static_cast<std::size_t>(im.cols) * im.rows; ++i) {
    for (int ch = 0; ch < 3; ++ch) {
      // For grey the offset stays on the pixel's one sample; for colour it steps to channel ch,
      // and both are scaled by the bytes a sample takes.
      const std::size_t at = (i * channels + (grey ? 0 : ch)) * bytes;
      // Two-byte samples are read most significant byte first, so the bytes 0x01 0x00 give 256.
      const int v = bytes == 2 ? raw[at] << 8 | raw[at + 1] : raw[at];
      im.linear[i * 3 + ch] = srgb_to_linear(static_cast<double>(v) / maxval);
    }
  }
  return im;
}

// A separable Gaussian: pass 0 runs along rows and pass 1 down columns over the result of pass 0,
// with the edges mirrored.
void blur(image& im, double sigma) {
  // Three sigma each side: the default sigma of 2 gives radius 6 and 13 taps, normalised below to
  // sum to 1.
  const int radius = static_cast<int>(std::ceil(3 * sigma));
  std::vector<double> kernel(2 * radius + 1);
  double sum = 0;
  for (int k = -radius; k <= radius; ++k) sum += kernel[k + radius] = std::exp(-k * k / (2 * sigma * sigma));
  for (double& k : kernel) k /= sum;
  std::vector<double> out(im.linear.size());
  for (int pass = 0; pass < 2; ++pass) {
    for (int y = 0; y < im.rows; ++y) {
      for (int x = 0; x < im.cols; ++x) {
        for (int ch = 0; ch < 3; ++ch) {
          double acc = 0;
          for (int k = -radius; k <= radius; ++k) {
            int xx = pass == 0 ? x + k : x, yy = pass == 0 ? y : y + k;
            // Mirroring leaves out the edge pixel itself: x = -1 reads column 1, and with 10
            // columns x = 11 reads 2 × 10 − 2 − 11 = 7.
            xx = std::abs(xx);
            yy = std::abs(yy);
            if (xx >= im.cols) xx = 2 * im.cols - 2 - xx;
            if (yy >= im.rows) yy = 2 * im.rows - 2 - yy;
            acc += kernel[k + radius] * im.linear[(static_cast<std::size_t>(yy) * im.cols + xx) * 3 + ch];
          }
          out[(static_cast<std::size_t>(y) * im.cols + x) * 3 + ch] = acc;
        }
      }
    }
    // The horizontal result becomes the source of pass 1, and the old buffer is reused as its
    // output, since every element is rewritten.
    im.linear.swap(out);
  }
}

struct lab {
  double l, a, b;
};

// Linear sRGB to XYZ, then to CIELAB with X and Z divided by the D65 white.
lab to_lab(const double* rgb) {
  const double x = 0.4124 * rgb[0] + 0.3576 * rgb[1] + 0.1805 * rgb[2];
  const double y = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
  const double z = 0.0193 * rgb[0] + 0.1192 * rgb[1] + 0.9505 * rgb[2];
  // A cube root above the small-value threshold and a straight line below it, so black maps to L*
  // = 116 × 16/116 − 16 = 0.
  const auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
  const double fx = f(x / 0.95047), fy = f(y), fz = f(z / 1.08883);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

double deg(double r) { return r * 180 / std::numbers::pi; }
double rad(double d) { return d * std::numbers::pi / 180; }

// The CIEDE2000 difference of two CIELAB colours, with unit weights on lightness, chroma and hue.
double ciede2000(const lab& p, const lab& q) {
  const double c1 = std::hypot(p.a, p.b), c2 = std::hypot(q.a, q.b);
  const double cm = (c1 + c2) / 2;
  // g stretches a* most for greyish colours: it is 0.5 at mean chroma 0 and falls towards 0 as
  // chroma grows well past 25.
  const double g = 0.5 * (1 - std::sqrt(std::pow(cm, 7) / (std::pow(cm, 7) + std::pow(25.0, 7))));
  const double a1 = (1 + g) * p.a, a2 = (1 + g) * q.a;
  const double c1p = std::hypot(a1, p.b), c2p = std::hypot(a2, q.b);
  auto hue = [](double b, double a) {
    // A colour without chroma has no defined hue, so 0 is taken.
    if (a == 0 && b == 0) return 0.0;
    double h = deg(std::atan2(b, a));
    return h < 0 ? h + 360 : h;
  };
  const double h1 = hue(p.b, a1), h2 = hue(q.b, a2);
  const double dl = q.l - p.l, dc = c2p - c1p;
  double dh = 0;
  // The hue difference counts only when both colours have chroma, and goes the shorter way round:
  // hues 350 and 10 give −340, wrapped to 20.
  if (c1p * c2p != 0) {
    dh = h2 - h1;
    if (dh > 180) dh -= 360;
    if (dh < -180) dh += 360;
  }
  const double dhh = 2 * std::sqrt(c1p * c2p) * std::sin(rad(dh / 2));
  const double lm = (p.l + q.l) / 2, cmp = (c1p + c2p) / 2;
  double hm = h1 + h2;
  // With both chromas nonzero, hues more than 180 apart are averaged across 0: 350 and 10 sum to
  // 360, drop to 0 and halve to 0. Otherwise the sum stands unhalved.
  if (c1p * c2p != 0) {
    if (std::abs(h1 - h2) > 180) hm += h1 + h2 < 360 ? 360 : -360;
    hm /= 2;
  }
  const double t = 1 - 0.17 * std::cos(rad(hm - 30)) + 0.24 * std::cos(rad(2 * hm)) +
                   0.32 * std::cos(rad(3 * hm + 6)) - 0.20 * std::cos(rad(4 * hm - 63));
  // dtheta peaks at 30 degrees for a mean hue of 275 and fades either side; with rc it makes rt,
  // which couples the chroma and hue terms there.
  const double dtheta = 30 * std::exp(-std::pow((hm - 275) / 25, 2));
  const double rc = 2 * std::sqrt(std::pow(cmp, 7) / (std::pow(cmp, 7) + std::pow(25.0, 7)));
  const double sl = 1 + 0.015 * std::pow(lm - 50, 2) / std::sqrt(20 + std::pow(lm - 50, 2));
  const double sc = 1 + 0.045 * cmp, sh = 1 + 0.015 * cmp * t;
  const double rt = -std::sin(rad(2 * dtheta)) * rc;
  return std::sqrt(std::pow(dl / sl, 2) + std::pow(dc / sc, 2) + std::pow(dhh / sh, 2) +
                   rt * (dc / sc) * (dhh / sh));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: palette_quality ORIGINAL DITHERED [SIGMA]\n");
    return 2;
  }
  // Both images must have one size; a mismatch returns 2 and prints nothing.
  image a = read_pnm(argv[1]), b = read_pnm(argv[2]);
  if (a.cols != b.cols || a.rows != b.rows) return 2;
  // Sigma from the third argument, 2 when it is absent.
  const double sigma = argc > 3 ? std::atof(argv[3]) : 2.0;
  blur(a, sigma);
  blur(b, sigma);
  double sum = 0, light = 0;
  const std::size_t n = static_cast<std::size_t>(a.cols) * a.rows;
  for (std::size_t i = 0; i < n; ++i) {
    const lab p = to_lab(&a.linear[i * 3]), q = to_lab(&b.linear[i * 3]);
    sum += ciede2000(p, q);
    // Signed, so a positive mean says the dithered image is lighter.
    light += q.l - p.l;
  }
  // The mean ΔE00 to three decimals, then the mean ΔL* to two.
  std::printf("%.3f %.2f\n", sum / n, light / n);
  return 0;
}
