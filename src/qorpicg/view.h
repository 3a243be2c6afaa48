// The canvas view: where the canvas lies on the screen, and how the view state (the zoom
// BOX_SIZE, the gap GAP_SIZE, the origin START_X, START_Y) ties picture pixels to screen squares.
// Every caller that maps a point between the screen and the picture, or needs one of the
// canvas's bounds, takes it from here.
#pragma once

// A rectangle of screen pixels, both corners included.
struct SCREEN_RECT {
  int x0, y0, x1, y1;
  constexpr int width() const { return x1 - x0 + 1; }
  constexpr int height() const { return y1 - y0 + 1; }
  constexpr bool holds(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// A picture pixel (column, row), or a screen point.
struct PIXEL_POS {
  int x, y;
};
inline bool operator==(PIXEL_POS a, PIXEL_POS b) { return a.x == b.x && a.y == b.y; }
inline bool operator!=(PIXEL_POS a, PIXEL_POS b) { return !(a == b); }

struct VIEW {
  // ---- The canvas's fixed geometry (screen pixels) ----
  // Cleared to colour 0 around the picture.
  static constexpr SCREEN_RECT CANVAS{4, 13, 245, 189};
  // The clip rectangle of the clipped drawing calls (x_set_cliprect takes x in columns of 4 and
  // excludes the right and bottom bounds: 1, 13, 61, 188).
  static constexpr SCREEN_RECT CLIP{4, 13, 243, 187};
  // The top-left corner of the square of pixel (START_X, START_Y).
  static constexpr int ORIGIN_X = 5, ORIGIN_Y = 14;
  // A square is drawn while its left edge is below LIMIT_X and its top below LIMIT_Y.
  static constexpr int LIMIT_X = 244, LIMIT_Y = 188;
  // The picture unmagnified (the flood fill's image) shows this many columns and rows.
  static constexpr int COLS = LIMIT_X - ORIGIN_X, ROWS = LIMIT_Y - ORIGIN_Y;
  // The prompt line beside the canvas that a modal tool or Fill shows while it waits.
  static constexpr SCREEN_RECT PROMPT{247, 178, 359, 186};

  // A press here paints or starts a tool; the wheel and the title read the pixel under it.
  static bool on_canvas(int x, int y) {
    return x > ORIGIN_X && x < LIMIT_X && y > ORIGIN_Y && y < LIMIT_Y;
  }
  // The picture pixels that a point on the canvas gives (the squares a press or a stroke reaches).
  bool paints(PIXEL_POS pixel) const {
    const PIXEL_POS a = screen_to_picture(ORIGIN_X + 1, ORIGIN_Y + 1);
    const PIXEL_POS b = screen_to_picture(LIMIT_X - 1, LIMIT_Y - 1);
    return pixel.x >= a.x && pixel.x <= b.x && pixel.y >= a.y && pixel.y <= b.y;
  }
  // x_set_cliprect(...) of the canvas's clip rectangle.
  static void set_clip();

  // ---- The view state ----
  int box;               // side of a square, 1 to 5
  int gap;               // 0 or 1 free screen pixels between squares
  int start_x, start_y;  // the picture pixel in the top-left square
  // Tiled (tiled.h): the canvas shows the picture repeated around itself, every square a pixel of
  // the unbounded plane; the origin may be any pixel.
  bool tiled = false;

  // The view of the globals BOX_SIZE, GAP_SIZE, START_X, START_Y as they are now.
  static VIEW current();

  int pitch() const { return box + gap; }
  // The picture pixel whose square, or the gap after it, holds screen point (x, y). The one
  // rounding rule: division rounds down, so a point left of or above the first square belongs
  // to the pixels before it (negative ones beside the picture), square by square.
  PIXEL_POS screen_to_picture(int x, int y) const {
    const int p = pitch();
    return PIXEL_POS{start_x + floor_div(x - ORIGIN_X, p), start_y + floor_div(y - ORIGIN_Y, p)};
  }
  // The screen position of the top-left corner of the square of picture pixel (c, r).
  PIXEL_POS picture_to_screen(int c, int r) const {
    return PIXEL_POS{ORIGIN_X + (c - start_x) * pitch(), ORIGIN_Y + (r - start_y) * pitch()};
  }

  // The squares that lie whole on the canvas across and down.
  int columns_fit() const { return (CLIP.x1 + 1 - ORIGIN_X - box) / pitch() + 1; }
  int rows_fit() const { return (CLIP.y1 + 1 - ORIGIN_Y - box) / pitch() + 1; }
  // The same view with its origin held for a picture of width x height: never before the
  // picture's first pixel, and never so far on that canvas the picture could fill is left empty.
  // So as much of the picture as fits is shown. Tiled, every origin shows a full canvas: it is
  // only taken round to the picture's own copy.
  VIEW held(int width, int height) const {
    VIEW v = *this;
    if (tiled && width > 0 && height > 0) {
      v.start_x = floor_mod(start_x, width);
      v.start_y = floor_mod(start_y, height);
      return v;
    }
    v.start_x = hold(start_x, width - columns_fit());
    v.start_y = hold(start_y, height - rows_fit());
    return v;
  }

  static int floor_div(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
  // a mod n in 0..n-1, also for negative a (n > 0).
  static int floor_mod(int a, int n) {
    const int m = a % n;
    return m < 0 ? m + n : m;
  }

 private:
  static int hold(int start, int last) {
    return start > last ? (last > 0 ? last : 0) : start < 0 ? 0 : start;
  }
};
