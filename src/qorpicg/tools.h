// The drawing tools and picture operations of the Edit menu: line, rectangle and ellipse (outline
// or filled), colour replace, copy, cut and paste of regions, flips, rotation and offsets; and the
// host's conveniences on the canvas (the wheel, full screen, the pointer in the window title).
//
// A tool is a small class with one interface (press, drag, release, preview), fed by one tool
// loop. The event loop's turn feeds the current tool: the brush, or a drawing tool chosen by its
// command (a shape, a region, paste, replace), which stays chosen after each use until Esc, a
// right click, another tool or B. Fill alone runs modally: choose it, then click; Esc, a right
// click or a press beside the canvas cancels. Every change a tool or operation makes is one
// undoable step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "boolean.h"
#include "view.h"

class QOR_PICTURE;

// ---- Shapes -------------------------------------------------------------------------------

// The picture pixel whose square, or the gap after it, holds screen point (mx, my) in the view as
// it is (VIEW::screen_to_picture). Points beside the canvas give pixels beyond the ones shown, so
// a shape dragged out of the canvas goes on.
PIXEL_POS picture_pos(int mx, int my);

// One quadrant of the midpoint ellipse with radii a and b, from (0, b) to (a, 0), each point
// 8-adjacent to the one before; a or b 0 gives a straight run.
template <typename Plot>
void ellipse_quadrant(int a, int b, Plot plot) {
  if (a == 0 || b == 0) {
    for (int y = 0; y <= b; ++y)
      for (int x = 0; x <= a; ++x) plot(x, y);
    return;
  }
  // Decisions are kept four times over, so the midpoints' halves stay whole.
  const int64_t a2 = int64_t{a} * a, b2 = int64_t{b} * b;
  int64_t x = 0, y = b, dx = 0, dy = 2 * a2 * y;
  int64_t p = 4 * b2 - 4 * a2 * b + a2;
  while (dx < dy) {
    plot(static_cast<int>(x), static_cast<int>(y));
    ++x;
    dx += 2 * b2;
    if (p < 0) {
      p += 4 * (dx + b2);
    } else {
      --y;
      dy -= 2 * a2;
      p += 4 * (dx - dy + b2);
    }
  }
  p = b2 * (2 * x + 1) * (2 * x + 1) + 4 * a2 * (y - 1) * (y - 1) - 4 * a2 * b2;
  int64_t last = x;  // the column reached on the middle row
  while (y >= 0) {
    plot(static_cast<int>(x), static_cast<int>(y));
    last = x;
    --y;
    dy -= 2 * a2;
    if (p > 0) {
      p += 4 * (a2 - dy);
    } else {
      ++x;
      dx += 2 * b2;
      p += 4 * (dx - dy + a2);
    }
  }
  // A flat ellipse leaves region one short of its tips; the middle row runs out to them.
  for (int64_t tip = last + 1; tip <= a; ++tip) plot(static_cast<int>(tip), 0);
}

// The ellipse inside the box (x0, y0)-(x1, y1), corners in either order: its outline (plot per
// pixel) or, filled, one span a row (span(y, left, right)). A box of even width or height puts
// the two halves one pixel further apart, so the shape stays symmetric in its box.
template <typename Plot>
void ellipse_outline(int x0, int y0, int x1, int y1, Plot plot) {
  if (x1 < x0) std::swap(x0, x1);
  if (y1 < y0) std::swap(y0, y1);
  const int a = (x1 - x0) / 2, b = (y1 - y0) / 2;
  const int cl = x0 + a, cr = x1 - a, ct = y0 + b, cb = y1 - b;
  ellipse_quadrant(a, b, [&](int x, int y) {
    plot(cl - x, ct - y);
    plot(cr + x, ct - y);
    plot(cl - x, cb + y);
    plot(cr + x, cb + y);
  });
}

