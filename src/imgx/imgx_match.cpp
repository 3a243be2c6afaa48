// Nearest palette colour by the "redmean" weighting, exact, ties to the lower index. Every answer
// comes from the few entries that can be nearest in the colour's part of the colour space: per box
// of 64 x 64 x 64 colours the entries that bounds on the distance over the whole box leave, per
// box of 32 x 32 x 32 those of its box of 64 that the same bounds leave for it, and so on down
// through cells of 16 to cells of 8, each worked out the first time it is asked for. Two ways to
// the answers:
// - by colour: a pixel equal to the one before it takes its answer; any other colour is looked up
//   in a table of the colours met last, and a colour not there is measured against its cell of
//   16's entries, eight at a time. The changes of colour are found eight pixels at a time and the
//   answers spread back the same way, so soft edges cost no mispredicted branches. Best while an
//   image has few colours.
// - by cell, for photo-like images: the first two images a matcher takes this way (up to 256K
//   pixels) measure each pixel against its cell of 16's entries; later ones go by cell of 8 x 8 x 8
//   colours, eight pixels at a time: a cell is one answer, a list of entries measured for each
//   colour, or (once asked for often) a block of its 512 answers. A cell asked for only a few
//   times keeps the list of its cell of 16, so scattered colours do not pay for working out cells.
//   A matcher takes this way for good once a piece of an image has brought mostly new colours (a
//   photo-like image or batch).
#include <immintrin.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "imgx.h"
#include "imgx_match.h"

