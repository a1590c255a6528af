#include "imagelib/read/png_unfilter.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

enum filter_type : unsigned { none = 0, sub = 1, up = 2, average = 3, paeth = 4 };

// The filters one byte at a time; `a` is the byte one pixel to the left,
// `b` the byte above, `c` the byte above `a`.
unsigned char paeth_predictor(int a, int b, int c) {
  const int pa = std::abs(b - c);
  const int pb = std::abs(a - c);
  const int pc = std::abs(a + b - 2 * c);
  if (pa <= pb && pa <= pc) return static_cast<unsigned char>(a);
  return static_cast<unsigned char>(pb <= pc ? b : c);
}

void unfilter_bytes(unsigned filter, unsigned char* row, const unsigned char* prior, std::size_t size,
                    std::size_t bpp) {
  for (std::size_t i = 0; i < size; ++i) {
    const int a = i >= bpp ? row[i - bpp] : 0;
    const int b = prior[i];
    const int c = i >= bpp ? prior[i - bpp] : 0;
    int predicted = 0;
    switch (filter) {
      case sub: predicted = a; break;
      case average: predicted = (a + b) >> 1; break;
      case paeth: predicted = paeth_predictor(a, b, c); break;
      default: break;
    }
    row[i] = static_cast<unsigned char>(row[i] + predicted);
  }
}

#if defined(__SSE2__)
// Sub, average and Paeth depend on the pixel to the left, so they go a
// pixel at a time, its bytes as 16-bit lanes. A pixel is loaded and stored
// as 4 or 8 bytes where the row has them: the bytes past it belong to the
// next pixel, which is loaded before they are overwritten and then stored
// over them.
template <std::size_t Bytes>
__m128i load_lanes(const unsigned char* at) {
  if constexpr (Bytes == 4) {
    std::uint32_t v;
    std::memcpy(&v, at, 4);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(v)), _mm_setzero_si128());
  } else if constexpr (Bytes == 8) {
    std::uint64_t v;
    std::memcpy(&v, at, 8);
    return _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(v)), _mm_setzero_si128());
  } else {
    unsigned char bytes[8] = {};
    std::memcpy(bytes, at, Bytes);
    return load_lanes<8>(bytes);
  }
}

template <std::size_t Bytes>
void store_lanes(unsigned char* at, __m128i lanes) {
  const __m128i packed = _mm_packus_epi16(lanes, _mm_setzero_si128());
  if constexpr (Bytes == 4) {
    const auto v = static_cast<std::uint32_t>(_mm_cvtsi128_si32(packed));
    std::memcpy(at, &v, 4);
  } else {
    unsigned char bytes[8];
    const auto v = static_cast<std::uint64_t>(_mm_cvtsi128_si64(packed));
    std::memcpy(bytes, &v, 8);
    std::memcpy(at, bytes, Bytes);
  }
}

__m128i absolute(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

template <unsigned Filter, std::size_t Bpp>
void unfilter_pixels(unsigned char* row, const unsigned char* prior, std::size_t size) {
  constexpr std::size_t wide = Bpp <= 4 ? 4 : 8;
  const auto load = [size](const unsigned char* base, std::size_t i) {
    return i + wide <= size ? load_lanes<wide>(base + i) : load_lanes<Bpp>(base + i);
  };
  const __m128i low_byte = _mm_set1_epi16(0xff);
  __m128i a = _mm_setzero_si128();
  __m128i c = _mm_setzero_si128();
  __m128i x = load(row, 0);
  for (std::size_t i = 0; i < size; i += Bpp) {
    __m128i predicted;
    if constexpr (Filter == sub) {
      predicted = a;
    } else {
      const __m128i b = load(prior, i);
      if constexpr (Filter == average) {
        predicted = _mm_srli_epi16(_mm_add_epi16(a, b), 1);
      } else {
        // The choice as masks, with what does not wait for `a` first:
        // a unless pa > pb or pa > pc; then c where pb > pc, else b.
        const __m128i b_less_c = _mm_sub_epi16(b, c);
        const __m128i pa = absolute(b_less_c);
        const __m128i a_less_c = _mm_sub_epi16(a, c);
        const __m128i pb = absolute(a_less_c);
        const __m128i pc = absolute(_mm_add_epi16(b_less_c, a_less_c));
        const __m128i not_a = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
        const __m128i b_or_c = _mm_xor_si128(b, _mm_and_si128(_mm_xor_si128(b, c), _mm_cmpgt_epi16(pb, pc)));
        predicted = _mm_xor_si128(a, _mm_and_si128(_mm_xor_si128(a, b_or_c), not_a));
        c = b;
      }
    }
    a = _mm_and_si128(_mm_add_epi16(x, predicted), low_byte);
    const bool more = i + Bpp < size;
    if (more) x = load(row, i + Bpp);
    if (more && i + wide <= size) {
      store_lanes<wide>(row + i, a);
    } else {
      store_lanes<Bpp>(row + i, a);
    }
  }
}

template <std::size_t Bpp>
void unfilter_pixels(unsigned filter, unsigned char* row, const unsigned char* prior, std::size_t size) {
  if (filter == sub) unfilter_pixels<sub, Bpp>(row, prior, size);
  if (filter == average) unfilter_pixels<average, Bpp>(row, prior, size);
  if (filter == paeth) unfilter_pixels<paeth, Bpp>(row, prior, size);
}
#endif

}  // namespace

bool png_unfilter_portable(unsigned filter, std::span<unsigned char> row, std::span<const unsigned char> prior,
                           std::size_t bpp) {
  unsigned char* r = row.data();
  const unsigned char* p = prior.data();
  const std::size_t size = row.size();
  switch (filter) {
    case none: return true;
    case up:
      for (std::size_t i = 0; i < size; ++i) r[i] = static_cast<unsigned char>(r[i] + p[i]);
      return true;
    case sub:
    case average:
    case paeth:
      unfilter_bytes(filter, r, p, size, bpp);
      return true;
    default: return false;
  }
}

bool png_unfilter(unsigned filter, std::span<unsigned char> row, std::span<const unsigned char> prior,
                  std::size_t bpp) {
#if defined(__SSE2__)
  // Rows are whole pixels; one- and two-byte pixels go faster a byte at a
  // time, and none and up are a byte at a time already.
  const bool by_pixel = filter == sub || filter == average || filter == paeth;
  if (by_pixel && row.size() % bpp == 0) {
    unsigned char* r = row.data();
    const unsigned char* p = prior.data();
    const std::size_t size = row.size();
    switch (bpp) {
      case 3: unfilter_pixels<3>(filter, r, p, size); return true;
      case 4: unfilter_pixels<4>(filter, r, p, size); return true;
      case 6: unfilter_pixels<6>(filter, r, p, size); return true;
      case 8: unfilter_pixels<8>(filter, r, p, size); return true;
      default: break;
    }
  }
#endif
  return png_unfilter_portable(filter, row, prior, bpp);
}
