// The drawing tools as a person uses them: a key, then a drag or a click on the canvas, at every
// zoom, with and without the gap; the preview while dragging, cancelling, the clipboard across
// pictures and loads, the picture operations and their limits, and the Edit menu's new entries.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "editor_fixture.h"
#include "editor_session.h"
#include "gui.h"
#include "tools.h"

using namespace editor_test;
namespace key = machine::key;

namespace {

constexpr uint16_t K_B = 0x30, K_C = 0x2E, K_E = 0x12, K_H = 0x23, K_L = 0x26, K_N = 0x31,
                   K_O = 0x18, K_R = 0x13, K_T = 0x14, K_V = 0x2F, K_X = 0x2D;

class Tools : public CanvasSession {
 protected:
  // The pointer rests at (x, y) long enough for the title to follow it.
  void rest(int x, int y) {
    sb->move(x, y).wait(300).call([] {});
  }
  // Whether the tool's prompt line is clear on both pages (a flip brings either into view).
  static bool prompt_gone() {
    for (unsigned page : {VisiblePageOffs, HiddenPageOffs})
      for (int y = 178; y <= 186; ++y)
        for (int x = 247; x <= 359; ++x)
          if (machine::page_pixels(page)[y * 360 + x] != 92) return false;
    return true;
  }
  // Whether the canvas shows picture p (each visible square's first pixel).
  static bool shows(const Bytes& page, const QOR_PICTURE& p) {
    const int pitch = BOX_SIZE + GAP_SIZE;
    for (int r = START_Y, y = 14; r < p.height && y < 188; ++r, y += pitch)
      for (int c = START_X, x = 5; c < p.width && x < 244; ++c, x += pitch)
        if (page[y * 360 + x] != p.data[r * p.width + c]) return false;
    return true;
  }
};

// A picture of scattered colours 1 to 4, so no tool's colour is there before.
int scattered(int c, int r) { return 1 + (c * 7 + r * 3) % 4; }

// The reference pixels of each shape: the kit's own line; rectangles and ellipses from their
// boxes.
std::set<std::pair<int, int>> reference(char tool, int c0, int r0, int c1, int r1) {
  std::set<std::pair<int, int>> s;
  // The rectangle's corners are put in order for the loops below, while the line goes to the kit
  // in the direction of the drag, which may decide how a tie rounds.
  const int x0 = std::min(c0, c1), x1 = std::max(c0, c1), y0 = std::min(r0, r1),
            y1 = std::max(r0, r1);
  if (tool == 'l') {
    // This wipes the hidden page, so what the editor drew there has to be checked before
    // reference() is called.
    x_rect_fill(0, 0, 359, 239, HiddenPageOffs, 0);
    x_line(c0, r0, c1, r1, 255, HiddenPageOffs);
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 360; ++x)
        if (machine::page_pixels(HiddenPageOffs)[y * 360 + x] == 255) s.insert({x, y});
  }
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if (tool == 'R' || (tool == 'r' && (x == x0 || x == x1 || y == y0 || y == y1)))
        s.insert({x, y});
  if (tool == 'e') ellipse_outline(c0, r0, c1, r1, [&](int x, int y) { s.insert({x, y}); });
  if (tool == 'E')
    ellipse_filled(c0, r0, c1, r1, [&](int y, int l, int r) {
      for (int x = l; x <= r; ++x) s.insert({x, y});
    });
  return s;
}

struct ShapeCase {
  char tool;  // l line, r / R rectangle / filled, e / E ellipse / filled
  int box, gap;
  int c0, r0, c1, r1;
};

// EditorSession already brings the test base class, so only the parameter interface is added;
// TestWithParam would bring in a second one.
class ShapeTools : public Tools, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(ShapeTools, SetTheReferencePixelsAndShowThemWhileDragging) {
  const ShapeCase t = GetParam();
  QOR_PICTURE* pic = add_picture(40, 30, scattered);
  BOX_SIZE = t.box;
  GAP_SIZE = t.gap;
  color = 9;
  loop_turn();
  const uint16_t code = t.tool == 'l' ? K_L : (t.tool == 'r' || t.tool == 'R') ? K_R : K_E;
  if (t.tool == 'R' || t.tool == 'E')
    shift_key(code);
  else
    sb->key(code);
  // Held at the far end for a moment: the canvas shows the shape before it is made.
  sb->move(sx(t.c0), sy(t.r0)).wait(50).press().wait(50).move(sx(t.c1), sy(t.r1)).wait(200);
  Bytes during, before = pixels(*pic);
  capture(&during);
  sb->release().wait(200);
  run();
  // The tool stays chosen with its prompt, until B gives the brush back (before the reference
  // below draws on the hidden page).
  EXPECT_FALSE(prompt_gone());
  sb->key(K_B);
  run();
  EXPECT_TRUE(prompt_gone());
  auto* want = make_picture(40, 30, scattered).release();
  for (const auto& [x, y] : reference(t.tool, t.c0, t.r0, t.c1, t.r1))
    if (x >= 0 && x < 40 && y >= 0 && y < 30) want->data[y * 40 + x] = 9;
  EXPECT_EQ(pixels(*pic), pixels(*want));
  EXPECT_TRUE(shows(during, *want)) << "the preview is the shape as it will be";
  EXPECT_TRUE(shows(screen(), *pic));
  EXPECT_NE(before, pixels(*pic));
  delete want;
}