namespace imgx {

namespace {

// A cell's entry in cells_: 0 before it is first asked for, else payload << 9 | count << 2 | kind.
// A list (its own, or for now its cell of 16's) is count packed entries from words_[payload]; a
// single cell's payload is its answer; a block's is its number in blocks_.
constexpr uint32_t OF_16 = 0, SINGLE = 1, LIST = 2, BLOCK = 3;
constexpr uint32_t MOST_LISTED = 127;  // longer lists become blocks at once
inline uint32_t cell_entry(uint32_t payload, uint32_t count, uint32_t kind) {
  return payload << 9 | count << 2 | kind;
}
// A cell asked for this often gets a list of its own, and then its block: measuring its 512
// colours once costs about what measuring this many colours against its list does.
constexpr uint16_t ASKED_FOR_LIST = 8;
constexpr uint16_t ASKED_FOR_BLOCK = 128;
constexpr int CELL_COLOURS = 512;
// The first two images by cells, up to 256K pixels, go by cells of 16 only.
constexpr int DIRECT_IMAGES = 2;
constexpr size_t DIRECT_PIXELS = 1u << 18;

// An entry packed as one word: red, green, blue and its index from the low byte up.
inline uint32_t packed(int32_t r, int32_t g, int32_t b, int32_t index) {
  return static_cast<uint32_t>(r | g << 8 | b << 16) | static_cast<uint32_t>(index) << 24;
}

// The table of colours met last: sets of two slots, the colour met last first, so two colours that
// share a set do not drive each other out. Multiplying mixes every bit of the colour into the top
// bits, so neighbouring colours of a gradient fall in different sets.
constexpr int SET_BITS = 14;
inline uint32_t set_of(uint32_t rgb) { return 2 * ((rgb * 0x9E3779B1u) >> (32 - SET_BITS)); }

inline uint32_t pixel_word(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// 0xBBGGRR to its cell of 8 (the top 5 bits of each channel) and to its place in the cell (the
// low 3); a cell of 8 to its cell of 16.
inline uint32_t cell_of(uint32_t rgb) {
  return (rgb >> 3 & 0x1F) | (rgb >> 6 & 0x3E0) | (rgb >> 9 & 0x7C00);
}
inline uint32_t place_of(uint32_t rgb) {
  return (rgb & 7) | (rgb >> 5 & 0x38) | (rgb >> 10 & 0x1C0);
}
inline uint32_t cell16_of(uint32_t cell) {
  return (cell & 31) >> 1 | ((cell >> 5 & 31) >> 1) << 4 | (cell >> 11) << 8;
}

inline int32_t distance_of(int32_t pr, int32_t pg, int32_t pb, int32_t r, int32_t g, int32_t b) {
  const int32_t dr = pr - r, dg = pg - g, db = pb - b, rs = pr + r;
  return (1024 + rs) * dr * dr + 2048 * dg * dg + (1534 - rs) * db * db;  // below 2^29
}

// Of n entries (channels r, g, b, in index order), the positions of those that can be nearest to
// some colour of the box of side size from (r0, g0, b0), in order, into keep; returns how many.
// An entry nearest somewhere in the box is no farther from that colour than any entry's greatest
// distance over the box, so its least distance over the box is at most the smallest of those.
// The red-dependent weights are bounded over the box's reds. Branch-free over contiguous arrays,
// so the compiler measures several entries at once.
__attribute__((always_inline)) inline int prune(const int32_t* r, const int32_t* g,
                                                const int32_t* b, int n, int32_t r0, int32_t g0,
                                                int32_t b0, int32_t size, uint8_t* keep) {
  int32_t low[256];
  int32_t cap = INT32_MAX;
  const int32_t last = size - 1;
  for (int k = 0; k < n; ++k) {
    const int32_t pr = r[k], pg = g[k], pb = b[k];
    const int32_t nr = std::max(0, std::max(r0 - pr, pr - r0 - last)),
                  ng = std::max(0, std::max(g0 - pg, pg - g0 - last)),
                  nb = std::max(0, std::max(b0 - pb, pb - b0 - last));
    const int32_t fr = std::max(pr - r0, r0 + last - pr), fg = std::max(pg - g0, g0 + last - pg),
                  fb = std::max(pb - b0, b0 + last - pb);
    low[k] = (1024 + r0 + pr) * nr * nr + 2048 * ng * ng + (1534 - last - r0 - pr) * nb * nb;
    cap = std::min(cap,
                   (1024 + last + r0 + pr) * fr * fr + 2048 * fg * fg + (1534 - r0 - pr) * fb * fb);
  }
  int count = 0;
  for (int k = 0; k < n; ++k) {
    keep[count] = static_cast<uint8_t>(k);
    count += low[k] <= cap;
  }
  return count;
}

// Per mask of eight lanes (entries, pixels): the lanes of its set bits, in order, a byte each.
struct LANE_BYTES {
  uint64_t of[256];
  constexpr LANE_BYTES() : of() {
    for (int mask = 0; mask < 256; ++mask)
      for (int lane = 0, n = 0; lane < 8; ++lane)
        if (mask >> lane & 1) of[mask] |= static_cast<uint64_t>(lane) << (8 * n++);
  }
};
constexpr LANE_BYTES lane_bytes;

// Over an axis from lo to lo + last, the least and the greatest distance to p, squared.
__attribute__((target("avx2"), always_inline)) inline __m256i nearest_gap2(__m256i lo, __m256i p,
                                                                           __m256i last) {
  const __m256i gap = _mm256_max_epi32(
      _mm256_setzero_si256(),
      _mm256_max_epi32(_mm256_sub_epi32(lo, p), _mm256_sub_epi32(_mm256_sub_epi32(p, lo), last)));
  return _mm256_mullo_epi32(gap, gap);
}
__attribute__((target("avx2"), always_inline)) inline __m256i farthest_gap2(__m256i lo, __m256i p,
                                                                            __m256i last) {
  const __m256i gap =
      _mm256_max_epi32(_mm256_sub_epi32(p, lo), _mm256_sub_epi32(_mm256_add_epi32(lo, last), p));
  return _mm256_mullo_epi32(gap, gap);
}

// As prune, eight entries at a time; the arrays hold a multiple of eight (their values past n are
// not looked at) and keep room for eight more than n.
__attribute__((target("avx2,popcnt"))) int prune_avx2(const int32_t* r, const int32_t* g,
                                                      const int32_t* b, int n, int32_t r0,
                                                      int32_t g0, int32_t b0, int32_t size,
                                                      uint8_t* keep) {
  alignas(32) int32_t low[256];
  const __m256i R0 = _mm256_set1_epi32(r0), G0 = _mm256_set1_epi32(g0), B0 = _mm256_set1_epi32(b0),
                LAST = _mm256_set1_epi32(size - 1),
                LANES = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i cap = _mm256_set1_epi32(INT32_MAX);
  for (int k = 0; k < n; k += 8) {
    const __m256i pr = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r + k)),
                  pg = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g + k)),
                  pb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + k));
    const __m256i rs = _mm256_add_epi32(R0, pr);
    const __m256i green = _mm256_slli_epi32(nearest_gap2(G0, pg, LAST), 11);
    const __m256i near = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_mullo_epi32(_mm256_add_epi32(rs, _mm256_set1_epi32(1024)),
                                            nearest_gap2(R0, pr, LAST)),
                         green),
        _mm256_mullo_epi32(_mm256_sub_epi32(_mm256_sub_epi32(_mm256_set1_epi32(1534), LAST), rs),
                           nearest_gap2(B0, pb, LAST)));
    const __m256i far = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_mullo_epi32(
                             _mm256_add_epi32(_mm256_add_epi32(rs, LAST), _mm256_set1_epi32(1024)),
                             farthest_gap2(R0, pr, LAST)),
                         _mm256_slli_epi32(farthest_gap2(G0, pg, LAST), 11)),
        _mm256_mullo_epi32(_mm256_sub_epi32(_mm256_set1_epi32(1534), rs),
                           farthest_gap2(B0, pb, LAST)));
    const __m256i valid = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - k), LANES);
    cap = _mm256_min_epi32(cap, _mm256_blendv_epi8(_mm256_set1_epi32(INT32_MAX), far, valid));
    _mm256_store_si256(reinterpret_cast<__m256i*>(low + k), near);
  }
  cap = _mm256_min_epi32(cap, _mm256_permute2x128_si256(cap, cap, 1));
  cap = _mm256_min_epi32(cap, _mm256_shuffle_epi32(cap, 0x4E));
  cap = _mm256_min_epi32(cap, _mm256_shuffle_epi32(cap, 0xB1));
  int count = 0;
  for (int k = 0; k < n; k += 8) {
    const __m256i above =
        _mm256_cmpgt_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(low + k)), cap);
    const unsigned mask = ~static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(above))) &
                          (n - k >= 8 ? 0xFFu : (1u << (n - k)) - 1);
    const uint64_t lanes = lane_bytes.of[mask] + static_cast<uint64_t>(k) * 0x0101010101010101u;
    std::memcpy(keep + count, &lanes, 8);
    count += __builtin_popcount(mask);
  }
  return count;
}

