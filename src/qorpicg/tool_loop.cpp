// The drawing tools: one small class each, with one interface (press, drag, release, preview),
// and the one loop that feeds them: from the event loop's turn for the current tool (the brush, or
// a drawing tool that stays chosen), modally for Fill.
#include <cstdio>
#include <cstring>

#include "document.h"
#include "dos.h"
#include "gutil.h"
#include "history.h"
#include "keybrd.h"
#include "keybrda.h"
#include "palette_marks.h"
#include "qorpicg.h"
#include "qorputil.h"
#include "tiled.h"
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
  tool_->press(pic, p);
  tool_->preview(pic);
}

void TOOL_LOOP::move(QOR_PICTURE* pic, TOOL_POINT p) {
  if (p.pixel != last_) show(pic, p);
}

void TOOL_LOOP::show(QOR_PICTURE* pic, TOOL_POINT p) {
  last_ = p.pixel;
  tool_->drag(pic, p);
  tool_->preview(pic);
}

void TOOL_LOOP::up(QOR_PICTURE* pic, TOOL_POINT p) {
  held_ = false;
  tool_->release(pic, p);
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
  s.clear(pic->width, pic->height, tiled_view);
  if (kind == SHAPE_LINE) s.line(a, b, brush_size);
  if (kind == SHAPE_RECT) s.rect(a, b, filled);
  if (kind == SHAPE_ELLIPSE) s.ellipse(a, b, filled);
  return s;
}

// Line, rectangle and ellipse: press at one end or corner, drag, release at the other.
class SHAPE_TOOL : public TOOL {
 public:
  SHAPE_TOOL(SHAPE_KIND kind, boolean filled) : kind_(kind), filled_(filled) {}
  const char* name() const override {
    if (kind_ == SHAPE_LINE) return "Line";
    if (kind_ == SHAPE_RECT) return filled_ ? "Filled Rectangle" : "Rectangle";
    return filled_ ? "Filled Ellipse" : "Ellipse";
  }
  bool sized() const override { return kind_ == SHAPE_LINE; }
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
  const char* name() const override { return cut_ ? "Cut" : "Copy"; }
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
    PIXEL_POS a, b;
    if (!region_taken(pic, from_, to_, tiled_view, &a, &b) ||
        !copy_region(pic, from_, to_, tiled_view) || !cut_)
      return;
    SHAPE_TYPE& s = tool_shape();
    s.clear(pic->width, pic->height, tiled_view);
    s.rect(a, b, TRUE);
    change_rows(s.top(), s.bottom(), [&] { s.apply(pic, 0); });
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
    PIXEL_POS a = v.picture_to_screen(c0, r0), b = v.picture_to_screen(c1, r1);
    // Tiled, the region is the plane's, as much of it as the copy takes.
    PIXEL_POS from, to;
    if (v.tiled && region_taken(pic, from_, to_, TRUE, &from, &to)) {
      a = v.picture_to_screen(from.x, from.y);
      b = v.picture_to_screen(to.x, to.y);
    }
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
  const char* name() const override { return transparent_ ? "Paste Transparent" : "Paste"; }
  bool hovers() const override { return true; }
  void press(QOR_PICTURE*, TOOL_POINT p) override { at_ = p.pixel; }
  void drag(QOR_PICTURE*, TOOL_POINT p) override { at_ = p.pixel; }
  void preview(QOR_PICTURE* pic) override {
    int top, bottom;
    paste_rows(pic, at_, tiled_view, &top, &bottom);
    draw_changed(pic, top, bottom,
                 [&](QOR_PICTURE* p) { paste_region(p, at_, transparent_, tiled_view); });
  }
  void release(QOR_PICTURE* pic, TOOL_POINT p) override {
    at_ = p.pixel;
    int top, bottom;
    paste_rows(pic, at_, tiled_view, &top, &bottom);
    change_rows(top, bottom, [&] { paste_region(pic, at_, transparent_, tiled_view); });
  }