// The drags cover zooms 1, 3 and 5, with and without a gap, and some run backwards. At zoom 1 none
// starts in the first column or row, where a press would not start a tool.
INSTANTIATE_TEST_SUITE_P(
    ZoomsAndGaps, ShapeTools,
    ::testing::Values(
        ShapeCase{'l', 1, 0, 3, 4, 3, 4},                                      // a single point
        ShapeCase{'l', 1, 0, 2, 5, 30, 5}, ShapeCase{'l', 3, 0, 30, 5, 2, 5},  // horizontal
        ShapeCase{'l', 5, 0, 6, 2, 6, 27}, ShapeCase{'l', 3, 1, 6, 27, 6, 2},  // vertical
        ShapeCase{'l', 5, 1, 2, 1, 9, 25}, ShapeCase{'l', 1, 1, 9, 25, 2, 1},  // steep
        ShapeCase{'l', 3, 0, 1, 20, 37, 3}, ShapeCase{'l', 5, 0, 37, 3, 1, 20},
        ShapeCase{'r', 1, 0, 3, 3, 20, 12}, ShapeCase{'r', 3, 1, 20, 12, 3, 3},
        ShapeCase{'r', 5, 0, 20, 3, 3, 12}, ShapeCase{'R', 3, 0, 3, 12, 20, 3},
        ShapeCase{'R', 5, 1, 8, 8, 8, 8}, ShapeCase{'R', 1, 1, 2, 2, 30, 2},
        ShapeCase{'e', 1, 0, 2, 2, 30, 20}, ShapeCase{'e', 3, 1, 30, 20, 2, 2},
        ShapeCase{'e', 5, 0, 5, 5, 5, 15},                                     // width 1
        ShapeCase{'e', 3, 0, 5, 5, 6, 15}, ShapeCase{'E', 5, 1, 4, 6, 24, 6},  // width 2, height 1
        ShapeCase{'E', 1, 0, 4, 6, 24, 7}, ShapeCase{'E', 3, 0, 24, 20, 4, 3}));

TEST_F(Tools, ADragOutOfTheCanvasGoesOnBeyondThePictureAndIsCut) {
  QOR_PICTURE* pic = add_picture(20, 20, [](int, int) { return 1; });
  BOX_SIZE = 5;
  color = 9;
  loop_turn();
  sb->key(K_L);
  sb->drag(sx(10), sy(10), 300, 230).wait(200);  // right of and below the canvas
  run();
  // (10, 10) to the pixel under (300, 230): column 59, row 43 at zoom 5; cut to the picture.
  for (const auto& [x, y] : reference('l', 10, 10, 59, 43))
    if (x < 20 && y < 20) {
      EXPECT_EQ(at(*pic, x, y), 9) << x << ", " << y;
    }
  // The line to (59, 43) falls 33 rows in 49 columns, so at column 19 it is near row 16 and leaves
  // through the right edge. Had its end been moved to the picture's corner, the line would have
  // run through (19, 19).
  EXPECT_EQ(at(*pic, 19, 19), 1);
}

// Each way out of a tool back to the brush leaves the picture as it was and the canvas showing it.
TEST_F(Tools, CancellingLeavesThePictureUnchanged) {
  QOR_PICTURE* pic = add_picture(40, 30, scattered);
  BOX_SIZE = 3;
  color = 9;
  loop_turn();
  const Bytes before = pixels(*pic);
  struct Way {
    const char* what;
    uint16_t code;
    int cancel;  // 0 Esc while dragging, 1 right click while dragging, 2 Esc before, 3 B before
  };
  // Cancelled while the button is held, the drag goes on to its release without painting; cancelled
  // before, a press on the canvas would paint as ever, so none follows.
  for (const Way& w :
       {Way{"line, Esc", K_L, 0}, Way{"rectangle, right click", K_R, 1},
        Way{"ellipse, Esc first", K_E, 2}, Way{"line, B first", K_L, 3}, Way{"cut, Esc", K_X, 0}}) {
    if (w.code == K_X)
      ctrl_key(K_X);
    else
      sb->key(w.code);
    if (w.cancel == 2) sb->key(key::kEsc);
    if (w.cancel == 3) sb->key(K_B);
    if (w.cancel < 2) {
      sb->move(sx(2), sy(2)).wait(30).press().wait(30).move(sx(20), sy(15)).wait(100);
      if (w.cancel == 0) sb->key(key::kEsc);
      if (w.cancel == 1) sb->click(sx(20), sy(15), 1);
      sb->move(sx(25), sy(20)).wait(100).release().wait(200);
    }
    run();
    EXPECT_EQ(pixels(*pic), before) << w.what;
    EXPECT_TRUE(shows(screen(), *pic)) << w.what;
    EXPECT_TRUE(prompt_gone()) << w.what;
  }
  EXPECT_EQ(clipboard.data, nullptr) << "a cancelled cut takes nothing";
}

