// Operations on a picture's pixels: flips, the quarter turn, colour replace, and the clipboard.
#include <algorithm>
#include <cstring>

#include "genutil.h"
#include "qorputil.h"
#include "tools.h"

CLIPBOARD_TYPE clipboard;

namespace {

bool has_pixels(const QOR_PICTURE* pic) { return pic != nullptr && pic->data != nullptr; }

uint8_t* row_of(const QOR_PICTURE* pic, int y) {
  return pic->data + static_cast<long>(y) * pic->width;
}

}  // namespace

void flip_horizontal(QOR_PICTURE* pic) {
  if (!has_pixels(pic)) return;
  for (int y = 0; y < pic->height; ++y) std::reverse(row_of(pic, y), row_of(pic, y) + pic->width);
}

void flip_vertical(QOR_PICTURE* pic) {
  if (!has_pixels(pic)) return;
  for (int top = 0, bottom = pic->height - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(row_of(pic, top), row_of(pic, top) + pic->width, row_of(pic, bottom));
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
  if (!has_pixels(pic) || from == to) return 0;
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
  for (int y = y0; y < y1; ++y) {
    const uint8_t* src = clipboard.data + (y - p.y) * clipboard.width + (x0 - p.x);
    uint8_t* dst = row_of(pic, y) + x0;
    if (!transparent) {
      std::memcpy(dst, src, x1 - x0);
      continue;
    }
    for (int i = 0; i < x1 - x0; ++i)
      if (src[i] != 0) dst[i] = src[i];
  }
}

void free_clipboard() {
  if (clipboard.data != nullptr) far_free(clipboard.data);
  clipboard = CLIPBOARD_TYPE{};
}
