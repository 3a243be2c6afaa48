// Push buttons and button groups.
#include <new>

#include "genutil.h"
#include "gui.h"
#include "gutil.h"
#include "pbm.h"
#include "xlib.h"

namespace {

// Draws push buttons, polls them one event at a time and runs groups of them. A button goes
// through idle, lit and pressed: a pass without an event lights the frame under the pointer, a
// press arms only a lit button, and a release on a pressed one runs its function. The frame colour
// therefore carries state as well as looks, so it must not be changed for appearance alone.
// Drawing goes from border to face to shading to label, on the visible page and on request also
// the hidden one. A group hands one event to its live buttons in slot order.
const int LEFT_BUTTON_ALONE = 1;

// Page list of a drawing call: the visible page, and the hidden one too with hid_page.
int page_count(boolean hid_page) { return hid_page ? 2 : 1; }
unsigned page_at(int i) { return i == 0 ? VisiblePageOffs : HiddenPageOffs; }

}  // namespace

BUTTON_TYPE::BUTTON_TYPE()
    : x(0),
      y(0),
      width(20),
      height(12),
      border_width(2),
      text(nullptr),
      text1(nullptr),
      toggle(FALSE),
      pressed(FALSE),
      tile(FALSE),
      border(TRUE),
      visible(TRUE),
      enabled(TRUE),
      bg_color(89),
      text_color(224),
      bord_color(BUTTON_IDLE_COLOR),
      high_color(86),
      low_color(92),
      pic(nullptr),
      function(nullptr) {}

// Delegating first gives every field a defined value. A width or height of -1 asks for automatic
// size, worked out from the text and the picture.
BUTTON_TYPE::BUTTON_TYPE(const int x1, const int y1, const int width1, const int height1,
                         const char* text3, const char* text4, PIC_TYPE* pic1, const boolean tile1,
                         const int bord_width, const boolean bord, WIDGET_FUNC func,
                         const int bg_color1, const int text_color1, const boolean toggle1)
    : BUTTON_TYPE() {
  x = x1;
  y = y1;
  text = create_ptr(text3, nullptr);
  text1 = create_ptr(text4, nullptr);
  pressed = FALSE;
  function = func;
  enabled = TRUE;
  visible = TRUE;
  toggle = toggle1;
  tile = tile1;
  bg_color = bg_color1;
  text_color = text_color1;
  bord_color = BUTTON_IDLE_COLOR;
  high_color = 86;
  low_color = 92;
  border = bord;
  pic = pic1;
  width = width1;
  height = height1;
  border_width = bord_width;

  if (width == -1) {
    if (text) {
      // With a text 30 pixels wide and a border of 2 this gives 30 + 4 + 4 = 38; a wider picture
      // wins.
      width = x_strlen(text) + 2 * border_width + 4;
      if (pic && pic->width > static_cast<unsigned>(width)) width = pic->width;
    } else {
      width = pic ? pic->width : 8;
    }
  }
  if (height == -1) {
    if (text) {
      height = 16;
      if (pic && pic->height > height) height = pic->height;
    } else {
      height = pic ? pic->height : 8;
    }
  }
  // Runs after the automatic sizes are known. A border that would meet itself in the middle is cut
  // down: height 12 with border 6 gives 6 - 2 = 4.
  if (2 * border_width >= height) border_width = (height >> 1) - 2;
  if (2 * border_width >= width) border_width = (width >> 1) - 2;
}

BUTTON_TYPE::~BUTTON_TYPE() {
  x = -1;
  // The picture is borrowed, so only the pointer is dropped; the two texts are owned and freed.
  pic = nullptr;
  delete[] text;
  delete[] text1;
  text = nullptr;
  text1 = nullptr;
}

// The right and bottom limits are exclusive: x 10 with width 20 covers 10 to 29. The frame, drawn
// one pixel outside, does not count.
bool BUTTON_TYPE::contains(int px, int py) const {
  return x <= px && px < x + width && y <= py && py < y + height;
}