// The brush is the tool in use when none is chosen, fed from the button's state: a stroke begun
// beside the canvas paints once it is on it, goes on in a colour picked on the strip meanwhile
// (also on the pixel it left), and is one undoable step.
TEST_F(Tools, TheBrushPaintsFromTheButtonsStateAndAStrokeIsOneStep) {
  QOR_PICTURE* pic = add_picture(40, 30, scattered);
  BOX_SIZE = 3;
  color = 9;
  loop_turn();
  const Bytes before = pixels(*pic);
  sb->move(2, sy(5)).wait(30).press().wait(30);  // left of the canvas
  sb->move(sx(1), sy(5)).wait(30).move(sx(4), sy(5)).wait(30);
  sb->move(5 + 6 * 12 + 2, 196).wait(30);  // over the strip: colour 12
  sb->move(sx(4), sy(5)).wait(30).release().wait(100);
  run();
  EXPECT_EQ(color, 12);
  EXPECT_EQ(at(*pic, 1, 5), 9);
  EXPECT_EQ(at(*pic, 4, 5), 12) << "the pixel it left, in the colour picked meanwhile";
  EXPECT_EQ(at(*pic, 0, 5), scattered(0, 5)) << "nothing beside the canvas";
  EXPECT_FALSE(stroke_active());
  ctrl_key(0x2C);  // Ctrl+Z
  run();
  EXPECT_EQ(pixels(*pic), before) << "one step";
}

// The window title as the loop sets it.
std::string title_now() {
  char t[256];
  compose_title(t, sizeof t);
  return t;
}

// A drawing tool stays chosen after each use: two lines are two drags; another tool takes over;
// the menus and buttons work meanwhile; Esc gives the brush back, which paints freehand. The
// title names the tool.
TEST_F(Tools, ADrawingToolStaysChosenUntilEscAndTheBrushThenPaintsFreehand) {
  QOR_PICTURE* pic = add_picture(40, 30, scattered);
  BOX_SIZE = 3;
  color = 9;
  loop_turn();
  auto* want = make_picture(40, 30, scattered).release();
  auto expect_drawn = [&](const std::set<std::pair<int, int>>& drawn, const char* what) {
    for (const auto& [x, y] : drawn) want->data[y * 40 + x] = 9;
    EXPECT_EQ(pixels(*pic), pixels(*want)) << what;
  };
  sb->key(K_L);
  drag(2, 2, 20, 2);
  drag(2, 6, 20, 9);  // the line tool is still chosen
  rest(sx(10), sy(20));
  run();
  std::set<std::pair<int, int>> lines = reference('l', 2, 2, 20, 2);
  for (const auto& p : reference('l', 2, 6, 20, 9)) lines.insert(p);
  expect_drawn(lines, "two lines");
  EXPECT_EQ(title_now(),
            "QorPicG - offsets 0, 0 - Line - 10,20 = " + std::to_string(scattered(10, 20)));
  EXPECT_FALSE(prompt_gone());
  // The 200% button works with the tool chosen, which stays.
  sb->move(270, 24).wait(100).click(270, 24).wait(100);
  run();
  ASSERT_EQ(BOX_SIZE, 2);
  drag(3, 12, 12, 12);
  shift_key(K_R);  // another tool: the filled rectangle
  drag(30, 14, 33, 16);
  rest(sx(31), sy(15));
  run();
  std::set<std::pair<int, int>> more = reference('l', 3, 12, 12, 12);
  for (const auto& p : reference('R', 30, 14, 33, 16)) more.insert(p);
  expect_drawn(more, "a line at 200 %, a filled rectangle");
  EXPECT_EQ(title_now(), "QorPicG - offsets 0, 0 - Filled Rectangle - 31,15 = 9");
  // Esc: the brush again, and a drag paints freehand (the positions joined).
  sb->key(key::kEsc);
  run();
  EXPECT_TRUE(prompt_gone());
  EXPECT_EQ(title_now(), "QorPicG - offsets 0, 0 - 31,15 = 9");
  sb->drag(sx(2), sy(25), sx(37), sy(25)).wait(200);
  run();
  expect_drawn(reference('l', 2, 25, 37, 25), "a freehand stroke");
  EXPECT_TRUE(shows(screen(), *pic));
  delete want;
}

// Each position of a freehand stroke is joined to the last by the line tool's walk, however far
// apart they are, at every zoom; the stroke is one undoable step. Beside the canvas it paints
// nothing: a stroke out and back stops at the canvas's last column (47 at 500 %).
TEST_F(Tools, AFreehandStrokeJoinsItsPositionsByTheLineWalk) {
  struct Case {
    int box, gap, w, h;
    std::vector<std::pair<int, int>> at;  // the pixels the pointer passes, far apart
    int last_column;                      // the last one painted
  };
  const Case cases[] = {
      {1, 0, 40, 30, {{1, 1}, {30, 20}, {5, 28}, {38, 3}}, 99},
      {3, 1, 40, 30, {{2, 2}, {37, 2}, {37, 27}, {2, 27}, {20, 14}}, 99},
      {5, 0, 40, 30, {{3, 25}, {45, 2}, {10, 12}}, 99},  // beyond the picture: cut to it
      {2, 0, 40, 30, {{7, 7}, {7, 7}, {8, 20}}, 99},     // a position given twice
      {5, 0, 60, 30, {{10, 10}, {59, 10}, {39, 20}}, 47},
  };
  for (const Case& c : cases) {
    pictures.destroy();
    history_free();
    QOR_PICTURE* pic = add_picture(c.w, c.h, [](int, int) { return 1; });
    BOX_SIZE = c.box;
    GAP_SIZE = c.gap;
    color = 9;
    loop_turn();
    sb->move(sx(c.at[0].first), sy(c.at[0].second)).wait(30).press().wait(30);
    for (const auto& [x, y] : c.at) sb->move(sx(x), sy(y)).wait(30);
    sb->release().wait(100);
    run();
    std::set<std::pair<int, int>> joined;
    for (size_t i = 1; i < c.at.size(); ++i)
      for (const auto& p :
           reference('l', c.at[i - 1].first, c.at[i - 1].second, c.at[i].first, c.at[i].second))
        if (p.first < c.w && p.second < c.h && p.first <= c.last_column) joined.insert(p);
    SCOPED_TRACE(testing::Message() << "box " << c.box << " gap " << c.gap);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        ASSERT_EQ(at(*pic, x, y), joined.count({x, y}) ? 9 : 1) << x << ", " << y;
    EXPECT_EQ(history_undo_count(), 1) << "one step";
    EXPECT_TRUE(shows(screen(), *pic));
  }
}

