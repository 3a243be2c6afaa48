// Planar bitmaps (width in columns of 4 pixels, height, then the four planes) drawn onto and
// captured from the linear pages, and their conversion to and from linear bitmaps. Bitmaps are
// converted a row at a time, cut to the screen once per call.
#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "machine_state.h"
#include "xlib.h"

using machine::kHeight;
using machine::kWidth;
using namespace machine::detail;

namespace {

#if defined(__SSE2__)
// Sixteen columns of the four planes as 64 pixels: four registers of four columns each, a
// column being the word (a, b, c, d) of its bytes in the four planes given.
struct Columns16 {
  __m128i v[4];
};
inline Columns16 interleave16(const uint8_t* a, const uint8_t* b, const uint8_t* c,
                              const uint8_t* d) {
  const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
  const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
  const __m128i pc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
  const __m128i pd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
  const __m128i ab_lo = _mm_unpacklo_epi8(pa, pb), ab_hi = _mm_unpackhi_epi8(pa, pb);
  const __m128i cd_lo = _mm_unpacklo_epi8(pc, pd), cd_hi = _mm_unpackhi_epi8(pc, pd);
  return Columns16{{_mm_unpacklo_epi16(ab_lo, cd_lo), _mm_unpackhi_epi16(ab_lo, cd_lo),
                    _mm_unpacklo_epi16(ab_hi, cd_hi), _mm_unpackhi_epi16(ab_hi, cd_hi)}};
}
#endif

// Interleaves n columns of the four planes into 4 * n linear pixels: column k of plane q is
// pixel 4 * k + q. The planes lie `plane` bytes apart.
void planes_to_row(const uint8_t* src, size_t plane, int n, uint8_t* out) {
  const uint8_t *p0 = src, *p1 = src + plane, *p2 = src + 2 * plane, *p3 = src + 3 * plane;
  int k = 0;
#if defined(__SSE2__)
  // Blocks of 16 columns; the last block overlaps the one before, writing the same pixels again.
  auto block = [&](int at) {
    const Columns16 c = interleave16(p0 + at, p1 + at, p2 + at, p3 + at);
    for (int i = 0; i < 4; ++i)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * at + 16 * i), c.v[i]);
  };
  if (n >= 16) {
    for (; k + 16 <= n; k += 16) block(k);
    if (k < n) block(n - 16);
    return;
  }
#endif
  for (; k < n; ++k) {
    out[4 * k] = p0[k];
    out[4 * k + 1] = p1[k];
    out[4 * k + 2] = p2[k];
    out[4 * k + 3] = p3[k];
  }
}

// The same mirrored: the 4 * n pixels end before `end`, pixel 0 last (column k of plane q at
// end[-1 - (4 * k + q)]).
void planes_to_row_mirrored(const uint8_t* src, size_t plane, int n, uint8_t* end) {
  const uint8_t *p0 = src, *p1 = src + plane, *p2 = src + 2 * plane, *p3 = src + 3 * plane;
  int k = 0;
#if defined(__SSE2__)
  // Columns as words of (plane 3, 2, 1, 0), each register's four columns then reversed.
  auto block = [&](int at) {
    const Columns16 c = interleave16(p3 + at, p2 + at, p1 + at, p0 + at);
    for (int i = 0; i < 4; ++i)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(end - 4 * at - 16 * (i + 1)),
                       _mm_shuffle_epi32(c.v[i], 0x1B));
  };
  if (n >= 16) {
    for (; k + 16 <= n; k += 16) block(k);
    if (k < n) block(n - 16);
    return;
  }
#endif
  for (; k < n; ++k) {
    uint8_t* o = end - 4 * (k + 1);
    o[0] = p3[k];
    o[1] = p2[k];
    o[2] = p1[k];
    o[3] = p0[k];
  }
}

// The reverse: 4 * n linear pixels into n columns of each plane.
void row_to_planes(const uint8_t* in, int n, uint8_t* dst, size_t plane) {
  for (int q = 0; q < 4; ++q) {
    uint8_t* d = dst + q * plane;
    for (int k = 0; k < n; ++k) d[k] = in[4 * k + q];
  }
}

// n bytes from src to dst. Bitmap rows are short, where a string move's start-up (what the
// compiler makes of a memcpy here) costs more than the copy.
void copy_row(uint8_t* dst, const uint8_t* src, int n) {
#if defined(__SSE2__)
  if (n >= 16) {
    for (int i = 0; i + 16 < n; i += 16)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + n - 16),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + n - 16)));
    return;
  }
