// Tiled textures: the mode, the wrapped rows the canvas draws, scrolling round the picture, and
// Wrap Shift.
#include "tiled.h"

#include <cstring>

#include "document.h"
#include "genutil.h"
#include "gutil.h"
#include "history.h"
#include "palette_marks.h"
#include "qorpicg.h"
#include "qorputil.h"
#include "tools.h"
#include "xlib.h"

boolean tiled_view = FALSE;

namespace {

bool has_pixels(const QOR_PICTURE* pic) {
  return pic != nullptr && pic->data != nullptr && pic->width > 0 && pic->height > 0;
}

}  // namespace

void button_tiled() {
  tiled_view = to_boolean(!tiled_view);
  const QOR_PICTURE* pic = current_picture();
  if (has_pixels(pic)) {
    // The picture's own copy stays where it is; a plain view is always within the picture.
    const VIEW v = VIEW::current().held(pic->width, pic->height);
    START_X = v.start_x;
    START_Y = v.start_y;
  }
  draw_picture(current_picture());
  tool_screen_redrawn();  // a hovering paste shows itself again in the new mode
}

const char* tiled_title() { return tiled_view ? " - Tiled" : ""; }

PIXEL_POS tiled_pixel(const QOR_PICTURE& pic, PIXEL_POS p) {
  if (!tiled_view || pic.width == 0 || pic.height == 0) return p;
  return PIXEL_POS{VIEW::floor_mod(p.x, pic.width), VIEW::floor_mod(p.y, pic.height)};
}

void row_range(int y, int n, int h, bool wrap, int* top, int* bottom) {
  *top = 0;
  *bottom = -1;
  if (n <= 0 || h <= 0) return;
  if (!wrap) {
    *top = y < 0 ? 0 : y;
    *bottom = y + n - 1 >= h ? h - 1 : y + n - 1;
    return;
  }
  const int first = VIEW::floor_mod(y, h);
  if (n >= h || first + n > h) {
    *bottom = h - 1;
    return;
  }
  *top = first;
  *bottom = first + n - 1;
}

namespace {

// The n pixels of the plane's row y from column x on, into out.
void wrapped_row(const QOR_PICTURE& pic, int x, int y, int n, uint8_t* out) {
  const int w = pic.width;
  const uint8_t* row = pic.data + static_cast<long>(VIEW::floor_mod(y, pic.height)) * w;
  const int a = VIEW::floor_mod(x, w);
  if (w == 1) {
    std::memset(out, *row, static_cast<size_t>(n));
    return;
  }
  // One period of the row from column a on, then the filled part doubled until n are there.
  int filled = w - a < n ? w - a : n;
  std::memcpy(out, row + a, static_cast<size_t>(filled));
  const int wrapped = a < n - filled ? a : n - filled;
  std::memcpy(out + filled, row, static_cast<size_t>(wrapped));
  filled += wrapped;
  while (filled < n) {
    const int more = filled < n - filled ? filled : n - filled;
    std::memcpy(out + filled, out, static_cast<size_t>(more));
    filled += more;
  }
}

}  // namespace

const uint8_t* tiled_row(const QOR_PICTURE& pic, int x, int y, int n) {
  static uint8_t line[360];
  const int a = VIEW::floor_mod(x, pic.width);
  if (a + n <= pic.width)
    return pic.data + static_cast<long>(VIEW::floor_mod(y, pic.height)) * pic.width + a;
  wrapped_row(pic, x, y, n < static_cast<int>(sizeof line) ? n : sizeof line, line);
  return line;
}

const uint8_t* tiled_under(const QOR_PICTURE& pic, int x, int n, const uint8_t* src,
                           const uint8_t* ghost, uint8_t* out) {
  if (ghost == nullptr) return src;
  for (int k = 0, c = VIEW::floor_mod(x, pic.width); k < n; ++k) {
    out[k] = src[k] != 0 ? src[k] : ghost[c];
    if (++c == pic.width) c = 0;
  }
  return out;
}

