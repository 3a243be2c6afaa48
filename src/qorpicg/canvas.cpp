// The canvas: the current picture magnified on the screen, single-pixel painting, colour picks
// from the palette strip and from the screen, the flood fill and the random scatter.
//
// The picture redraw puts whole rows: at zoom 1 the window of the picture the canvas shows, at
// the other zooms each picture row laid out once as a screen row and put down its squares' rows.
// The flood fill runs on a copy of what the page would hold. The results are those of drawing
// square by square and filling on the page, at a fraction of the cost.
#include <cstring>

#include "document.h"
#include "gutil.h"
#include "qorpicg.h"
#include "qorputil.h"
#include "view.h"
#include "xlib.h"

namespace {

constexpr SCREEN_RECT CANVAS = VIEW::CANVAS;
constexpr int ORIGIN_X = VIEW::ORIGIN_X, ORIGIN_Y = VIEW::ORIGIN_Y;
constexpr int LIMIT_X = VIEW::LIMIT_X, LIMIT_Y = VIEW::LIMIT_Y;
// Colour of the corner marks, the highlight frame and the fill's surround.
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
// picture's end or where a square would start at or beyond limit).
int squares_shown(const VIEW& v, int first, int size, int limit, int origin) {
  const int p = v.pitch();
  const int fit = (limit - origin + p - 1) / p;
  const int left = size - first;
  return left < fit ? left : fit;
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
void draw_squares(const VIEW& v, const QOR_PICTURE* pic, unsigned page) {
  const SCREEN_RECT a = clip_area();
  const int p = v.pitch();
  const int cols = squares_shown(v, v.start_x, pic->width, LIMIT_X, ORIGIN_X);
  const int rows = squares_shown(v, v.start_y, pic->height, LIMIT_Y, ORIGIN_Y);
  if (cols <= 0 || rows <= 0) return;
  // The columns the squares cover within the clip area.
  const int x0 = ORIGIN_X < a.x0 ? a.x0 : ORIGIN_X;
  const int last = ORIGIN_X + (cols - 1) * p + v.box - 1;
  const int x1 = last < a.x1 ? last : a.x1;
  if (x0 > x1) return;
  if (p == 1) {
    const int y0 = ORIGIN_Y < a.y0 ? a.y0 : ORIGIN_Y;
    const int y1 = ORIGIN_Y + rows - 1 < a.y1 ? ORIGIN_Y + rows - 1 : a.y1;
    if (y0 > y1) return;
    const uint8_t* from = pic->data + static_cast<long>(v.start_y + y0 - ORIGIN_Y) * pic->width +
                          v.start_x + (x0 - ORIGIN_X);
    x_put_rows(x0, y0, page, from, pic->width, x1 - x0 + 1, y1 - y0 + 1);
    return;
  }
  // Room for the last square's word beyond the canvas.
  static uint8_t line[360 + 16];
  const int skip = (x0 - ORIGIN_X) / p;  // squares wholly left of the clip area
  const int left = ORIGIN_X + skip * p;
  for (int i = 0; i < rows; ++i) {
    const int top = ORIGIN_Y + i * p;
    const int y0 = top < a.y0 ? a.y0 : top, y1 = top + v.box - 1 < a.y1 ? top + v.box - 1 : a.y1;
    if (y0 > y1) continue;
    const uint8_t* src = pic->data + static_cast<long>(v.start_y + i) * pic->width;
    lay_out_row(v, src + v.start_x + skip, left, x1, line);
    x_put_rows(x0, y0, page, line + x0, 0, x1 - x0 + 1, y1 - y0 + 1);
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

VIEW VIEW::current() { return VIEW{BOX_SIZE, GAP_SIZE, START_X, START_Y}; }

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
  const int c = x_get_pix(mx, my, VisiblePageOffs);
  x_show_mouse();
  return c;
}

boolean change_pixel(const int mx, const int my, const int color, QOR_PICTURE* pic) {
  if (!has_pixels(pic) || !on_canvas(mx, my)) return FALSE;
  const VIEW v = VIEW::current();
  const PIXEL_POS at = v.screen_to_picture(mx, my);
  const int c = at.x, r = at.y;
  if (c < 0 || c >= pic->width || r < 0 || r >= pic->height) return FALSE;
  if (pic->data[static_cast<long>(r) * pic->width + c] == color) return FALSE;
  doc_pixel(pic, c, r, static_cast<uint8_t>(color));
  const PIXEL_POS sq = v.picture_to_screen(c, r);
  const int x1 = sq.x + v.box - 1, y1 = sq.y + v.box - 1;
  x_hide_mouse();
  x_rect_fill_clipped(sq.x, sq.y, x1, y1, VisiblePageOffs, color);
  x_rect_fill_clipped(sq.x, sq.y, x1, y1, HiddenPageOffs, color);
  x_show_mouse();
  return TRUE;
}

void draw_picture(QOR_PICTURE* pic) {
  const VIEW v = VIEW::current();
  const unsigned page = HiddenPageOffs;
  x_hide_mouse();
  x_rect_fill(CANVAS.x0, CANVAS.y0, CANVAS.x1, CANVAS.y1, page, 0);
  if (has_pixels(pic)) {
    draw_squares(v, pic, page);
    draw_marks(v, pic, page);
  }
  x_page_flip(0, 0);
  x_show_mouse();
  if (pic == current_picture()) doc_canvas_drawn();
}

void get_picture(QOR_PICTURE* pic) {
  if (!has_pixels(pic)) return;
  x_hide_mouse();
  for (int r = 0; r < pic->height && r < VIEW::ROWS; ++r)
    for (int c = 0; c < pic->width && c < VIEW::COLS; ++c)
      pic->data[static_cast<long>(r) * pic->width + c] =
          static_cast<uint8_t>(x_get_pix(ORIGIN_X + c, ORIGIN_Y + r, HiddenPageOffs));
  x_show_mouse();
}

namespace {

// The first position after i, up to r + 1, whose byte is not v; eight bytes at a time.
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

// Replaces the 4-connected area of the colour at (x, y) with c in a w x h image, a span at a time.
void fill_area(uint8_t* img, int w, int h, int x, int y, uint8_t c) {
  const uint8_t from = img[y * w + x];
  if (from == c) return;
  // Every entry starts a span of the old colour, and at most one entry per pixel from above and
  // one from below is ever made.
  static int32_t stack[2 * 360 * 240];
  int top = 0;
  stack[top++] = y * w + x;
  while (top > 0) {
    const int at = stack[--top], py = at / w;
    uint8_t* row = img + py * w;
    int l = at % w, r = l;
    if (row[l] != from) continue;
    while (l > 0 && row[l - 1] == from) --l;
    r = run_end(row, r, w - 1, from) - 1;
    std::memset(row + l, c, r - l + 1);
    for (int ny = py - 1; ny <= py + 1; ny += 2) {
      if (ny < 0 || ny >= h) continue;
      const uint8_t* next = img + ny * w;
      for (int i = l; i <= r;) {  // one entry for each run of the old colour beside the span
        const void* hit = std::memchr(next + i, from, static_cast<size_t>(r - i + 1));
        if (hit == nullptr) break;
        i = static_cast<int>(static_cast<const uint8_t*>(hit) - next);
        stack[top++] = ny * w + i;
        i = run_end(next, i, r, from);
      }
    }
  }
}

// The fill works on a copy of what the hidden page would hold within the fill's bounds (the clip
// rectangle taken inclusively): the surround of colour 80 over the clip area, the picture
// unmagnified at (5, 14), and the page itself in the columns and the row beyond the clip area.
class FillImage {
 public:
  // False unless the picture's unmagnified part lies within the clip area.
  bool open(int cols, int rows) {
    const SCREEN_RECT clip = clip_area();
    b_ = SCREEN_RECT{LeftClip * 4, TopClip, RightClip * 4 + 3, BottomClip};
    if (b_.x0 < 0 || b_.y0 < 0 || b_.x1 >= 360 || b_.y1 >= 240 || b_.width() <= 0 ||
        b_.height() <= 0)
      return false;
    if (clip.x0 > ORIGIN_X || clip.y0 > ORIGIN_Y || clip.x1 < ORIGIN_X + cols - 1 ||
        clip.y1 < ORIGIN_Y + rows - 1)
      return false;
    // The clip area and the bounds share their top-left corner.
    for (int y = b_.y0; y <= b_.y1; ++y) {
      int x = b_.x0;
      if (y <= clip.y1) {
        std::memset(at(x, y), MARK_COLOR, clip.width());
        x = clip.x1 + 1;
      }
      for (; x <= b_.x1; ++x) *at(x, y) = static_cast<uint8_t>(x_get_pix(x, y, HiddenPageOffs));
    }
    return true;
  }
  uint8_t* at(int x, int y) { return pixels_ + (y - b_.y0) * b_.width() + (x - b_.x0); }
  void fill(int x, int y, int c) {
    std::memcpy(before_, pixels_, sizeof before_);
    fill_area(pixels_, b_.width(), b_.height(), x - b_.x0, y - b_.y0, static_cast<uint8_t>(c));
  }
  // Pixels the fill changed outside the canvas rectangle; inside it the redraw covers them.
  void put_changes_beside_canvas() {
    for (int y = b_.y0; y <= b_.y1; ++y) {
      const bool canvas_row = y >= CANVAS.y0 && y <= CANVAS.y1;
      for (int x = b_.x0; x <= b_.x1; ++x) {
        if (canvas_row && x >= CANVAS.x0 && x <= CANVAS.x1) x = CANVAS.x1 + 1;
        if (x > b_.x1) break;
        const int i = (y - b_.y0) * b_.width() + (x - b_.x0);
        if (pixels_[i] != before_[i]) x_put_pix(x, y, HiddenPageOffs, pixels_[i]);
      }
    }
  }

 private:
  SCREEN_RECT b_{};
  uint8_t pixels_[360 * 240];
  uint8_t before_[360 * 240];
};

FillImage& fill_image() {
  static FillImage image;
  return image;
}

// The fill as the page would do it: picture unmagnified on the hidden page, filled there, read
// back.
void fill_on_page(int x, int y, int c, QOR_PICTURE* pic, int cols, int rows) {
  x_rect_fill_clipped(CANVAS.x0, CANVAS.y0, CANVAS.x1, CANVAS.y1, HiddenPageOffs, MARK_COLOR);
  for (int r = 0; r < rows; ++r)
    for (int col = 0; col < cols; ++col)
      x_put_pix(ORIGIN_X + col, ORIGIN_Y + r, HiddenPageOffs,
                pic->data[static_cast<long>(r) * pic->width + col]);
  x_flood_fill(x, y, HiddenPageOffs, c);
  get_picture(pic);
}

// The picture pixel that a fill started at (mx, my) seeds. Left of or above the first square the
// fill has always rounded toward the picture instead of down (its division truncates toward
// zero), so a release on the canvas's frame within a square of the first one starts there.
PIXEL_POS fill_seed(const VIEW& v, int mx, int my) {
  const int toward = v.pitch() - 1;
  return v.screen_to_picture(mx < ORIGIN_X ? mx + toward : mx, my < ORIGIN_Y ? my + toward : my);
}

}  // namespace

void do_flood_fill(int mx, int my, const int color, QOR_PICTURE* pic) {
  if (!has_pixels(pic)) return;
  // The seed must be a picture pixel within the unmagnified image's columns and rows.
  const PIXEL_POS seed = fill_seed(VIEW::current(), mx, my);
  const int rows = pic->height < VIEW::ROWS ? pic->height : VIEW::ROWS;
  const int cols = pic->width < VIEW::COLS ? pic->width : VIEW::COLS;
  if (seed.x < 0 || seed.x >= cols || seed.y < 0 || seed.y >= rows) return;
  const int x = ORIGIN_X + seed.x, y = ORIGIN_Y + seed.y;
  x_hide_mouse();
  FillImage& img = fill_image();
  uint8_t* data = doc_rows(pic, 0, rows - 1);
  if (img.open(cols, rows)) {
    for (int r = 0; r < rows; ++r)
      std::memcpy(img.at(ORIGIN_X, ORIGIN_Y + r), data + static_cast<long>(r) * pic->width, cols);
    img.fill(x, y, color);
    for (int r = 0; r < rows; ++r)
      std::memcpy(data + static_cast<long>(r) * pic->width, img.at(ORIGIN_X, ORIGIN_Y + r), cols);
    img.put_changes_beside_canvas();
  } else {
    fill_on_page(x, y, color, pic, cols, rows);
  }
  x_show_mouse();
  draw_picture(pic);
}

void draw_random(const int color, QOR_PICTURE* pic) {
  if (!has_pixels(pic)) return;
  uint16_t n = static_cast<uint16_t>(pic->width * pic->height + 1);
  if (n > 32000) n = 32000;
  if (pic->width == 0) return;
  uint8_t* data = doc_rows(pic, 0, (n - 1) / pic->width);
  for (int i = 0; i < n / 8; ++i) data[random(n)] = static_cast<uint8_t>(color);
}
