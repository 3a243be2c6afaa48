// Nearest palette colour by the "redmean" weighting, exact, ties to the lower index. Two ways to
// the same answers:
// - by colour: a pixel equal to the one before it takes its answer; any other colour is looked up
//   in a small table of the colours met last, then in a cache keyed by the whole colour, and a
//   colour not there is measured against the entries near it in green only. The changes of colour
//   are found eight pixels at a time and the answers spread back the same way, so soft edges cost
//   no mispredicted branches. Best while an image has few colours.
// - by cell of 8 x 8 x 8 colours: the first time a cell is asked for, bounds on every entry's
//   distance over the whole cell leave the few entries that can be nearest anywhere in it; the cell
//   keeps its one answer, or a block of its 512. Later colours are one or two loads, eight pixels
//   at a time where the processor has AVX2. Costs more per new colour, so a matcher takes this way
//   once an image has brought mostly new colours (a photo-like batch).
#include <immintrin.h>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "imgx.h"
#include "imgx_match.h"

namespace imgx {

namespace {

constexpr uint16_t UNKNOWN = 0x100;
constexpr uint16_t BLOCK = 0x8000;
constexpr int CELL_COLOURS = 512;

// The colour cache: sets of two colours, the one met last first, so two colours that share a set
// do not drive each other out.
constexpr int SET_BITS = 16;

// Spreads colours over the sets. Multiplying mixes every bit of the colour into the top bits, so
// neighbouring colours of a gradient fall in different sets.
inline uint32_t set_of(uint32_t rgb) { return 2 * ((rgb * 0x9E3779B1u) >> (32 - SET_BITS)); }

constexpr int FRONT_BITS = 14;
inline uint32_t front_of(uint32_t rgb) { return (rgb * 0x9E3779B1u) >> (32 - FRONT_BITS); }

inline uint32_t pixel_word(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// 0xBBGGRR to its cell (the top 5 bits of each channel) and to its place in the cell (the low 3).
inline uint32_t cell_of(uint32_t rgb) {
  return (rgb >> 3 & 0x1F) | (rgb >> 6 & 0x3E0) | (rgb >> 9 & 0x7C00);
}
inline uint32_t place_of(uint32_t rgb) {
  return (rgb & 7) | (rgb >> 5 & 0x38) | (rgb >> 10 & 0x1C0);
}

// Over an axis from lo to lo + 7, the least and the greatest distance to p.
inline int32_t nearest_gap(int32_t lo, int32_t p) {
  return std::max(0, std::max(lo - p, p - lo - 7));
}
inline int32_t farthest_gap(int32_t lo, int32_t p) { return std::max(p - lo, lo + 7 - p); }

}  // namespace

// The redmean distance on 8-bit values, scaled by 512 so that it stays an exact integer:
// (2 + rm/256) dr^2 + 4 dg^2 + (2 + (255 - rm)/256) db^2 with rm the mean of the two reds.
long MATCHER::distance(int r1, int g1, int b1, int r2, int g2, int b2) {
  const long dr = r1 - r2, dg = g1 - g2, db = b1 - b2;
  const long rs = r1 + r2;
  return (1024 + rs) * dr * dr + 2048 * dg * dg + (1534 - rs) * db * db;
}

MATCHER::MATCHER(const uint8_t* pal6) : cache_(2u << SET_BITS, 0), cells_(1u << 15, UNKNOWN) {
  palette_to8(pal6, rgb8_, 256);
  for (int k = 0; k < 256; ++k) {
    pal_r_[k] = rgb8_[3 * k];
    pal_g_[k] = rgb8_[3 * k + 1];
    pal_b_[k] = rgb8_[3 * k + 2];
  }
  int count[256] = {};
  for (int k = 0; k < 256; ++k) ++count[rgb8_[3 * k + 1]];
  first_green_[0] = 0;
  for (int g = 0; g < 256; ++g)
    first_green_[g + 1] = static_cast<int16_t>(first_green_[g] + count[g]);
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
  front_.assign(1u << FRONT_BITS, cache_[set_of(0)]);
}

// The least distance from (r, g, b) to the entries at positions from..to-1, each one's in d.
// Branch-free over contiguous arrays, so the compiler evaluates several entries at once.
int32_t MATCHER::least(int r, int g, int b, int from, int to, int32_t* d) const {
  int32_t low = INT32_MAX;
  for (int k = from; k < to; ++k) {
    const int32_t dr = green_r_[k] - r, dg = green_g_[k] - g, db = green_b_[k] - b,
                  rs = green_r_[k] + r;
    d[k] = (1024 + rs) * dr * dr + 2048 * dg * dg + (1534 - rs) * db * db;  // below 2^29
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
  const int from = first_green_[std::max(0, g - reach)],
            to = first_green_[std::min(255, g + reach) + 1];
  const int32_t best = least(r, g, b, from, to, d);
  int index = 255;
  for (int k = from; k < to; ++k) index = std::min(index, d[k] == best ? by_green_[k] : 255);
  return static_cast<uint8_t>(index);
}

uint8_t MATCHER::remember(uint32_t rgb) {
  ++searches_;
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

// The answers of the 512 colours of the cell at (r0, g0, b0) among the candidates (in index order,
// so the first of equals stays). Loops over the whole cell for one candidate at a time, so the
// compiler measures several colours at once.
void MATCHER::fill_block(int r0, int g0, int b0, const uint8_t* candidates, int count,
                         uint8_t* answers) const {
  int32_t best[CELL_COLOURS], index[CELL_COLOURS];
  std::fill(best, best + CELL_COLOURS, INT32_MAX);
  std::fill(index, index + CELL_COLOURS, 0);
  for (int c = 0; c < count; ++c) {
    const int k = candidates[c];
    const int32_t pr = pal_r_[k], pg = pal_g_[k], pb = pal_b_[k];
    for (int i = 0; i < CELL_COLOURS; ++i) {
      const int32_t r = r0 + (i & 7), dr = r - pr, dg = g0 + (i >> 3 & 7) - pg,
                    db = b0 + (i >> 6) - pb;
      const int32_t d = (1024 + r + pr) * dr * dr + 2048 * dg * dg + (1534 - r - pr) * db * db;
      const bool nearer = d < best[i];
      best[i] = nearer ? d : best[i];
      index[i] = nearer ? k : index[i];
    }
  }
  for (int i = 0; i < CELL_COLOURS; ++i) answers[i] = static_cast<uint8_t>(index[i]);
}

// An entry nearest to some colour of the cell is no farther from it than any entry's greatest
// distance over the cell, so its least distance over the cell is at most the smallest of those:
// every other entry is left out, and the entries left are measured on all 512 colours.
void MATCHER::classify(uint32_t cell) {
  const int32_t r0 = (cell & 31) << 3, g0 = (cell >> 5 & 31) << 3, b0 = (cell >> 10) << 3;
  int32_t low[256];
  int32_t cap = INT32_MAX;
  for (int k = 0; k < 256; ++k) {
    const int32_t pr = pal_r_[k], pg = pal_g_[k], pb = pal_b_[k];
    const int32_t nr = nearest_gap(r0, pr), ng = nearest_gap(g0, pg), nb = nearest_gap(b0, pb);
    const int32_t fr = farthest_gap(r0, pr), fg = farthest_gap(g0, pg), fb = farthest_gap(b0, pb);
    low[k] =
        (1024 + r0 + pr) * nr * nr + 2048 * ng * ng + (1527 - r0 - pr) * nb * nb;  // below 2^29
    cap = std::min(cap, (1031 + r0 + pr) * fr * fr + 2048 * fg * fg + (1534 - r0 - pr) * fb * fb);
  }
  uint8_t candidates[256];
  int count = 0;
  for (int k = 0; k < 256; ++k) {
    candidates[count] = static_cast<uint8_t>(k);
    count += low[k] <= cap;
  }
  uint8_t answers[CELL_COLOURS];
  if (count > 1) fill_block(r0, g0, b0, candidates, count, answers);
  if (count == 1 ||
      std::all_of(answers, answers + CELL_COLOURS, [&](uint8_t a) { return a == answers[0]; })) {
    cells_[cell] = count == 1 ? candidates[0] : answers[0];
    return;
  }
  const size_t n = blocks_.size() / CELL_COLOURS;
  blocks_.resize(CELL_COLOURS * (n + 1) +
                 4);  // a little past the last block, so 4-byte loads stay inside
  std::memcpy(blocks_.data() + CELL_COLOURS * n, answers, CELL_COLOURS);
  cells_[cell] = static_cast<uint16_t>(BLOCK | n);
}

inline uint8_t MATCHER::cell_lookup(uint32_t rgb) {
  const uint32_t cell = cell_of(rgb);
  for (;;) {
    const uint16_t v = cells_[cell];
    if (v < UNKNOWN) return static_cast<uint8_t>(v);
    if (v & BLOCK) return blocks_[static_cast<size_t>(v & ~BLOCK) * CELL_COLOURS + place_of(rgb)];
    classify(cell);
  }
}

uint8_t MATCHER::nearest(uint8_t r, uint8_t g, uint8_t b) {
  return lookup(static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 |
                static_cast<uint32_t>(b) << 16);
}

// Eight pixels at a time: their cells' entries gathered at once, then the blocks' answers where a
// cell has a block; no branch per pixel. False if a cell is not known yet (the caller looks the
// eight up one by one, which works the cells out).
__attribute__((target("avx2"))) bool MATCHER::match8(const uint8_t* rgba, uint8_t* out) const {
  const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rgba));
  const __m256i cell = _mm256_or_si256(
      _mm256_and_si256(_mm256_srli_epi32(x, 3), _mm256_set1_epi32(0x1F)),
      _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(x, 6), _mm256_set1_epi32(0x3E0)),
                      _mm256_and_si256(_mm256_srli_epi32(x, 9), _mm256_set1_epi32(0x7C00))));
  const __m256i opaque = _mm256_srai_epi32(x, 31);
  const __m256i v = _mm256_and_si256(
      _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(cells_.data()), cell, 2),
                       opaque),
      _mm256_set1_epi32(0xFFFF));
  if (!_mm256_testz_si256(v, _mm256_set1_epi32(UNKNOWN))) return false;
  const __m256i in_block = _mm256_srai_epi32(_mm256_slli_epi32(v, 16), 31);
  __m256i answer = v;
  if (!_mm256_testz_si256(in_block, in_block)) {
    const __m256i place = _mm256_or_si256(
        _mm256_and_si256(x, _mm256_set1_epi32(7)),
        _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(x, 5), _mm256_set1_epi32(0x38)),
                        _mm256_and_si256(_mm256_srli_epi32(x, 10), _mm256_set1_epi32(0x1C0))));
    const __m256i at = _mm256_or_si256(
        _mm256_slli_epi32(_mm256_and_si256(v, _mm256_set1_epi32(0x7FFF)), 9), place);
    answer = _mm256_mask_i32gather_epi32(v, reinterpret_cast<const int*>(blocks_.data()), at,
                                         in_block, 1);
  }
  const __m256i bytes = _mm256_shuffle_epi8(
      answer, _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8,
                               12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
  const uint32_t lo = static_cast<uint32_t>(_mm256_extract_epi32(bytes, 0));
  const uint32_t hi = static_cast<uint32_t>(_mm256_extract_epi32(bytes, 4));
  std::memcpy(out, &lo, 4);
  std::memcpy(out + 4, &hi, 4);
  return true;
}