 private:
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
  const char* name() const override { return all_ ? "Replace in All" : "Replace Colour"; }
  void press(QOR_PICTURE*, TOOL_POINT) override {}
  void drag(QOR_PICTURE*, TOOL_POINT) override {}
  void release(QOR_PICTURE* pic, TOOL_POINT at) override {
    const PIXEL_POS p = tiled_pixel(*pic, at.pixel);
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
  const char* name() const override { return "Fill"; }
  void press(QOR_PICTURE*, TOOL_POINT) override {}
  void drag(QOR_PICTURE*, TOOL_POINT) override {}
  void release(QOR_PICTURE* pic, TOOL_POINT p) override {
    HISTORY_STEP step;
    do_flood_fill(p.screen.x, p.screen.y, color, pic);
  }
};

// The brush: a square of brush_size pixels on the pixel under the pointer takes the drawing
// colour, a square at a time, on both pages at once (no preview to draw). Each position of a
// stroke is joined to the one before by the line tool's walk, so a fast drag draws a connected
// line; the walk paints only the pixels the canvas shows (a stroke that leaves the canvas stops at
// its edge and goes on where it comes back). A stroke is one step, from the press to the release;
// an undo in the middle ends it, and the rest of the drag is a stroke of its own.
class BRUSH_TOOL : public TOOL {
 public:
  const char* name() const override { return "Brush"; }
  bool sized() const override { return true; }
  void press(QOR_PICTURE* pic, TOOL_POINT p) override {
    last_ = p.pixel;
    join(pic, p.pixel);
  }
  void drag(QOR_PICTURE* pic, TOOL_POINT p) override { join(pic, p.pixel); }
  void release(QOR_PICTURE*, TOOL_POINT) override { end_stroke(); }
  // Whether the last press or drag of this turn changed a pixel.
  boolean painted = FALSE;

 private:
  void join(QOR_PICTURE* pic, PIXEL_POS to) {
    const VIEW v = VIEW::current();
    x_line_points(last_.x, last_.y, to.x, to.y, [&](int x, int y) {
      if (v.paints(PIXEL_POS{x, y})) stamp(pic, x, y);
    });
    last_ = to;
  }
  void stamp(QOR_PICTURE* pic, int c, int r) {
    begin_stroke();
    const int x0 = brush_first(c, brush_size), y0 = brush_first(r, brush_size);
    for (int y = y0; y < y0 + brush_size; ++y)
      for (int x = x0; x < x0 + brush_size; ++x)
        if (paint_pixel(x, y, color, pic)) painted = TRUE;
  }

  PIXEL_POS last_{0, 0};
};

BRUSH_TOOL& brush() {
  static BRUSH_TOOL tool;
  return tool;
}

// The tool the event loop's turn feeds: the brush, or the chosen tool with its prompt.
TOOL* chosen = nullptr;
const char* chosen_prompt = "";
// The tool run modally meanwhile (Fill), for the title.
const TOOL* modal = nullptr;
// A hovering tool's preview is on the canvas.
bool hovering = false;
// A drag given up while the button was held: the rest of it, to the release, is nobody's.
bool drag_given_up = false;

TOOL_LOOP& canvas_loop() {
  static TOOL_LOOP loop(brush(), PIXEL_POS{0, 0});
  return loop;
}

// The drag held now ends: the brush's stroke as it is, a chosen tool's without its change.
void give_up_drag() {
  TOOL_LOOP& loop = canvas_loop();
  if (!loop.held()) return;
  if (chosen == nullptr)
    loop.up(current_picture(), tool_point(MouseX, MouseY));
  else
    loop.cancel();
  if ((MouseButtonStatus & 1) != 0) drag_given_up = true;
}

// A hovering tool shows itself under the pointer while it is over the canvas, and goes when it
// leaves.
void hover(QOR_PICTURE* pic) {
  if (chosen == nullptr || !chosen->hovers()) return;
  if (on_canvas(MouseX, MouseY)) {
    if (hovering)
      canvas_loop().move(pic, tool_point(MouseX, MouseY));
    else
      canvas_loop().show(pic, tool_point(MouseX, MouseY));
    hovering = true;
  } else if (hovering) {
    draw_picture(pic);
    hovering = false;
  }
}

}  // namespace