int pruned(const int32_t* r, const int32_t* g, const int32_t* b, int n, int32_t r0, int32_t g0,
           int32_t b0, int32_t size, uint8_t* keep) {
  return match_detail::have_avx2() ? prune_avx2(r, g, b, n, r0, g0, b0, size, keep)
                                   : prune(r, g, b, n, r0, g0, b0, size, keep);
}

// n packed entries to channels.
void unpack(const uint32_t* words, int n, int32_t* r, int32_t* g, int32_t* b) {
  for (int k = 0; k < n; ++k) {
    r[k] = static_cast<int32_t>(words[k] & 0xFF);
    g[k] = static_cast<int32_t>(words[k] >> 8 & 0xFF);
    b[k] = static_cast<int32_t>(words[k] >> 16 & 0xFF);
  }
}

// The redmean distances of eight colours to eight entries (lane by lane).
__attribute__((target("avx2"), always_inline)) inline __m256i distances(__m256i r, __m256i g,
                                                                        __m256i b, __m256i pr,
                                                                        __m256i pg, __m256i pb) {
  const __m256i dr = _mm256_sub_epi32(pr, r), dg = _mm256_sub_epi32(pg, g),
                db = _mm256_sub_epi32(pb, b), rs = _mm256_add_epi32(pr, r);
  return _mm256_add_epi32(
      _mm256_add_epi32(_mm256_mullo_epi32(_mm256_add_epi32(rs, _mm256_set1_epi32(1024)),
                                          _mm256_mullo_epi32(dr, dr)),
                       _mm256_slli_epi32(_mm256_mullo_epi32(dg, dg), 11)),
      _mm256_mullo_epi32(_mm256_sub_epi32(_mm256_set1_epi32(1534), rs),
                         _mm256_mullo_epi32(db, db)));
}

__attribute__((target("avx2"), always_inline)) inline __m256i byte_of(__m256i w, int shift) {
  return _mm256_and_si256(_mm256_srli_epi32(w, shift), _mm256_set1_epi32(0xFF));
}

// The nearest to (r, g, b) of count packed entries (a multiple of eight, in index order), first
// of equals: its index. Eight entries, the most common case, in one step: each lane's distance
// times eight plus its lane (below 2^32, as distances are below 2^29) orders them by distance,
// then position, so one least value gives the answer.
__attribute__((target("avx2"), always_inline)) inline uint8_t nearest_avx2(const uint32_t* words,
                                                                           int count, int r, int g,
                                                                           int b) {
  const __m256i R = _mm256_set1_epi32(r), G = _mm256_set1_epi32(g), B = _mm256_set1_epi32(b);
  __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words));
  __m256i best = distances(R, G, B, byte_of(w, 0), byte_of(w, 8), byte_of(w, 16)), at = w;
  for (int k = 8; k < count; k += 8) {
    w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + k));
    const __m256i d = distances(R, G, B, byte_of(w, 0), byte_of(w, 8), byte_of(w, 16));
    const __m256i nearer = _mm256_cmpgt_epi32(best, d);  // equals keep the earlier entry
    best = _mm256_blendv_epi8(best, d, nearer);
    at = _mm256_blendv_epi8(at, w, nearer);
  }
  if (count > 8) {
    // Lanes may now hold entries of different rounds: order equals by index instead.
    __m256i low = _mm256_min_epi32(best, _mm256_permute2x128_si256(best, best, 1));
    low = _mm256_min_epi32(low, _mm256_shuffle_epi32(low, 0x4E));
    low = _mm256_min_epi32(low, _mm256_shuffle_epi32(low, 0xB1));
    __m256i first = _mm256_blendv_epi8(_mm256_set1_epi32(256), _mm256_srli_epi32(at, 24),
                                       _mm256_cmpeq_epi32(best, low));
    first = _mm256_min_epi32(first, _mm256_permute2x128_si256(first, first, 1));
    first = _mm256_min_epi32(first, _mm256_shuffle_epi32(first, 0x4E));
    first = _mm256_min_epi32(first, _mm256_shuffle_epi32(first, 0xB1));
    return static_cast<uint8_t>(_mm256_cvtsi256_si32(first));
  }
  __m256i key =
      _mm256_or_si256(_mm256_slli_epi32(best, 3), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  key = _mm256_min_epu32(key, _mm256_permute2x128_si256(key, key, 1));
  key = _mm256_min_epu32(key, _mm256_shuffle_epi32(key, 0x4E));
  key = _mm256_min_epu32(key, _mm256_shuffle_epi32(key, 0xB1));
  return static_cast<uint8_t>(words[_mm256_cvtsi256_si32(key) & 7] >> 24);
}

uint8_t nearest_plain(const uint32_t* words, int count, int32_t r, int32_t g, int32_t b) {
  int32_t best = INT32_MAX;
  uint32_t at = 0;
  for (int k = 0; k < count; ++k) {
    const uint32_t w = words[k];
    const int32_t d =
        distance_of(static_cast<int32_t>(w & 0xFF), static_cast<int32_t>(w >> 8 & 0xFF),
                    static_cast<int32_t>(w >> 16 & 0xFF), r, g, b);
    at = d < best ? w >> 24 : at;
    best = std::min(best, d);
  }
  return static_cast<uint8_t>(at);
}

__attribute__((target("avx2"))) uint8_t nearest_vector(const uint32_t* words, int count, int r,
                                                       int g, int b) {
  return nearest_avx2(words, count, r, g, b);
}