void MATCHER::match_cells(const uint8_t* rgba, size_t count, uint8_t* out) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  size_t k = 0;
  if (avx2)
    for (; k + 8 <= count; k += 8)
      if (!match8(rgba + 4 * k, out + k))
        for (size_t j = k; j < k + 8; ++j) {
          const uint32_t p = pixel_word(rgba + 4 * j);
          out[j] = p < 0x80000000u ? 0 : cell_lookup(p & 0xFFFFFF);
        }
  for (; k < count; ++k) {
    const uint32_t p = pixel_word(rgba + 4 * k);
    out[k] = p < 0x80000000u ? 0 : cell_lookup(p & 0xFFFFFF);
  }
}

namespace match_detail {

namespace {

// Per mask of eight pixels: the lanes of its set bits, in order.
struct LANES {
  uint64_t of[256];
  constexpr LANES() : of() {
    for (int mask = 0; mask < 256; ++mask)
      for (int lane = 0, n = 0; lane < 8; ++lane)
        if (mask >> lane & 1) of[mask] |= static_cast<uint64_t>(lane) << (8 * n++);
  }
};
// Per mask of eight pixels: for each pixel, how many of its set bits are at or before it.
struct COUNTS {
  uint64_t of[256];
  constexpr COUNTS() : of() {
    for (int mask = 0; mask < 256; ++mask)
      for (int lane = 0, n = 0; lane < 8; ++lane) {
        n += mask >> lane & 1;
        of[mask] |= static_cast<uint64_t>(n) << (8 * lane);
      }
  }
};
constexpr LANES lanes;
constexpr COUNTS counts;

// Pixels from..to-1 (from a multiple of 8) one by one, pixel 0 counting as changed.
size_t changes_from(const uint8_t* rgba, size_t from, size_t to, uint8_t* masks, uint32_t* words,
                    size_t n) {
  for (size_t k = from; k < to; ++k) {
    const uint32_t p = pixel_word(rgba + 4 * k);
    const bool changed = k == 0 || p != pixel_word(rgba + 4 * k - 4);
    if (k % 8 == 0) masks[k / 8] = 0;
    masks[k / 8] = static_cast<uint8_t>(masks[k / 8] | changed << (k % 8));
    words[n] = p;
    n += changed;
  }
  return n;
}

}  // namespace

size_t changes_plain(const uint8_t* rgba, size_t count, uint8_t* masks, uint32_t* words) {
  return changes_from(rgba, 0, count, masks, words, 0);
}

// Eight pixels at a time against the eight before them; the changed ones are packed to the front
// of the vector and stored whole, so there is no branch per pixel.
__attribute__((target("avx2,popcnt"))) size_t changes_avx2(const uint8_t* rgba, size_t count,
                                                           uint8_t* masks, uint32_t* words) {
  size_t n = changes_from(rgba, 0, std::min<size_t>(count, 8), masks, words, 0), k = 8;
  for (; k + 8 <= count; k += 8) {
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rgba + 4 * k));
    const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rgba + 4 * k - 4));
    const unsigned same = static_cast<unsigned>(
        _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(here, before))));
    const unsigned mask = ~same & 0xFF;
    const __m256i order =
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&lanes.of[mask])));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + n),
                        _mm256_permutevar8x32_epi32(here, order));
    masks[k / 8] = static_cast<uint8_t>(mask);
    n += static_cast<size_t>(__builtin_popcount(mask));
  }
  return k < count ? changes_from(rgba, k, count, masks, words, n) : n;
}