int brush_size = 1;

void brush_smaller() {
  if (brush_size > 1) --brush_size;
}

void brush_larger() {
  if (brush_size < MAX_BRUSH_SIZE) ++brush_size;
}

const TOOL& current_tool() {
  if (modal != nullptr) return *modal;
  return chosen != nullptr ? *chosen : brush();
}

void tool_title(char* out, size_t size) {
  if (size == 0) return;
  out[0] = '\0';
  const TOOL& t = current_tool();
  const bool sized = t.sized() && brush_size > 1;
  if (&t == &brush() && !sized) return;
  if (sized)
    std::snprintf(out, size, " - %s %dx%d", t.name(), brush_size, brush_size);
  else
    std::snprintf(out, size, " - %s", t.name());
}

void choose_tool(TOOL& tool, const char* prompt) {
  give_up_drag();
  QOR_PICTURE* pic = current_picture();
  if (hovering) draw_picture(pic);
  hovering = false;
  erase_prompt();
  chosen = &tool;
  chosen_prompt = prompt;
  canvas_loop() = TOOL_LOOP(tool, picture_pos(MouseX, MouseY));
  show_prompt(prompt);
  if (has_pixels(pic)) hover(pic);
}

boolean choose_brush() {
  if (chosen == nullptr) return FALSE;
  give_up_drag();
  chosen = nullptr;
  hovering = false;
  canvas_loop() = TOOL_LOOP(brush(), picture_pos(MouseX, MouseY));
  erase_prompt();
  draw_picture(current_picture());  // without the chosen tool's preview or frame
  redraw = TRUE;
  return TRUE;
}

void button_brush() { choose_brush(); }

void tool_screen_redrawn() {
  hovering = false;
  if (chosen != nullptr) show_prompt(chosen_prompt);
}

void show_prompt_line(const char* note) {
  erase_prompt();
  if (note != nullptr)
    show_prompt(note);
  else if (chosen != nullptr)
    show_prompt(chosen_prompt);
}

// The modal loop of Fill. A press on the canvas starts it, the release ends it; Esc, a right
// click or a press beside the canvas cancels. The picture is shown as it is afterwards.
void run_tool(TOOL& tool, const char* prompt) {
  QOR_PICTURE* pic = current_picture();
  if (!has_pixels(pic)) return;
  show_prompt(prompt);
  modal = &tool;
  TOOL_LOOP loop(tool, picture_pos(MouseX, MouseY));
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
    if (loop.held()) {
      loop.move(pic, tool_point(MouseX, MouseY));
      loop.tick(pic);
    }
    pointer_title_turn();
    update_title();
  }
  modal = nullptr;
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

boolean canvas_drag(int event) {
  if (drag_given_up) {
    if ((MouseButtonStatus & 1) != 0) return TRUE;
    drag_given_up = false;
    return to_boolean(event == 2);
  }
  TOOL_LOOP& loop = canvas_loop();
  if (chosen == nullptr || !loop.held()) return FALSE;
  QOR_PICTURE* pic = current_picture();
  if (!has_pixels(pic)) {  // the picture went meanwhile
    loop.cancel();
    return FALSE;
  }
  // The release, or the button found up (a dialog opened by a key took its release).
  if (event == 2 || (MouseButtonStatus & 1) == 0) {
    loop.up(pic, event == 2 ? tool_point(ButtonX, ButtonY) : tool_point(MouseX, MouseY));
    draw_picture(pic);
    redraw = TRUE;
    hovering = false;
    hover(pic);
    return TRUE;
  }
  loop.move(pic, tool_point(MouseX, MouseY));
  loop.tick(pic);
  return TRUE;
}