// Hover and drag follow the current pointer in MouseX and MouseY, while press and release are
// judged by ButtonX and ButtonY.
boolean BUTTON_TYPE::check(const int event, const boolean hid_page) {
  if (!enabled || !visible) return FALSE;
  if (event == 0) {
    if (contains(MouseX, MouseY)) {
      // Lighting needs all mouse buttons up, so a press begun elsewhere and dragged in never arms
      // this button.
      if (MouseButtonStatus == 0 && bord_color != BUTTON_HOVER_COLOR) {
        bord_color = BUTTON_HOVER_COLOR;
        draw_border(hid_page);
      } else if (MouseButtonStatus == LEFT_BUTTON_ALONE && bord_color == BUTTON_HOVER_COLOR &&
                 !pressed) {
        // Pressed earlier, dragged out and back with the button still held.
        pressed = TRUE;
        draw(hid_page);
      }
    } else {
      // A frame left lit by a drag goes dark here, on the first idle pass after the mouse button
      // is up.
      if (!pressed && MouseButtonStatus == 0 && bord_color != BUTTON_IDLE_COLOR) {
        bord_color = BUTTON_IDLE_COLOR;
        draw_border(hid_page);
      } else if (pressed) {
        // Dragged out: the look is released, but the frame stays lit while held.
        pressed = FALSE;
        draw(hid_page);
      }
    }
    return FALSE;
  }
  if (event != 1 && event != 2) return FALSE;

  bool on = contains(ButtonX, ButtonY);
  if (on && event == 1) {
    // Only a button whose hover frame an idle pass has lit is armed.
    if (!pressed && bord_color == BUTTON_HOVER_COLOR) {
      pressed = TRUE;
      draw(hid_page);
    }
    return FALSE;
  }
  if (on && event == 2 && pressed) {
    // State and picture are settled before the function runs, so the function already sees the new
    // toggle value.
    pressed = FALSE;
    if (text1) toggle = toggle ? FALSE : TRUE;
    draw(hid_page);
    if (function) function();
    return TRUE;
  }
  // Reached when the release comes before an idle pass has noticed the pointer leaving. With
  // toggle set, the idle branch above clears the press instead.
  if (!on && event == 2 && pressed && !toggle) {
    pressed = FALSE;
    bord_color = BUTTON_IDLE_COLOR;
    draw(hid_page);
  }
  return FALSE;
}

void BUTTON_TYPE::draw(const boolean hid_page) {
  if (!visible || x == -1) return;
  draw_border(hid_page);
  // The pointer stays hidden until the labels are done, because the shading reads pixels back from
  // the visible page.
  x_hide_mouse();
  for (int i = 0; i < page_count(hid_page); i++) draw_face(page_at(i));
  // The shading reads the visible page once and writes each result to every page, so the
  // hidden page gets the same face instead of a face shaded twice.
  if (pic && pic->data && tile) shade_tiled(hid_page);
  // Labels come last, since shading changes every pixel of the face and would alter the text too.
  for (int i = 0; i < page_count(hid_page); i++) draw_label(page_at(i));
  x_show_mouse();
}

void BUTTON_TYPE::draw_face(unsigned page) {
  if (pic) {
    if (!pic->data) return;  // a picture without pixels draws no face
    // An untiled picture gets no bevel, so its pressed look comes from x_flip_pbm, which is
    // started at the picture's last column.
    if (tile)
      draw_tiled(page);
    else if (pressed)
      x_flip_pbm(x + pic->width - 1, y, page, pic->data);
    else
      x_put_pbm(x, y, page, pic->data);
    return;
  }
  draw_plain(page);
}

void BUTTON_TYPE::draw_tiled(unsigned page) {
  int pw = pic->width;
  int ph = pic->height;
  // A tile without size would keep the loops below from advancing.
  if (pw <= 0 || ph <= 0) return;
  for (int r = y; r < y + height; r += ph) {
    // The last row and column are pulled back to end at the edge, overlapping their neighbours.
    // With width 50 and a 20 pixel tile, columns start at 0, 20 and 30 instead of 40.
    int ry = (r + ph > y + height) ? y + height - ph : r;
    for (int c = x; c < x + width; c += pw) {
      int cx = (c + pw > x + width) ? x + width - pw : c;
      x_put_pbm(cx, ry, page, pic->data);
    }
  }
}

// Makes the bevel by mapping pixels already drawn through shade_table, so the tiles must be on the
// page first. Pressing changes both edge levels and moves the inside level from 0 / 3 + 3 = 3 to 8
// / 3 + 3 = 5.
void BUTTON_TYPE::shade_tiled(const boolean hid_page) {
  const int L = pressed ? 8 : 0;
  const int D = pressed ? 0 : 6;
  auto shade = [&](int px, int py, int level) {
    // The table holds 256 entries per level: level 6 with colour 10 reads entry 1546. The mask
    // keeps the colour within its level.
    int c = shade_table[level * 256 + (x_get_pix(px, py, VisiblePageOffs) & 0xFF)];
    x_put_pix(px, py, VisiblePageOffs, c);
    if (hid_page) x_put_pix(px, py, HiddenPageOffs, c);
  };
  // Ring i lies i pixels in. The four ranges share no corner pixel, which matters because a pixel
  // shaded twice would be mapped from its already shaded colour.
  for (int i = 0; i < border_width; i++) {
    for (int c = x + i; c <= x + width - 2 - i; c++) shade(c, y + i, L);
    for (int c = x + i + 1; c <= x + width - 2 - i; c++) shade(c, y + height - 1 - i, D);
    for (int r = y + i + 1; r <= y + height - 1 - i; r++) shade(x + i, r, D);
    for (int r = y + i; r <= y + height - 1 - i; r++) shade(x + width - 1 - i, r, L);
  }
  const int inside = L / 3 + 3;
  for (int r = y + border_width; r <= y + height - border_width - 1; r++)
    for (int c = x + border_width; c <= x + width - border_width - 1; c++) shade(c, r, inside);
}