uint8_t nearest_of(const uint32_t* words, int count, int32_t r, int32_t g, int32_t b) {
  return match_detail::have_avx2() ? nearest_vector(words, count, r, g, b)
                                   : nearest_plain(words, count, r, g, b);
}

}  // namespace

// The redmean distance on 8-bit values, scaled by 512 so that it stays an exact integer:
// (2 + rm/256) dr^2 + 4 dg^2 + (2 + (255 - rm)/256) db^2 with rm the mean of the two reds.
long MATCHER::distance(int r1, int g1, int b1, int r2, int g2, int b2) {
  const long dr = r1 - r2, dg = g1 - g2, db = b1 - b2;
  const long rs = r1 + r2;
  return (1024 + rs) * dr * dr + 2048 * dg * dg + (1534 - rs) * db * db;
}

// An entry of the same colour as an earlier one is never the answer (ties go to the lower index),
// so only the first of each colour takes part; and of the entries not allowed, none. Everything
// the matcher works out follows from the entries that take part, so a set without some costs
// nothing more per pixel.
MATCHER::MATCHER(const uint8_t* pal6, const ENTRIES& allowed)
    : supers_(64), boxes_(512), cells16_(4096) {
  palette_to8(pal6, rgb8_, 256);
  const ENTRIES taken = allowed.none() ? all_entries() : allowed;
  uint32_t order[256];  // colour << 8 | index, sorted: the first of each colour leads its run
  int n = 0;
  for (int k = 0; k < 256; ++k) {
    pal_r_[k] = rgb8_[3 * k];
    pal_g_[k] = rgb8_[3 * k + 1];
    pal_b_[k] = rgb8_[3 * k + 2];
    if (taken[k])
      order[n++] = (packed(pal_r_[k], pal_g_[k], pal_b_[k], 0) << 8) | static_cast<uint32_t>(k);
  }
  std::sort(order, order + n);
  bool live[256] = {};
  for (int k = 0; k < n; ++k)
    live[order[k] & 0xFF] = k == 0 || (order[k] >> 8) != (order[k - 1] >> 8);
  for (int k = 0; k < 256; ++k)
    if (live[k]) live_index_[lives_++] = static_cast<uint8_t>(k);
  direct_pixels_ = DIRECT_PIXELS;
  words_.reserve(1u << 18);                        // room for the cells of 16 of a typical palette
  front_.assign(2u << SET_BITS, search(0, 0, 0));  // an empty slot reads as black
}

// Of n entries (indices in order), those that can be nearest in the box of side size from
// (r0, g0, b0): into keep (indices), returns how many.
int MATCHER::narrow(const uint8_t* from, int n, int32_t r0, int32_t g0, int32_t b0, int32_t size,
                    uint8_t* keep) const {
  int32_t r[256], g[256], b[256];
  for (int k = 0; k < n; ++k)
    r[k] = pal_r_[from[k]], g[k] = pal_g_[from[k]], b[k] = pal_b_[from[k]];
  for (int k = n; k < ((n + 7) & ~7); ++k) r[k] = g[k] = b[k] = 0;  // eight at a time
  const int kept = pruned(r, g, b, n, r0, g0, b0, size, keep);
  for (int k = 0; k < kept; ++k) keep[k] = from[keep[k]];
  return kept;
}

// A box of 64's entries (side 64, 4 boxes an axis) from the whole palette, a box of 32's (8 an
// axis) from its box of 64's.
const MATCHER::SPAN& MATCHER::box(uint32_t at, uint32_t side) {
  SPAN& s = (side == 64 ? supers_ : boxes_)[at];
  if (s.count != 0) return s;
  const uint32_t bits = side == 64 ? 2 : 3, axis = (1u << bits) - 1;
  const uint32_t rc = at & axis, gc = at >> bits & axis, bc = at >> 2 * bits;
  const uint8_t* from = live_index_;
  int n = lives_;
  if (side == 32) {
    const SPAN& parent = box(rc >> 1 | (gc >> 1) << 2 | (bc >> 1) << 4, 64);
    from = box_pool_.data() + parent.first;
    n = static_cast<int>(parent.count);
  }
  uint8_t keep[256 + 8];
  const int kept = narrow(from, n, static_cast<int32_t>(rc * side), static_cast<int32_t>(gc * side),
                          static_cast<int32_t>(bc * side), static_cast<int32_t>(side), keep);
  s.first = static_cast<uint32_t>(box_pool_.size());
  s.count = static_cast<uint32_t>(kept);
  box_pool_.insert(box_pool_.end(), keep, keep + kept);
  return s;
}

// A cell of 16's entries from its box's, packed, padded to a multiple of eight with its last.
const MATCHER::SPAN& MATCHER::cell16(uint32_t at) {
  SPAN& s = cells16_[at];
  if (s.count != 0) return s;
  const uint32_t rc = at & 15, gc = at >> 4 & 15, bc = at >> 8;
  const SPAN& parent = box((rc >> 1) | (gc >> 1) << 3 | (bc >> 1) << 6, 32);
  uint8_t keep[256 + 8];
  const int kept = narrow(box_pool_.data() + parent.first, static_cast<int>(parent.count),
                          static_cast<int32_t>(rc << 4), static_cast<int32_t>(gc << 4),
                          static_cast<int32_t>(bc << 4), 16, keep);
  s.first = static_cast<uint32_t>(words_.size());
  s.count = static_cast<uint32_t>((kept + 7) & ~7);
  s.unique = static_cast<uint32_t>(kept);
  for (uint32_t k = 0; k < s.count; ++k) {
    const int j = keep[std::min<int>(static_cast<int>(k), kept - 1)];
    words_.push_back(packed(pal_r_[j], pal_g_[j], pal_b_[j], j));
  }
  return s;
}