#endif
  std::memcpy(dst, src, static_cast<size_t>(n));
}

// src where it is not 0, else under; 16 at a time as copy_row, the last 16 overlapping.
void copy_row_under(uint8_t* dst, const uint8_t* src, const uint8_t* under, int n) {
#if defined(__SSE2__)
  if (n >= 16) {
    const __m128i zero = _mm_setzero_si128();
    auto put16 = [&](int i) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(under + i));
      const __m128i clear = _mm_cmpeq_epi8(a, zero);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                       _mm_or_si128(a, _mm_and_si128(clear, b)));
    };
    for (int i = 0; i + 16 < n; i += 16) put16(i);
    put16(n - 16);
    return;
  }
#endif
  for (int i = 0; i < n; ++i) dst[i] = src[i] != 0 ? src[i] : under[i];
}

// Pixels of colour 0 leave the target as it is.
void put_masked(uint8_t* dst, const uint8_t* src, int n) {
  for (int i = 0; i < n; ++i) dst[i] = src[i] != 0 ? src[i] : dst[i];
}

// step +1 draws left to right from x; -1 mirrors, x being the right-most column.
void draw(int x, int y, unsigned page, const uint8_t* pbm, bool masked, int step) {
  if (pbm == nullptr) return;
  const int bw = pbm[0], h = pbm[1], w = 4 * bw;
  const size_t plane = static_cast<size_t>(bw) * h;
  // The bitmap's rows [r0, r1) and columns [c0, c1) that land on the screen. Coordinates far off
  // the screen are brought near it first, so that nothing below overflows.
  const long long lx = x, ly = y;
  const int r0 = static_cast<int>(std::clamp(-ly, 0LL, static_cast<long long>(h)));
  const int r1 = static_cast<int>(std::clamp(kHeight - ly, 0LL, static_cast<long long>(h)));
  const long long first = step > 0 ? -lx : lx - (kWidth - 1), end = step > 0 ? kWidth - lx : lx + 1;
  const int c0 = static_cast<int>(std::clamp(first, 0LL, static_cast<long long>(w)));
  const int c1 = static_cast<int>(std::clamp(end, 0LL, static_cast<long long>(w)));
  if (r0 < r1 && c0 < c1) {
    uint8_t* p = page_ptr(page);
    // The visible part of a row, in screen order, is n pixels from line + from, landing at
    // screen column to; line holds the row's whole columns of 4 around it (mirrored: pixel c
    // at line[w - 1 - c]).
    const int k0 = c0 / 4, k1 = (c1 + 3) / 4, n = c1 - c0;
    const int from = step > 0 ? c0 : w - c1, to = step > 0 ? x + c0 : x - c1 + 1;
    const bool direct = !masked && n == w;
    uint8_t line[4 * 255];
    for (int r = r0; r < r1; ++r) {
      const uint8_t* src = pbm + 2 + static_cast<size_t>(r) * bw + k0;
      uint8_t* row = p + (y + r) * kWidth;
      if (step > 0)
        planes_to_row(src, plane, k1 - k0, direct ? row + x : line + 4 * k0);
      else
        planes_to_row_mirrored(src, plane, k1 - k0, direct ? row + x + 1 : line + w - 4 * k0);
      if (direct) continue;
      if (masked)
        put_masked(row + to, line + from, n);
      else
        std::memcpy(row + to, line + from, n);
    }
  }
  mark_write(page);
}

}  // namespace

void x_put_pbm(int x, int y, unsigned page, const uint8_t* pbm) { draw(x, y, page, pbm, false, 1); }

void x_put_masked_pbm(int x, int y, unsigned page, const uint8_t* pbm) {
  draw(x, y, page, pbm, true, 1);
}

void x_flip_pbm(int x, int y, unsigned page, const uint8_t* pbm, int orientation) {
  draw(x, y, page, pbm, false, orientation != 0 ? -1 : 1);
}

void x_flip_masked_pbm(int x, int y, unsigned page, const uint8_t* pbm, int orientation) {
  draw(x, y, page, pbm, true, orientation != 0 ? -1 : 1);
}

