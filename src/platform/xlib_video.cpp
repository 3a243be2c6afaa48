// Video memory, pages, palette, clipping and the drawing primitives of the graphics kit.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "machine_state.h"
#include "xlib.h"

using machine::kHeight;
using machine::kWidth;
using namespace machine::detail;

int ScrnPhysicalPixelWidth = kWidth;
int ScrnPhysicalHeight = kHeight;
int ScrnLogicalPixelWidth = kWidth;
int ScrnLogicalByteWidth = kWidth / 4;

unsigned VisiblePageOffs = 0;
unsigned HiddenPageOffs = kPlaneBytesPerPage;

int LeftClip = 0, TopClip = 0, RightClip = kWidth / 4, BottomClip = kHeight;

namespace machine {
namespace detail {

void reset_video() {
  VisiblePageOffs = 0;
  HiddenPageOffs = kPlaneBytesPerPage;
  LeftClip = 0;
  TopClip = 0;
  RightClip = kWidth / 4;
  BottomClip = kHeight;
  st().visible_dirty = true;
}

}  // namespace detail
}  // namespace machine

namespace {

bool on_screen(int x, int y) { return x >= 0 && x < kWidth && y >= 0 && y < kHeight; }

// n bytes of v. Most rows the kit fills are short, where a call or a string instruction costs
// more than the fill; these plain stores overlap at the end instead of looping over the rest.
void fill_row(uint8_t* d, uint8_t v, int n) {
  if (n >= 128) {
    std::memset(d, v, n);
  } else if (n >= 16) {
#if defined(__SSE2__)
    const __m128i w = _mm_set1_epi8(static_cast<char>(v));
    for (int i = 0; i + 16 < n; i += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), w);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + n - 16), w);
#else
    std::memset(d, v, n);
#endif
  } else if (n >= 8) {
    const uint64_t w = 0x0101010101010101ULL * v;
    std::memcpy(d, &w, 8);
    std::memcpy(d + n - 8, &w, 8);
  } else if (n >= 4) {
    const uint32_t w = 0x01010101u * v;
    std::memcpy(d, &w, 4);
    std::memcpy(d + n - 4, &w, 4);
  } else {
    for (int i = 0; i < n; ++i) d[i] = v;
  }
}

// Fills the inclusive rectangle after cutting it to the inclusive bounds.
void fill(int x0, int y0, int x1, int y1, unsigned page, int color, int bx0, int by0, int bx1,
          int by1) {
  x0 = std::max({x0, bx0, 0});
  y0 = std::max({y0, by0, 0});
  x1 = std::min({x1, bx1, kWidth - 1});
  y1 = std::min({y1, by1, kHeight - 1});
  if (x0 > x1 || y0 > y1) return;
  uint8_t* p = page_ptr(page);
  const uint8_t v = static_cast<uint8_t>(color);
  const int n = x1 - x0 + 1;
  uint8_t* d = p + y0 * kWidth + x0;
  if (x0 == 0 && x1 == kWidth - 1) {  // whole rows are one run of memory
    std::memset(d, v, static_cast<size_t>(y1 - y0 + 1) * kWidth);
  } else if (n >= 4 && n <= 8) {  // the small boxes (swatches, marks) without a call a row
    const uint32_t w = 0x01010101u * v;
    for (int y = y0; y <= y1; ++y, d += kWidth) {
      std::memcpy(d, &w, 4);
      std::memcpy(d + n - 4, &w, 4);
    }
  } else {
    for (int y = y0; y <= y1; ++y, d += kWidth) fill_row(d, v, n);
  }
  mark_write(page);
}

}  // namespace

int x_set_mode(int /*mode*/, int /*logical_width*/) {
  State& s = st();
  std::memset(s.vram, 0, sizeof s.vram);
  reset_video();
  s.text_mode = 0;
  mark_write(VisiblePageOffs);
  return kWidth;
}

void x_set_doublebuffer(int /*page_height*/) {
  VisiblePageOffs = 0;
  HiddenPageOffs = kPlaneBytesPerPage;
  mark_visible_changed();
}