// [ and ] make the brush 1 to 8 pixels square on the pixel under the pointer, the extra row and
// column of an even size above and left of it, cut to the picture; the title shows it. The line
// tool draws with it too: a square at each point of its walk.
TEST_F(Tools, TheBrushSizeMakesSquaresCutToThePictureForStrokesAndLines) {
  QOR_PICTURE* pic = add_picture(12, 10, [](int, int) { return 1; });
  BOX_SIZE = 5;
  color = 9;
  loop_turn();
  constexpr uint16_t K_LEFT_BRACKET = 0x1A, K_RIGHT_BRACKET = 0x1B;
  auto size_to = [&](int size) {
    for (int i = 0; i < 10; ++i) sb->key(K_LEFT_BRACKET);
    for (int i = 1; i < size; ++i) sb->key(K_RIGHT_BRACKET);
  };
  auto square = [](int c, int r, int size, std::set<std::pair<int, int>>& into) {
    for (int y = r - size / 2; y < r - size / 2 + size; ++y)
      for (int x = c - size / 2; x < c - size / 2 + size; ++x)
        if (x >= 0 && x < 12 && y >= 0 && y < 10) into.insert({x, y});
  };
  auto expect_pixels = [&](const std::set<std::pair<int, int>>& want, const char* what) {
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 12; ++x)
        ASSERT_EQ(at(*pic, x, y), want.count({x, y}) ? 9 : 1) << what << ": " << x << ", " << y;
  };
  struct Case {
    int size, c, r;
  };
  for (const Case& k : {Case{1, 0, 0}, Case{2, 0, 0}, Case{2, 11, 9}, Case{3, 0, 9}, Case{4, 11, 0},
                        Case{5, 5, 5}, Case{8, 0, 0}, Case{8, 11, 9}, Case{8, 6, 5}}) {
    std::memset(pic->data, 1, 120);
    size_to(k.size);
    sb->click(sx(k.c), sy(k.r)).wait(100);
    rest(sx(k.c), sy(k.r));
    run();
    std::set<std::pair<int, int>> want;
    square(k.c, k.r, k.size, want);
    SCOPED_TRACE(testing::Message() << "size " << k.size << " at " << k.c << ", " << k.r);
    expect_pixels(want, "click");
    EXPECT_EQ(brush_size, k.size);
    const std::string sized =
        k.size > 1 ? " - Brush " + std::to_string(k.size) + "x" + std::to_string(k.size) : "";
    EXPECT_EQ(title_now(), "QorPicG - offsets 0, 0" + sized + " - " + std::to_string(k.c) + "," +
                               std::to_string(k.r) + " = 9");
  }
  for (int i = 0; i < 10; ++i) sb->key(K_RIGHT_BRACKET);
  run();
  EXPECT_EQ(brush_size, 8) << "no larger than 8";
  // A stroke of 2 and a line of 3: the squares of every point of the walk.
  std::memset(pic->data, 1, 120);
  size_to(2);
  sb->move(sx(1), sy(8)).wait(30).press().wait(30).move(sx(10), sy(1)).wait(30).release();
  run();
  std::set<std::pair<int, int>> stroke;
  for (const auto& [x, y] : reference('l', 1, 8, 10, 1)) square(x, y, 2, stroke);
  expect_pixels(stroke, "stroke of 2");
  std::memset(pic->data, 1, 120);
  size_to(3);
  sb->key(K_L);
  drag(0, 9, 11, 2);
  rest(sx(4), sy(4));
  run();
  std::set<std::pair<int, int>> line;
  for (const auto& [x, y] : reference('l', 0, 9, 11, 2)) square(x, y, 3, line);
  expect_pixels(line, "line of 3");
  EXPECT_EQ(title_now(),
            "QorPicG - offsets 0, 0 - Line 3x3 - 4,4 = " + std::to_string(at(*pic, 4, 4)));
}

// Fill is a chosen tool of the same loop: its prompt until a click, whose release fills as one
// step; Esc or a right click cancels it (the right click picks no colour).
TEST_F(Tools, FillShowsItsPromptFillsAsOneStepAndIsCancelled) {
  QOR_PICTURE* pic = add_picture(40, 30, [](int c, int) { return c == 20 ? 4 : 1; });
  BOX_SIZE = 2;
  color = 9;
  loop_turn();
  const Bytes before = pixels(*pic);
  auto fill_button = [&] { sb->move(270, 94).wait(100).click(270, 94).wait(100); };
  for (int cancel : {0, 1}) {
    fill_button();
    Bytes shown;
    capture(&shown);
    if (cancel == 0) sb->key(key::kEsc).wait(100);
    if (cancel == 1) sb->click(sx(3), sy(3), 1).wait(100);
    run();
    EXPECT_TRUE(shows_text(shown, "Click on Pixel to Start Fill", 80)) << cancel;
    EXPECT_EQ(pixels(*pic), before) << cancel;
    EXPECT_EQ(color, 9) << cancel;
    EXPECT_TRUE(prompt_gone()) << cancel;
  }
  fill_button();
  sb->click(sx(3), sy(3)).wait(100);
  run();
  for (int c = 0; c < 40; ++c) EXPECT_EQ(at(*pic, c, 7), c < 20 ? 9 : c == 20 ? 4 : 1) << c;
  EXPECT_TRUE(shows(screen(), *pic));
  EXPECT_TRUE(prompt_gone());
  ctrl_key(0x2C);
  run();
  EXPECT_EQ(pixels(*pic), before);
}