void tiled_put_window(const VIEW& v, const QOR_PICTURE& pic, int x0, int y0, int x1, int y1,
                      unsigned page) {
  // The plane's rows the window shows repeat after the picture's height: each distinct one is
  // laid out once, and the block of them is put down the window as often as it fits.
  static uint8_t block[VIEW::ROWS * VIEW::COLS];
  const int n = x1 - x0 + 1, rows = y1 - y0 + 1;
  if (n <= 0 || rows <= 0 || n > VIEW::COLS || rows > VIEW::ROWS) return;
  const int w = pic.width, h = pic.height;
  const int x = v.start_x + x0 - VIEW::ORIGIN_X, y = v.start_y + y0 - VIEW::ORIGIN_Y;
  const int ax = VIEW::floor_mod(x, w), ay = VIEW::floor_mod(y, h);
  // A picture the window shows in a few whole pieces is put from its own rows, piece by piece.
  if (static_cast<long>((ax + n + w - 1) / w) * ((ay + rows + h - 1) / h) <= 16) {
    for (int sy = 0, py = ay; sy < rows; py = 0) {
      const int run = h - py < rows - sy ? h - py : rows - sy;
      for (int sx = 0, px = ax; sx < n; px = 0) {
        const int len = w - px < n - sx ? w - px : n - sx;
        x_put_rows(x0 + sx, y0 + sy, page, pic.data + static_cast<long>(py) * w + px, w, len, run);
        sx += len;
      }
      sy += run;
    }
    return;
  }
  const int distinct = h < rows ? h : rows;
  for (int i = 0; i < distinct; ++i) wrapped_row(pic, x, y + i, n, block + i * n);
  if (distinct == 1) {
    x_put_rows(x0, y0, page, block, 0, n, rows);
    return;
  }
  for (int i = 0; i < rows; i += distinct)
    x_put_rows(x0, y0 + i, page, block, n, n, rows - i < distinct ? rows - i : distinct);
}

boolean tiled_scroll(int dx, int dy) {
  const QOR_PICTURE* pic = current_picture();
  if (!tiled_view || !has_pixels(pic)) return FALSE;
  START_X = VIEW::floor_mod(START_X + dx, pic->width);
  START_Y = VIEW::floor_mod(START_Y + dy, pic->height);
  return TRUE;
}

// ---- Wrap Shift ----------------------------------------------------------------------------

void wrap_shift_pixels(QOR_PICTURE* pic, int dx, int dy) {
  if (!has_pixels(pic)) return;
  const int w = pic->width, h = pic->height;
  dx = VIEW::floor_mod(dx, w);
  dy = VIEW::floor_mod(dy, h);
  if (dx == 0 && dy == 0) return;
  const size_t n = static_cast<size_t>(w) * h;
  uint8_t* old = create_ptr(static_cast<long>(n), static_cast<uint8_t*>(nullptr));
  std::memcpy(old, pic->data, n);
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = old + static_cast<long>(y) * w;
    uint8_t* dst = pic->data + static_cast<long>((y + dy) % h) * w;
    std::memcpy(dst + dx, src, static_cast<size_t>(w - dx));
    std::memcpy(dst, src + (w - dx), static_cast<size_t>(dx));
  }
  far_free(old);
}

namespace {

// The pictures whose last Wrap Shift took the smaller half of an odd size, by picture and size:
// their next takes the larger. A picture not named here (or named at another size) takes the
// smaller. One entry a picture of the set is enough; the oldest goes first.
struct LAST_SHIFT {
  const QOR_PICTURE* pic = nullptr;
  int width = 0, height = 0;
};
LAST_SHIFT smaller_taken[MAX_QOR_PICS];
int next_entry = 0;

LAST_SHIFT* entry_of(const QOR_PICTURE* pic) {
  for (LAST_SHIFT& e : smaller_taken)
    if (e.pic == pic && e.width == pic->width && e.height == pic->height) return &e;
  return nullptr;
}

}  // namespace

PIXEL_POS wrap_shift_amount(const QOR_PICTURE* pic) {
  if (!has_pixels(pic)) return PIXEL_POS{0, 0};
  const int larger = entry_of(pic) != nullptr ? 1 : 0;
  return PIXEL_POS{(pic->width + larger * (pic->width % 2)) / 2,
                   (pic->height + larger * (pic->height % 2)) / 2};
}

void button_wrapshift() {
  QOR_PICTURE* pic = current_picture();
  if (!has_pixels(pic)) return;
  // Every pixel moves: protected ones could not stay where they are.
  if (holds_protected(pic->data, static_cast<size_t>(pic->width) * pic->height)) {
    do_error_message("Wrap Shift", "Warning: Can't Wrap Shift, Picture Holds Protected Colours!");
    return;
  }
  const PIXEL_POS by = wrap_shift_amount(pic);
  {
    HISTORY_STEP step;
    doc_rows(pic, 0, pic->height - 1);
    wrap_shift_pixels(pic, by.x, by.y);
  }
  if (LAST_SHIFT* e = entry_of(pic)) {
    *e = LAST_SHIFT{};
  } else if (pic->width % 2 != 0 || pic->height % 2 != 0) {
    smaller_taken[next_entry] = LAST_SHIFT{pic, pic->width, pic->height};
    next_entry = (next_entry + 1) % MAX_QOR_PICS;
  }
}
