/* libcubedither: ordered dither of RGB and RGBA buffers to a colour cube,
 * greys or a palette, by the engine the cubedither program runs, with the
 * program's settings, results and reports.
 *
 * Use: make a settings object and set options by the command line's names
 * (without the "-") and values; make a plan from it, which checks them all
 * and reads the palette once; dither any number of images with the plan;
 * free the plan and the settings.
 *
 * Every function that can fail returns a cubedither_status; on a failure it
 * leaves a one-line message, the program's own report ("cubedither: ..."),
 * that cubedither_last_error() gives on the same thread. Nothing is printed,
 * nothing exits, and no C++ exception leaves the library.
 *
 * Usable from C99 and C++. Link with `pkg-config --cflags --libs cubedither`.
 */
#ifndef CUBEDITHER_H
#define CUBEDITHER_H

#include <stddef.h>
#include <stdint.h>

#if defined(CUBEDITHER_BUILDING) && defined(__GNUC__)
#define CUBEDITHER_API __attribute__((visibility("default")))
#else
#define CUBEDITHER_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef enum cubedither_status {
  CUBEDITHER_OK = 0,
  /* A setting the library does not know or does not take, a bad value, or
   * settings that contradict each other (the command line's report). */
  CUBEDITHER_ERROR_SETTING = 1,
  /* The image or the result's room: a null pointer, a size of 0, a stride,
   * channel count, sample size or maxval outside its range, a sample above
   * the maxval, a buffer too small, or a size that overflows. */
  CUBEDITHER_ERROR_INPUT = 2,
  /* Memory for the plan or the result could not be had. */
  CUBEDITHER_ERROR_MEMORY = 3,
  /* A palette file that cannot be read or is malformed. */
  CUBEDITHER_ERROR_PALETTE = 4,
  /* Anything else the engine reports. */
  CUBEDITHER_ERROR_OTHER = 5
} cubedither_status;

/* The library's version, "MAJOR.MINOR.PATCH", the program's. */
CUBEDITHER_API const char* cubedither_version(void);

/* The message of the last failure on the calling thread ("" when there has
 * been none); valid until the thread's next call into the library. */
CUBEDITHER_API const char* cubedither_last_error(void);

/* ---- Settings ---------------------------------------------------------- */

typedef struct cubedither_settings cubedither_settings;

/* A settings object with the command line's defaults (the cube of 5 reds,
 * 9 greens and 5 blues, the ordered matrix of side 16). */
CUBEDITHER_API cubedither_status cubedither_settings_new(cubedither_settings** settings);
/* Frees it (NULL is taken). Plans made from it stay valid. */
CUBEDITHER_API void cubedither_settings_free(cubedither_settings* settings);

/* Sets one option by the command line's full name, without the "-", and its
 * value as text (NULL for the options that take none), read by the
 * command line's parser, so values and reports are the program's. Later
 * settings of an option replace earlier ones, as on the command line.
 *   With a value: "palette" (a built-in name, a list such as
 *   "#000,#fff,ff0000", entries COLOUR[=OUTPUT][@CODE] such as
 *   "#000@0,#fff@1", or a palette file's path), "gray", "red", "green",
 *   "blue", "maxval", "dim", "bits", "threads", "panel", "brightness",
 *   "contrast", "saturation", "gamma".
 *   Without: "linear", "nolinear", "bluenoise", "planes", "invert",
 *   "lsbfirst", "bottomup", "preview".
 * Refused (CUBEDITHER_ERROR_SETTING): the output formats ("png", "bmp",
 * "raw", "alpha", "fullscale": the call chosen gives the result's form),
 * input and memory ("hold"), geometry ("fit", "fill", "resize", "gravity",
 * "background", "rotate", "noorient": the image is taken as given, so a
 * panel's image must already be the panel's size), "debug", "help".
 * Contradictions between options ("-panel and -palette", "-bits" too small
 * for the colours) are reported by cubedither_plan_new or at the dither. */
CUBEDITHER_API cubedither_status cubedither_set(cubedither_settings* settings, const char* name,
                                                const char* value);

/* ---- Plans ------------------------------------------------------------- */

typedef struct cubedither_plan cubedither_plan;

/* Checks the settings in the command line's order and reads the palette
 * once. A plan's results never change: it may be used for any number of
 * images, and by several threads at once. It keeps the tables of its last
 * image (palette lattice, matrix, tone), built for that image's width and
 * maxval, so that images of one size build them once. Calls on any plans
 * from several threads take turns (the engine has one threshold matrix a
 * process); each spreads its image over the plan's threads. */
CUBEDITHER_API cubedither_status cubedither_plan_new(const cubedither_settings* settings,
                                                     cubedither_plan** plan);
/* Frees it (NULL is taken). */
CUBEDITHER_API void cubedither_plan_free(cubedither_plan* plan);

