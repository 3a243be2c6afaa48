// Planar bitmaps (width in columns of 4 pixels, height, then the four planes) drawn onto and
// captured from the linear pages, and their conversion to and from linear bitmaps.
#include "machine_state.h"
#include "xlib.h"

using machine::kHeight;
using machine::kWidth;
using namespace machine::detail;

namespace {

inline uint8_t pbm_pixel(const uint8_t* pbm, int c, int r) {
  const int bw = pbm[0], bh = pbm[1];
  return pbm[2 + (c & 3) * bw * bh + r * bw + (c >> 2)];
}

// step +1 draws left to right from x; -1 mirrors, x being the right-most column.
void draw(int x, int y, unsigned page, const uint8_t* pbm, bool masked, int step) {
  if (pbm == nullptr) return;
  uint8_t* p = page_ptr(page);
  const int w = 4 * pbm[0], h = pbm[1];
  for (int r = 0; r < h; ++r) {
    const int sy = y + r;
    if (sy < 0 || sy >= kHeight) continue;
    for (int c = 0; c < w; ++c) {
      const int sx = x + step * c;
      if (sx < 0 || sx >= kWidth) continue;
      const uint8_t v = pbm_pixel(pbm, c, r);
      if (!masked || v != 0) p[sy * kWidth + sx] = v;
    }
  }
  mark_write(page);
}

}  // namespace

void x_put_pbm(int x, int y, unsigned page, const uint8_t* pbm) { draw(x, y, page, pbm, false, 1); }

void x_put_masked_pbm(int x, int y, unsigned page, const uint8_t* pbm) { draw(x, y, page, pbm, true, 1); }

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
  const int cols = static_cast<int>(bw), h = static_cast<int>(bh);
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < 4 * cols; ++c) {
      const int sx = x + c, sy = y + r;
      const uint8_t v = sx >= 0 && sx < kWidth && sy >= 0 && sy < kHeight ? p[sy * kWidth + sx] : 0;
      pbm[2 + (c & 3) * cols * h + r * cols + (c >> 2)] = v;
    }
  }
}

int x_pbm_to_bm(const uint8_t* pbm, uint8_t* bm) {
  if (pbm == nullptr || bm == nullptr) return -1;
  const int w = 4 * pbm[0], h = pbm[1];
  if (w >= 256) return -1;
  bm[0] = static_cast<uint8_t>(w);
  bm[1] = static_cast<uint8_t>(h);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) bm[2 + r * w + c] = pbm_pixel(pbm, c, r);
  return 0;
}

int x_bm_to_pbm(const uint8_t* bm, uint8_t* pbm) {
  if (pbm == nullptr || bm == nullptr) return -1;
  const int w = bm[0], h = bm[1];
  if (w % 4 != 0) return -1;
  const int bw = w / 4;
  pbm[0] = static_cast<uint8_t>(bw);
  pbm[1] = static_cast<uint8_t>(h);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) pbm[2 + (c & 3) * bw * h + r * bw + (c >> 2)] = bm[2 + r * w + c];
  return 0;
}