void BUTTON_TYPE::draw_plain(unsigned page) {
  // Swapping the two edge colours is what makes the face look pushed in.
  int light = pressed ? low_color : high_color;
  int dark = pressed ? high_color : low_color;
  x_rect_fill(x, y, x + width - 1, y + height - 1, page, bg_color);
  for (int i = 0; i < border_width; i++)
    x_line(x + i, y + i, x + width - 1 - i, y + i, light, page);
  for (int i = 0; i < border_width; i++)
    x_line(x + i, y + height - 1 - i, x + width - 1 - i, y + height - 1 - i, dark, page);
  // The side lines follow the top and bottom ones and so decide the corner colours.
  for (int i = 0; i < border_width; i++)
    x_line(x + i, y + i, x + i, y + height - 1 - i, dark, page);
  for (int i = 0; i < border_width; i++)
    x_line(x + width - 1 - i, y + i, x + width - 1 - i, y + height - 1 - i, light, page);
}

void BUTTON_TYPE::draw_label(unsigned page) {
  // A held two-state button already shows the label that its release will set: toggle FALSE and
  // pressed TRUE pick text1, and so do toggle TRUE and pressed FALSE afterwards.
  const char* label = (toggle != pressed && text1) ? text1 : text;
  if (!label) return;
  // The label moves one pixel right and down with the press.
  int tx = pressed ? x + 1 : x;
  int ty = pressed ? y + 1 : y;
  // Centring takes the text as 6 pixels high: a height of 16 puts it 5 rows down.
  x_printf_shadow(tx + (width - x_strlen(label)) / 2, ty + (height - 6) / 2, page, text_color, "%s",
                  label);
}

void BUTTON_TYPE::draw_border(const boolean hid_page) {
  if (!border) return;
  x_hide_mouse();
  // The frame lies one pixel outside the face on every side, so neighbouring widgets need that
  // much room.
  x_rect(x - 1, y - 1, x + width, y + height, VisiblePageOffs, bord_color);
  if (hid_page) x_rect(x - 1, y - 1, x + width, y + height, HiddenPageOffs, bord_color);
  x_show_mouse();
}

void BUTTON_TYPE::new_text(const char* string, const int w) {
  text = create_ptr(string, text);
  // The automatic width differs from the constructor's, which counts the border: a 30 pixel text
  // gives 40 here.
  if (w == -1)
    width = text ? x_strlen(text) + 10 : 8;
  else if (w != 0)
    width = w;
}

// ---------------------------------------------------------------------------------------------

BUTTON_ARRAY::BUTTON_ARRAY() : visible(TRUE), enabled(TRUE) {
  for (int i = 0; i < MAX_BUTTONS; i++) buttons[i] = nullptr;
}

BUTTON_ARRAY::~BUTTON_ARRAY() { delete_buttons(); }

// Takes the first empty slot, so the index stays valid until delete_buttons.
int BUTTON_ARRAY::new_button(const int x1, const int y1, const int width1, const int height1,
                             const char* text1, const char* text2, PIC_TYPE* pic1,
                             const boolean tile1, const int bord_width, const boolean bord,
                             WIDGET_FUNC func, const int bg_color1, const int text_color1,
                             const boolean toggle1) {
  for (int i = 0; i < MAX_BUTTONS; i++) {
    if (buttons[i]) continue;
    buttons[i] =
        new (std::nothrow) BUTTON_TYPE(x1, y1, width1, height1, text1, text2, pic1, tile1,
                                       bord_width, bord, func, bg_color1, text_color1, toggle1);
    // The nothrow form of new reports failure as null, which this test depends on.
    if (!buttons[i]) bug("Could not allocate memory for pointer!", "buttons[i]");
    return i;
  }
  return -1;
}

// Counting stops at the first gap, so a button stored behind an empty slot would be neither
// checked nor drawn.
int BUTTON_ARRAY::live_count() const {
  int n = 0;
  while (n < MAX_BUTTONS && buttons[n] && buttons[n]->x != -1) n++;
  return n;
}

int BUTTON_ARRAY::check(const int event, const boolean hid_page) {
  if (!enabled || !visible) return -1;
  int fired = -1;
  // The count is taken once and button functions run inside the loop, so they must leave this
  // group's buttons in place.
  int n = live_count();
  // Every button sees the event, so all hover and press states follow it.
  for (int i = 0; i < n; i++)
    if (buttons[i]->check(event, hid_page)) fired = i;
  return fired;
}

void BUTTON_ARRAY::draw(const boolean hid_page) {
  // Only visible matters here; a disabled group is still drawn.
  if (!visible) return;
  int n = live_count();
  for (int i = 0; i < n; i++) buttons[i]->draw(hid_page);
}

void BUTTON_ARRAY::delete_buttons() {
  for (int i = 0; i < MAX_BUTTONS; i++) {
    delete buttons[i];
    // Emptied slots can be filled again, and a second call finds nothing to delete.
    buttons[i] = nullptr;
  }
}
