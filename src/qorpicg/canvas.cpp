// The canvas: the current picture magnified on the screen, single-pixel painting, colour picks
// from the palette strip and from the screen, the flood fill and the random scatter.
//
// The picture redraw puts whole rows: at zoom 1 the window of the picture the canvas shows, at
// the other zooms each picture row laid out once as a screen row and put down its squares' rows.
// The results are those of drawing square by square, at a fraction of the cost. The flood fill and
// the scatter work on the picture's pixels (tool_picture.cpp).
#include <cstring>

#include "document.h"
#include "gutil.h"
#include "onion.h"
#include "palette_marks.h"
#include "qorpicg.h"
#include "qorputil.h"
#include "tiled.h"
#include "tools.h"
#include "view.h"
#include "xlib.h"

namespace {

constexpr SCREEN_RECT CANVAS = VIEW::CANVAS;
constexpr int ORIGIN_X = VIEW::ORIGIN_X, ORIGIN_Y = VIEW::ORIGIN_Y;
constexpr int LIMIT_X = VIEW::LIMIT_X, LIMIT_Y = VIEW::LIMIT_Y;
// Colour of the corner marks and the highlight frame.
constexpr int MARK_COLOR = 80;

// The clip area of the clipped drawing calls as it is set now, corners inclusive.
SCREEN_RECT clip_area() {
  return SCREEN_RECT{LeftClip * 4, TopClip, RightClip * 4 - 1, BottomClip - 1};
}

bool has_pixels(const QOR_PICTURE* pic) { return pic != nullptr && pic->data != nullptr; }

// The four corner marks of a picture whose last square ends just before (ex, ey).
template <typename Fill>
void corner_marks(const VIEW& v, int ex, int ey, Fill fill) {
  const int sx = v.start_x, sy = v.start_y;
  fill(ex - 2, ey - 2, ex, ey);
  fill(ORIGIN_X - 1 - sx, ey - 2, ORIGIN_X + 1 - sx, ey);
  fill(ORIGIN_X - 1 - sx, ORIGIN_Y - 1 - sy, ORIGIN_X + 1 - sx, ORIGIN_Y + 1 - sy);
  fill(ex - 2, ORIGIN_Y - 1 - sy, ex, ORIGIN_Y + 1 - sy);
}

// The squares of one axis: count of them shown from the view's first pixel on (they stop at the
// picture's end, unless the view is tiled, or where a square would start at or beyond limit).
int squares_shown(const VIEW& v, int first, int size, int limit, int origin) {
  const int p = v.pitch();
  const int fit = (limit - origin + p - 1) / p;
  const int left = size - first;
  return left < fit && !v.tiled ? left : fit;
}

// Whether screen column (or row) s lies in a square: the grid from origin o with n squares.
bool on_grid(const VIEW& v, int s, int o, int n) {
  if (s < o) return false;
  const int p = v.pitch();
  return (s - o) % p < v.box && (s - o) / p < n;
}

// Lays out the pixels from src on (a picture row from its first column to show) as the screen row
// of their squares, from screen column left up to right of line, the gaps 0. A square is one store
// of a word holding the square and the gap after it, the next square's store overwriting the rest;
// at a pitch of 2 one word holds four squares.
void lay_out_row(const VIEW& v, const uint8_t* src, int left, int right, uint8_t* line) {
  const int p = v.pitch();
  if (v.box > 8) {
    for (; left <= right; left += p, ++src) {
      std::memset(line + left, *src, v.box);
      std::memset(line + left + v.box, 0, v.gap);
    }
    return;
  }
  const uint64_t ones = 0x0101010101010101ULL >> (8 * (8 - v.box));
  if (p == 2) {  // four squares a word, while four are left
    for (; left + 6 <= right; left += 8, src += 4) {
      uint32_t four;
      std::memcpy(&four, src, 4);
      uint64_t w = four;
      w = (w | w << 16) & 0x0000FFFF0000FFFFULL;
      w = (w | w << 8) & 0x00FF00FF00FF00FFULL;
      w *= ones;
      std::memcpy(line + left, &w, 8);
    }
  }
  for (; left <= right; left += p, ++src) {
    const uint64_t w = ones * *src;
    std::memcpy(line + left, &w, 8);
  }
}

// The squares of every visible picture pixel, cut to the clip area, on a canvas cleared to 0:
// at zoom 1 the window of the picture the canvas shows, put as it is; otherwise each picture row
// laid out once as a screen row and put down the rows of its squares.
void draw_squares(const VIEW& v, const QOR_PICTURE* pic, unsigned page, bool ghost) {
  const SCREEN_RECT a = clip_area();
  const int p = v.pitch();
  const int cols = squares_shown(v, v.start_x, pic->width, LIMIT_X, ORIGIN_X);
  const int rows = squares_shown(v, v.start_y, pic->height, LIMIT_Y, ORIGIN_Y);
  if (cols <= 0 || rows <= 0 || pic->width == 0 || pic->height == 0) return;
  // The columns the squares cover within the clip area.
  const int x0 = ORIGIN_X < a.x0 ? a.x0 : ORIGIN_X;
  const int last = ORIGIN_X + (cols - 1) * p + v.box - 1;
  const int x1 = last < a.x1 ? last : a.x1;
  if (x0 > x1) return;
  if (p == 1 && v.tiled && !ghost) {
    tiled_put_window(v, *pic, x0, ORIGIN_Y < a.y0 ? a.y0 : ORIGIN_Y, x1,
                     ORIGIN_Y + rows - 1 < a.y1 ? ORIGIN_Y + rows - 1 : a.y1, page);
    return;
  }
  if (p == 1 && !v.tiled) {
    const int y0 = ORIGIN_Y < a.y0 ? a.y0 : ORIGIN_Y;
    const int y1 = ORIGIN_Y + rows - 1 < a.y1 ? ORIGIN_Y + rows - 1 : a.y1;
    if (y0 > y1) return;
    const uint8_t* from = pic->data + static_cast<long>(v.start_y + y0 - ORIGIN_Y) * pic->width +
                          v.start_x + (x0 - ORIGIN_X);
    if (ghost) {  // the onion skin under colour 0
      const uint8_t* under = onion_pixels() + (from - pic->data);
      x_put_rows_under(x0, y0, page, from, pic->width, under, pic->width, x1 - x0 + 1, y1 - y0 + 1);
      return;
    }
    x_put_rows(x0, y0, page, from, pic->width, x1 - x0 + 1, y1 - y0 + 1);
    return;
  }
  // Room for the last square's word beyond the canvas. Tiled and magnified, a row of squares
  // repeats after the picture's height: each distinct one is laid out once and kept (at zoom 1
  // there are more rows than room, and the tiled canvas comes here only with the onion skin).
  static uint8_t lines[(LIMIT_Y - ORIGIN_Y + 1) / 2 + 1][360 + 16];
  static uint8_t composed[VIEW::COLS + 8];
  const int skip = (x0 - ORIGIN_X) / p;  // squares wholly left of the clip area
  const int left = ORIGIN_X + skip * p;
  const int n = (x1 - left) / p + 1;  // the squares of a row laid out
  const bool kept = v.tiled && p > 1;
  for (int i = 0; i < rows; ++i) {
    const int top = ORIGIN_Y + i * p;
    const int y0 = top < a.y0 ? a.y0 : top, y1 = top + v.box - 1 < a.y1 ? top + v.box - 1 : a.y1;
    const bool shown = y0 <= y1;
    uint8_t* line = lines[kept ? i % pic->height : 0];
    // A row outside the clip area is laid out only where a later one takes it from the kept lines.
    if (kept ? i < pic->height : shown) {
      const int y = v.start_y + i, x = v.start_x + skip;
      const uint8_t* src;
      if (!v.tiled) {
        src = pic->data + static_cast<long>(y) * pic->width + x;
        if (ghost) src = onion_compose(y, x, n, src, composed);  // the onion skin under colour 0
      } else {
        src = tiled_row(*pic, x, y, n);
        if (ghost)
          src = tiled_under(*pic, x, n, src, onion_row(VIEW::floor_mod(y, pic->height)), composed);
      }
      lay_out_row(v, src, left, x1, line);
    }
    if (shown) x_put_rows(x0, y0, page, line + x0, 0, x1 - x0 + 1, y1 - y0 + 1);
  }
}

// The corner marks where no square covers them, cut to the clip area: as if drawn first and the
// squares over them.
void draw_marks(const VIEW& v, const QOR_PICTURE* pic, unsigned page) {
  const SCREEN_RECT a = clip_area();
  const int cols = squares_shown(v, v.start_x, pic->width, LIMIT_X, ORIGIN_X);
  const int rows = squares_shown(v, v.start_y, pic->height, LIMIT_Y, ORIGIN_Y);
  // The screen column and row just past the picture's last square.
  const PIXEL_POS end = v.picture_to_screen(pic->width, pic->height);
  corner_marks(v, end.x - v.gap, end.y - v.gap, [&](int x0, int y0, int x1, int y1) {
    for (int y = y0 < a.y0 ? a.y0 : y0; y <= y1 && y <= a.y1; ++y)
      for (int x = x0 < a.x0 ? a.x0 : x0; x <= x1 && x <= a.x1; ++x)
        if (!on_grid(v, x, ORIGIN_X, cols) || !on_grid(v, y, ORIGIN_Y, rows))
          x_put_pix(x, y, page, MARK_COLOR);
  });
}

}  // namespace

