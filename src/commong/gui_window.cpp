// Pop-up windows: frames, saved backgrounds, text lines and the one-line editor.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "dos.h"
#include "genutil.h"
#include "gui.h"
#include "gutil.h"
#include "keybrd.h"
#include "keybrda.h"
#include "line_edit.h"
#include "xlib.h"

namespace {

// Above this many pixels a window keeps the whole screen on the hidden page instead of memory.
const long MAX_SAVED_PIXELS = 64000;
const int LINE_STEP = 10;

// The product is taken in long, so large sizes cannot overflow an int. A 320 x 200 window is
// exactly 64000 pixels and still goes to memory. save_background and erase both ask this with the
// current size, so the size must not cross the limit while the window is shown.
bool too_big_to_save(int w, int h) {
  return static_cast<long>(w) * static_cast<long>(h) > MAX_SAVED_PIXELS;
}

void copy_page(unsigned from, unsigned to) {
  x_cp_vid_rect(0, 0, ScrnPhysicalPixelWidth, ScrnPhysicalHeight, 0, 0, from, to,
                ScrnLogicalPixelWidth, ScrnLogicalPixelWidth);
}

// Formats into buffer (WINDOW_TEXT_MAX characters and a terminator); a longer text is cut.
void format_text(char* buffer, const char* ln, va_list args) {
  buffer[0] = '\0';
  if (!ln) return;
  vsnprintf(buffer, WINDOW_TEXT_MAX + 1, ln, args);
}

// Compares modulo 65536, so a negative coordinate counts as a large one: -1 becomes 65535 and is
// greater than 10.
bool unsigned_greater(int a, int b) { return static_cast<uint16_t>(a) > static_cast<uint16_t>(b); }

}  // namespace

WINDOW_TYPE::WINDOW_TYPE()
    : x(1),
      y(1),
      width(100),
      height(50),
      title(nullptr),
      bg_save(nullptr),
      bord_color(106),
      text_color(80),
      bg_color(87),
      bord_text_color(226),
      high_color(83),
      low_color(93),
      visible(FALSE),
      print_y(0),
      buttons(nullptr),
      lists(),
      corner(nullptr),
      horizontal(nullptr),
      vertical(nullptr),
      middle(nullptr) {}

// An x1 of -1 centres the window through new_size, which also places the buttons, so buttons must
// be set first. Otherwise the position and size are taken as given and the buttons stay where they
// are.
WINDOW_TYPE::WINDOW_TYPE(const int x1, const int y1, const int w, const int h, const char* string,
                         BUTTON_ARRAY* array)
    : WINDOW_TYPE() {
  title = create_ptr(string, nullptr);
  buttons = array;
  x = x1;
  y = y1;
  if (x1 == -1) {
    new_size(w, h);
  } else {
    width = w;
    height = h;
  }
}

// Only the title copy and the saved background belong to the window; the button array and tile
// pictures are left to their owners.
WINDOW_TYPE::~WINDOW_TYPE() {
  far_free(title);
  far_free(bg_save);
  title = nullptr;
  bg_save = nullptr;
}

bool WINDOW_TYPE::tiled() const {
  return corner && horizontal && vertical && middle && corner->data && horizontal->data &&
         vertical->data && middle->data;
}

void WINDOW_TYPE::save_background() {
  if (too_big_to_save(width, height)) {
    // Drawn again while shown, the screen holds the window itself: the copy made by the
    // first drawing is kept, as a saved area is.
    if (!visible) copy_page(VisiblePageOffs, HiddenPageOffs);
    return;
  }
  // A saved area that already exists is kept, so drawing a shown window again does not capture the
  // window itself as its background.
  if (bg_save || width <= 0 || height <= 0) return;
  // Rounds the width up to whole groups of four pixels, one byte per plane: a 101-pixel width
  // gives 26. A 100 x 50 window needs 2 + 4 * 25 * 50 = 5002 bytes.
  unsigned bw = (width + 3) / 4;
  unsigned bytes = 2 + 4 * bw * height;
  bg_save = reinterpret_cast<uint8_t*>(create_farptr(bytes, nullptr));
  x_get_pbm(x, y, bw, height, VisiblePageOffs, bg_save);
}

// The background has to be saved before the frame covers it, and visible is set last because
// save_background still reads the old state. The frame routine sets print_y to the title's row;
// each later text call moves down from there.
void WINDOW_TYPE::draw() {
  x_hide_mouse();
  save_background();
  if (tiled())
    draw_tiled_frame();
  else
    draw_plain_frame();
  if (title)
    x_printf_shadow(x + (width - x_strlen(title)) / 2, y + print_y, VisiblePageOffs,
                    bord_text_color, "%s", title);
  print_y += LINE_STEP;
  x_show_mouse();
  if (buttons) buttons->draw(FALSE);
  visible = TRUE;
}

