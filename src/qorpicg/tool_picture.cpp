// Operations on a picture's pixels: flips, the quarter turn, colour replace, the flood fill, the
// random scatter, and the clipboard.
#include <algorithm>
#include <cstring>
#include <vector>

#include "genutil.h"
#include "palette_marks.h"
#include "qorpicg.h"
#include "qorputil.h"
#include "tiled.h"
#include "tools.h"

// Changes pictures in place, as rows of one byte per pixel laid end to end, and carries rectangles
// between them through one shared clipboard. copy_region replaces the clipboard's contents,
// paste_region only reads them, so one copy serves many pastes, and free_clipboard empties it.
// Nothing here records undo steps or redraws; callers do both around the call.
CLIPBOARD_TYPE clipboard;

namespace {

bool has_pixels(const QOR_PICTURE* pic) { return pic != nullptr && pic->data != nullptr; }

uint8_t* row_of(const QOR_PICTURE* pic, int y) {
  return pic->data + static_cast<long>(y) * pic->width;
}

// The flips with protected colours: a pixel and its mirror change places unless either holds a
// protected colour, so protected pixels stay where they are and nothing lands on them.
void swap_unprotected(uint8_t& a, uint8_t& b) {
  if (!colour_protected[a] && !colour_protected[b]) std::swap(a, b);
}

}  // namespace

void flip_horizontal(QOR_PICTURE* pic) {
  if (!has_pixels(pic)) return;
  const bool guarded = any_protected();
  for (int y = 0; y < pic->height; ++y) {
    uint8_t* row = row_of(pic, y);
    if (!guarded) {
      std::reverse(row, row + pic->width);
      continue;
    }
    for (int l = 0, r = pic->width - 1; l < r; ++l, --r) swap_unprotected(row[l], row[r]);
  }
}

void flip_vertical(QOR_PICTURE* pic) {
  if (!has_pixels(pic)) return;
  const bool guarded = any_protected();
  for (int top = 0, bottom = pic->height - 1; top < bottom; ++top, --bottom) {
    uint8_t *a = row_of(pic, top), *b = row_of(pic, bottom);
    if (!guarded) {
      std::swap_ranges(a, a + pic->width, b);
      continue;
    }
    for (int x = 0; x < pic->width; ++x) swap_unprotected(a[x], b[x]);
  }
}

unsigned char* turned_pixels(const QOR_PICTURE* pic) {
  if (!has_pixels(pic)) return nullptr;
  const int w = pic->width, h = pic->height;
  if (static_cast<unsigned>(h) > MAX_QOR_WIDTH || static_cast<unsigned>(w) > MAX_QOR_HEIGHT)
    return nullptr;
  unsigned char* turned = create_ptr(w * h + 1, static_cast<unsigned char*>(nullptr));
  // Clockwise: the old bottom row becomes the new left column.
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = row_of(pic, y);
    for (int x = 0; x < w; ++x) turned[static_cast<long>(x) * h + (h - 1 - y)] = src[x];
  }
  return turned;
}

long replace_color(QOR_PICTURE* pic, int from, int to) {
  // Pixels of a protected colour keep it, and no colour becomes a protected one.
  if (!has_pixels(pic) || from == to || colour_protected[from & 255] || colour_protected[to & 255])
    return 0;
  const uint8_t f = static_cast<uint8_t>(from), t = static_cast<uint8_t>(to);
  const long n = static_cast<long>(pic->width) * pic->height;
  long changed = 0;
  for (uint8_t *p = pic->data, *end = pic->data + n; p != end; ++p) {
    const bool hit = *p == f;
    changed += hit;
    *p = hit ? t : *p;  // without a branch, so the loop vectorises
  }
  return changed;
}

namespace {

// The first position from i on, up to r + 1, whose byte is not v; eight bytes at a time.
int run_end(const uint8_t* p, int i, int r, uint8_t v) {
  const uint64_t all = 0x0101010101010101ULL * v;
  while (i + 8 <= r + 1) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    if (word != all) break;
    i += 8;
  }
  while (i <= r && p[i] == v) ++i;
  return i;
}

