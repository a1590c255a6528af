// CIELAB, the colour space in which the palette dither measures how far
// apart colours look.
#pragma once

struct lab_color {
  double l = 0, a = 0, b = 0;
};

// CIELAB (D65 white) of linear-light sRGB, 0 to 1 a channel, the same to
// the last bit on every platform.
lab_color lab_of_light(double red, double green, double blue);