boolean canvas_down(int event, boolean left_alone) {
  QOR_PICTURE* pic = current_picture();
  TOOL_LOOP& loop = canvas_loop();
  if (chosen != nullptr) {
    if (!has_pixels(pic)) return FALSE;
    if (event == 1 && on_canvas(ButtonX, ButtonY)) {
      hovering = false;
      loop.down(pic, tool_point(ButtonX, ButtonY));
      return TRUE;
    }
    hover(pic);
    return FALSE;
  }
  brush().painted = FALSE;
  if (!left_alone || pic == nullptr || (!loop.held() && !on_canvas(MouseX, MouseY))) return FALSE;
  // A held stroke is given the pointer on every turn, also on the pixel it gave last (the drawing
  // colour may have been picked anew meanwhile, or the pixel undone or another picture shown) and
  // beside the canvas (the walk to there paints up to the canvas's edge).
  const TOOL_POINT p = tool_point(MouseX, MouseY);
  if (loop.held())
    loop.show(pic, p);
  else
    loop.down(pic, p);
  return brush().painted;
}

void canvas_up() {
  TOOL_LOOP& loop = canvas_loop();
  if (chosen == nullptr && loop.held()) loop.up(current_picture(), tool_point(MouseX, MouseY));
}

void do_fill_command() {
  choose_brush();
  FILL_TOOL tool;
  run_tool(tool, "Click on Pixel to Start Fill");
}

void draw_shape_preview(QOR_PICTURE* pic, SHAPE_KIND kind, boolean filled, PIXEL_POS a, PIXEL_POS b,
                        int c) {
  SHAPE_TYPE& s = make_shape(pic, kind, filled, a, b);
  draw_changed(pic, s.top(), s.bottom(), [&](QOR_PICTURE* p) { s.apply(p, c); });
}

void replace_colour_step(int from, boolean all) {
  // Refused rather than done in part: the person asked for every pixel of the colour.
  const int refused = from == color                                          ? -1
                      : from >= 0 && from < 256 && colour_protected[from]    ? from
                      : color >= 0 && color < 256 && colour_protected[color] ? color
                                                                             : -1;
  if (refused >= 0) {
    do_error_message(all ? "Replace in All" : "Replace Colour",
                     "Warning: Colour %d Is Protected, Nothing Replaced!", refused);
    return;
  }
  HISTORY_STEP step;
  if (all) {
    for (int i = 0; i < pictures.num_pics && i < MAX_QOR_PICS; ++i) replace_in(i, from);
  } else if (current_pic >= 0 && current_pic < MAX_QOR_PICS) {
    replace_in(current_pic, from);
  }
}

// Each tool keeps its state between uses: it stays chosen.
void button_line() {
  static SHAPE_TOOL tool(SHAPE_LINE, FALSE);
  choose_tool(tool, "Drag to Draw a Line");
}
void button_rect() {
  static SHAPE_TOOL tool(SHAPE_RECT, FALSE);
  choose_tool(tool, "Drag to Draw a Rectangle");
}
void button_fillrect() {
  static SHAPE_TOOL tool(SHAPE_RECT, TRUE);
  choose_tool(tool, "Drag to Fill a Rectangle");
}
void button_ellipse() {
  static SHAPE_TOOL tool(SHAPE_ELLIPSE, FALSE);
  choose_tool(tool, "Drag to Draw an Ellipse");
}
void button_fillellipse() {
  static SHAPE_TOOL tool(SHAPE_ELLIPSE, TRUE);
  choose_tool(tool, "Drag to Fill an Ellipse");
}
void button_replace() {
  static PICK_TOOL tool(FALSE);
  choose_tool(tool, "Click on Colour to Replace");
}
void button_replaceall() {
  static PICK_TOOL tool(TRUE);
  choose_tool(tool, "Click Colour to Replace All");
}
void button_copy() {
  static REGION_TOOL tool(FALSE);
  choose_tool(tool, "Drag over Region to Copy");
}
void button_cut() {
  static REGION_TOOL tool(TRUE);
  choose_tool(tool, "Drag over Region to Cut");
}
void button_paste() {
  static PASTE_TOOL tool(FALSE);
  if (clipboard.data != nullptr) choose_tool(tool, "Click to Place the Paste");
}
void button_pastemask() {
  static PASTE_TOOL tool(TRUE);
  if (clipboard.data != nullptr) choose_tool(tool, "Click to Place the Paste");
}