uint8_t MATCHER::search(int r, int g, int b) {
  const SPAN& s = cell16(static_cast<uint32_t>(r >> 4 | (g >> 4) << 4 | (b >> 4) << 8));
  return nearest_of(&words_[s.first], static_cast<int>(s.count), r, g, b);
}

// The answers of the 512 colours of the cell from (r0, g0, b0) among count packed entries (in
// index order, so the first of equals stays). Loops over the whole cell for one entry at a time,
// so the compiler measures several colours at once.
void MATCHER::fill_block(int r0, int g0, int b0, const uint32_t* words, int count,
                         uint8_t* answers) const {
  int32_t best[CELL_COLOURS], index[CELL_COLOURS];
  std::fill(best, best + CELL_COLOURS, INT32_MAX);
  std::fill(index, index + CELL_COLOURS, 0);
  for (int c = 0; c < count; ++c) {
    if (c > 0 && words[c] == words[c - 1]) continue;  // a list's padding
    const int32_t pr = static_cast<int32_t>(words[c] & 0xFF),
                  pg = static_cast<int32_t>(words[c] >> 8 & 0xFF),
                  pb = static_cast<int32_t>(words[c] >> 16 & 0xFF),
                  k = static_cast<int32_t>(words[c] >> 24);
    for (int i = 0; i < CELL_COLOURS; ++i) {
      const int32_t d = distance_of(pr, pg, pb, r0 + (i & 7), g0 + (i >> 3 & 7), b0 + (i >> 6));
      const bool nearer = d < best[i];
      best[i] = nearer ? d : best[i];
      index[i] = nearer ? k : index[i];
    }
  }
  for (int i = 0; i < CELL_COLOURS; ++i) answers[i] = static_cast<uint8_t>(index[i]);
}

// A cell's 512 answers from count packed entries; a cell with one answer throughout keeps only
// that.
void MATCHER::make_block(uint32_t cell, const uint32_t* words, int count) {
  uint8_t answers[CELL_COLOURS];
  fill_block(static_cast<int>((cell & 31) << 3), static_cast<int>((cell >> 5 & 31) << 3),
             static_cast<int>((cell >> 10) << 3), words, count, answers);
  if (std::all_of(answers, answers + CELL_COLOURS, [&](uint8_t a) { return a == answers[0]; })) {
    cells_[cell] = cell_entry(answers[0], 0, SINGLE);
    return;
  }
  const size_t n = blocks_.size() / CELL_COLOURS;
  // A little past the last block, so 4-byte loads stay inside.
  blocks_.resize(CELL_COLOURS * (n + 1) + 4);
  std::memcpy(blocks_.data() + CELL_COLOURS * n, answers, CELL_COLOURS);
  cells_[cell] = cell_entry(static_cast<uint32_t>(n), 0, BLOCK);
}

// The entries that can be nearest in the cell of 8, from those of its cell of 16: one is the
// cell's answer, more its list.
void MATCHER::classify(uint32_t cell) {
  const SPAN& s = cell16(cell16_of(cell));
  int32_t r[256], g[256], b[256];
  unpack(&words_[s.first], static_cast<int>(s.count), r, g, b);
  uint8_t keep[256 + 8];
  const int unique =
      pruned(r, g, b, static_cast<int>(s.unique), static_cast<int32_t>((cell & 31) << 3),
             static_cast<int32_t>((cell >> 5 & 31) << 3), static_cast<int32_t>((cell >> 10) << 3),
             8, keep);
  uint32_t list[256];
  for (int c = 0; c < unique; ++c) list[c] = words_[s.first + keep[c]];
  if (unique <= 1) {  // never none: the entry of the least greatest distance is kept
    cells_[cell] = cell_entry(words_[s.first + (unique == 1 ? keep[0] : 0)] >> 24, 0, SINGLE);
    return;
  }
  // Padded with its last entry to a multiple of eight, so it is measured eight at a time.
  const int padded = (unique + 7) & ~7;
  std::fill(list + unique, list + padded, list[unique - 1]);
  if (padded > static_cast<int>(MOST_LISTED)) return make_block(cell, list, unique);
  cells_[cell] =
      cell_entry(static_cast<uint32_t>(words_.size()), static_cast<uint32_t>(padded), LIST);
  words_.insert(words_.end(), list, list + padded);
}

// A cell's entry, the first time it is asked for: its cell of 16's list.
inline uint32_t MATCHER::entry(uint32_t cell) {
  if (cells_[cell] == 0) {
    const SPAN& s = cell16(cell16_of(cell));
    if (s.count <= MOST_LISTED)
      cells_[cell] = cell_entry(s.first, s.count, OF_16);
    else
      classify(cell);
  }
  return cells_[cell];
}

