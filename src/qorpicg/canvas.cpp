// The canvas: the current picture magnified on the screen, single-pixel painting, colour picks
// from the palette strip and from the screen, the flood fill and the random scatter.
//
// The picture redraw is composed in a linear buffer of the clip area and put on the page as one
// planar bitmap, and the flood fill runs on a copy of what the page would hold: the results are
// those of drawing square by square and filling on the page, at a fraction of the cost.
#include <cstring>

#include "gutil.h"
#include "history.h"
#include "qorpicg.h"
#include "qorputil.h"
#include "xlib.h"

namespace {

// Canvas rectangle, cleared to colour 0 (corners inclusive).
constexpr int CANVAS_X0 = 4, CANVAS_Y0 = 13, CANVAS_X1 = 245, CANVAS_Y1 = 189;
// Origin of the top-left square, and the limits a square's left edge and top must stay below.
constexpr int ORIGIN_X = 5, ORIGIN_Y = 14;
constexpr int LIMIT_X = 244, LIMIT_Y = 188;
// Colour of the corner marks, the highlight frame and the fill's surround.
constexpr int MARK_COLOR = 80;

// The clip area of the clipped drawing calls, corners inclusive.
struct Area {
  int x0, y0, x1, y1;
  int width() const { return x1 - x0 + 1; }
  int height() const { return y1 - y0 + 1; }
};

Area clip_area() { return Area{LeftClip * 4, TopClip, RightClip * 4 - 1, BottomClip - 1}; }

// A linear image of the clip area, composed off screen and put on a page as one planar bitmap.
class AreaImage {
 public:
  static constexpr int MAX_W = 252, MAX_H = 255;

  // False when the clip area cannot be handled as one bitmap or lies outside the canvas; the
  // callers then draw call by call.
  bool open() {
    area_ = clip_area();
    return area_.x0 >= CANVAS_X0 && area_.y0 >= CANVAS_Y0 && area_.x1 <= CANVAS_X1 &&
           area_.y1 <= CANVAS_Y1 && area_.width() > 0 && area_.height() > 0 &&
           area_.width() % 4 == 0 && area_.width() <= MAX_W && area_.height() <= MAX_H;
  }
  const Area& area() const { return area_; }

  // Pixel (x, y) of the screen, which must lie in the area.
  uint8_t* at(int x, int y) { return row(y) + (x - area_.x0); }

  void put(unsigned page) {
    const int bw = area_.width() / 4, h = area_.height();
    planar_[0] = static_cast<uint8_t>(bw);
    planar_[1] = static_cast<uint8_t>(h);
    for (int p = 0; p < 4; ++p) {
      uint8_t* dst = planar_ + 2 + p * bw * h;
      for (int y = 0; y < h; ++y) {
        const uint8_t* src = pixels_ + y * area_.width() + p;
        for (int k = 0; k < bw; ++k) dst[k] = src[4 * k];
        dst += bw;
      }
    }
    x_put_pbm(area_.x0, area_.y0, page, planar_);
  }

 private:
  uint8_t* row(int y) { return pixels_ + (y - area_.y0) * area_.width(); }

