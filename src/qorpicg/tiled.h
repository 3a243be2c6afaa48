// Tiled textures. W (View > Tiled) shows the current picture repeated around itself on the canvas,
// so its seams are seen, and every tool draws through the repetition: a square of the canvas is a
// pixel (x, y) of the unbounded plane the view shows, and stands for the picture's pixel
// (x mod width, y mod height). Wrap Shift (Shift+W) moves the picture's pixels by half its size
// with wrap-around, so that a seam can be painted in the middle.
//
// The view carries the mode (VIEW::tiled, taken from tiled_view by VIEW::current); the canvas's
// redraw, the brush's pixel, the shapes, the clipboard and the fill ask it and wrap with the
// helpers below.
#pragma once

#include <cstdint>

#include "boolean.h"
#include "view.h"

class QOR_PICTURE;

// The canvas tiled (W) or plain; the editor starts plain.
extern boolean tiled_view;
// W and View > Tiled: the mode switched, the canvas drawn anew.
void button_tiled();
// " - Tiled" for the window title while the canvas is tiled, else "".
const char* tiled_title();

// The picture pixel that pixel p of the plane stands for: wrapped into the picture while the
// canvas is tiled, p itself otherwise (which may lie beside the picture).
PIXEL_POS tiled_pixel(const QOR_PICTURE& pic, PIXEL_POS p);

// The pixels x0..x1 of a row of the plane as runs of a picture row of width w: wrapped (at most two
// runs, and each pixel of the row at most once: a longer run is cut to w pixels), or, plain, cut
// to the row. run(first, last, skipped) for each, skipped being how far into x0..x1 it starts.
template <typename Run>
void row_runs(int x0, int x1, int w, bool wrap, Run run) {
  if (x1 < x0 || w <= 0) return;
  if (!wrap) {
    const int a = x0 < 0 ? 0 : x0, b = x1 >= w ? w - 1 : x1;
    if (a <= b) run(a, b, a - x0);
    return;
  }
  if (x1 - x0 >= w) x1 = x0 + w - 1;
  const int a = VIEW::floor_mod(x0, w), b = a + (x1 - x0);
  if (b < w) {
    run(a, b, 0);
    return;
  }
  run(a, w - 1, 0);
  run(0, b - w, w - a);
}

// The picture rows that rows y..y+n-1 of the plane fall on, as one range top..bottom (bottom <
// top for none): wrapped (every row when the rows pass the picture's last one), or cut.
void row_range(int y, int n, int h, bool wrap, int* top, int* bottom);

// Calls square(x, y) with the top-left corner of every square of the tiled view v that shows
// picture pixel (c, r) of a w x h picture: the copies of the pixel on the canvas.
template <typename Square>
void tiled_copies(const VIEW& v, int w, int h, int c, int r, Square square) {
  const int p = v.pitch();
  for (int j = VIEW::floor_mod(r - v.start_y, h); VIEW::ORIGIN_Y + j * p < VIEW::LIMIT_Y; j += h)
    for (int i = VIEW::floor_mod(c - v.start_x, w); VIEW::ORIGIN_X + i * p < VIEW::LIMIT_X; i += w)
      square(VIEW::ORIGIN_X + i * p, VIEW::ORIGIN_Y + j * p);
}

// The n pixels (at most 360) of the plane's row y from column x on: a pointer into the picture
// where they lie within one of its rows, else a buffer of this module's, good until the next call.
const uint8_t* tiled_row(const QOR_PICTURE& pic, int x, int y, int n);
// n pixels of a row of the plane from column x on (src, as tiled_row gave them) with ghost (the
// colours of the picture row under them, as the onion skin gives them, or null) where src has
// colour 0, into out (n bytes); src itself when there is no ghost.
const uint8_t* tiled_under(const QOR_PICTURE& pic, int x, int n, const uint8_t* src,
                           const uint8_t* ghost, uint8_t* out);
// At zoom 1 without the gap: the screen rectangle (x0, y0)-(x1, y1) of the canvas (within the
// view's squares) filled from the plane on the page.
void tiled_put_window(const VIEW& v, const QOR_PICTURE& pic, int x0, int y0, int x1, int y1,
                      unsigned page);

// Scrolls the tiled canvas by dx columns and dy rows, round and round the picture: TRUE when the
// canvas is tiled and shows a picture (the caller scrolls the plain one its own way otherwise).
boolean tiled_scroll(int dx, int dy);

// ---- Wrap Shift ----------------------------------------------------------------------------

// The pixels of pic move right by dx and down by dy (any numbers), wrapping around.
void wrap_shift_pixels(QOR_PICTURE* pic, int dx, int dy);
// The move the next Wrap Shift of pic makes: half its width and half its height. Of an odd size
// one press takes the smaller half and the next the larger (for each picture, by its size), so two
// in a row move it by its whole size and give it back byte for byte.
PIXEL_POS wrap_shift_amount(const QOR_PICTURE* pic);
// Shift+W: the current picture's Wrap Shift, one undoable step.
void button_wrapshift();