// One more colour of the cell: often asked for, it gets a list of its own, then its block.
inline void MATCHER::asked(uint32_t cell) {
  const uint16_t n = ++asked_[cell];
  if (__builtin_expect(n != ASKED_FOR_LIST && n != ASKED_FOR_BLOCK, 1)) return;
  const uint32_t v = entry(cell);
  if ((v & 3) == OF_16) classify(cell);
  if ((cells_[cell] & 3) == LIST && n == ASKED_FOR_BLOCK)
    make_block(cell, &words_[cells_[cell] >> 9], static_cast<int>(cells_[cell] >> 2 & 127));
}

inline uint8_t MATCHER::cell_lookup(uint32_t rgb) {
  const uint32_t cell = cell_of(rgb);
  const uint32_t v = entry(cell);
  uint8_t answer;
  switch (v & 3) {
    case SINGLE: answer = static_cast<uint8_t>(v >> 9); break;
    case BLOCK: answer = blocks_[static_cast<size_t>(v >> 9) * CELL_COLOURS + place_of(rgb)]; break;
    default:
      answer = nearest_of(&words_[v >> 9], static_cast<int>(v >> 2 & 127),
                          static_cast<int32_t>(rgb & 0xFF), static_cast<int32_t>(rgb >> 8 & 0xFF),
                          static_cast<int32_t>(rgb >> 16));
  }
  asked(cell);
  return answer;
}

uint8_t MATCHER::nearest(uint8_t r, uint8_t g, uint8_t b) {
  return answer(static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 |
                static_cast<uint32_t>(b) << 16 | 0xFF000000u);
}

// Eight pixels at a time: their cells' entries gathered at once, then the blocks' answers; no
// branch per pixel. False if a cell has no answer or block yet (the caller looks the eight up one
// by one, measuring their lists).
__attribute__((target("avx2"))) bool MATCHER::match8(const uint8_t* rgba, uint8_t* out) {
  const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rgba));
  const __m256i opaque = _mm256_srai_epi32(x, 31);
  const __m256i rgb = _mm256_and_si256(x, _mm256_srli_epi32(opaque, 8));  // see below: black
  const __m256i cell = _mm256_or_si256(
      _mm256_and_si256(_mm256_srli_epi32(rgb, 3), _mm256_set1_epi32(0x1F)),
      _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(rgb, 6), _mm256_set1_epi32(0x3E0)),
                      _mm256_and_si256(_mm256_srli_epi32(rgb, 9), _mm256_set1_epi32(0x7C00))));
  // Eight loads rather than gathers: cheaper on some processors, and never dearer.
  alignas(32) uint32_t at[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(at), cell);
  const uint32_t* cells = cells_.data();
  const __m256i v =
      _mm256_setr_epi32(static_cast<int>(cells[at[0]]), static_cast<int>(cells[at[1]]),
                        static_cast<int>(cells[at[2]]), static_cast<int>(cells[at[3]]),
                        static_cast<int>(cells[at[4]]), static_cast<int>(cells[at[5]]),
                        static_cast<int>(cells[at[6]]), static_cast<int>(cells[at[7]]));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i kind = _mm256_and_si256(v, _mm256_set1_epi32(3));
  // Not yet asked for (0), or a list (its kind's low bit clear): looked up one by one.
  if (!_mm256_testz_si256(_mm256_cmpeq_epi32(_mm256_and_si256(kind, _mm256_set1_epi32(1)), zero),
                          _mm256_cmpeq_epi32(_mm256_and_si256(kind, _mm256_set1_epi32(1)), zero)))
    return false;
  const __m256i payload = _mm256_srli_epi32(v, 9);
  __m256i answer = payload;
  const __m256i in_block = _mm256_cmpeq_epi32(kind, _mm256_set1_epi32(BLOCK));
  if (!_mm256_testz_si256(in_block, in_block)) {
    const __m256i place = _mm256_or_si256(
        _mm256_and_si256(rgb, _mm256_set1_epi32(7)),
        _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(rgb, 5), _mm256_set1_epi32(0x38)),
                        _mm256_and_si256(_mm256_srli_epi32(rgb, 10), _mm256_set1_epi32(0x1C0))));
    _mm256_store_si256(reinterpret_cast<__m256i*>(at),
                       _mm256_and_si256(_mm256_or_si256(_mm256_slli_epi32(payload, 9), place),
                                        in_block));  // 0, always inside, for the others
    const uint8_t* blocks = blocks_.data();
    answer = _mm256_blendv_epi8(
        answer,
        _mm256_setr_epi32(blocks[at[0]], blocks[at[1]], blocks[at[2]], blocks[at[3]], blocks[at[4]],
                          blocks[at[5]], blocks[at[6]], blocks[at[7]]),
        in_block);
  }
  const __m256i bytes = _mm256_shuffle_epi8(
      _mm256_and_si256(answer, opaque),
      _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8, 12, -1,
                       -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
  const uint32_t lo = static_cast<uint32_t>(_mm256_extract_epi32(bytes, 0));
  const uint32_t hi = static_cast<uint32_t>(_mm256_extract_epi32(bytes, 4));
  std::memcpy(out, &lo, 4);
  std::memcpy(out + 4, &hi, 4);
  return true;
}