TEST_F(Tools, ReplaceColourInThePictureOrInTheWholeSet) {
  QOR_PICTURE* a = add_picture(10, 10, [](int c, int) { return c < 5 ? 3 : 4; });
  QOR_PICTURE* b = add_picture(6, 6, [](int c, int r) { return (c + r) % 2 ? 3 : 5; });
  color = 9;
  loop_turn();
  sb->key(K_X);
  sb->click(sx(2), sy(2)).wait(100);
  run();
  for (int c = 0; c < 10; ++c) EXPECT_EQ(at(*a, c, 7), c < 5 ? 9 : 4);
  EXPECT_EQ(at(*b, 1, 0), 3) << "the other picture keeps its colour";
  color = 7;
  shift_key(K_X);
  sb->click(sx(8), sy(2)).wait(100);  // colour 4 here, and in no pixel of the other picture
  run();
  EXPECT_EQ(at(*a, 8, 8), 7);
  color = 1;
  shift_key(K_X);
  sb->click(sx(1), sy(1)).wait(100);  // colour 9: only in the first picture
  run();
  EXPECT_EQ(at(*a, 0, 0), 1);
  // By now the first picture holds 1 in its left half and 7 in its right, so replacing colour 3
  // through the second picture finds nothing in it.
  current_pic = 1;
  redraw_all = TRUE;
  loop_turn();
  color = 8;
  shift_key(K_X);
  sb->click(sx(1), sy(2)).wait(100);  // colour 3 of the second picture
  run();
  EXPECT_EQ(at(*b, 1, 0), 8);
  EXPECT_EQ(at(*b, 0, 0), 5);
  EXPECT_EQ(at(*a, 0, 0), 1) << "colour 3 was gone from the first picture";
}

TEST_F(Tools, CopyAndPasteAcrossPicturesAndAfterALoad) {
  // Inside the copied region each pixel has its own value, from 10 + 3 + 40 = 53 to 10 + 8 + 120 =
  // 138, so a shifted or mirrored paste would show.
  QOR_PICTURE* a = add_picture(20, 20, [](int c, int r) { return 10 + c + 20 * r; });
  add_picture(30, 30, [](int, int) { return 1; });
  BOX_SIZE = 2;
  loop_turn();
  ctrl_key(K_C);
  drag(8, 6, 3, 2);  // corners in either order
  run();
  ASSERT_NE(clipboard.data, nullptr);
  EXPECT_EQ(clipboard.width, 6);
  EXPECT_EQ(clipboard.height, 5);
  EXPECT_EQ(clipboard.data[0], 10 + 3 + 40);
  // PgUp goes to the next picture, pics[1], so the paste lands in another picture than the copy
  // came from.
  sb->key(key::kPgUp);
  ctrl_key(K_V);
  sb->move(sx(11), sy(12)).wait(200).click(sx(11), sy(12)).wait(100);
  run();
  QOR_PICTURE* b = pictures.pics[1];
  for (int r = 0; r < 30; ++r)
    for (int c = 0; c < 30; ++c) {
      // The clicked pixel becomes the region's top-left corner: 6 by 5 pixels from (11, 12) cover
      // columns 11 to 16 and rows 12 to 16.
      const bool in = c >= 11 && c < 17 && r >= 12 && r < 17;
      ASSERT_EQ(at(*b, c, r), in ? at(*a, c - 11 + 3, r - 12 + 2) : 1) << c << ", " << r;
    }
  // The clipboard outlives the set: load a picture from a file and paste into it at its corner.
  write_file("one.img", entry(8, 8, 2));
  // destroy() removes the picture the region was copied from, so the paste below works only if the
  // clipboard has its own copy of the pixels.
  pictures.destroy();
  current_pic = 0;
  ASSERT_TRUE(pictures.load_pic("one.img", pal, 0));
  redraw_all = TRUE;
  loop_turn();
  ctrl_key(K_V);
  // From (5, 6) just 3 of the region's 6 columns and 2 of its 5 rows fit into 8 by 8.
  sb->click(sx(5), sy(6)).wait(100);  // the region runs over the right and bottom edges
  run();
  QOR_PICTURE* c = pictures.pics[0];
  for (int r = 0; r < 8; ++r)
    for (int x = 0; x < 8; ++x)
      ASSERT_EQ(at(*c, x, r), x >= 5 && r >= 6 ? 10 + (x - 5 + 3) + 20 * (r - 6 + 2) : 2)
          << x << ", " << r;
  EXPECT_EQ(c->data[64], 0) << "nothing is written past the pixels";
}