template <typename Span>
void ellipse_filled(int x0, int y0, int x1, int y1, Span span) {
  if (x1 < x0) std::swap(x0, x1);
  if (y1 < y0) std::swap(y0, y1);
  const int a = (x1 - x0) / 2, b = (y1 - y0) / 2;
  const int cl = x0 + a, cr = x1 - a, ct = y0 + b, cb = y1 - b;
  std::vector<int> widest(static_cast<size_t>(b) + 1, -1);  // per quadrant row, its widest column
  ellipse_quadrant(a, b, [&](int x, int y) {
    if (x > widest[y]) widest[y] = x;
  });
  for (int y = 0; y <= b; ++y) {
    if (widest[y] < 0) continue;
    span(ct - y, cl - widest[y], cr + widest[y]);
    if (cb + y != ct - y) span(cb + y, cl - widest[y], cr + widest[y]);
  }
}

// The pixels a tool is about to set, kept as runs of one row each, cut to a picture's size, or
// wrapped into it (a tiled canvas, tiled.h: pixel (x, y) is the picture's (x mod width, y mod
// height)).
class SHAPE_TYPE {
 public:
  static constexpr int MAX_SPANS = 4096;
  struct SPAN {
    int y, x0, x1;
  };

  // Empty, for a picture of this size; with wrap, the shape's pixels wrap around its edges.
  void clear(int width, int height, boolean wrap = FALSE);
  // The part within the picture (or all of it, wrapped); joins the run before it.
  void add(int y, int x0, int x1);
  void point(int x, int y) { add(y, x, x); }
  // The line walk from a to b; with size above 1, a size x size square of the brush (brush_first)
  // at each of its points.
  void line(PIXEL_POS a, PIXEL_POS b, int size = 1);
  void rect(PIXEL_POS a, PIXEL_POS b, boolean filled);
  void ellipse(PIXEL_POS a, PIXEL_POS b, boolean filled);

  int count() const { return count_; }
  const SPAN& span(int i) const { return spans_[i]; }
  boolean empty() const { return to_boolean(count_ == 0); }
  int top() const { return top_; }  // rows touched, when not empty
  int bottom() const { return bottom_; }
  // Sets the shape's pixels of pic to colour c.
  void apply(QOR_PICTURE* pic, int c) const;

 private:
  void add_run(int y, int x0, int x1);  // within the picture's row y

  int width_ = 0, height_ = 0, count_ = 0, top_ = 0, bottom_ = -1;
  bool wrap_ = false;
  SPAN spans_[MAX_SPANS];
};

// ---- Picture operations (the current picture unless named) --------------------------------

// Mirrors left to right / top to bottom.
void flip_horizontal(QOR_PICTURE* pic);
void flip_vertical(QOR_PICTURE* pic);
// The pixels turned by 90 degrees clockwise (width and height swap), in a new block the caller
// owns; null when the turned picture would exceed the readers' limits (340 x 220).
unsigned char* turned_pixels(const QOR_PICTURE* pic);
// Protected colours (palette_marks.h): the operations below, the shapes' apply and the brush
// leave every pixel that holds one as it is; a flip swaps a pixel with its mirror only when
// neither holds one.
// Every pixel of colour from becomes colour to; the number of pixels changed (none when either
// colour is protected).
long replace_color(QOR_PICTURE* pic, int from, int to);
// Called with a row's index before a picture operation first changes that row, so that the
// caller can note it for undo.
using ROW_NOTE = void (*)(void* context, int y);
// The 4-connected region of the seed pixel's colour, in the picture's own pixels, becomes colour
// c; nothing when the seed lies outside the picture or already has colour c or a protected one.
// note (when given) is told each row before its first change. With wrap the picture's edges join
// the opposite ones (the right neighbour of the last column is the first, as a tiled canvas shows
// it). The number of pixels changed. Bounded work memory and no recursion, whatever the region's
// shape.
long fill_region(QOR_PICTURE* pic, PIXEL_POS seed, int c, ROW_NOTE note = nullptr,
                 void* context = nullptr, boolean wrap = FALSE);
// Sets width x height / 8 randomly chosen pixels (they may repeat) to colour c, anywhere in the
// picture, from random().
void scatter_pixels(QOR_PICTURE* pic, int c);

