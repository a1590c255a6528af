/*
 * Prints the program's help and its version line. The help is one fixed text. The version lists
 * the readable and writable formats, built from string literals chosen at compile time by the
 * CUBEDITHER_ macros, plus a HEIC check made while the program runs. Both functions write only to
 * the stream they are given.
 */
#include "filter/help.h"

#include "imagelib/read/heic_reader.h"

void print_help(std::FILE* stream) {
  // The adjacent string literals are joined by the language into a single text, and nothing in it
  // is computed, so the help changes only by editing this text.
  std::fputs(
      "usage: cubedither [-dim <num>] [-red <num>] [-green <num>] [-blue <num>]\n"
      "                  [-maxval <num>] [-linear] [-bluenoise] [-alpha] [-png]\n"
      "                  [-palette <file>] [-gray <num>] [-nolinear] [-raw]\n"
      "                  [-fullscale] [-bits <num>] [-threads <num>] [-hold <num>]\n"
      "                  [-debug] [-bmp] [ppmfile]\n"
      "Ordered dither of a PNM, PAM, PNG or JPEG image (the file, or standard input)\n"
      "to a colour cube; the result is a PPM image (or PNG) on standard output.\n"
      "  -dim N      matrix of 2^N by 2^N thresholds, N from 0 to 15 (default 4)\n"
      "  -red N      red shades, at least 2 (default 5)\n"
      "  -green N    green shades, at least 2 (default 9)\n"
      "  -blue N     blue shades, at least 2 (default 5)\n"
      "  -maxval N   the most the output maxval may be, 1 to 65535 (default 255)\n"
      "  -linear     choose between shades in linear light (sRGB input)\n"
      "  -bluenoise  a blue-noise matrix (-dim 1 to 8) instead of the ordered one\n"
      "  -alpha      keep the input's alpha as a dithered mask: a PAM (RGB_ALPHA)\n"
      "              comes out; without it alpha is composited over white\n"
      "  -png        write a PNG: indexed up to 256 colours, else RGB (RGBA)\n"
      "  -palette F  dither to the colours of image F instead of the cube; F may\n"
      "              also be a GIMP palette, a file of hex colours a line, a list\n"
      "              ('#000000,#fff,ff0000') or a name (-palette list shows them)\n"
      "  -gray N     dither the luminance to N greys instead of the cube\n"
      "  -nolinear   palettes and -gray mix the samples as stored, not linear light\n"
      "  -raw        write only the indexes, packed (1, 2, 4 or 8 bits, rows padded)\n"
      "  -bits N     bits an index of -raw takes\n"
      "  -bmp        write a BMP: indexed (1, 4 or 8 bits) up to 256 colours, else\n"
      "              24-bit; rows bottom-up\n"
      "  -planes     -raw as 1-bit planes, one per entry after the first (0: it)\n"
      "  -invert     -raw with every bit flipped\n"
      "  -lsbfirst   -raw with a byte's first pixel in its lowest bits\n"
      "  -bottomup   -raw with the rows last to first\n"
      "  -panel P    a panel's colours, size and driver's buffer (-panel list)\n"
      "  -preview    write the colours the palette's entries show, not their outputs\n"
      "  -brightness F  before the dither: linear light x F (F a decimal, 0 to 100)\n"
      "  -gamma G    linear light to the power 1/G (above 1 lightens: dot gain)\n"
      "  -contrast F L* about 50 x F, in CIELAB\n"
      "  -saturation F  CIELAB chroma x F (0: greys); 1, each's default, is as is\n"
      "  -fit WxH    scale the whole image inside W x H, the rest -background\n"
      "  -fill WxH   scale to cover W x H, cropped by -gravity (center, north, ...)\n"
      "  -resize WxH scale to exactly W x H\n"
      "  -background C  the colour -fit leaves (default the palette's first, or black)\n"
      "  -noorient   keep a JPEG's or PNG's stored order: its EXIF orientation unapplied\n"
      "  -rotate N   turn the image N degrees clockwise (90, 180 or 270) after that\n"
      "  -fullscale  PNM and PAM at maxval 255 (65535), samples scaled as for -png\n"
      "  -threads N  worker threads (default one a core; 1 works on one thread);\n"
      "              the output is the same whatever their number\n"
      "  -hold N     hold at most N MiB of output (default 1024); a file whose\n"
      "              output is larger is read twice, to check it, then to dither it\n"
      "  -batch DIR  write each of one or more input files to DIR, under its base\n"
      "              name with the output's extension, nothing to standard output\n"
      "  -debug      list the threshold matrix on standard error\n"
      "  -help       this help (also -h, --help); --version the version\n"
      "Options may be abbreviated. More in the manual page: man cubedither\n",
      stream);
}

// The formats of this build, which depend on the libraries it found.
#ifdef CUBEDITHER_PNG
#define PNG_READ " PNG"
// Writing PNG follows the same macro as reading it, so the two lists agree on PNG.
#define PNG_WRITE " PNG"
#else
// Empty literals leave no trace when joined, and each non-empty one brings its own leading space.
#define PNG_READ ""
#define PNG_WRITE ""
#endif
#ifdef CUBEDITHER_JPEG
// Only reading is listed for JPEG, TIFF and WebP; the writes line names PPM, PAM, BMP and PNG
// alone.
#define JPEG_READ " JPEG"
#else
#define JPEG_READ ""
#endif
#ifdef CUBEDITHER_TIFF
#define TIFF_READ " TIFF"
#else
#define TIFF_READ ""
#endif
#ifdef CUBEDITHER_WEBP
#define WEBP_READ " WebP"
#else
#define WEBP_READ ""
#endif

// Writes two lines, and the reads line ends only after the optional HEIC entry. A build with PNG
// and JPEG but no HEIC prints "reads: PPM PGM PBM PAM BMP PNG JPEG".
void print_version(std::FILE* stream) {
  // CUBEDITHER_VERSION is joined to the literals, so it must expand to a string literal.
  std::fputs("cubedither " CUBEDITHER_VERSION "\n"
             "reads: PPM PGM PBM PAM BMP" PNG_READ JPEG_READ TIFF_READ WEBP_READ,
             stream);
  // Whether libheif decodes HEIC is known only where it runs.
  if (heic_readable()) std::fputs(" HEIC", stream);
  // The leading newline closes the reads line, whether or not HEIC was added to it.
  std::fputs("\n"
             "writes: PPM PAM BMP" PNG_WRITE "\n",
             stream);
}
