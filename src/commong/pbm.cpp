// Shadow, shaded and lit blits of planar bitmaps, written pixel by pixel into the pages.
#include "pbm.h"

#include <cmath>

#include "xlib.h"

// Draws planar bitmaps into a page, either as they are, as a flat shadow, or with colours
// translated through shade_table. The public blits choose the page or the clip rectangle as bounds
// and pass it to a shared helper, which reads each pixel, works out its level and leaves the
// cutting to put. The table starts as zeros, so it must be filled before a shaded or lit blit or
// those pixels come out as colour 0. return_shade works out a light level for a position from the
// ambient value and the light list, and draws nothing.
unsigned char shade_table[SHADE_TABLE_SIZE];
unsigned char shadow_level = 0;
unsigned char lightsrc_table[1024];
uint16_t Ambient_Light = 0;
// Records of four words: x, y, radius and strength. A first word of 0xFFFF ends the list, so no
// light can have that x; null means no lights.
const uint16_t* Light_Ptr = nullptr;

namespace {

// The pixel at column c, row r of a planar bitmap.
inline unsigned char pbm_pixel(const unsigned char* bm, int c, int r) {
  const int bw = bm[0], bh = bm[1];
  // The four planes follow the two size bytes, and column c lies in plane c & 3. With bw 2 and bh
  // 3, column 5 of row 1 is byte 2 + 6 + 2 + 1 = 11.
  return bm[2 + (c & 3) * bw * bh + r * bw + (c >> 2)];
}

struct BOUNDS {
  int x0, y0, x1, y1;  // inclusive
};

BOUNDS page_bounds() { return {0, 0, ScrnPhysicalPixelWidth - 1, ScrnPhysicalHeight - 1}; }

// LeftClip and RightClip count groups of four pixels, so 2 and 5 give x from 8 to 23. The result
// is then cut to the page; if nothing is left, put rejects every pixel.
BOUNDS clip_bounds() {
  BOUNDS b = {LeftClip * 4, TopClip, RightClip * 4 + 3, BottomClip};
  const BOUNDS p = page_bounds();
  if (b.x0 < p.x0) b.x0 = p.x0;
  if (b.y0 < p.y0) b.y0 = p.y0;
  if (b.x1 > p.x1) b.x1 = p.x1;
  if (b.y1 > p.y1) b.y1 = p.y1;
  return b;
}

// The bounds are tested for each pixel, so a blit may start at a negative position or run past an
// edge.
inline void put(const BOUNDS& b, int x, int y, unsigned page, int color) {
  if (x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1) x_put_pix(x, y, page, color);
}

// A level the table holds.
inline int table_level(int level) {
  if (level < 0) return 0;
  if (level >= SHADE_TABLE_LEVELS) return SHADE_TABLE_LEVELS - 1;
  return level;
}

inline unsigned char shaded(unsigned char c, int level) {
  // Each level is a row of 256 entries: level 3 with colour 10 reads entry 778.
  return shade_table[table_level(level) * 256 + c];
}

// Level at position i of n, going linearly from a to b.
inline int lerp(int a, int b, int i, int n) { return n > 1 ? a + (b - a) * i / (n - 1) : a; }

// The bitmap serves only as a mask: every nonzero pixel is painted in colour 1.
void shadow_flat(int x, int y, unsigned page, const unsigned char* bm, const BOUNDS& b) {
  const int w = 4 * bm[0], h = bm[1];
  for (int r = 0; r < h; r++)
    for (int c = 0; c < w; c++)
      if (pbm_pixel(bm, c, r) != 0) put(b, x + c, y + r, page, 1);
}

void shaded_blit(int x, int y, unsigned page, const unsigned char* bm, int level, bool masked,
                 const BOUNDS& b) {
  const int w = 4 * bm[0], h = bm[1];
  for (int r = 0; r < h; r++)
    for (int c = 0; c < w; c++) {
      const unsigned char p = pbm_pixel(bm, c, r);
      // The mask tests the source colour before shading, so a nonzero pixel that the table turns
      // into 0 is still drawn.
      if (masked && p == 0) continue;
      put(b, x + c, y + r, page, shaded(p, level));
    }
}

void lit_blit(int x, int y, unsigned page, const unsigned char* bm, int left, int right,
              bool masked, const BOUNDS& b) {
  const int w = 4 * bm[0], h = bm[1];
  for (int c = 0; c < w; c++) {
    // The level depends only on the column, hence the outer loop over columns. Going from 4 to 0
    // over 16 columns, column 5 gets 4 + (-20 / 15) = 3, and the last column gets exactly 0.
    const int level = lerp(left, right, c, w);
    for (int r = 0; r < h; r++) {
      const unsigned char p = pbm_pixel(bm, c, r);
      if (masked && p == 0) continue;
      put(b, x + c, y + r, page, shaded(p, level));
    }
  }
}

void background_blit(int x, int y, unsigned page, const unsigned char* bm, int tl, int tr, int bl,
                     int br, const BOUNDS& b) {
  const int w = 4 * bm[0], h = bm[1];
  for (int c = 0; c < w; c++) {
    // Levels are interpolated along the top and bottom edges first, then down the column between
    // them. For a 4 x 4 tile with corners 0, 6, 6 and 12, column 1 runs from 2 to 8, so row 2 gets
    // 2 + 6 * 2 / 3 = 6.
    const int top = lerp(tl, tr, c, w), bottom = lerp(bl, br, c, w);
    for (int r = 0; r < h; r++)
      put(b, x + c, y + r, page, shaded(pbm_pixel(bm, c, r), lerp(top, bottom, r, h)));
  }
}

}  // namespace