// The clipboard: one region of pixels that lasts across pictures and loads.
struct CLIPBOARD_TYPE {
  int width = 0, height = 0;
  uint8_t* data = nullptr;  // width * height pixels row by row, or null when empty
};
extern CLIPBOARD_TYPE clipboard;
// Takes the region (x0, y0)-(x1, y1), corners in either order, cut to the picture; FALSE when
// nothing of it lies in the picture (the clipboard then keeps what it held). With wrap the region
// is one of the plane a tiled canvas shows, its pixels wrapped into the picture, and at most the
// picture's size from its top-left corner on.
boolean copy_region(const QOR_PICTURE* pic, PIXEL_POS a, PIXEL_POS b, boolean wrap = FALSE);
// The part of the region from a to b that copy_region takes (corners in order, in the plane),
// and FALSE when it takes none.
boolean region_taken(const QOR_PICTURE* pic, PIXEL_POS a, PIXEL_POS b, boolean wrap,
                     PIXEL_POS* from, PIXEL_POS* to);
// Sets the clipboard's pixels into pic with its top-left corner at p, cut to the picture; with
// transparent, colour 0 leaves the picture's pixel. With wrap the pixels wrap around the picture's
// edges (at most the picture's size of the clipboard, from its top-left corner). The rows of pic
// touched are paste_rows.
void paste_region(QOR_PICTURE* pic, PIXEL_POS p, boolean transparent, boolean wrap = FALSE);
// The rows of pic that a paste at p touches, top..bottom (bottom < top when none is).
void paste_rows(const QOR_PICTURE* pic, PIXEL_POS p, boolean wrap, int* top, int* bottom);
void free_clipboard();  // at shutdown, so the memory report balances

// ---- The tool loop --------------------------------------------------------------------------

// Where the pointer is, as a tool is given it: the screen point, and the picture pixel whose
// square (or the gap after it) holds it (picture_pos).
struct TOOL_POINT {
  PIXEL_POS screen, pixel;
};
TOOL_POINT tool_point(int mx, int my);

// A drawing tool. press: the left button went down at p; drag: while it is held (or, for a tool
// that hovers, while the pointer is over the canvas) the pointer reached another pixel; release:
// the button came up at p, and the tool makes its change as one undoable step. preview draws the
// canvas as the change would leave it, after press and drag; tick runs on each pass while held.
class TOOL {
 public:
  virtual ~TOOL() = default;
  virtual void press(QOR_PICTURE* pic, TOOL_POINT p) = 0;
  virtual void drag(QOR_PICTURE* pic, TOOL_POINT p) = 0;
  virtual void release(QOR_PICTURE* pic, TOOL_POINT p) = 0;
  virtual void preview(QOR_PICTURE*) {}
  virtual void tick(QOR_PICTURE*) {}
  // Shown under the pointer before any press (Paste).
  virtual bool hovers() const { return false; }
  // A press beside the canvas is the tool's own instead of cancelling it (Fill: its seed may be
  // released over the edit bar, and still names a picture column).
  virtual bool anywhere() const { return false; }
  // As the window title names it.
  virtual const char* name() const = 0;
  // Whether the brush's size applies (the brush, the line).
  virtual bool sized() const { return false; }
};

// The one loop's state for one tool: whether the button is held, and the pixel given last. Its
// callers say what the button did: the event loop's turn from the button's state for the brush
// and from its events for a chosen tool, Fill's modal loop from its events.
class TOOL_LOOP {
 public:
  TOOL_LOOP(TOOL& tool, PIXEL_POS at) : tool_(&tool), last_(at) {}
  TOOL& tool() const { return *tool_; }
  bool held() const { return held_; }
  void down(QOR_PICTURE* pic, TOOL_POINT p);  // press, preview
  void move(QOR_PICTURE* pic, TOOL_POINT p);  // at another pixel than the last: drag, preview
  void show(QOR_PICTURE* pic, TOOL_POINT p);  // drag, preview, also at the last pixel
  void up(QOR_PICTURE* pic, TOOL_POINT p);    // release
  void tick(QOR_PICTURE* pic) { tool_->tick(pic); }
  void cancel() { held_ = false; }  // the drag given up: the tool makes nothing of it

 private:
  TOOL* tool_;
  bool held_ = false;
  PIXEL_POS last_;
};

// Runs a tool modally on the current picture (Fill), its prompt shown beside the canvas, until
// the release that makes its change or a cancel (Esc, a right click, a press beside the canvas);
// then shows the picture as it is and sets redraw.
void run_tool(TOOL& tool, const char* prompt);