void x_page_flip(int /*x*/, int /*y*/) {
  std::swap(VisiblePageOffs, HiddenPageOffs);
  mark_visible_changed();
  machine::pump();
}

void x_text_mode() {
  State& s = st();
  s.text_mode = 1;
  s.backend->text_mode();
}

void x_put_pal_raw(const uint8_t* pal, int count, int start) {
  if (pal == nullptr) return;
  State& s = st();
  for (int i = 0; i < count; ++i) {
    const int entry = start + i;
    if (entry < 0 || entry > 255) continue;
    for (int k = 0; k < 3; ++k) s.pal[entry * 3 + k] = pal[i * 3 + k] & 63;
  }
  mark_visible_changed();
}

void x_get_pal_raw(uint8_t* pal, int count, int start) {
  if (pal == nullptr) return;
  const State& s = st();
  for (int i = 0; i < count; ++i) {
    const int entry = start + i;
    for (int k = 0; k < 3; ++k)
      pal[i * 3 + k] = entry >= 0 && entry <= 255 ? s.pal[entry * 3 + k] : 0;
  }
}

void x_set_cliprect(int left, int top, int right, int bottom) {
  LeftClip = left;
  TopClip = top;
  RightClip = right;
  BottomClip = bottom;
}

void x_rect_fill(int x0, int y0, int x1, int y1, unsigned page, int color) {
  fill(x0, y0, x1, y1, page, color, 0, 0, kWidth - 1, kHeight - 1);
}

void x_rect_fill_clipped(int x0, int y0, int x1, int y1, unsigned page, int color) {
  fill(x0, y0, x1, y1, page, color, LeftClip * 4, TopClip, RightClip * 4 - 1, BottomClip - 1);
}

void x_put_pix(int x, int y, unsigned page, int color) {
  if (!on_screen(x, y)) return;
  page_ptr(page)[y * kWidth + x] = static_cast<uint8_t>(color);
  mark_write(page);
}

int x_get_pix(int x, int y, unsigned page) {
  return on_screen(x, y) ? page_ptr(page)[y * kWidth + x] : 0;
}

void x_line(int x0, int y0, int x1, int y1, int color, unsigned page) {
  uint8_t* p = page_ptr(page);
  const uint8_t c = static_cast<uint8_t>(color);
  if (y0 == y1) {  // a row: the part on the screen in one fill
    const int l = std::max(std::min(x0, x1), 0), r = std::min(std::max(x0, x1), kWidth - 1);
    if (y0 >= 0 && y0 < kHeight && l <= r) fill_row(p + y0 * kWidth + l, c, r - l + 1);
  } else if (x0 == x1) {  // a column, cut to the screen once
    const int t = std::max(std::min(y0, y1), 0), b = std::min(std::max(y0, y1), kHeight - 1);
    if (x0 >= 0 && x0 < kWidth)
      for (int y = t; y <= b; ++y) p[y * kWidth + x0] = c;
  } else {
    x_line_points(x0, y0, x1, y1, [&](int x, int y) {
      if (on_screen(x, y)) p[y * kWidth + x] = c;
    });
  }
  mark_write(page);
}

int x_flood_fill(int x, int y, unsigned page, int color) {
  const int bx0 = std::max(LeftClip * 4, 0), bx1 = std::min(RightClip * 4 + 3, kWidth - 1);
  const int by0 = std::max(TopClip, 0), by1 = std::min(BottomClip, kHeight - 1);
  if (x < bx0 || x > bx1 || y < by0 || y > by1) return 0;
  uint8_t* p = page_ptr(page);
  const uint8_t from = p[y * kWidth + x], to = static_cast<uint8_t>(color);
  if (from == to) return 0;
  // Every pixel is painted when pushed, so each is pushed at most once.
  static int32_t stack[kPageBytes];
  int top = 0, changed = 0;
  auto visit = [&](int px, int py) {
    if (px < bx0 || px > bx1 || py < by0 || py > by1) return;
    uint8_t& v = p[py * kWidth + px];
    if (v != from) return;
    v = to;
    ++changed;
    stack[top++] = py * kWidth + px;
  };
  visit(x, y);
  while (top > 0) {
    const int i = stack[--top], px = i % kWidth, py = i / kWidth;
    visit(px - 1, py);
    visit(px + 1, py);
    visit(px, py - 1);
    visit(px, py + 1);
  }
  mark_write(page);
  return changed;
}