TEST_F(Tools, PasteFollowsThePointerAndCanLeaveColourZero) {
  add_picture(4, 4, [](int c, int r) { return c == r ? 0 : 6; });
  QOR_PICTURE* b = add_picture(20, 20, [](int, int) { return 3; });
  loop_turn();
  ctrl_key(K_C);
  drag(1, 1, 4, 4);  // beyond the picture: the region is cut to it
  run();
  // The region is columns and rows 1 to 3 of the source, so its zeros again lie where its own
  // column and row are equal.
  ASSERT_EQ(clipboard.width, 3);
  ASSERT_EQ(clipboard.height, 3);
  current_pic = 1;
  BOX_SIZE = 4;
  GAP_SIZE = 1;
  redraw_all = TRUE;
  loop_turn();
  sb->key_down(key::kLeftCtrl).key_down(key::kLeftShift).wait(20).key(K_V).key_up(key::kLeftShift);
  sb->key_up(key::kLeftCtrl).move(sx(10), sy(10)).wait(200);
  Bytes hover;
  capture(&hover);
  sb->move(sx(2), sy(2)).wait(200).click(sx(2), sy(2)).wait(100);
  run();
  // With the pointer on (10, 10) that pixel is the region's corner, a 0, and shows the 3 below it;
  // the next column is a 6 from the region.
  EXPECT_EQ(hover[sy(10) * 360 + sx(10)], 0 + 3) << "transparent over colour 3";
  EXPECT_EQ(hover[sy(10) * 360 + sx(11)], 6) << "the preview follows the pointer";
  EXPECT_EQ(at(*b, 11, 10), 3) << "the preview is not pasted";
  for (int r = 0; r < 20; ++r)
    for (int c = 0; c < 20; ++c) {
      const bool in = c >= 2 && c < 5 && r >= 2 && r < 5, zero = c - 2 == r - 2;
      ASSERT_EQ(at(*b, c, r), in && !zero ? 6 : 3) << c << ", " << r;
    }
}

TEST_F(Tools, CutClearsTheRegionAndPasteAsNewPictureAddsItAfterTheCurrent) {
  QOR_PICTURE* a = add_picture(10, 10, [](int c, int r) { return 1 + c + r; });
  add_picture(5, 5, [](int, int) { return 2; });
  // An offset other than 0, to see that the new picture does not take over the offset of the one
  // it was cut from.
  a->x_offset = 4;
  loop_turn();
  ctrl_key(K_X);
  drag(2, 3, 4, 7);
  run();
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 10; ++c)
      ASSERT_EQ(at(*a, c, r), c >= 2 && c <= 4 && r >= 3 && r <= 7 ? 0 : 1 + c + r);
  // The clipboard is 3 by 5, columns 2 to 4 and rows 3 to 7 of the old picture. Its corner held 1
  // + 2 + 3 = 6 and its last pixel 1 + 4 + 7 = 12, the values from before the cut cleared them to
  // 0.
  ctrl_shift_key(K_N);
  run();
  ASSERT_EQ(pictures.num_pics, 3);
  EXPECT_EQ(current_pic, 1);
  QOR_PICTURE* n = pictures.pics[1];
  EXPECT_EQ(n->width, 3);
  EXPECT_EQ(n->height, 5);
  EXPECT_EQ(n->image_size, 15);
  EXPECT_EQ(n->x_offset, 0);
  EXPECT_EQ(at(*n, 0, 0), 1 + 2 + 3);
  EXPECT_EQ(at(*n, 2, 4), 1 + 4 + 7);
  EXPECT_EQ(pictures.pics[2]->width, 5) << "the picture that followed moves on";
  EXPECT_TRUE(shows(screen(), *n));
  EXPECT_TRUE(shows_text(screen(), "Pic  2 of  3", 80));
}

TEST_F(Tools, PasteAsNewPictureIntoAFullSetIsRefused) {
  for (int i = 0; i < MAX_QOR_PICS; ++i) add_picture(4, 4, [](int, int) { return 5; });
  loop_turn();
  // The copy fills the clipboard, so the full set is the one reason left for the refusal.
  ctrl_key(K_C);
  drag(1, 1, 2, 2);
  ctrl_shift_key(K_N);
  Bytes shown;
  sb->wait(300);
  capture(&shown);
  // The error window stays until Esc, so it is captured first and then closed from the script.
  sb->key(key::kEsc).wait(200);
  run();
  EXPECT_EQ(pictures.num_pics, MAX_QOR_PICS);
  EXPECT_TRUE(shows_text(shown, "Too Many Pictures", 226)) << "the error window";
}