VIEW VIEW::current() { return VIEW{BOX_SIZE, GAP_SIZE, START_X, START_Y, tiled_view == TRUE}; }

void VIEW::set_clip() { x_set_cliprect(CLIP.x0 / 4, CLIP.y0, (CLIP.x1 + 1) / 4, CLIP.y1 + 1); }

void draw_palette_choice(const int c, const int color) {
  const int left = (c % 40) * 6 + 5, top = (c / 40) * 6 + 193;
  x_hide_mouse();
  x_rect(left - 1, top - 1, left + 5, top + 5, VisiblePageOffs, color);
  x_rect(left - 1, top - 1, left + 5, top + 5, HiddenPageOffs, color);
  x_show_mouse();
}

int find_color_press(const int mx, const int my, const int current_color) {
  if (mx <= 5 || mx >= 244 || my <= 193 || my >= 235) return -1;
  int c = ((my - 193) / 6 * 240) / 6 + (mx - 5) / 6;
  if (c < 0) c = 0;
  if (c > 255) c = 255;
  return c == current_color ? -1 : c;
}

bool on_canvas(int mx, int my) { return VIEW::on_canvas(mx, my); }

int get_pixel(const int mx, const int my) {
  if (!on_canvas(mx, my)) return -1;
  x_hide_mouse();
  int c = x_get_pix(mx, my, VisiblePageOffs);
  x_show_mouse();
  // The onion skin's ghost is no colour of the picture: a pick there gives the 0 under it, so
  // painting with it erases instead of making a pixel that looks like the ghost.
  const QOR_PICTURE* pic = current_picture();
  if (c != 0 && onion_prepare(pic)) {
    const PIXEL_POS at = VIEW::current().screen_to_picture(mx, my);
    if (at.x >= 0 && at.y >= 0 && at.x < pic->width && at.y < pic->height &&
        pic->data[static_cast<long>(at.y) * pic->width + at.x] == 0 && onion_pixel(at.x, at.y) == c)
      c = 0;
  }
  return c;
}