// Gives a slanted, half-height copy: only even source rows are used, and each drawn row moves one
// pixel further right. Source row 6 lands at y + 3, shifted by 3. Colours are copied unshaded, 0
// included, and an odd height loses its last row.
void put_shadow_create(int x, int y, unsigned page, const unsigned char* bitmap) {
  const BOUNDS b = page_bounds();
  const int w = 4 * bitmap[0], rows = bitmap[1] / 2;
  for (int r = 0; r < rows; r++)
    for (int c = 0; c < w; c++) put(b, x + r + c, y + r, page, pbm_pixel(bitmap, c, 2 * r));
}

void put_shadow(int x, int y, unsigned page, const unsigned char* bitmap) {
  shadow_flat(x, y, page, bitmap, page_bounds());
}

void put_shadow_clipxy(int x, int y, unsigned page, const unsigned char* bitmap) {
  shadow_flat(x, y, page, bitmap, clip_bounds());
}

void put_shaded_masked_pbm(int x, int y, unsigned page, const unsigned char* bitmap, int level) {
  shaded_blit(x, y, page, bitmap, level, true, page_bounds());
}

void put_shaded_masked_pbm_clipxy(int x, int y, unsigned page, const unsigned char* bitmap,
                                  int level) {
  shaded_blit(x, y, page, bitmap, level, true, clip_bounds());
}

// Without the mask, pixels of colour 0 also go through the table and overwrite the page.
void put_shaded_pbm_clipxy(int x, int y, unsigned page, const unsigned char* bitmap, int level) {
  shaded_blit(x, y, page, bitmap, level, false, clip_bounds());
}

void put_litesrc_pbm(int x, int y, unsigned page, const unsigned char* bitmap, int left_level,
                     int right_level) {
  lit_blit(x, y, page, bitmap, left_level, right_level, false, page_bounds());
}

void put_litesrc_pbm_clipxy(int x, int y, unsigned page, const unsigned char* bitmap,
                            int left_level, int right_level) {
  lit_blit(x, y, page, bitmap, left_level, right_level, false, clip_bounds());
}

void put_litesrc_masked_pbm_clipxy(int x, int y, unsigned page, const unsigned char* bitmap,
                                   int left_level, int right_level) {
  lit_blit(x, y, page, bitmap, left_level, right_level, true, clip_bounds());
}

void put_background(int x, int y, unsigned page, const unsigned char* tile, int top_left,
                    int top_right, int bottom_left, int bottom_right) {
  background_blit(x, y, page, tile, top_left, top_right, bottom_left, bottom_right, page_bounds());
}

void put_background_clipxy(int x, int y, unsigned page, const unsigned char* tile, int top_left,
                           int top_right, int bottom_left, int bottom_right) {
  background_blit(x, y, page, tile, top_left, top_right, bottom_left, bottom_right, clip_bounds());
}

// The corners may be given in any order, and the outline is cut to the page, not to the clip
// rectangle.
void x_rect1(int x0, int y0, int x1, int y1, unsigned page, int color) {
  const BOUNDS b = page_bounds();
  const int left = x0 < x1 ? x0 : x1, right = x0 < x1 ? x1 : x0;
  const int top = y0 < y1 ? y0 : y1, bottom = y0 < y1 ? y1 : y0;
  for (int x = left; x <= right; x++) {
    put(b, x, top, page, color);
    put(b, x, bottom, page, color);
  }
  // The top and bottom rows already hold the corners, so the sides cover only the rows between
  // them.
  for (int y = top + 1; y < bottom; y++) {
    put(b, left, y, page, color);
    put(b, right, y, page, color);
  }
}

int return_shade(int x, int y) {
  long level = Ambient_Light;
  for (int k = 0; Light_Ptr && Light_Ptr[4 * k] != 0xFFFF; k++) {
    const uint16_t* s = Light_Ptr + 4 * k;
    const long radius = s[2];
    const double dist = std::hypot(static_cast<double>(x) - s[0], static_cast<double>(y) - s[1]);
    // A light takes off its full strength at its centre and nothing from its radius outwards. With
    // ambient 10, strength 8, radius 40 and distance 10, it removes 8 * 30 / 40 = 6, leaving 4.
    // The radius test also keeps the division from meeting zero.
    if (radius > 0 && dist < radius) level -= static_cast<long>(s[3] * (radius - dist) / radius);
  }
  // Overlapping lights can push the sum below zero, so it stops at 0. There is no upper limit
  // here; table_level applies one when a level is drawn.
  return level < 0 ? 0 : static_cast<int>(level);
}