// Pixel by pixel against their cells of 16's entries, nothing counted or kept per cell of 8: for
// the first images by cells, whose cells of 8 are seldom asked for often enough to pay for
// their own lists.
__attribute__((target("avx2"))) void MATCHER::direct16(const uint8_t* rgba, size_t count,
                                                       uint8_t* out) {
  // Held here, as the stores to out could otherwise be taken to change them; working out a cell
  // may move the entries.
  const SPAN* cells = cells16_.data();
  const uint32_t* words = words_.data();
  for (size_t k = 0; k < count; ++k) {
    const uint32_t p = pixel_word(rgba + 4 * k);
    const uint32_t opaque = static_cast<uint32_t>(static_cast<int32_t>(p) >> 31);
    const uint32_t rgb = p & 0xFFFFFF & opaque;
    const uint32_t at = (rgb >> 4 & 15) | (rgb >> 8 & 0xF0) | (rgb >> 12 & 0xF00);
    if (__builtin_expect(cells[at].count == 0, 0)) {
      cell16(at);
      words = words_.data();
    }
    out[k] = static_cast<uint8_t>(
        nearest_avx2(words + cells[at].first, static_cast<int>(cells[at].count),
                     static_cast<int>(rgb & 0xFF), static_cast<int>(rgb >> 8 & 0xFF),
                     static_cast<int>(rgb >> 16)) &
        opaque);
  }
}

// One pixel by its cell; alpha below 128 gives 0.
inline uint8_t MATCHER::cell_answer(const uint8_t* pixel) {
  const uint32_t p = pixel_word(pixel);
  return p < 0x80000000u ? 0 : cell_lookup(p & 0xFFFFFF);
}

// Eight pixels at a time: all at once where their cells have answers or blocks, else one by one;
// after a group that had to go one by one the next few go so at once (a new image's cells are
// mostly lists at first). The first images by cells go by cells of 16 only.
void MATCHER::match_cells(const uint8_t* rgba, size_t count, uint8_t* out) {
  size_t k = 0;
  if (match_detail::have_avx2() && images_by_cells_++ < DIRECT_IMAGES && direct_pixels_ > 0) {
    const size_t n = std::min(count, direct_pixels_);
    direct16(rgba, n, out);
    direct_pixels_ -= n;
    k = n;
  }
  if (k < count && cells_.empty()) {  // made when first needed: a single image seldom does
    cells_.assign(1u << 15, 0);
    asked_.assign(1u << 15, 0);
    classify(0);  // black, which transparent pixels look up
  }
  if (match_detail::have_avx2()) {
    int skip = 0;
    for (; k + 8 <= count; k += 8) {
      if (skip == 0 && match8(rgba + 4 * k, out + k)) continue;
      skip = skip == 0 ? 7 : skip - 1;
      for (size_t j = k; j < k + 8; ++j) out[j] = cell_answer(rgba + 4 * j);
    }
  }
  for (; k < count; ++k) out[k] = cell_answer(rgba + 4 * k);
}

// The answer for one pixel word, from the table of colours met last (kept in the first-level
// cache), with no branch but the rare miss. A pixel with alpha below 128 looks up black, whose
// slots always hold its answer, and gives 0.
inline uint8_t MATCHER::answer(uint32_t p) {
  const uint32_t opaque = static_cast<uint32_t>(static_cast<int32_t>(p) >> 31);
  const uint32_t rgb = p & 0xFFFFFF & opaque;
  uint32_t* set = front_.data() + set_of(rgb);
  if (__builtin_expect((set[0] >> 8) != rgb, 0)) {
    const uint32_t other = set[1];
    set[1] = set[0];
    if ((other >> 8) == rgb) {
      set[0] = other;
    } else {
      ++searches_;
      set[0] = rgb << 8 | search(rgb & 0xFF, rgb >> 8 & 0xFF, rgb >> 16);
    }
  }
  return static_cast<uint8_t>(set[0] & opaque);
}

// The answers of count pixel words, eight at a time from the table of colours met last; a group
// with a colour not there is looked up one by one.
__attribute__((target("avx2"))) void MATCHER::answers_avx2(const uint32_t* words, size_t count,
                                                           uint8_t* out) {
  const __m256i pack =
      _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8, 12, -1,
                       -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const int* front = reinterpret_cast<const int*>(front_.data());
  size_t k = 0;
  for (; k + 8 <= count; k += 8) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + k));
    const __m256i opaque = _mm256_srai_epi32(p, 31);
    const __m256i rgb = _mm256_and_si256(p, _mm256_srli_epi32(opaque, 8));
    const __m256i set = _mm256_slli_epi32(
        _mm256_srli_epi32(_mm256_mullo_epi32(rgb, _mm256_set1_epi32(static_cast<int>(0x9E3779B1u))),
                          32 - SET_BITS),
        1);
    // Eight loads: cheaper than a gather on some processors, and never dearer.
    alignas(32) uint32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), set);
    const __m256i slot = _mm256_setr_epi32(front[at[0]], front[at[1]], front[at[2]], front[at[3]],
                                           front[at[4]], front[at[5]], front[at[6]], front[at[7]]);
    const __m256i hit = _mm256_cmpeq_epi32(_mm256_srli_epi32(slot, 8), rgb);
    if (_mm256_movemask_epi8(hit) != -1) {
      for (size_t j = k; j < k + 8; ++j) out[j] = answer(words[j]);
      continue;
    }
    const __m256i bytes = _mm256_shuffle_epi8(_mm256_and_si256(slot, opaque), pack);
    const uint32_t lo = static_cast<uint32_t>(_mm256_extract_epi32(bytes, 0));
    const uint32_t hi = static_cast<uint32_t>(_mm256_extract_epi32(bytes, 4));
    std::memcpy(out + k, &lo, 4);
    std::memcpy(out + k + 4, &hi, 4);
  }
  for (; k < count; ++k) out[k] = answer(words[k]);
}

