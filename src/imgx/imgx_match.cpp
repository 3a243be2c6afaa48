// Nearest palette colour by the "redmean" weighting, exact, ties to the lower index. A pixel equal
// to the one before it takes its answer; any other colour is looked up in a cache of answers keyed
// by the whole colour; a colour not there is measured against the palette entries near it in green
// only, as far as the green term alone can still beat the best found among the nearest greens.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imgx.h"

namespace imgx {

namespace {

// The cache: sets of two colours, the one met last first, so two colours that share a set do not
// drive each other out.
constexpr int SET_BITS = 16;

// Spreads colours over the sets. Multiplying mixes every bit of the colour into the top bits, so
// neighbouring colours of a gradient fall in different sets.
inline uint32_t set_of(uint32_t rgb) { return 2 * ((rgb * 0x9E3779B1u) >> (32 - SET_BITS)); }

inline uint32_t pixel_word(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

// The redmean distance on 8-bit values, scaled by 512 so that it stays an exact integer:
// (2 + rm/256) dr^2 + 4 dg^2 + (2 + (255 - rm)/256) db^2 with rm the mean of the two reds.
long MATCHER::distance(int r1, int g1, int b1, int r2, int g2, int b2) {
  const long dr = r1 - r2, dg = g1 - g2, db = b1 - b2;
  const long rs = r1 + r2;
  return (1024 + rs) * dr * dr + 2048 * dg * dg + (1534 - rs) * db * db;
}

MATCHER::MATCHER(const uint8_t* pal6) : cache_(2u << SET_BITS, 0) {
  palette_to8(pal6, rgb8_, 256);
  int count[256] = {};
  for (int k = 0; k < 256; ++k) ++count[rgb8_[3 * k + 1]];
  first_green_[0] = 0;
  for (int g = 0; g < 256; ++g) first_green_[g + 1] = static_cast<int16_t>(first_green_[g] + count[g]);
  int16_t next[256];
  std::copy(first_green_, first_green_ + 256, next);
  for (int k = 0; k < 256; ++k) {
    const int at = next[rgb8_[3 * k + 1]]++;
    by_green_[at] = static_cast<uint8_t>(k);
    green_r_[at] = rgb8_[3 * k];
    green_g_[at] = rgb8_[3 * k + 1];
    green_b_[at] = rgb8_[3 * k + 2];
  }
  // An empty entry reads as black with index 0; black's own set holds its true answer instead, and
  // no other set can be asked for black.
  cache_[set_of(0)] = cache_[set_of(0) + 1] = search(0, 0, 0);
}

// The least distance from (r, g, b) to the entries at positions from..to-1, each one's in d.
// Branch-free over contiguous arrays, so the compiler evaluates several entries at once.
int32_t MATCHER::least(int r, int g, int b, int from, int to, int32_t* d) const {
  int32_t low = INT32_MAX;
  for (int k = from; k < to; ++k) {
    const int32_t dr = green_r_[k] - r, dg = green_g_[k] - g, db = green_b_[k] - b, rs = green_r_[k] + r;
    d[k] = (1024 + rs) * dr * dr + 2048 * dg * dg + (1534 - rs) * db * db;   // below 2^29
    low = std::min(low, d[k]);
  }
  return low;
}

// A first best from the entries nearest in green bounds how far off in green the nearest can lie
// (the green term alone is 2048 dg^2); the entries within that reach are all measured.
uint8_t MATCHER::search(int r, int g, int b) const {
  int32_t d[256];
  const int at = first_green_[g];
  const int32_t guess = least(r, g, b, std::max(0, at - 4), std::min(256, at + 4), d);
  const int reach = static_cast<int>(std::sqrt(guess / 2048.0)) + 1;
  const int from = first_green_[std::max(0, g - reach)], to = first_green_[std::min(255, g + reach) + 1];
  const int32_t best = least(r, g, b, from, to, d);
  int index = 255;
  for (int k = from; k < to; ++k) index = std::min(index, d[k] == best ? by_green_[k] : 255);
  return static_cast<uint8_t>(index);
}

uint8_t MATCHER::remember(uint32_t rgb) {
  const uint8_t index = search(rgb & 0xFF, (rgb >> 8) & 0xFF, rgb >> 16);
  uint32_t* set = cache_.data() + set_of(rgb);
  set[1] = set[0];
  set[0] = rgb << 8 | index;
  return index;
}

inline uint8_t MATCHER::lookup(uint32_t rgb) {
  const uint32_t* set = cache_.data() + set_of(rgb);
  if ((set[0] >> 8) == rgb) return static_cast<uint8_t>(set[0]);
  if ((set[1] >> 8) == rgb) return static_cast<uint8_t>(set[1]);
  return remember(rgb);
}

uint8_t MATCHER::nearest(uint8_t r, uint8_t g, uint8_t b) {
  return lookup(static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16);
}

void MATCHER::match_pixels(const uint8_t* rgba, size_t count, uint8_t* out) {
  if (count == 0) return;
  uint32_t prev = ~pixel_word(rgba);   // so the first pixel is looked up
  uint8_t answer = 0;
  size_t k = 0;
  for (;;) {
#if defined(__SSE2__)
    // Four pixels that all equal the one before them take its answer together: flat areas and
    // runs cost next to nothing.
    while (k >= 1 && k + 4 <= count) {
      const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgba + 4 * k));
      const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgba + 4 * k - 4));
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(here, before)) != 0xFFFF) break;
      std::memset(out + k, answer, 4);
      k += 4;
    }
#endif
    if (k >= count) return;
    const size_t end = std::min(count, k + 4);
    for (; k < end; ++k) {
      const uint32_t p = pixel_word(rgba + 4 * k);
      if (p != prev) {
        prev = p;
        answer = p < 0x80000000u ? 0 : lookup(p & 0xFFFFFF);
      }
      out[k] = answer;
    }
  }
}

}  // namespace imgx