// The tool the event loop's turn feeds. choose_tool makes a drawing tool the current one, its
// prompt shown beside the canvas (a drag held meanwhile is given up); it stays chosen after each
// use. choose_brush goes back to the brush (Esc, a right click, B): FALSE when the brush was in use
// already.
void choose_tool(TOOL& tool, const char* prompt);
boolean choose_brush();
void button_brush();  // B
const TOOL& current_tool();
// After the loop's full redraw: the chosen tool's prompt again, and its preview under the pointer.
void tool_screen_redrawn();
// A short note in the prompt line beside the canvas (in place of a chosen tool's prompt); null
// gives the line back to the chosen tool's prompt, or leaves it empty.
void show_prompt_line(const char* note);

// The brush: a square of brush_size picture pixels (1 to MAX_BRUSH_SIZE) for freehand strokes and
// the line tool, on the pixel under the pointer; of an even size the extra row and column lie
// above and left of it. [ and ] change it.
constexpr int MAX_BRUSH_SIZE = 8;
extern int brush_size;
inline int brush_first(int at, int size) { return at - size / 2; }
void brush_smaller();
void brush_larger();

// The event loop's share of the left button for the canvas. First canvas_drag: while a chosen
// tool's drag is held, the button's event and the pointer are the tool's wherever the pointer is,
// up to the release that makes its change (TRUE: the turn's event is taken). Then canvas_up when
// the left button is not down alone (the brush's stroke, one undoable step, ends), and after the
// bars and the palette strip canvas_down: the brush paints from the button's state while it is
// down alone, a chosen tool takes a press on the canvas, one that hovers follows the pointer
// (TRUE when a pixel changed or a press was taken, so the menu bar is not offered the event). The
// brush reads the state, not the events: a button pressed beside the canvas paints once it moves
// onto it.
boolean canvas_drag(int event);
boolean canvas_down(int event, boolean left_alone);
void canvas_up();

// ---- What the tools do, for their loop and for measuring -----------------------------------

enum SHAPE_KIND { SHAPE_LINE, SHAPE_RECT, SHAPE_ELLIPSE };
// One preview frame: the canvas drawn as pic will be with the shape from a to b in colour c.
void draw_shape_preview(QOR_PICTURE* pic, SHAPE_KIND kind, boolean filled, PIXEL_POS a, PIXEL_POS b,
                        int c);
// As one undoable step, every pixel of colour from becomes the drawing colour, in the current
// picture or in every picture of the set.
void replace_colour_step(int from, boolean all);

// ---- Commands (menu entries and keys) -------------------------------------------------------
void button_line();
void button_rect();
void button_fillrect();
void button_ellipse();
void button_fillellipse();
void button_replace();     // in the current picture
void button_replaceall();  // in every picture of the set
void button_copy();
void button_cut();
void button_paste();
void button_pastemask();  // colour 0 transparent
void button_pastenew();   // the clipboard as a new picture after the current one
void button_fliph();
void button_flipv();
void button_rotate();
void button_offsets();
// The offset dialog of Change Offsets: asks for a number (preset shown); text that is not a whole
// number gives preset, one beyond -32768..32767 the limit. FALSE when cancelled.
boolean ask_offset(const char* title, const char* msg, int preset, int* value);

// The loop's typed key (scan_key of this turn's GetKey): runs what its row of the table of keys
// (keys.h) names. TRUE when it did.
boolean tool_key(int code);
// Each turn of the loop: the typed key, the wheel over the canvas (scrolls; Shift sideways; Ctrl
// zooms about the pointer), and the pointer's pixel for the window title. TRUE when the key
// was taken.
boolean tool_turn(int code);

// " - Line", " - Brush 3x3": the current tool for the window title (with the brush's size where it
// applies and is above 1), or "" for the brush of one pixel.
void tool_title(char* out, size_t size);
// " - 12,34 = 200": the picture pixel under the pointer and its colour, or "" off the picture.
void pointer_title(char* out, size_t size);
// Takes that text for the title, at most about ten times a second; the title shows the text
// taken last.
void pointer_title_turn();
const char* pointer_title_text();