namespace {

// Where the planar kit's byte `b` of plane `plane` in a page lies in our linear page; -1 past it.
int planar_to_linear(long b, int plane) {
  if (b < 0 || b >= static_cast<long>(kPlaneBytesPerPage)) return -1;
  return static_cast<int>((b / (kWidth / 4)) * kWidth + (b % (kWidth / 4)) * 4 + plane);
}

// The interval [lo, hi) of source positions from [s0, s1) that lie in [0, src_end) and whose
// targets, d0 onwards, lie in [0, dst_end).
void cut_span(int s0, int s1, int d0, int src_end, int dst_end, long long* lo, long long* hi) {
  const long long shift = static_cast<long long>(d0) - s0;
  *lo = std::max({static_cast<long long>(s0), 0LL, -shift});
  *hi = std::min({static_cast<long long>(s1), static_cast<long long>(src_end), dst_end - shift});
}

// Both widths the screen's: planar addressing is our linear addressing, so rows are copied whole.
// Rows are taken in the order that reads each source row before it is overwritten.
void copy_rows(int sx0, int sy0, int sx1, int sy1, int dx, int dy, unsigned src_page,
               unsigned dst_page) {
  long long x_lo, x_hi, y_lo, y_hi;
  cut_span(sx0, sx1, dx, kWidth, kWidth, &x_lo, &x_hi);
  cut_span(sy0, sy1, dy, kHeight, kHeight, &y_lo, &y_hi);
  if (x_lo >= x_hi || y_lo >= y_hi) return;
  const uint8_t* src = page_ptr(src_page);
  uint8_t* dst = page_ptr(dst_page);
  const int n = static_cast<int>(x_hi - x_lo);
  const int tx = static_cast<int>(x_lo + dx - sx0);
  const bool upwards = src == dst && dy > sy0;
  for (long long i = 0; i < y_hi - y_lo; ++i) {
    const int y = static_cast<int>(upwards ? y_hi - 1 - i : y_lo + i);
    const int ty = y + dy - sy0;
    std::memmove(dst + ty * kWidth + tx, src + y * kWidth + x_lo, n);
  }
}

}  // namespace

void x_cp_vid_rect(int sx0, int sy0, int sx1, int sy1, int dx, int dy, unsigned src_page,
                   unsigned dst_page, int src_width, int dst_width) {
  if (sx1 <= sx0 || sy1 <= sy0 || src_width < 4 || dst_width < 4) return;
  if (src_width == kWidth && dst_width == kWidth) {
    copy_rows(sx0, sy0, sx1, sy1, dx, dy, src_page, dst_page);
    mark_write(dst_page);
    return;
  }
  uint8_t* dst = page_ptr(dst_page);
  const uint8_t* src = page_ptr(src_page);
  if (src == dst) {  // source and target one page: read from what it held before
    static uint8_t copy[kPageBytes];
    std::memcpy(copy, src, kPageBytes);
    src = copy;
  }
  const long sbw = src_width / 4, dbw = dst_width / 4;
  // Rows are addressed as the planar kit does, with the widths given: a width other than the
  // screen's walks video memory with another row length, as on the VGA.
  for (int y = sy0; y < sy1; ++y) {
    const int ty = dy + (y - sy0);
    if (y < 0 || ty < 0) continue;
    for (int x = sx0; x < sx1; ++x) {
      const int tx = dx + (x - sx0);
      if (x < 0 || tx < 0 || x >= src_width || tx >= dst_width) continue;
      const int from = planar_to_linear(y * sbw + x / 4, x & 3);
      const int to = planar_to_linear(ty * dbw + tx / 4, tx & 3);
      if (from >= 0 && to >= 0) dst[to] = src[from];
    }
  }
  mark_write(dst_page);
}
