// CIELAB, the colour space in which the palette dither measures how far
// apart colours look.
#pragma once

// XYZ of linear-light sRGB (D65): the rows give X, Y and Z of red, green
// and blue.
inline constexpr double xyz_of_light[3][3] = {
    {0.4124, 0.3576, 0.1805}, {0.2126, 0.7152, 0.0722}, {0.0193, 0.1192, 0.9505}};

struct lab_color {
  double l = 0, a = 0, b = 0;
};

// CIELAB (D65 white) of linear-light sRGB, 0 to 1 a channel, the same to
// the last bit on every platform.
lab_color lab_of_light(double red, double green, double blue);