// The fill's pending pixels, enough for the largest picture a file can hold. A pixel takes the
// new colour as it is pushed, so it is never pushed again: the stack holds at most one entry per
// pixel of the picture.
constexpr long FILL_STACK_SIZE = long{MAX_QOR_WIDTH} * MAX_QOR_HEIGHT;
uint32_t fill_stack[FILL_STACK_SIZE];

}  // namespace

// A scanline fill: each entry is a pixel of the region already taken; popping it takes the whole
// run of the old colour around it, and pushes the first pixel of every run of the old colour
// beside that span in the rows above and below.
long fill_region(QOR_PICTURE* pic, PIXEL_POS seed, int c, ROW_NOTE note, void* context,
                 boolean wrap) {
  if (!has_pixels(pic)) return 0;
  const int w = pic->width, h = pic->height;
  if (seed.x < 0 || seed.y < 0 || seed.x >= w || seed.y >= h) return 0;
  const uint8_t from = row_of(pic, seed.y)[seed.x], to = static_cast<uint8_t>(c);
  // The region is all of the seed's colour: a protected one is left whole.
  if (from == to || colour_protected[from]) return 0;
  std::vector<uint32_t> larger;  // only for a picture larger than any file holds
  uint32_t* stack = fill_stack;
  if (long{w} * h > FILL_STACK_SIZE) {
    larger.resize(static_cast<size_t>(w) * h);
    stack = larger.data();
  }
  std::vector<uint8_t> noted(static_cast<size_t>(h), 0);
  long top = 0, changed = 0;
  auto take = [&](int x, int y) {
    if (!noted[y]) {
      noted[y] = 1;
      if (note != nullptr) note(context, y);
    }
    row_of(pic, y)[x] = to;
    stack[top++] = static_cast<uint32_t>(y) * w + static_cast<uint32_t>(x);
  };
  // The first pixel of every run of the old colour beside columns l..r of row y, above and below
  // (wrapped, the first row and the last are neighbours).
  auto take_beside = [&](int y, int l, int r) {
    for (int d = -1; d <= 1; d += 2) {
      const int ny = wrap ? (y + d + h) % h : y + d;
      if (ny < 0 || ny >= h) continue;
      const uint8_t* next = row_of(pic, ny);
      for (int i = l; i <= r;) {
        const void* hit = std::memchr(next + i, from, static_cast<size_t>(r - i + 1));
        if (hit == nullptr) break;
        i = static_cast<int>(static_cast<const uint8_t*>(hit) - next);
        const int end = run_end(next, i + 1, r, from);
        take(i, ny);
        i = end;
      }
    }
  };
  take(seed.x, seed.y);
  while (top > 0) {
    const uint32_t at = stack[--top];
    const int y = static_cast<int>(at / w);
    uint8_t* row = row_of(pic, y);
    int l = static_cast<int>(at % w);
    while (l > 0 && row[l - 1] == from) --l;
    const int r = run_end(row, static_cast<int>(at % w) + 1, w - 1, from) - 1;
    std::memset(row + l, to, r - l + 1);
    changed += r - l + 1;
    take_beside(y, l, r);
    if (!wrap || (l == 0 && r == w - 1)) continue;
    // Wrapped, a run that reaches one end of the row goes on at the other.
    if (l == 0) {
      int l2 = w;
      while (l2 - 1 > r && row[l2 - 1] == from) --l2;
      if (l2 < w) {
        std::memset(row + l2, to, w - l2);
        changed += w - l2;
        take_beside(y, l2, w - 1);
      }
    } else if (r == w - 1) {
      const int r2 = run_end(row, 0, l - 1, from) - 1;
      if (r2 >= 0) {
        std::memset(row, to, r2 + 1);
        changed += r2 + 1;
        take_beside(y, 0, r2);
      }
    }
  }
  return changed;
}

