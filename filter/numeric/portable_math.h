// Roots and an exponential that give the same bits on every platform, for
// the tables whose values decide the output (linear light, CIELAB, the
// blue-noise kernel, -gamma's curve). They use only the basic operations, which IEEE
// arithmetic rounds alike everywhere (the build keeps fused multiply-adds
// and x87's extended precision out); the C library's pow, cbrt and exp
// differ between platforms in the last bit.
#pragma once

// a^(1/5) for a in (0, 1], by Newton's method from `guess`, which must be
// at least the root (1 always is, and so is the root of any larger a).
double fifth_root(double a, double guess);

// a^(1/3) for a > 0, by Newton's method from above (from 1, or from a when
// a is larger).
double cube_root(double a);

// exp(−t) for t ≥ 0: a short series at t / 2^8, then squared 8 times.
double exp_negative(double t);

// ln(a) for a > 0: the exponent of a's binary form, and a series of
// atanh for the mantissa, taken within a factor √2 of 1.
double natural_log(double a);
