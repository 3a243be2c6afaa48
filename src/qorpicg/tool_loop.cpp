// The drawing tools: one small class each, with one interface (press, drag, release, preview),
// and the one loop that feeds them: modally for a chosen tool, from the event loop's turn for the
// brush.
#include <cstring>

#include "document.h"
#include "dos.h"
#include "history.h"
#include "keybrd.h"
#include "keybrda.h"
#include "qorpicg.h"
#include "qorputil.h"
#include "tools.h"
#include "xlib.h"

namespace {

bool has_pixels(const QOR_PICTURE* pic) { return pic != nullptr && pic->data != nullptr; }

}  // namespace

PIXEL_POS picture_pos(int mx, int my) { return VIEW::current().screen_to_picture(mx, my); }

TOOL_POINT tool_point(int mx, int my) { return TOOL_POINT{PIXEL_POS{mx, my}, picture_pos(mx, my)}; }

void TOOL_LOOP::down(QOR_PICTURE* pic, TOOL_POINT p) {
  held_ = true;
  last_ = p.pixel;
  tool_.press(pic, p);
  tool_.preview(pic);
}

void TOOL_LOOP::move(QOR_PICTURE* pic, TOOL_POINT p) {
  if (p.pixel != last_) show(pic, p);
}

void TOOL_LOOP::show(QOR_PICTURE* pic, TOOL_POINT p) {
  last_ = p.pixel;
  tool_.drag(pic, p);
  tool_.preview(pic);
}

void TOOL_LOOP::up(QOR_PICTURE* pic, TOOL_POINT p) {
  held_ = false;
  tool_.release(pic, p);
}

namespace {

// On both pages: the previews flip the pages, and a prompt on one of them would come back into
// view after the tool has ended.
void show_prompt(const char* text) {
  x_hide_mouse();
  x_printf_shadowa(VIEW::PROMPT.x0, VIEW::PROMPT.y0, 80, "%s", text);
  x_show_mouse();
}

void erase_prompt() {
  const SCREEN_RECT& p = VIEW::PROMPT;
  x_hide_mouse();
  x_rect_fill(p.x0, p.y0, p.x1, p.y1, VisiblePageOffs, 92);
  x_rect_fill(p.x0, p.y0, p.x1, p.y1, HiddenPageOffs, 92);
  x_show_mouse();
}

// Draws the canvas as pic will be once change(p) is made to rows top..bottom of it: a copy of the
// picture takes the change and is drawn. So the preview is the result itself, at every zoom and
// with the gap, and the picture stays as the document holds it.
template <typename Change>
void draw_changed(QOR_PICTURE* pic, int top, int bottom, Change change) {
  static uint8_t pixels[MAX_QOR_WIDTH * MAX_QOR_HEIGHT + 1];
  const size_t n = static_cast<size_t>(pic->width) * pic->height;
  if (bottom < top || n > sizeof pixels) {  // nothing changes (a picture never holds more)
    draw_picture(pic);
    return;
  }
  QOR_PICTURE copy;
  copy.x_offset = pic->x_offset;
  copy.y_offset = pic->y_offset;
  copy.width = pic->width;
  copy.height = pic->height;
  copy.image_size = pic->image_size;
  copy.data = pixels;
  std::memcpy(pixels, pic->data, n);
  change(&copy);
  draw_picture(&copy);
  copy.data = nullptr;  // the buffer is not the copy's to free
}

// Makes change() to rows top..bottom of the current picture as one undoable step.
template <typename Change>
void change_rows(int top, int bottom, Change change) {
  if (bottom < top) return;
  HISTORY_STEP step;
  doc_rows(current_picture(), top, bottom);
  change();
}

SHAPE_TYPE& tool_shape() {
  static SHAPE_TYPE shape;
  return shape;
}

// The shape from a to b, cut to pic.
SHAPE_TYPE& make_shape(const QOR_PICTURE* pic, SHAPE_KIND kind, boolean filled, PIXEL_POS a,
                       PIXEL_POS b) {
  SHAPE_TYPE& s = tool_shape();
  s.clear(pic->width, pic->height);
  if (kind == SHAPE_LINE) s.line(a, b);
  if (kind == SHAPE_RECT) s.rect(a, b, filled);
  if (kind == SHAPE_ELLIPSE) s.ellipse(a, b, filled);
  return s;
}

// Line, rectangle and ellipse: press at one end or corner, drag, release at the other.
class SHAPE_TOOL : public TOOL {
 public:
  SHAPE_TOOL(SHAPE_KIND kind, boolean filled) : kind_(kind), filled_(filled) {}
  void press(QOR_PICTURE*, TOOL_POINT p) override { from_ = to_ = p.pixel; }
  void drag(QOR_PICTURE*, TOOL_POINT p) override { to_ = p.pixel; }
  void preview(QOR_PICTURE* pic) override {
    draw_shape_preview(pic, kind_, filled_, from_, to_, color);
  }
  void release(QOR_PICTURE* pic, TOOL_POINT p) override {
    to_ = p.pixel;
    SHAPE_TYPE& s = make_shape(pic, kind_, filled_, from_, to_);
    if (!s.empty()) change_rows(s.top(), s.bottom(), [&] { s.apply(pic, color); });
  }