  Area area_{};
  uint8_t pixels_[MAX_W * MAX_H];
  uint8_t planar_[2 + MAX_W * MAX_H];
};

AreaImage& area_image() {
  static AreaImage image;
  return image;
}

int pitch() { return BOX_SIZE + GAP_SIZE; }

bool has_pixels(const QOR_PICTURE* pic) { return pic != nullptr && pic->data != nullptr; }

// The four corner marks of a picture whose last square ends just before (ex, ey).
template <typename Fill>
void corner_marks(int ex, int ey, Fill fill) {
  fill(ex - 2, ey - 2, ex, ey);
  fill(4 - START_X, ey - 2, 6 - START_X, ey);
  fill(4 - START_X, 13 - START_Y, 6 - START_X, 15 - START_Y);
  fill(ex - 2, 13 - START_Y, ex, 15 - START_Y);
}

// Every visible square, row by row; stops at the canvas's right and bottom edges.
template <typename Square>
void visible_squares(const QOR_PICTURE* pic, Square square) {
  const int p = pitch();
  int top = ORIGIN_Y;
  for (int r = START_Y; r < pic->height && top < LIMIT_Y; ++r, top += p) {
    const uint8_t* line = pic->data + static_cast<long>(r) * pic->width;
    int left = ORIGIN_X;
    for (int c = START_X; c < pic->width && left < LIMIT_X; ++c, left += p)
      square(left, top, line[c]);
  }
}

// Whether screen column (or row) v holds squares: the grid from origin o with pitch p, for picture
// columns from first on while they exist and their square starts before limit.
bool on_grid(int v, int o, int first, int count, int limit) {
  const int p = pitch();
  if (v < o) return false;
  const int i = (v - o) / p;
  return (v - o) % p < BOX_SIZE && first + i < count && o + i * p < limit;
}

// The same canvas as the marks drawn first and every square over them, composed a row at a time:
// one picture row is laid out as a screen row and copied down its squares' rows; the marks are
// then set where no square covers them.
void compose_picture(AreaImage& img, const QOR_PICTURE* pic, int ex, int ey) {
  const Area& a = img.area();
  const int p = pitch();
  int right = ORIGIN_X - 1;  // last screen column of a row's squares
  for (int c = START_X, left = ORIGIN_X; c < pic->width && left < LIMIT_X; ++c, left += p)
    right = left + BOX_SIZE - 1;
  if (right > a.x1) right = a.x1;
  const int first = ORIGIN_X < a.x0 ? a.x0 : ORIGIN_X;
  const int span = right >= first ? right - first + 1 : 0;
  uint8_t line[360] = {0};
  int r = START_Y - 1;
  for (int y = a.y0; y <= a.y1; ++y) {
    uint8_t* row = img.at(a.x0, y);
    std::memset(row, 0, a.width());
    if (span == 0 || !on_grid(y, ORIGIN_Y, START_Y, pic->height, LIMIT_Y)) continue;
    const int pr = (y - ORIGIN_Y) / p + START_Y;
    const uint8_t* src = pic->data + static_cast<long>(pr) * pic->width;
    if (p == 1) {
      std::memcpy(row + (first - a.x0), src + START_X + (first - ORIGIN_X), span);
      continue;
    }
    if (pr != r) {  // lay the picture row out once for all rows of its squares
      r = pr;
      for (int c = START_X, left = ORIGIN_X; left <= right; ++c, left += p) {
        const int n = BOX_SIZE < right - left + 1 ? BOX_SIZE : right - left + 1;
        for (int k = 0; k < n; ++k) line[left + k] = src[c];
      }
    }
    std::memcpy(row + (first - a.x0), line + first, span);
  }
  corner_marks(ex, ey, [&](int x0, int y0, int x1, int y1) {
    for (int y = y0 < a.y0 ? a.y0 : y0; y <= y1 && y <= a.y1; ++y)
      for (int x = x0 < a.x0 ? a.x0 : x0; x <= x1 && x <= a.x1; ++x)
        if (!on_grid(x, ORIGIN_X, START_X, pic->width, LIMIT_X) ||
            !on_grid(y, ORIGIN_Y, START_Y, pic->height, LIMIT_Y))
          *img.at(x, y) = MARK_COLOR;
  });
}

}  // namespace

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

bool on_canvas(int mx, int my) { return mx > 5 && mx < 244 && my > 14 && my < 188; }

int get_pixel(const int mx, const int my) {
  if (!on_canvas(mx, my)) return -1;
  x_hide_mouse();
  const int c = x_get_pix(mx, my, VisiblePageOffs);
  x_show_mouse();
  return c;
}

boolean change_pixel(const int mx, const int my, const int color, QOR_PICTURE* pic) {
  if (!has_pixels(pic) || !on_canvas(mx, my)) return FALSE;
  const int p = pitch();
  const int c = (mx - 5) / p + START_X, r = (my - 14) / p + START_Y;
  if (c < 0 || c >= pic->width || r < 0 || r >= pic->height) return FALSE;
  uint8_t& pixel = pic->data[static_cast<long>(r) * pic->width + c];
  if (pixel == color) return FALSE;
  history_pixel(picture_slot(pic), c, r);
  pixel = static_cast<uint8_t>(color);
  const int left = (c - START_X) * p + 5, top = (r - START_Y) * p + 14;
  x_hide_mouse();
  x_rect_fill_clipped(left, top, left + BOX_SIZE - 1, top + BOX_SIZE - 1, VisiblePageOffs, color);
  x_rect_fill_clipped(left, top, left + BOX_SIZE - 1, top + BOX_SIZE - 1, HiddenPageOffs, color);
  x_show_mouse();
  return TRUE;
}

