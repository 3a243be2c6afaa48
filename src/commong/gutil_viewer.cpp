// GUTIL text viewer: a plain text file in a full-screen window with a scroll bar and an "Ok"
// button, scrolled by the mouse and the cursor keys. The lines live in the table `text` while
// the viewer runs.
#include <cstdio>
#include <cstring>

#include "dos.h"
#include "fileutil.h"
#include "genutil.h"
#include "gui.h"
#include "gutil.h"
#include "keybrd.h"
#include "keybrda.h"
#include "xlib.h"

namespace {

constexpr int kLineChars = 101;  // a line is read into kLineChars characters and a terminator
constexpr int kTabBlanks = 8;    // a tab becomes eight blanks, without tab stops
constexpr int kMaxStartX = 80;   // horizontal scroll limit in pixels

// Expands every tab of src into blanks; the result stops at the line buffer's end.
void expand_tabs(const char* src, char* dst) {
  int n = 0;
  for (; *src && n < kLineChars; ++src) {
    if (*src == '\t') {
      for (int i = 0; i < kTabBlanks && n < kLineChars; ++i) dst[n++] = ' ';
    } else {
      dst[n++] = *src;
    }
  }
  dst[n] = '\0';
}

// Reads the file into `text`; returns the number of lines stored (at least 1).
int read_lines(FILE* f) {
  for (char*& line : text) line = nullptr;
  char raw[kLineChars + 1];
  char expanded[kLineChars + 1];
  int num_lines = 0;
  while (num_lines < max_text_lines) {
    const int r = read_eol(f, raw, kLineChars);
    // DOS text files end their lines with CR LF; the CR is not part of the line.
    const size_t len = std::strlen(raw);
    if (len > 0 && raw[len - 1] == '\r') raw[len - 1] = '\0';
    expand_tabs(raw, expanded);
    text[num_lines++] = create_ptr(expanded, nullptr);
    if (r == 1) break;
  }
  return num_lines;
}

void free_lines() {
  for (char*& line : text) {
    if (line) far_free(line);
    line = nullptr;
  }
}

class TextViewer {
 public:
  TextViewer(const char* title, int bg_color, int text_color);
  void run(int num_lines);

 private:
  void draw_page();
  bool check_keys();

  const int W = ScrnPhysicalPixelWidth;
  const int H = ScrnPhysicalHeight;
  const int line_inc = (H - 80) / 10;
  BUTTON_ARRAY text_buttons_;
  WINDOW_TYPE text_window_;
  BAR_TYPE text_bar_;
  int bg_color_;
  int text_color_;
  int num_lines_ = 0;
  int start_line_ = 0;
  int start_x_ = 0;
};

TextViewer::TextViewer(const char* title, int bg_color, int text_color)
    : text_window_(0, 0, W, H, title, &text_buttons_),
      text_bar_(W - 20, 24, H - 48, line_inc),
      bg_color_(bg_color),
      text_color_(text_color) {
  text_window_.text_color = text_color;
  text_buttons_.new_button(W / 2 - 15, H - 20, 30, 14, "Ok", nullptr, nullptr, FALSE, 2, TRUE,
                           nullptr, 89, 224, FALSE);
}

void TextViewer::draw_page() {
  if (text_bar_.laid_out()) text_bar_.update_middle(start_line_, FALSE);
  x_hide_mouse();
  x_rect_fill(11, 25, W - 22, H - 26, VisiblePageOffs, bg_color_);
  int y = 26;
  for (int i = start_line_; i < num_lines_ && y < H - 30; ++i, y += 10) {
    int x = 12 - start_x_;
    for (const char* c = text[i]; c && *c; ++c) {
      const int w = x_get_char_width(*c);
      if (x + w >= W - 24) break;
      if (x < 12)
        x += w;  // scrolled out to the left: counted, not drawn
      else
        x += x_char_put(*c, x, y, VisiblePageOffs, text_color_);
    }
  }
  x_show_mouse();
}

// One key acts per pass; returns true when the viewer is to close.
bool TextViewer::check_keys() {
  GetKey();
  if (get_esc_state()) return true;
  const int last = num_lines_ - 1;
  bool acted = true;
  if (get_up_state() && start_line_ > 0) {
    --start_line_;
  } else if (get_down_state() && start_line_ < last) {
    ++start_line_;
  } else if (get_pgup_state() && start_line_ != 0) {
    start_line_ = start_line_ > line_inc ? start_line_ - line_inc : 0;
  } else if (get_pgdn_state() && start_line_ != last) {
    start_line_ = start_line_ + line_inc < last ? start_line_ + line_inc : last;
  } else if (get_home_state() && start_x_ != 0) {
    start_x_ = 0;
  } else if (get_end_state() && start_x_ != kMaxStartX) {
    start_x_ = kMaxStartX;
  } else if (get_right_state() && start_x_ < kMaxStartX) {
    start_x_ += 5;
  } else if (get_left_state() && start_x_ > 0) {
    start_x_ = start_x_ > 5 ? start_x_ - 5 : 0;
  } else {
    acted = false;
  }
  if (acted) {
    draw_page();
    delay(100);
  }
  return false;
}

void TextViewer::run(int num_lines) {
  num_lines_ = num_lines;
  // The bar's value is the first line shown, so it ends at the last line.
  text_bar_.max_value = num_lines_ - 1;
  text_window_.draw();
  if (text_bar_.laid_out()) text_bar_.draw(FALSE);
  x_hide_mouse();
  x_rect(10, 24, W - 21, H - 25, VisiblePageOffs, 106);
  x_show_mouse();
  draw_page();
  for (;;) {
    const int event = x_get_mouse_event(0);
    if (text_buttons_.check(event, FALSE) != -1) break;
    if (text_bar_.laid_out()) {
      const int v = text_bar_.check(event, FALSE);
      if (v != -1) {
        start_line_ = v;
        draw_page();
      }
    }
    // The wheel scrolls by three lines a notch, as in other viewers.
    const int wheel = x_get_mouse_wheel();
    if (wheel != 0 && num_lines_ > 0) {
      const int to = start_line_ - 3 * wheel;
      start_line_ = to < 0 ? 0 : to > num_lines_ - 1 ? num_lines_ - 1 : to;
      draw_page();
    }
    if (check_keys()) break;
  }
  text_window_.erase();
  ClearKeys();  // keys struck in the viewer stay in it
}

}  // namespace

void display_text_file(const char* filename, const char* title, const int bg_color,
                       const int text_color) {
  TextViewer viewer(title, bg_color, text_color);
  FILE* f = openfile(filename, "rt", FALSE);
  if (!f) {
    do_error_message("File Open Failed", "Error: Could not open file '%s'!", filename);
    return;
  }
  const int num_lines = read_lines(f);
  std::fclose(f);
  viewer.run(num_lines);
  free_lines();
}