TEST_F(Tools, FlipsAndQuarterTurns) {
  QOR_PICTURE* pic = add_picture(5, 3, [](int c, int r) { return 1 + c + 5 * r; });
  loop_turn();
  sb->key(K_H);
  run();
  EXPECT_EQ(pixels(*pic), (Bytes{5, 4, 3, 2, 1, 10, 9, 8, 7, 6, 15, 14, 13, 12, 11}));
  sb->key(K_V);
  run();
  EXPECT_EQ(pixels(*pic), (Bytes{15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
  sb->key(K_H).key(K_V).key(K_T);
  run();
  ASSERT_EQ(pic->width, 3);
  ASSERT_EQ(pic->height, 5);
  // Clockwise: the left column, read upwards, is the new top row.
  EXPECT_EQ(pixels(*pic), (Bytes{11, 6, 1, 12, 7, 2, 13, 8, 3, 14, 9, 4, 15, 10, 5}));
  EXPECT_TRUE(shows_text(screen(), "3 x 5", 80));
  EXPECT_TRUE(shows(screen(), *pic));
  sb->key(K_T).key(K_T).key(K_T);
  run();
  EXPECT_EQ(pic->width, 5);
  EXPECT_EQ(pixels(*pic), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
}

TEST_F(Tools, AQuarterTurnBeyondTheLimitsIsRefused) {
  struct Case {
    int w, h;
    bool turns;
  };
  // The width becomes the height, and that may be 220 at most: 220 by 200 turns to 200 by 220,
  // while 221 by 100 is refused. A height of 220 becomes a width and passes.
  for (const Case& c : {Case{220, 200, true}, Case{221, 100, false}, Case{320, 200, false},
                        Case{200, 220, true}, Case{1, 220, true}}) {
    pictures.destroy();
    current_pic = 0;
    QOR_PICTURE* pic = add_picture(c.w, c.h, [](int x, int y) { return (x + y) % 200; });
    const Bytes before = pixels(*pic);
    loop_turn();
    sb->key(K_T).wait(300);
    Bytes shown;
    capture(&shown);
    // A refused turn opens a window that waits for Esc; after a turn that worked there is none to
    // close, so no Esc is sent.
    if (!c.turns) sb->key(key::kEsc).wait(200);
    run();
    EXPECT_EQ(pic->width, c.turns ? c.h : c.w) << c.w << " x " << c.h;
    EXPECT_EQ(pic->height, c.turns ? c.w : c.h);
    if (!c.turns) {
      EXPECT_EQ(pixels(*pic), before);
      EXPECT_TRUE(shows_text(shown, "Rotate Picture", 226)) << "the error window";
    }
  }
}

TEST_F(Tools, ChangeOffsetsAsksForBothAndRefusesBadText) {
  QOR_PICTURE* pic = add_picture(4, 4, [](int, int) { return 1; });
  pic->x_offset = 3;
  pic->y_offset = -2;
  loop_turn();
  // Holding Backspace lets the key repeat until the preset is gone; the longest preset here is
  // -32768 with its six characters. The lambda just queues input, and run() plays both answers in
  // order.
  auto answer = [&](const char* text) {
    sb->key_down(key::kBackspace).wait(900).key_up(key::kBackspace).wait(100);
    sb->type(text).wait(300).key(key::kEnter).wait(200);
  };
  struct Case {
    const char* x;
    const char* y;
    int want_x, want_y;
  };
  // Each case starts from the offsets the one before left: abc keeps -12 and 5x keeps 32767.
  // Numbers beyond 16 bits are held at the nearest end, so 99999 gives 32767 and -99999 gives
  // -32768; empty text keeps the offset too.
  const Case cases[] = {
      {"-12", "40", -12, 40},
      {"abc", "7", -12, 7},  // not a number: that offset stays
      {"99999", "-99999", 32767, -32768},
      {"5x", "", 32767, -32768},
      {"0", "-0", 0, 0},
  };
  for (const Case& c : cases) {
    sb->key(K_O);
    answer(c.x);
    answer(c.y);
    run();
    EXPECT_EQ(pic->x_offset, c.want_x) << c.x;
    EXPECT_EQ(pic->y_offset, c.want_y) << c.y;
  }
  sb->key(K_O);
  answer("100");
  sb->key(key::kEsc).wait(200);  // the second dialog cancelled: nothing changes
  run();
  // The 100 was accepted in the first dialog, yet it is not stored: the first answer counts only
  // once the second dialog is accepted too.
  EXPECT_EQ(pic->x_offset, 0);
}

TEST_F(Tools, TheEditMenuListsTheToolsAfterItsOwnEntries) {
  const MENU_LIST& edit = menu.menus[edit_menu];
  const std::vector<std::string> texts = menu_texts(edit);
  ASSERT_GE(texts.size(), 5u);
  EXPECT_EQ(
      std::vector<std::string>(texts.begin(), texts.begin() + 5),
      (std::vector<std::string>{"Clear All", "Add Picture", "Del Current", "-", "Change Size"}));
  const std::vector<std::string> tools = {"-",
                                          "Line",
                                          "Rectangle",
                                          "Filled Rectangle",
                                          "Ellipse",
                                          "Filled Ellipse",
                                          "Replace Colour",
                                          "Copy",
                                          "Cut",
                                          "Paste",
                                          "Paste as New Picture",
                                          "Flip Horizontal",
                                          "Flip Vertical",
                                          "Rotate 90",
                                          "Change Offsets"};
  ASSERT_GE(texts.size(), tools.size());
  EXPECT_EQ(std::vector<std::string>(texts.end() - static_cast<long>(tools.size()), texts.end()),
            tools);
  EXPECT_LE(edit.y + edit.height, 240) << "the list fits the screen";
  // Chosen from the menu, a tool runs as from its key.
  QOR_PICTURE* pic = add_picture(10, 10, [](int, int) { return 1; });
  color = 9;
  loop_turn();
  const int line_entry = static_cast<int>(texts.size() - tools.size()) + 1;
  const int ey = edit.y + 2 + line_entry * 9 + 4;
  sb->move(90, 5).wait(100).click(90, 5).wait(100).move(80, ey).wait(100).click(80, ey).wait(200);
  drag(2, 2, 6, 2);
  run();
  for (int c = 2; c <= 6; ++c) EXPECT_EQ(at(*pic, c, 2), 9) << c;
}

}  // namespace

namespace {

// The whole set as a person could tell it apart: count, sizes, offsets and pixels.
struct SetState {
  // The current picture counts as part of the state, so an undo must bring that back as well.
  int num = 0, current = 0;
  std::vector<std::vector<int>> pics;
  bool operator==(const SetState& o) const {
    return num == o.num && current == o.current && pics == o.pics;
  }
};

SetState state() {
  SetState s;
  s.num = pictures.num_pics;
  s.current = current_pic;
  for (int i = 0; i < pictures.num_pics; ++i) {
    const QOR_PICTURE* p = pictures.pics[i];
    std::vector<int> v{p->width, p->height, p->x_offset, p->y_offset, p->image_size};
    v.insert(v.end(), p->data, p->data + p->width * p->height);
    s.pics.push_back(v);
  }
  return s;
}

// Declared ahead because UndoCase names ToolUndo in its function pointer, while ToolUndo has
// UndoCase as its parameter type.
class ToolUndo;
struct UndoCase {
  const char* what;
  void (*act)(ToolUndo&);  // the input that makes the step
};

// The cases' functions are plain lambdas outside the class, so the protected helpers are made
// public for them here.
class ToolUndo : public Tools, public ::testing::WithParamInterface<UndoCase> {
 public:
  using Tools::ctrl_key;
  using Tools::ctrl_shift_key;
  using Tools::drag;
  using Tools::shift_key;
  machine::ScriptBackend& script() { return *sb; }
};

TEST_P(ToolUndo, EachToolIsOneStepUndoneAndRedoneByteForByte) {
  add_picture(30, 20, scattered);
  add_picture(12, 16, [](int c, int r) { return (c * r) % 3 + 2; });
  BOX_SIZE = 3;
  color = 9;
  loop_turn();
  // A region on the clipboard first, for the pastes (a copy changes nothing in the set).
  ctrl_key(K_C);
  drag(3, 3, 9, 7);
  run();
  const SetState before = state();
  GetParam().act(*this);
  run();
  const SetState after = state();
  // If the tool had no effect, the undone state would match without any undo.
  ASSERT_FALSE(after == before) << GetParam().what << " changed nothing";
  // A single Ctrl+Z has to take back the whole tool, however many pixels or pictures it changed.
  ctrl_key(0x2C);  // Ctrl+Z
  run();
  EXPECT_TRUE(state() == before) << GetParam().what << ": undone";
  ctrl_key(0x15);  // Ctrl+Y
  run();
  EXPECT_TRUE(state() == after) << GetParam().what << ": redone";
}

INSTANTIATE_TEST_SUITE_P(
    EveryTool, ToolUndo,
    ::testing::Values(UndoCase{"line",
                               [](ToolUndo& t) {
                                 t.script().key(K_L);
                                 t.drag(1, 2, 25, 17);
                               }},
                      UndoCase{"rectangle",
                               [](ToolUndo& t) {
                                 t.script().key(K_R);
                                 t.drag(20, 15, 2, 1);
                               }},
                      UndoCase{"filled rectangle",
                               [](ToolUndo& t) {
                                 t.shift_key(K_R);
                                 t.drag(2, 2, 28, 18);
                               }},
                      UndoCase{"ellipse",
                               [](ToolUndo& t) {
                                 t.script().key(K_E);
                                 t.drag(1, 1, 28, 18);
                               }},
                      UndoCase{"filled ellipse",
                               [](ToolUndo& t) {
                                 t.shift_key(K_E);
                                 t.drag(4, 4, 14, 9);
                               }},
                      UndoCase{"replace colour",
                               [](ToolUndo& t) {
                                 t.script().key(K_X);
                                 t.drag(5, 5, 5, 5);
                               }},
                      UndoCase{"replace in all",
                               [](ToolUndo& t) {
                                 // (1, 1) has colour 1 + 10 % 4 = 3, which the second picture
                                 // holds too, at its own (1, 1) for one, so this single step
                                 // covers two pictures.
                                 t.shift_key(K_X);
                                 t.drag(1, 1, 1, 1);
                               }},
                      UndoCase{"cut",
                               [](ToolUndo& t) {
                                 t.ctrl_key(K_X);
                                 t.drag(10, 2, 22, 12);
                               }},
                      UndoCase{"paste",
                               [](ToolUndo& t) {
                                 // The region of 7 by 5 runs over the edge at (26, 17): 4 columns
                                 // and 3 rows of it fit into 30 by 20.
                                 t.ctrl_key(K_V);
                                 t.drag(26, 17, 26, 17);
                               }},
                      UndoCase{"paste transparent",
                               [](ToolUndo& t) {
                                 // The clipboard holds only colours 1 to 4, so nothing is
                                 // transparent and all 35 pixels are pasted.
                                 t.ctrl_shift_key(K_V);
                                 t.drag(2, 1, 2, 1);
                               }},
                      UndoCase{"paste as new picture", [](ToolUndo& t) { t.ctrl_shift_key(K_N); }},
                      UndoCase{"flip horizontal", [](ToolUndo& t) { t.script().key(K_H); }},
                      UndoCase{"flip vertical", [](ToolUndo& t) { t.script().key(K_V); }},
                      UndoCase{"rotate", [](ToolUndo& t) { t.script().key(K_T); }},
                      UndoCase{"offsets", [](ToolUndo& t) {
                                 // The digits are typed without erasing the preset first; the test
                                 // needs changed offsets, not particular ones.
                                 t.script()
                                     .key(K_O)
                                     .wait(200)
                                     .type("5")
                                     .wait(200)
                                     .key(key::kEnter)
                                     .wait(300)
                                     .type("7")
                                     .wait(200)
                                     .key(key::kEnter)
                                     .wait(200);
                               }}));

}  // namespace