 private:
  SHAPE_KIND kind_;
  boolean filled_;
  PIXEL_POS from_{0, 0}, to_{0, 0};
};

// Copy and Cut: drag a rectangle, shown by a marching frame; the release takes the region.
class REGION_TOOL : public TOOL {
 public:
  explicit REGION_TOOL(boolean cut) : cut_(cut) {}
  void press(QOR_PICTURE*, TOOL_POINT p) override { from_ = to_ = p.pixel; }
  void drag(QOR_PICTURE*, TOOL_POINT p) override { to_ = p.pixel; }
  void preview(QOR_PICTURE* pic) override {
    draw_picture(pic);
    phase_ = bios_ticks() / 4;
    frame(pic);
  }
  // The frame marches on by a step about four times a second.
  void tick(QOR_PICTURE* pic) override {
    if (bios_ticks() / 4 == phase_) return;
    phase_ = bios_ticks() / 4;
    frame(pic);
  }
  void release(QOR_PICTURE* pic, TOOL_POINT p) override {
    to_ = p.pixel;
    if (!copy_region(pic, from_, to_) || !cut_) return;
    const int y0 = from_.y < to_.y ? from_.y : to_.y, y1 = from_.y < to_.y ? to_.y : from_.y;
    const int top = y0 < 0 ? 0 : y0, bottom = y1 >= pic->height ? pic->height - 1 : y1;
    SHAPE_TYPE& s = tool_shape();
    s.clear(pic->width, pic->height);
    s.rect(from_, to_, TRUE);
    change_rows(top, bottom, [&] { s.apply(pic, 0); });
  }

 private:
  // Dashes of the mark colour and black around the region's squares, on the shown page only,
  // cut to the canvas; the next redraw of the picture takes them away.
  void frame(const QOR_PICTURE* pic) {
    const int c0 = clamp(from_.x < to_.x ? from_.x : to_.x, pic->width);
    const int c1 = clamp(from_.x < to_.x ? to_.x : from_.x, pic->width);
    const int r0 = clamp(from_.y < to_.y ? from_.y : to_.y, pic->height);
    const int r1 = clamp(from_.y < to_.y ? to_.y : from_.y, pic->height);
    const VIEW v = VIEW::current();
    const PIXEL_POS a = v.picture_to_screen(c0, r0), b = v.picture_to_screen(c1, r1);
    const int x0 = a.x - 1, x1 = b.x + v.box, y0 = a.y - 1, y1 = b.y + v.box;
    int i = static_cast<int>(phase_ % 4);
    auto dash = [&](int x, int y) {
      if (VIEW::CLIP.holds(x, y)) x_put_pix(x, y, VisiblePageOffs, (i / 2) % 2 ? 0 : 80);
      ++i;
    };
    x_hide_mouse();
    for (int x = x0; x < x1; ++x) dash(x, y0);
    for (int y = y0; y < y1; ++y) dash(x1, y);
    for (int x = x1; x > x0; --x) dash(x, y1);
    for (int y = y1; y > y0; --y) dash(x0, y);
    x_show_mouse();
  }
  static int clamp(int v, int size) { return v < 0 ? 0 : v >= size ? size - 1 : v; }

  boolean cut_;
  PIXEL_POS from_{0, 0}, to_{0, 0};
  long phase_ = 0;
};

// Paste: the clipboard follows the pointer (its top-left corner at the pixel under it); a click
// places it.
class PASTE_TOOL : public TOOL {
 public:
  explicit PASTE_TOOL(boolean transparent) : transparent_(transparent) {}
  bool hovers() const override { return true; }
  void press(QOR_PICTURE*, TOOL_POINT p) override { at_ = p.pixel; }
  void drag(QOR_PICTURE*, TOOL_POINT p) override { at_ = p.pixel; }
  void preview(QOR_PICTURE* pic) override {
    draw_changed(pic, top(), bottom(pic),
                 [&](QOR_PICTURE* p) { paste_region(p, at_, transparent_); });
  }
  void release(QOR_PICTURE* pic, TOOL_POINT p) override {
    at_ = p.pixel;
    change_rows(top(), bottom(pic), [&] { paste_region(pic, at_, transparent_); });
  }