void scatter_pixels(QOR_PICTURE* pic, int c) {
  if (!has_pixels(pic)) return;
  const int w = pic->width, h = pic->height;
  const long count = long{w} * h / 8;
  // A row and a column of their own: one draw gives only 32768 values, fewer than the pixels of
  // a large picture. The draws are the same with protected colours; a pixel of one keeps it.
  for (long i = 0; i < count; ++i) {
    const int y = random(h);
    uint8_t& pixel = row_of(pic, y)[random(w)];
    if (!colour_protected[pixel]) pixel = static_cast<uint8_t>(c);
  }
}

boolean region_taken(const QOR_PICTURE* pic, PIXEL_POS a, PIXEL_POS b, boolean wrap,
                     PIXEL_POS* from, PIXEL_POS* to) {
  if (!has_pixels(pic) || pic->width == 0 || pic->height == 0) return FALSE;
  int x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
  int y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
  if (wrap) {
    x1 = std::min(x1, x0 + pic->width - 1);
    y1 = std::min(y1, y0 + pic->height - 1);
  } else {
    x0 = std::max(x0, 0);
    x1 = std::min(x1, pic->width - 1);
    y0 = std::max(y0, 0);
    y1 = std::min(y1, pic->height - 1);
  }
  *from = PIXEL_POS{x0, y0};
  *to = PIXEL_POS{x1, y1};
  return to_boolean(x0 <= x1 && y0 <= y1);
}

boolean copy_region(const QOR_PICTURE* pic, PIXEL_POS a, PIXEL_POS b, boolean wrap) {
  PIXEL_POS from, to;
  if (!region_taken(pic, a, b, wrap, &from, &to)) return FALSE;
  const int w = to.x - from.x + 1, h = to.y - from.y + 1;
  clipboard.data = create_ptr(w * h, clipboard.data);
  clipboard.width = w;
  clipboard.height = h;
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = row_of(pic, VIEW::floor_mod(from.y + y, pic->height));
    row_runs(from.x, to.x, pic->width, wrap, [&](int x0, int x1, int skipped) {
      std::memcpy(clipboard.data + y * w + skipped, src + x0, x1 - x0 + 1);
    });
  }
  return TRUE;
}

void paste_rows(const QOR_PICTURE* pic, PIXEL_POS p, boolean wrap, int* top, int* bottom) {
  *top = 0;
  *bottom = -1;
  if (!has_pixels(pic) || clipboard.data == nullptr) return;
  row_range(p.y, clipboard.height, pic->height, wrap, top, bottom);
}

void paste_region(QOR_PICTURE* pic, PIXEL_POS p, boolean transparent, boolean wrap) {
  if (!has_pixels(pic) || clipboard.data == nullptr || pic->width == 0 || pic->height == 0) return;
  const int h = wrap ? std::min(clipboard.height, static_cast<int>(pic->height)) : clipboard.height;
  const bool guarded = any_protected();
  for (int j = 0; j < h; ++j) {
    if (!wrap && (p.y + j < 0 || p.y + j >= pic->height)) continue;
    uint8_t* row = row_of(pic, VIEW::floor_mod(p.y + j, pic->height));
    const uint8_t* from = clipboard.data + j * clipboard.width;
    row_runs(p.x, p.x + clipboard.width - 1, pic->width, wrap, [&](int x0, int x1, int skipped) {
      const uint8_t* src = from + skipped;
      uint8_t* dst = row + x0;
      if (!transparent && !guarded) {
        std::memcpy(dst, src, x1 - x0 + 1);
        return;
      }
      for (int i = 0; i <= x1 - x0; ++i)
        if ((src[i] != 0 || !transparent) && !colour_protected[dst[i]]) dst[i] = src[i];
    });
  }
}

void free_clipboard() {
  if (clipboard.data != nullptr) far_free(clipboard.data);
  clipboard = CLIPBOARD_TYPE{};
}