// By pieces that stay in the processor's caches: the changes of colour found and packed, each
// looked up once, and the answers spread back over the pixels; no branch per pixel or per change.
void MATCHER::match_colours(const uint8_t* rgba, size_t count, uint8_t* out) {
  constexpr size_t PIECE = 8192;
  uint8_t masks[PIECE / 8];
  uint32_t words[PIECE + 8];
  uint8_t answers[PIECE + 17];
  const bool avx2 = match_detail::have_avx2();
  for (size_t start = 0; start < count; start += PIECE) {
    const uint8_t* px = rgba + 4 * start;
    const size_t size = std::min(PIECE, count - start);
    const size_t n = avx2 ? match_detail::changes_avx2(px, size, masks, words)
                          : match_detail::changes_plain(px, size, masks, words);
    if (avx2) {
      answers_avx2(words, n, answers + 1);
      match_detail::spread_ssse3(masks, answers, size, out + start);
    } else {
      for (size_t i = 0; i < n; ++i) answers[i + 1] = answer(words[i]);
      match_detail::spread_plain(masks, answers, size, out + start);
    }
  }
}

// By colour until a piece of an image brings mostly new colours (a quarter of its pixels
// searched); from then on, and for good, by cells.
void MATCHER::match_pixels(const uint8_t* rgba, size_t count, uint8_t* out) {
  constexpr size_t FIRST_PIECE = 1024, PIECE = 8192;  // a photo-like image is seen early
  size_t k = 0;
  while (!by_cells_ && k < count) {
    const size_t size = std::min(k == 0 ? FIRST_PIECE : PIECE, count - k), before = searches_;
    match_colours(rgba + 4 * k, size, out + k);
    k += size;
    if (size >= FIRST_PIECE && searches_ - before > size / 4) {
      by_cells_ = true;
    }
  }
  if (k < count) match_cells(rgba + 4 * k, count - k, out + k);
}

namespace match_detail {

namespace {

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
__attribute__((target("avx2,popcnt"), always_inline)) inline unsigned changed_of(
    const uint8_t* rgba, size_t k, __m256i* here) {
  *here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rgba + 4 * k));
  const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rgba + 4 * k - 4));
  return ~static_cast<unsigned>(
             _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(*here, before)))) &
         0xFF;
}
__attribute__((target("avx2"), always_inline)) inline void pack_changed(__m256i here, unsigned mask,
                                                                        uint32_t* to) {
  const __m256i order =
      _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&lane_bytes.of[mask])));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm256_permutevar8x32_epi32(here, order));
}

__attribute__((target("avx2,popcnt"))) size_t changes_avx2(const uint8_t* rgba, size_t count,
                                                           uint8_t* masks, uint32_t* words) {
  size_t n = changes_from(rgba, 0, std::min<size_t>(count, 8), masks, words, 0), k = 8;
  // Two groups a turn: the second's place follows from the first's count, not from the turn
  // before, so the turns overlap more.
  for (; k + 16 <= count; k += 16) {
    __m256i here0, here1;
    const unsigned mask0 = changed_of(rgba, k, &here0), mask1 = changed_of(rgba, k + 8, &here1);
    const size_t n0 = static_cast<size_t>(__builtin_popcount(mask0));
    pack_changed(here0, mask0, words + n);
    pack_changed(here1, mask1, words + n + n0);
    masks[k / 8] = static_cast<uint8_t>(mask0);
    masks[k / 8 + 1] = static_cast<uint8_t>(mask1);
    n += n0 + static_cast<size_t>(__builtin_popcount(mask1));
  }
  for (; k + 8 <= count; k += 8) {
    __m256i here;
    const unsigned mask = changed_of(rgba, k, &here);
    pack_changed(here, mask, words + n);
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
// A group's eight answers from the answers of its changes on (from).
__attribute__((target("ssse3"), always_inline)) inline void spread8(unsigned mask,
                                                                    const uint8_t* from,
                                                                    uint8_t* out) {
  const __m128i at = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&counts.of[mask]));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out),
                   _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)), at));
}

__attribute__((target("ssse3,popcnt"))) void spread_ssse3(const uint8_t* masks,
                                                          const uint8_t* answers, size_t count,
                                                          uint8_t* out) {
  size_t n = 0, k = 0;
  for (; k + 16 <= count; k += 16) {  // two groups a turn, as in changes_avx2
    const size_t n0 = static_cast<size_t>(__builtin_popcount(masks[k / 8]));
    spread8(masks[k / 8], answers + n, out + k);
    spread8(masks[k / 8 + 1], answers + n + n0, out + k + 8);
    n += n0 + static_cast<size_t>(__builtin_popcount(masks[k / 8 + 1]));
  }
  for (; k + 8 <= count; k += 8) {
    spread8(masks[k / 8], answers + n, out + k);
    n += static_cast<size_t>(__builtin_popcount(masks[k / 8]));
  }
  for (; k < count; ++k) {
    n += masks[k / 8] >> (k % 8) & 1;
    out[k] = answers[n];
  }
}

namespace {
bool vector_ways = true;
}

bool have_avx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  return avx2 && vector_ways;
}

void use_vector_ways(bool on) { vector_ways = on; }

}  // namespace match_detail

}  // namespace imgx