void WINDOW_TYPE::draw_plain_frame() {
  const unsigned p = VisiblePageOffs;
  const int r = x + width - 1;
  const int b = y + height - 1;
  x_rect(x, y, r, b, p, 0);
  x_rect_fill(x + 1, y + 1, r - 1, b - 1, p, bg_color);
  x_line(x + 1, y + 2, x + 1, b - 1, low_color, p);
  x_line(x + 1, b - 1, r - 2, b - 1, low_color, p);
  x_line(x + 2, y + 1, r - 1, y + 1, high_color, p);
  x_line(r - 1, y + 1, r - 1, b - 2, high_color, p);
  // Sunken title bar.
  x_rect_fill(x + 5, y + 5, x + width - 6, y + 14, p, bord_color);
  x_line(x + 5, y + 4, x + width - 5, y + 4, low_color, p);
  x_line(x + width - 5, y + 4, x + width - 5, y + 14, low_color, p);
  x_line(x + 4, y + 15, x + width - 6, y + 15, high_color, p);
  x_line(x + 4, y + 5, x + 4, y + 15, high_color, p);
  print_y = 7;
}

// One row of tiles from start, then one more, set back by half a tile, to close the gap at the
// right end.
void WINDOW_TYPE::draw_tile_row(PIC_TYPE* pic, int row, int start, int step) {
  const int w = pic->width;
  // A step of zero would keep the loop below from ever ending.
  if (step <= 0) step = w > 0 ? w : 1;
  int c = start;
  for (; c < x + width - w; c += step) x_put_masked_pbm(c, row, VisiblePageOffs, pic->data);
  c -= w / 2;
  // With x 0, width 112 and 16-pixel tiles from 16 on, the loop stops at c = 96 and c steps back
  // to 88; 108 > 104, so the closing tile is drawn. At width 100 the test is 96 > 104 and it is
  // left out.
  if (unsigned_greater(x + width - 4, c + w)) x_put_masked_pbm(c, row, VisiblePageOffs, pic->data);
}

void WINDOW_TYPE::draw_tiled_frame() {
  const unsigned p = VisiblePageOffs;
  const int cw = corner->width;
  const int ch = corner->height;
  x_put_masked_pbm(x, y, p, corner->data);
  draw_tile_row(horizontal, y, x + cw, cw);
  x_flip_masked_pbm(x + width, y, p, corner->data);

  const int mh = middle->height > 0 ? middle->height : 1;
  // Rows stop short of the bottom edge and the bottom corners are painted over the last one. With
  // y 0, height 100 and 16-pixel tiles, the rows start at 16 to 80 and the bottom corners at 83.
  for (int r = y + ch; r < y + height - mh; r += mh) {
    x_put_masked_pbm(x, r, p, vertical->data);
    draw_tile_row(middle, r, x + vertical->width, middle->width);
    x_flip_masked_pbm(x + width, r, p, vertical->data);
  }

  const int b = y + height - ch - 1;
  x_put_masked_pbm(x, b, p, corner->data);
  draw_tile_row(horizontal, y + height - horizontal->height - 1, x + cw, cw);
  x_flip_masked_pbm(x + width, b, p, corner->data);
  print_y = 5;
}

// A large window brings back the whole screen, so anything else drawn since it opened goes too. A
// small one restores its own rectangle and frees the copy, so that the next draw captures a fresh
// background.
void WINDOW_TYPE::erase() {
  x_hide_mouse();
  visible = FALSE;
  if (too_big_to_save(width, height)) {
    copy_page(HiddenPageOffs, VisiblePageOffs);
  } else if (bg_save) {
    x_put_pbm(x, y, VisiblePageOffs, bg_save);
    far_free(bg_save);
    bg_save = nullptr;
  }
  x_show_mouse();
  print_y = 0;
}

int WINDOW_TYPE::line_start(const char* line, boolean centred) const {
  if (!centred) return x + 7 + (tiled() ? vertical->width / 2 : 0);
  char one[WINDOW_TEXT_MAX + 1];
  // Only the text up to the next line break is measured, so each line is centred by itself. It
  // fits in one because format_text has already cut the whole text to WINDOW_TEXT_MAX.
  size_t n = strcspn(line, "\n");
  memcpy(one, line, n);
  one[n] = '\0';
  return x + (width - x_strlen(one)) / 2;
}

// print_y advances before drawing and stays on the last line written, so the next call continues
// below it. An empty text still uses up one line.
void WINDOW_TYPE::draw_lines(const char* buffer, boolean centred) {
  print_y += LINE_STEP;
  x_hide_mouse();
  int cx = line_start(buffer, centred);
  for (const char* s = buffer; *s; s++) {
    if (*s == '\n') {
      print_y += LINE_STEP;
      cx = line_start(s + 1, centred);
      continue;
    }
    const int cy = y + print_y;
    // The shadow goes down first, one pixel right and below, so that the character itself covers
    // it.
    x_char_put(*s, cx + 1, cy + 1, VisiblePageOffs, 2);
    cx += x_char_put(*s, cx, cy, VisiblePageOffs, text_color);
  }
  x_show_mouse();
}

void WINDOW_TYPE::printf(const char* ln, ...) {
  char buffer[WINDOW_TEXT_MAX + 1];
  va_list args;
  va_start(args, ln);
  format_text(buffer, ln, args);
  va_end(args);
  draw_lines(buffer, FALSE);
}