boolean change_pixel(const int mx, const int my, const int color, QOR_PICTURE* pic) {
  if (!on_canvas(mx, my)) return FALSE;
  const PIXEL_POS at = VIEW::current().screen_to_picture(mx, my);
  return paint_pixel(at.x, at.y, color, pic);
}

boolean paint_pixel(const int x, const int y, const int color, QOR_PICTURE* pic) {
  if (!has_pixels(pic)) return FALSE;
  const PIXEL_POS at = tiled_pixel(*pic, PIXEL_POS{x, y});
  const int c = at.x, r = at.y;
  if (c < 0 || c >= pic->width || r < 0 || r >= pic->height) return FALSE;
  const uint8_t was = pic->data[static_cast<long>(r) * pic->width + c];
  if (was == color || colour_protected[was]) return FALSE;
  doc_pixel(pic, c, r, static_cast<uint8_t>(color));
  const VIEW v = VIEW::current();
  // Colour 0 shows the onion skin there, if any.
  const int shown = color != 0 || !onion_prepare(pic) ? color : onion_pixel(c, r);
  auto square = [&](int sx, int sy) {
    const int x1 = sx + v.box - 1, y1 = sy + v.box - 1;
    x_rect_fill_clipped(sx, sy, x1, y1, VisiblePageOffs, shown);
    x_rect_fill_clipped(sx, sy, x1, y1, HiddenPageOffs, shown);
  };
  x_hide_mouse();
  if (v.tiled) {
    tiled_copies(v, pic->width, pic->height, c, r, square);
  } else {
    const PIXEL_POS sq = v.picture_to_screen(c, r);
    square(sq.x, sq.y);
  }
  x_show_mouse();
  return TRUE;
}

void draw_picture(QOR_PICTURE* pic) {
  const VIEW v = VIEW::current();
  const unsigned page = HiddenPageOffs;
  x_hide_mouse();
  x_rect_fill(CANVAS.x0, CANVAS.y0, CANVAS.x1, CANVAS.y1, page, 0);
  if (has_pixels(pic)) {
    draw_squares(v, pic, page, onion_prepare(pic));
    if (!v.tiled) draw_marks(v, pic, page);  // tiled, the squares cover the whole canvas
  }
  x_page_flip(0, 0);
  x_show_mouse();
  if (pic == current_picture()) doc_canvas_drawn();
}

namespace {

// The picture pixel that a fill started at (mx, my) seeds. Left of or above the first square the
// fill has always rounded toward the picture instead of down (its division truncates toward
// zero), so a release on the canvas's frame within a square of the first one starts there.
PIXEL_POS fill_seed(const VIEW& v, int mx, int my) {
  const int toward = v.pitch() - 1;
  return v.screen_to_picture(mx < ORIGIN_X ? mx + toward : mx, my < ORIGIN_Y ? my + toward : my);
}

// Notes a row of the picture (the context) with the document before the fill changes it.
void note_row(void* pic, int y) { doc_rows(static_cast<QOR_PICTURE*>(pic), y, y); }

}  // namespace

void do_flood_fill(int mx, int my, const int color, QOR_PICTURE* pic) {
  if (!has_pixels(pic)) return;
  // The region is the picture's own, wherever it lies: on the canvas or beyond it.
  const PIXEL_POS seed = tiled_pixel(*pic, fill_seed(VIEW::current(), mx, my));
  if (fill_region(pic, seed, color, note_row, pic, tiled_view) > 0) draw_picture(pic);
}

void draw_random(const int color, QOR_PICTURE* pic) {
  if (!has_pixels(pic) || pic->height == 0) return;
  doc_rows(pic, 0, pic->height - 1);  // the close keeps the changed runs only
  scatter_pixels(pic, color);
}
