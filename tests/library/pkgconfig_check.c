/* Built against the installed library through pkg-config: dithers the P6
 * image on standard input to epaper7 and writes what -raw writes. */
#include <cubedither.h>
#include <stdio.h>
#include <stdlib.h>

/* Exits 2 when the P6 input is malformed or short, and exits 1 when a library call fails, after
   printing the library's last error. */
int main(void) {
  unsigned width, height, maxval;
  /* The single getchar consumes the one whitespace byte that ends the header, so the binary
     samples start next. A maxval above 255 is refused because each sample is read as one byte. */
  if (scanf("P6 %u %u %u", &width, &height, &maxval) != 3 || maxval > 255 || getchar() == EOF) return 2;
  const size_t size = (size_t)width * height * 3;
  unsigned char* pixels = malloc(size);
  if (pixels == NULL || fread(pixels, 1, size, stdin) != size) return 2;
  cubedither_settings* settings;
  cubedither_plan* plan;
  if (cubedither_settings_new(&settings) != CUBEDITHER_OK ||
      cubedither_set(settings, "palette", "epaper7") != CUBEDITHER_OK ||
      cubedither_plan_new(settings, &plan) != CUBEDITHER_OK) {
    fprintf(stderr, "%s\n", cubedither_last_error());
    return 1;
  }
  const cubedither_image image = {pixels, width, height, 0, 3, 8, maxval};
  /* The plan supplies the byte count for this width and height. That same count bounds the dither
     call and is written out whole. */
  const size_t raw_size = cubedither_raw_size(plan, width, height);
  unsigned char* raw = malloc(raw_size);
  if (raw == NULL || cubedither_dither_raw(plan, &image, raw, raw_size) != CUBEDITHER_OK) {
    fprintf(stderr, "%s\n", cubedither_last_error());
    return 1;
  }
  fwrite(raw, 1, raw_size, stdout);
  cubedither_plan_free(plan);
  cubedither_settings_free(settings);
  free(raw);
  free(pixels);
  return 0;
}
