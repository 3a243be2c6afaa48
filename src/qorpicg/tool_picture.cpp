// Operations on a picture's pixels: flips, the quarter turn, colour replace, the flood fill, the
// random scatter, and the clipboard.
#include <algorithm>
#include <cstring>
#include <vector>

#include "genutil.h"
#include "palette_marks.h"
#include "qorpicg.h"
#include "qorputil.h"
#include "tools.h"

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
long fill_region(QOR_PICTURE* pic, PIXEL_POS seed, int c, ROW_NOTE note, void* context) {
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
    for (int ny = y - 1; ny <= y + 1; ny += 2) {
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

boolean copy_region(const QOR_PICTURE* pic, PIXEL_POS a, PIXEL_POS b) {
  if (!has_pixels(pic)) return FALSE;
  const int x0 = std::max(std::min(a.x, b.x), 0), x1 = std::min(std::max(a.x, b.x), pic->width - 1);
  const int y0 = std::max(std::min(a.y, b.y), 0),
            y1 = std::min(std::max(a.y, b.y), pic->height - 1);
  if (x1 < x0 || y1 < y0) return FALSE;
  const int w = x1 - x0 + 1, h = y1 - y0 + 1;
  clipboard.data = create_ptr(w * h, clipboard.data);
  clipboard.width = w;
  clipboard.height = h;
  for (int y = 0; y < h; ++y) std::memcpy(clipboard.data + y * w, row_of(pic, y0 + y) + x0, w);
  return TRUE;
}

void paste_region(QOR_PICTURE* pic, PIXEL_POS p, boolean transparent) {
  if (!has_pixels(pic) || clipboard.data == nullptr) return;
  const int x0 = std::max(p.x, 0),
            x1 = std::min(p.x + clipboard.width, static_cast<int>(pic->width));
  const int y0 = std::max(p.y, 0),
            y1 = std::min(p.y + clipboard.height, static_cast<int>(pic->height));
  if (x1 <= x0) return;
  const bool guarded = any_protected();
  for (int y = y0; y < y1; ++y) {
    const uint8_t* src = clipboard.data + (y - p.y) * clipboard.width + (x0 - p.x);
    uint8_t* dst = row_of(pic, y) + x0;
    if (!transparent && !guarded) {
      std::memcpy(dst, src, x1 - x0);
      continue;
    }
    for (int i = 0; i < x1 - x0; ++i)
      if ((src[i] != 0 || !transparent) && !colour_protected[dst[i]]) dst[i] = src[i];
  }
}

void free_clipboard() {
  if (clipboard.data != nullptr) far_free(clipboard.data);
  clipboard = CLIPBOARD_TYPE{};
}