void draw_picture(QOR_PICTURE* pic) {
  x_hide_mouse();
  x_rect_fill(CANVAS_X0, CANVAS_Y0, CANVAS_X1, CANVAS_Y1, HiddenPageOffs, 0);
  if (has_pixels(pic)) {
    const int ex = (pic->width - START_X) * pitch() + 5 - GAP_SIZE;
    const int ey = (pic->height - START_Y) * pitch() + 14 - GAP_SIZE;
    AreaImage& img = area_image();
    if (img.open()) {
      compose_picture(img, pic, ex, ey);
      img.put(HiddenPageOffs);
    } else {
      const unsigned page = HiddenPageOffs;
      corner_marks(ex, ey, [&](int x0, int y0, int x1, int y1) {
        x_rect_fill_clipped(x0, y0, x1, y1, page, MARK_COLOR);
      });
      const int side = BOX_SIZE - 1;
      visible_squares(pic, [&](int left, int top, int c) {
        x_rect_fill_clipped(left, top, left + side, top + side, page, c);
      });
    }
  }
  x_page_flip(0, 0);
  x_show_mouse();
}

void get_picture(QOR_PICTURE* pic) {
  if (!has_pixels(pic)) return;
  x_hide_mouse();
  for (int r = 0; r < pic->height && r < 174; ++r)
    for (int c = 0; c < pic->width && c < 239; ++c)
      pic->data[static_cast<long>(r) * pic->width + c] =
          static_cast<uint8_t>(x_get_pix(5 + c, 14 + r, HiddenPageOffs));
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
    const Area clip = clip_area();
    b_ = Area{LeftClip * 4, TopClip, RightClip * 4 + 3, BottomClip};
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
      const bool canvas_row = y >= CANVAS_Y0 && y <= CANVAS_Y1;
      for (int x = b_.x0; x <= b_.x1; ++x) {
        if (canvas_row && x >= CANVAS_X0 && x <= CANVAS_X1) x = CANVAS_X1 + 1;
        if (x > b_.x1) break;
        const int i = (y - b_.y0) * b_.width() + (x - b_.x0);
        if (pixels_[i] != before_[i]) x_put_pix(x, y, HiddenPageOffs, pixels_[i]);
      }
    }
  }

 private:
  Area b_{};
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
  x_rect_fill_clipped(CANVAS_X0, CANVAS_Y0, CANVAS_X1, CANVAS_Y1, HiddenPageOffs, MARK_COLOR);
  for (int r = 0; r < rows; ++r)
    for (int col = 0; col < cols; ++col)
      x_put_pix(ORIGIN_X + col, ORIGIN_Y + r, HiddenPageOffs,
                pic->data[static_cast<long>(r) * pic->width + col]);
  x_flood_fill(x, y, HiddenPageOffs, c);
  get_picture(pic);
}

}  // namespace

void do_flood_fill(int mx, int my, const int color, QOR_PICTURE* pic) {
  if (!has_pixels(pic)) return;
  const int x = (mx - 5) / pitch() + START_X + 5;
  const int y = (my - 14) / pitch() + START_Y + 14;
  if (!(x >= 5 && x < pic->width + 5 && x < LIMIT_X && y >= 14 && y < LIMIT_Y &&
        y < pic->height + 14))
    return;
  const int rows = pic->height < LIMIT_Y - ORIGIN_Y ? pic->height : LIMIT_Y - ORIGIN_Y;
  const int cols = pic->width < LIMIT_X - ORIGIN_X ? pic->width : LIMIT_X - ORIGIN_X;
  x_hide_mouse();
  FillImage& img = fill_image();
  history_rows(picture_slot(pic), 0, rows - 1);
  if (img.open(cols, rows)) {
    for (int r = 0; r < rows; ++r)
      std::memcpy(img.at(ORIGIN_X, ORIGIN_Y + r), pic->data + static_cast<long>(r) * pic->width,
                  cols);
    img.fill(x, y, color);
    for (int r = 0; r < rows; ++r)
      std::memcpy(pic->data + static_cast<long>(r) * pic->width, img.at(ORIGIN_X, ORIGIN_Y + r),
                  cols);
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
  if (pic->width > 0) history_rows(picture_slot(pic), 0, (n - 1) / pic->width);
  for (int i = 0; i < n / 8; ++i) pic->data[random(n)] = static_cast<uint8_t>(color);
}