void x_get_pbm(int x, int y, unsigned bw, unsigned bh, unsigned page, uint8_t* pbm) {
  if (pbm == nullptr) return;
  // The header holds one byte each; a larger request is captured as far as the header can say.
  if (bw > 255) bw = 255;
  if (bh > 255) bh = 255;
  pbm[0] = static_cast<uint8_t>(bw);
  pbm[1] = static_cast<uint8_t>(bh);
  const uint8_t* p = page_ptr(page);
  const int cols = static_cast<int>(bw), h = static_cast<int>(bh), w = 4 * cols;
  const size_t plane = static_cast<size_t>(cols) * h;
  // The row's pixels on the screen, [c0, c1); the others read as 0.
  const long long lx = x;
  const int c0 = static_cast<int>(std::clamp(-lx, 0LL, static_cast<long long>(w)));
  const int c1 = static_cast<int>(
      std::clamp(kWidth - lx, static_cast<long long>(c0), static_cast<long long>(w)));
  uint8_t line[4 * 255];
  for (int r = 0; r < h; ++r) {
    const long long sy = static_cast<long long>(y) + r;
    std::memset(line, 0, w);
    if (sy >= 0 && sy < kHeight && c0 < c1)
      std::memcpy(line + c0, p + sy * kWidth + x + c0, c1 - c0);
    row_to_planes(line, cols, pbm + 2 + static_cast<size_t>(r) * cols, plane);
  }
}

int x_pbm_to_bm(const uint8_t* pbm, uint8_t* bm) {
  if (pbm == nullptr || bm == nullptr) return -1;
  const int bw = pbm[0], w = 4 * bw, h = pbm[1];
  if (w >= 256) return -1;
  bm[0] = static_cast<uint8_t>(w);
  bm[1] = static_cast<uint8_t>(h);
  const size_t plane = static_cast<size_t>(bw) * h;
  for (int r = 0; r < h; ++r)
    planes_to_row(pbm + 2 + static_cast<size_t>(r) * bw, plane, bw, bm + 2 + r * w);
  return 0;
}

int x_bm_to_pbm(const uint8_t* bm, uint8_t* pbm) {
  if (pbm == nullptr || bm == nullptr) return -1;
  const int w = bm[0], h = bm[1];
  if (w % 4 != 0) return -1;
  const int bw = w / 4;
  pbm[0] = static_cast<uint8_t>(bw);
  pbm[1] = static_cast<uint8_t>(h);
  const size_t plane = static_cast<size_t>(bw) * h;
  for (int r = 0; r < h; ++r)
    row_to_planes(bm + 2 + r * w, bw, pbm + 2 + static_cast<size_t>(r) * bw, plane);
  return 0;
}

namespace {

// The rows [r0, r1) and columns [c0, c1) of a w x h image at (x, y) that land on the screen.
struct ON_SCREEN {
  int r0, r1, c0, c1;
  ON_SCREEN(int x, int y, int w, int h) {
    const long long lx = x, ly = y;
    r0 = static_cast<int>(std::clamp(-ly, 0LL, static_cast<long long>(h)));
    r1 = static_cast<int>(std::clamp(kHeight - ly, 0LL, static_cast<long long>(h)));
    c0 = static_cast<int>(std::clamp(-lx, 0LL, static_cast<long long>(w)));
    c1 = static_cast<int>(std::clamp(kWidth - lx, 0LL, static_cast<long long>(w)));
  }
  bool empty() const { return r0 >= r1 || c0 >= c1; }
};

}  // namespace

void x_put_rows(int x, int y, unsigned page, const uint8_t* pixels, int stride, int w, int h) {
  if (pixels == nullptr || w <= 0 || h <= 0) return;
  const ON_SCREEN s(x, y, w, h);
  if (!s.empty()) {
    uint8_t* p = page_ptr(page);
    for (int r = s.r0; r < s.r1; ++r)
      copy_row(p + (y + r) * kWidth + x + s.c0, pixels + static_cast<ptrdiff_t>(r) * stride + s.c0,
               s.c1 - s.c0);
  }
  mark_write(page);
}

void x_put_rows_under(int x, int y, unsigned page, const uint8_t* pixels, int stride,
                      const uint8_t* under, int under_stride, int w, int h) {
  if (under == nullptr) {
    x_put_rows(x, y, page, pixels, stride, w, h);
    return;
  }
  if (pixels == nullptr || w <= 0 || h <= 0) return;
  const ON_SCREEN s(x, y, w, h);
  if (!s.empty()) {
    uint8_t* p = page_ptr(page);
    for (int r = s.r0; r < s.r1; ++r)
      copy_row_under(p + (y + r) * kWidth + x + s.c0,
                     pixels + static_cast<ptrdiff_t>(r) * stride + s.c0,
                     under + static_cast<ptrdiff_t>(r) * under_stride + s.c0, s.c1 - s.c0);
  }
  mark_write(page);
}