void spread_plain(const uint8_t* masks, const uint8_t* answers, size_t count, uint8_t* out) {
  size_t n = 0;
  for (size_t k = 0; k < count; ++k) {
    n += masks[k / 8] >> (k % 8) & 1;
    out[k] = answers[n];
  }
}

// Eight pixels at a time: the answers from the last change before the group on, shuffled by the
// count of changes at or before each pixel.
__attribute__((target("ssse3,popcnt"))) void spread_ssse3(const uint8_t* masks,
                                                          const uint8_t* answers, size_t count,
                                                          uint8_t* out) {
  size_t n = 0, k = 0;
  for (; k + 8 <= count; k += 8) {
    const unsigned mask = masks[k / 8];
    const __m128i from = _mm_loadu_si128(reinterpret_cast<const __m128i*>(answers + n));
    const __m128i at = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&counts.of[mask]));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k), _mm_shuffle_epi8(from, at));
    n += static_cast<size_t>(__builtin_popcount(mask));
  }
  for (; k < count; ++k) {
    n += masks[k / 8] >> (k % 8) & 1;
    out[k] = answers[n];
  }
}

bool have_avx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  return avx2;
}

}  // namespace match_detail

// The answer for one pixel word, from a small table that stays in the first-level cache (filled
// from the colour cache), with no branch but the rare miss. A pixel with alpha below 128 looks up
// black, whose slots always hold its answer, and gives 0.
inline uint8_t MATCHER::answer(uint32_t p) {
  const uint32_t opaque = static_cast<uint32_t>(static_cast<int32_t>(p) >> 31);
  const uint32_t rgb = p & 0xFFFFFF & opaque;
  uint32_t& slot = front_[front_of(rgb)];
  if (__builtin_expect((slot >> 8) != rgb, 0)) slot = rgb << 8 | lookup(rgb);
  return static_cast<uint8_t>(slot & opaque);
}