 private:
  int top() const { return at_.y < 0 ? 0 : at_.y; }
  int bottom(const QOR_PICTURE* pic) const {
    const int y1 = at_.y + clipboard.height - 1;
    return y1 >= pic->height ? pic->height - 1 : y1;
  }

  boolean transparent_;
  PIXEL_POS at_{0, 0};
};

// Replaces colour from with the drawing colour in picture index, noting only the rows that hold it.
void replace_in(int index, int from) {
  QOR_PICTURE* pic = pictures.pics[index];
  if (!has_pixels(pic) || from == color) return;
  int top = -1, bottom = -1;
  for (int y = 0; y < pic->height; ++y)
    if (std::memchr(pic->data + static_cast<long>(y) * pic->width, from, pic->width) != nullptr) {
      if (top < 0) top = y;
      bottom = y;
    }
  if (top < 0) return;
  doc_rows(pic, top, bottom);
  replace_color(pic, from, color);
}

// Replace Colour: the click picks the colour under the pointer; every pixel of it becomes the
// drawing colour, in the current picture or in every picture of the set.
class PICK_TOOL : public TOOL {
 public:
  explicit PICK_TOOL(boolean all) : all_(all) {}
  void press(QOR_PICTURE*, TOOL_POINT) override {}
  void drag(QOR_PICTURE*, TOOL_POINT) override {}
  void release(QOR_PICTURE* pic, TOOL_POINT at) override {
    const PIXEL_POS p = at.pixel;
    if (p.x < 0 || p.x >= pic->width || p.y < 0 || p.y >= pic->height) return;
    replace_colour_step(pic->data[static_cast<long>(p.y) * pic->width + p.x], all_);
  }

 private:
  boolean all_;
};

// Fill: a click starts the flood fill at the pixel under its release, wherever the release is
// (the fill maps the point with its own rounding).
class FILL_TOOL : public TOOL {
 public:
  bool anywhere() const override { return true; }
  void press(QOR_PICTURE*, TOOL_POINT) override {}
  void drag(QOR_PICTURE*, TOOL_POINT) override {}
  void release(QOR_PICTURE* pic, TOOL_POINT p) override {
    HISTORY_STEP step;
    do_flood_fill(p.screen.x, p.screen.y, color, pic);
  }
};

// The brush: the pixel under the pointer takes the drawing colour, a square at a time, on both
// pages at once (no preview to draw). A stroke is one step, from the press to the release; an
// undo in the middle ends it, and the rest of the drag is a stroke of its own.
class BRUSH_TOOL : public TOOL {
 public:
  void press(QOR_PICTURE* pic, TOOL_POINT p) override { paint(pic, p); }
  void drag(QOR_PICTURE* pic, TOOL_POINT p) override { paint(pic, p); }
  void release(QOR_PICTURE*, TOOL_POINT) override { end_stroke(); }
  // Whether the last press or drag of this turn changed a pixel.
  boolean painted = FALSE;

 private:
  void paint(QOR_PICTURE* pic, TOOL_POINT p) {
    if (!on_canvas(p.screen.x, p.screen.y)) return;
    begin_stroke();
    painted = change_pixel(p.screen.x, p.screen.y, color, pic);
  }
};

}  // namespace