void WINDOW_TYPE::printf_cent(const char* ln, ...) {
  char buffer[WINDOW_TEXT_MAX + 1];
  va_list args;
  va_start(args, ln);
  format_text(buffer, ln, args);
  va_end(args);
  draw_lines(buffer, TRUE);
}

// A value of -1 leaves that dimension and its position alone. A width of 100 on a 320-pixel screen
// gives x = 110. Call it while the window is hidden: erase puts the saved background back at the
// current x and y.
void WINDOW_TYPE::new_size(const int w, const int h) {
  if (w != -1) {
    x = (ScrnPhysicalPixelWidth - w) >> 1;
    width = w;
  }
  if (h != -1) {
    y = (ScrnPhysicalHeight - h) >> 1;
    height = h;
    if (buttons) move_buttons();
  }
  if (width > ScrnPhysicalPixelWidth) width = ScrnPhysicalPixelWidth;
  if (height > ScrnPhysicalHeight) height = ScrnPhysicalHeight;
}

void WINDOW_TYPE::move_buttons() {
  if (!buttons) return;
  const int n = buttons->live_count();
  const int lift = tiled() ? corner->height : 0;
  for (int i = 0; i < n; i++) {
    BUTTON_TYPE* b = buttons->buttons[i];
    // Only the row changes. With y 50, height 100 and a 16-pixel button the result is 126; a tiled
    // frame raises it further by the corner's height.
    b->y = y + height - b->height - 8 - lift;
  }
}

// The old title is freed before str is copied, so str must not point to the window's own title.
// Null leaves the window untitled.
void WINDOW_TYPE::new_title(const char* str) {
  far_free(title);
  title = nullptr;
  if (str) title = create_ptr(str, nullptr);
}

// ---------------------------------------------------------------------------------------------
// The one-line editor.

namespace {

const int MAX_ACCEPT = 15;  // accepting indices, the closing -1 included

struct FIELD {
  int fx, fy, length, color;
  char* text;
};

bool accepts(const int* list, int n, int index) {
  for (int i = 0; i < n; i++)
    if (list[i] == index) return true;
  return false;
}

}  // namespace

// Edits a heap copy until Enter, Esc or a button click, so string stays unchanged on cancel. The
// indices from m1 on name the buttons that accept, and the list must end with -1; do_input_window
// passes 0, -1, so button 0 accepts and button 1 cancels.
boolean WINDOW_TYPE::input_string(const int length, const int color, char* string,
                                  int* button_status, const int m1, ...) {
  int accept[MAX_ACCEPT];
  int num_accept = 0;
  va_list args;
  va_start(args, m1);
  for (int m = m1; m != -1 && num_accept < MAX_ACCEPT - 1; m = va_arg(args, int))
    accept[num_accept++] = m;
  va_end(args);

  FIELD f;
  f.length = length < 0 ? 0 : length;
  f.color = color;
  // Centres a box of 6 pixels per character plus 6: for 20 characters that is 126, which starts 37
  // pixels into a 200-pixel window.
  f.fx = x + (width - (6 * f.length + 6)) / 2;
  f.fy = y + print_y;
  print_y += LINE_STEP;

  // The copy has room for length characters however short the initial text is.
  const size_t initial = string ? strlen(string) : 0;
  const size_t room = (initial > static_cast<size_t>(f.length) ? initial : f.length) + 1;
  f.text = create_ptr(static_cast<unsigned>(room), nullptr);
  if (string) memcpy(f.text, string, initial + 1);

  LINE_EDIT edit(f.text, static_cast<size_t>(f.length));
  const int task = add_task(blinking_cursor, 6);
  boolean accepted = FALSE;
  bool redraw = true;
  boolean shown = cursor_visible;
  for (bool done = false; !done;) {
    // Draws only after a change or when the timer task has flipped the cursor phase, not on every
    // pass.
    if (redraw || cursor_visible != shown) {
      shown = cursor_visible;
      edit.draw_boxed(f.fx, f.fy, f.length, f.color, shown);
      redraw = false;
    }
    if (buttons) {
      const int hit = buttons->check(x_get_mouse_event(0), FALSE);
      // Written on every pass, so the caller finds -1 here unless a click ended the editing.
      if (button_status) *button_status = hit;
      if (hit != -1) {
        accepted = to_boolean(accepts(accept, num_accept, hit));
        break;
      }
    }
    // Every stroke comes out of the key buffer in turn, also those struck during a pause.
    switch (edit.keys()) {
      case LINE_ENTER:
        accepted = TRUE;
        done = true;
        break;
      case LINE_ESC: done = true; break;
      case LINE_ERASED:  // shown before the pause that paces a held Backspace
        edit.draw_boxed(f.fx, f.fy, f.length, f.color, shown);
        delay(150);
        break;
      case LINE_CHANGED: redraw = true; break;
      case LINE_NONE: break;
    }
  }
  // The blink task must not outlive the editor; a negative number means there is none to remove.
  if (task >= 0) delete_task(task);
  if (accepted && string) strcpy(string, f.text);
  far_free(f.text);
  return accepted;
}