// By pieces that stay in the first-level cache: the changes of colour found and packed, each
// looked up once, and the answers spread back over the pixels; no branch per pixel or per change.
void MATCHER::match_colours(const uint8_t* rgba, size_t count, uint8_t* out) {
  constexpr size_t PIECE = 2048;
  uint8_t masks[PIECE / 8];
  uint32_t words[PIECE + 8];
  uint8_t answers[PIECE + 17];
  const bool avx2 = match_detail::have_avx2();
  for (size_t start = 0; start < count; start += PIECE) {
    const uint8_t* px = rgba + 4 * start;
    const size_t size = std::min(PIECE, count - start);
    const size_t n = avx2 ? match_detail::changes_avx2(px, size, masks, words)
                          : match_detail::changes_plain(px, size, masks, words);
    for (size_t i = 0; i < n; ++i) answers[i + 1] = answer(words[i]);
    if (avx2)
      match_detail::spread_ssse3(masks, answers, size, out + start);
    else
      match_detail::spread_plain(masks, answers, size, out + start);
  }
}

// An image that was mostly new colours (a quarter of its pixels searched) moves the matcher to
// cells for good: a photo-like batch pays each cell once instead of each colour.
void MATCHER::match_pixels(const uint8_t* rgba, size_t count, uint8_t* out) {
  if (by_cells_) return match_cells(rgba, count, out);
  const size_t before = searches_;
  match_colours(rgba, count, out);
  by_cells_ = count >= 4096 && searches_ - before > count / 4;
}

}  // namespace imgx