// The modal loop of every chosen tool. A press on the canvas starts it, the release ends it; Esc,
// a right click or a press beside the canvas cancels. The picture is shown as it is afterwards.
void run_tool(TOOL& tool, const char* prompt) {
  QOR_PICTURE* pic = current_picture();
  if (!has_pixels(pic)) return;
  show_prompt(prompt);
  TOOL_LOOP loop(tool, picture_pos(MouseX, MouseY));
  if (tool.hovers() && on_canvas(MouseX, MouseY)) loop.show(pic, tool_point(MouseX, MouseY));
  for (;;) {
    GetKey();  // strokes typed meanwhile (a held key's repeats) do not start the tool again
    const int event = x_get_mouse_event(0);
    if (x_get_mouse_event(1) == 1 || get_esc_state()) break;
    if (!loop.held() && event == 1) {
      if (!tool.anywhere() && !on_canvas(ButtonX, ButtonY)) break;
      loop.down(pic, tool_point(ButtonX, ButtonY));
    } else if (loop.held() && event == 2) {
      loop.up(pic, tool_point(ButtonX, ButtonY));
      break;
    }
    if (loop.held() || (tool.hovers() && on_canvas(MouseX, MouseY)))
      loop.move(pic, tool_point(MouseX, MouseY));
    if (loop.held()) loop.tick(pic);
    pointer_title_turn();
    update_title();
  }
  // Cancelled while the button is down: the rest of the drag must not paint a trail.
  while ((MouseButtonStatus & 1) != 0) {
    GetKey();
    x_get_mouse_event(0);
  }
  x_get_mouse_event(0);
  erase_prompt();
  draw_picture(pic);
  redraw = TRUE;
}

namespace {

BRUSH_TOOL& brush() {
  static BRUSH_TOOL tool;
  return tool;
}

// The tool the event loop's turn feeds: the brush.
TOOL_LOOP& canvas_loop() {
  static TOOL_LOOP loop(brush(), PIXEL_POS{0, 0});
  return loop;
}

void shape_tool(SHAPE_KIND kind, boolean filled, const char* prompt) {
  SHAPE_TOOL tool(kind, filled);
  run_tool(tool, prompt);
}

void region_tool(boolean cut) {
  REGION_TOOL tool(cut);
  run_tool(tool, cut ? "Drag over Region to Cut" : "Drag over Region to Copy");
}

void paste_tool(boolean transparent) {
  if (clipboard.data == nullptr) return;
  PASTE_TOOL tool(transparent);
  run_tool(tool, "Click to Place the Paste");
}

void pick_tool(boolean all) {
  PICK_TOOL tool(all);
  run_tool(tool, all ? "Click Colour to Replace All" : "Click on Colour to Replace");
}

}  // namespace

boolean canvas_down() {
  QOR_PICTURE* pic = current_picture();
  TOOL_LOOP& loop = canvas_loop();
  brush().painted = FALSE;
  if (pic == nullptr || !on_canvas(MouseX, MouseY)) return FALSE;
  // A held stroke is given the pointer on every turn, also on the pixel it gave last: the
  // drawing colour may have been picked anew meanwhile, or the pixel undone or another picture
  // shown.
  const TOOL_POINT p = tool_point(MouseX, MouseY);
  if (loop.held())
    loop.show(pic, p);
  else
    loop.down(pic, p);
  return brush().painted;
}

void canvas_up() {
  TOOL_LOOP& loop = canvas_loop();
  if (loop.held()) loop.up(current_picture(), tool_point(MouseX, MouseY));
}

void do_fill_command() {
  FILL_TOOL tool;
  run_tool(tool, "Click on Pixel to Start Fill");
}

void draw_shape_preview(QOR_PICTURE* pic, SHAPE_KIND kind, boolean filled, PIXEL_POS a, PIXEL_POS b,
                        int c) {
  SHAPE_TYPE& s = make_shape(pic, kind, filled, a, b);
  draw_changed(pic, s.top(), s.bottom(), [&](QOR_PICTURE* p) { s.apply(p, c); });
}

void replace_colour_step(int from, boolean all) {
  HISTORY_STEP step;
  if (all) {
    for (int i = 0; i < pictures.num_pics && i < MAX_QOR_PICS; ++i) replace_in(i, from);
  } else if (current_pic >= 0 && current_pic < MAX_QOR_PICS) {
    replace_in(current_pic, from);
  }
}

void button_line() { shape_tool(SHAPE_LINE, FALSE, "Drag to Draw a Line"); }
void button_rect() { shape_tool(SHAPE_RECT, FALSE, "Drag to Draw a Rectangle"); }
void button_fillrect() { shape_tool(SHAPE_RECT, TRUE, "Drag to Fill a Rectangle"); }
void button_ellipse() { shape_tool(SHAPE_ELLIPSE, FALSE, "Drag to Draw an Ellipse"); }
void button_fillellipse() { shape_tool(SHAPE_ELLIPSE, TRUE, "Drag to Fill an Ellipse"); }
void button_replace() { pick_tool(FALSE); }
void button_replaceall() { pick_tool(TRUE); }
void button_copy() { region_tool(FALSE); }
void button_cut() { region_tool(TRUE); }
void button_paste() { paste_tool(FALSE); }
void button_pastemask() { paste_tool(TRUE); }