/* The colours the results index: the cube's, the greys or the palette's
 * entries (their codes' count when the entries give codes: the highest
 * code + 1). */
CUBEDITHER_API size_t cubedither_plan_color_count(const cubedither_plan* plan);

/* 1 when the results are indexes (at most 65536 colours), 0 when they are
 * colours only (a cube too large to index). */
CUBEDITHER_API int cubedither_plan_indexed(const cubedither_plan* plan);

/* Bytes an index takes in cubedither_dither_indexes' result: 1 for at most
 * 256 colours, 2 (host order) above; 0 when the results are not indexed. */
CUBEDITHER_API unsigned cubedither_plan_index_bytes(const cubedither_plan* plan);

/* The maxval of the result's colours (as the program's PNM output has it),
 * and the bytes a sample of cubedither_dither_colors takes: 1 when the
 * maxval is at most 255, else 2 (host order). */
CUBEDITHER_API uint32_t cubedither_plan_maxval(const cubedither_plan* plan);
CUBEDITHER_API unsigned cubedither_plan_sample_bytes(const cubedither_plan* plan);

/* Writes the colour table: for each index (or code) from 0, its red, green
 * and blue at the plan's maxval, the colours it writes (a palette entry's
 * OUTPUT; with "preview", its COLOUR); a code no entry has is black.
 * `rgb` has room for `count` entries of 3 samples; `count` must be at least
 * cubedither_plan_color_count. CUBEDITHER_ERROR_INPUT when not indexed. */
CUBEDITHER_API cubedither_status cubedither_plan_colors(const cubedither_plan* plan, uint16_t* rgb,
                                                        size_t count);

/* The bytes of cubedither_dither_raw's result for an image of `width` x
 * `height`, with the plan's packing ("bits", "planes"); 0 when the plan
 * cannot pack (more than 256 colours) or the size overflows. */
CUBEDITHER_API size_t cubedither_raw_size(const cubedither_plan* plan, uint32_t width, uint32_t height);

/* ---- Images ------------------------------------------------------------ */

/* A caller's buffer of pixels, rows top to bottom, each `stride` bytes
 * after the one before; a pixel is `channels` samples (3: red, green, blue;
 * 4: and alpha), each of 1 byte (`bits` 8) or 2 bytes in host order
 * (`bits` 16), at most `maxval` (0: 255 for 8 bits, 65535 for 16).
 * Alpha is composited over white, as the program does with an RGBA input. */
typedef struct cubedither_image {
  const void* pixels;
  uint32_t width;
  uint32_t height;
  size_t stride;      /* 0: width x channels x bytes a sample */
  uint32_t channels;  /* 3 or 4 */
  uint32_t bits;      /* 8 or 16 */
  uint32_t maxval;    /* 0 or 1 to 255 (8 bits), 1 to 65535 (16 bits) */
} cubedither_image;

/* ---- Dithering --------------------------------------------------------- */
/* The work is spread over the plan's "threads" (default: as the program's,
 * one a core); the results never depend on the thread count. */

/* The whole image as indexes (codes, where the palette's entries give
 * them), width x height of cubedither_plan_index_bytes each, rows top to
 * bottom without padding, into `out` of `out_size` bytes. */
CUBEDITHER_API cubedither_status cubedither_dither_indexes(const cubedither_plan* plan,
                                                           const cubedither_image* image, void* out,
                                                           size_t out_size);

/* The whole image as colours: width x height x 3 samples of
 * cubedither_plan_sample_bytes, at cubedither_plan_maxval, the colours the
 * program's PNM output has. */
CUBEDITHER_API cubedither_status cubedither_dither_colors(const cubedither_plan* plan,
                                                          const cubedither_image* image, void* out,
                                                          size_t out_size);

/* The whole image packed exactly as `cubedither ... -raw` writes it, with
 * the plan's packing ("bits", "planes", "invert", "lsbfirst", "bottomup", a
 * panel's): cubedither_raw_size bytes. */
CUBEDITHER_API cubedither_status cubedither_dither_raw(const cubedither_plan* plan,
                                                       const cubedither_image* image, void* out,
                                                       size_t out_size);

/* What a band of rows gives. */
typedef enum cubedither_result {
  CUBEDITHER_RESULT_INDEXES = 0, /* as cubedither_dither_indexes */
  CUBEDITHER_RESULT_COLORS = 1   /* as cubedither_dither_colors */
} cubedither_result;

/* A band of an image: `band` holds its rows, the first of which is row
 * `first_row` of the image, so that the matrix stays in place; bands given
 * in any order give the rows the whole image would. Packed output needs the
 * whole image (cubedither_dither_raw). */
CUBEDITHER_API cubedither_status cubedither_dither_rows(const cubedither_plan* plan,
                                                        const cubedither_image* band,
                                                        uint32_t first_row, cubedither_result result,
                                                        void* out, size_t out_size);

#ifdef __cplusplus
}
#endif

#endif /* CUBEDITHER_H */
