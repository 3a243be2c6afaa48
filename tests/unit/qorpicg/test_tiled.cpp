// Tiled textures: the tiled canvas held to a compositor that asks every square which pixel of the
// repeated picture it shows; each tool drawing through the repetition as a person uses it (the
// brush at a corner, a stroke and a line across an edge, the shapes, the fill, copy and paste,
// the colour pick) with its undo; scrolling round the picture; Wrap Shift twice giving the
// picture back.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "editor_fixture.h"
#include "editor_session.h"
#include "gui.h"
#include "tiled.h"
#include "tools.h"

using namespace editor_test;
namespace key = machine::key;

namespace {

constexpr uint16_t K_W = 0x11, K_L = 0x26, K_R = 0x13, K_E = 0x12, K_X = 0x2D, K_C = 0x2E,
                   K_V = 0x2F, K_Z = 0x2C, K_Y = 0x15;

int mod(int a, int n) { return ((a % n) + n) % n; }

// The canvas as a tiled view shows it: cleared to 0, then every square from the canvas's origin
// on, square (i, j) in the colour of picture pixel ((START_X + i) mod w, (START_Y + j) mod h),
// cut to the clip area (x 4..243, y 13..187 as the editor sets it); no corner marks.
std::vector<int> tiled_by_squares(const QOR_PICTURE& pic, int cx0 = 4, int cy0 = 13, int cx1 = 243,
                                  int cy1 = 187) {
  std::vector<int> img(360 * 240, 0);
  const int p = BOX_SIZE + GAP_SIZE;
  for (int j = 0, top = 14; top < 188; ++j, top += p)
    for (int i = 0, left = 5; left < 244; ++i, left += p) {
      const int c = at(pic, mod(START_X + i, pic.width), mod(START_Y + j, pic.height));
      for (int y = std::max(top, cy0); y < top + BOX_SIZE && y <= cy1; ++y)
        for (int x = std::max(left, cx0); x < left + BOX_SIZE && x <= cx1; ++x)
          img[y * 360 + x] = c;
    }
  return img;
}

// The pixels of the canvas (its rectangle 4..245, 13..189) of a page that differ from want.
int canvas_differs(const uint8_t* page, const std::vector<int>& want) {
  int wrong = 0;
  for (int y = 13; y <= 189; ++y)
    for (int x = 4; x <= 245; ++x)
      if (page[y * 360 + x] != want[y * 360 + x] && ++wrong <= 3)
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(page[y * 360 + x])
                      << ", want " << want[y * 360 + x];
  return wrong;
}

struct View {
  int box, gap, sx, sy, w, h;
};

class TiledCanvas : public Screen, public ::testing::WithParamInterface<View> {
 protected:
  void TearDown() override { tiled_view = FALSE; }
};

TEST_P(TiledCanvas, ShowsThePictureAtEveryPixelModuloItsSize) {
  const View v = GetParam();
  auto pic = make_picture(v.w, v.h, [](int c, int r) { return 1 + (c * 7 + r * 13) % 250; });
  view(v.box, v.gap, v.sx, v.sy);
  tiled_view = TRUE;
  draw_picture(pic.get());
  EXPECT_EQ(canvas_differs(machine::visible_page(), tiled_by_squares(*pic)), 0);
  EXPECT_EQ(visible(246, 100), 92) << "nothing is drawn beside the canvas";
}

// Every zoom with and without the gap; pictures of one pixel, one row or column, smaller than
// the canvas and larger; from the first pixel, scrolled to the last and beyond it.
std::vector<View> tiled_views() {
  struct Place {
    int sx, sy, w, h;
  };
  const Place places[] = {{0, 0, 1, 1},     {0, 0, 1, 7},         {0, 3, 9, 1},
                          {3, 2, 7, 5},     {63, 0, 64, 64},      {10, 50, 64, 64},
                          {0, 0, 320, 200}, {200, 150, 320, 200}, {400, 999, 30, 20}};
  std::vector<View> views;
  for (int box = 1; box <= 5; ++box)
    for (int gap = 0; gap <= 1; ++gap)
      for (const Place& p : places) views.push_back(View{box, gap, p.sx, p.sy, p.w, p.h});
  return views;
}

INSTANTIATE_TEST_SUITE_P(Views, TiledCanvas, ::testing::ValuesIn(tiled_views()));

// Under another clip rectangle, wider than the canvas or cutting into it, the same squares are
// cut to it, whichever way the rows are put (a texture in a few pieces, or its rows laid out).
TEST_F(Screen, ATiledCanvasUnderAnotherClipRectangleCutsTheSameSquares) {
  struct Case {
    int left, top, right, bottom;  // as x_set_cliprect takes them
    int box, gap, w, h;
  };
  const Case cases[] = {{0, 0, 90, 240, 1, 0, 64, 64},  {0, 0, 90, 240, 1, 0, 3, 2},
                        {2, 20, 50, 150, 1, 0, 64, 64}, {2, 20, 50, 150, 1, 0, 5, 7},
                        {2, 20, 50, 150, 3, 1, 5, 7},   {3, 16, 40, 100, 2, 0, 300, 200}};
  tiled_view = TRUE;
  for (const Case& c : cases) {
    auto pic = make_picture(c.w, c.h, [](int x, int y) { return 1 + (x + 3 * y) % 200; });
    x_set_cliprect(c.left, c.top, c.right, c.bottom);
    view(c.box, c.gap, 7, 3);
    draw_picture(pic.get());
    EXPECT_EQ(
        canvas_differs(machine::visible_page(),
                       tiled_by_squares(*pic, c.left * 4, c.top, c.right * 4 - 1, c.bottom - 1)),
        0)
        << "clip " << c.left << ", " << c.top << " at zoom " << c.box << ", " << c.w << " x "
        << c.h;
  }
  tiled_view = FALSE;
}

// The fill's region, found the plain way: every 4-neighbour of the seed's colour, each neighbour
// taken round the edges when wrapped.
std::vector<uint8_t> filled_by_search(std::vector<uint8_t> px, int w, int h, int sx, int sy, int c,
                                      bool wrap) {
  const int from = px[sy * w + sx];
  if (from == c) return px;
  std::vector<std::pair<int, int>> todo{{sx, sy}};
  px[sy * w + sx] = static_cast<uint8_t>(c);
  while (!todo.empty()) {
    const auto [x, y] = todo.back();
    todo.pop_back();
    const int near[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
    for (const auto& n : near) {
      int nx = n[0], ny = n[1];
      if (wrap) {
        nx = mod(nx, w);
        ny = mod(ny, h);
      } else if (nx < 0 || ny < 0 || nx >= w || ny >= h) {
        continue;
      }
      if (px[ny * w + nx] != from) continue;
      px[ny * w + nx] = static_cast<uint8_t>(c);
      todo.push_back({nx, ny});
    }
  }
  return px;
}

// Pictures of three colours in blotches (regions that meet the edges and go round them), every
// seed, wrapped and plain: the fill's pixels and the rows it noted.
TEST(TiledFill, WrappedRegionsMatchASearchOfTheNeighbours) {
  struct Size {
    int w, h;
  };
  for (const Size s : {Size{1, 1}, Size{1, 9}, Size{9, 1}, Size{2, 2}, Size{7, 5}, Size{16, 16},
                       Size{64, 3}, Size{3, 40}}) {
    unsigned seed = 99u + static_cast<unsigned>(s.w * 31 + s.h);
    auto pic = make_picture(s.w, s.h, [&](int c, int r) {
      seed = seed * 1103515245u + 12345u;
      return ((c / 2 + r / 3) % 2) + ((seed >> 16) % 5 == 0 ? 1 : 0);
    });
    const std::vector<uint8_t> start(pic->data, pic->data + s.w * s.h);
    for (bool wrap : {true, false})
      for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
          std::copy(start.begin(), start.end(), pic->data);
          std::set<int> noted;
          auto note = [](void* rows, int row) { static_cast<std::set<int>*>(rows)->insert(row); };
          const long changed =
              fill_region(pic.get(), PIXEL_POS{x, y}, 2, note, &noted, to_boolean(wrap));
          const std::vector<uint8_t> want = filled_by_search(start, s.w, s.h, x, y, 2, wrap);
          ASSERT_EQ(std::vector<uint8_t>(pic->data, pic->data + s.w * s.h), want)
              << s.w << " x " << s.h << (wrap ? " wrapped" : " plain") << ", seed " << x << ", "
              << y;
          long differ = 0;
          for (int i = 0; i < s.w * s.h; ++i)
            if (want[i] != start[i]) {
              ++differ;
              EXPECT_TRUE(noted.count(i / s.w)) << "row " << i / s.w << " changed unnoted";
            }
          EXPECT_EQ(changed, differ);
        }
  }
}

// A picture whose every pixel tells its place.
int numbered(int c, int r) { return 1 + (c + 17 * r) % 250; }

// Copy and paste of the plane's regions, unit by unit: the clipboard holds the pixels shown
// (wrapped, at most the picture's size), and a paste that crosses an edge goes on at the other.
TEST(TiledClipboard, CopyAndPasteWrapRoundTheEdges) {
  struct Case {
    int ax, ay, bx, by;  // the region dragged
    int px, py;          // where it is pasted
  };
  const Case cases[] = {{8, 6, 12, 9, 7, 5},  {-2, -3, 1, 0, 9, 7},   {3, 2, 3, 2, -1, -1},
                        {0, 0, 30, 30, 4, 4}, {12, 1, 5, 3, -13, 22}, {9, 7, 10, 8, 0, 0}};
  for (const Case& c : cases) {
    for (boolean transparent : {FALSE, TRUE}) {
      auto pic = make_picture(10, 8, numbered);
      ASSERT_TRUE(copy_region(pic.get(), PIXEL_POS{c.ax, c.ay}, PIXEL_POS{c.bx, c.by}, TRUE));
      const int x0 = std::min(c.ax, c.bx), y0 = std::min(c.ay, c.by);
      const int cw = std::min(std::max(c.ax, c.bx) - x0 + 1, 10);
      const int ch = std::min(std::max(c.ay, c.by) - y0 + 1, 8);
      ASSERT_EQ(clipboard.width, cw);
      ASSERT_EQ(clipboard.height, ch);
      for (int j = 0; j < ch; ++j)
        for (int i = 0; i < cw; ++i)
          ASSERT_EQ(clipboard.data[j * cw + i], numbered(mod(x0 + i, 10), mod(y0 + j, 8)));
      clipboard.data[0] = 0;  // colour 0 leaves the picture's pixel in a transparent paste
      auto into = make_picture(10, 8, [](int, int) { return 251; });
      int top = 0, bottom = -1;
      paste_rows(into.get(), PIXEL_POS{c.px, c.py}, TRUE, &top, &bottom);
      paste_region(into.get(), PIXEL_POS{c.px, c.py}, transparent, TRUE);
      std::vector<int> want(80, 251);
      for (int j = 0; j < ch; ++j)
        for (int i = 0; i < cw; ++i)
          if (!transparent || clipboard.data[j * cw + i] != 0)
            want[mod(c.py + j, 8) * 10 + mod(c.px + i, 10)] = clipboard.data[j * cw + i];
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
          ASSERT_EQ(at(*into, x, y), want[y * 10 + x])
              << "paste at " << c.px << ", " << c.py << ": " << x << ", " << y;
          if (want[y * 10 + x] != 251) {
            EXPECT_TRUE(y >= top && y <= bottom) << "row " << y;
          }
        }
    }
  }
  free_clipboard();
}

// ---- As a person uses it --------------------------------------------------------------------

class Tiled : public EditorSession {
 protected:
  void SetUp() override {
    tiled_view = FALSE;
    EditorSession::SetUp();
  }
  void TearDown() override {
    tiled_view = FALSE;
    free_clipboard();
    EditorSession::TearDown();
  }
  // The picture tiled on the canvas at zoom box (gap 0), its own copy at the canvas's corner.
  QOR_PICTURE* tiled_picture(int w, int h, int box, const Pixel& pixel) {
    QOR_PICTURE* pic = add_picture(w, h, pixel);
    BOX_SIZE = box;
    loop_turn();
    sb->key(K_W);
    run();
    EXPECT_TRUE(tiled_view);
    return pic;
  }
  // The canvas shows the tiled picture.
  static bool shows(const QOR_PICTURE& pic) {
    return canvas_differs(machine::visible_page(), tiled_by_squares(pic)) == 0;
  }
};

// The picture with colour 9 at the plane's pixels given, wrapped.
Bytes with_wrapped(const QOR_PICTURE& pic, const std::set<std::pair<int, int>>& plane) {
  Bytes b(pic.data, pic.data + pic.width * pic.height);
  for (const auto& [x, y] : plane) b[mod(y, pic.height) * pic.width + mod(x, pic.width)] = 9;
  return b;
}

std::set<std::pair<int, int>> walk(int x0, int y0, int x1, int y1) {
  std::set<std::pair<int, int>> s;
  x_line_points(x0, y0, x1, y1, [&](int x, int y) { s.insert({x, y}); });
  return s;
}

// The brush at the picture's corner: its square takes the pixels round all four edges; every copy
// of them on the canvas shows it at once, on both pages; one click is one step.
TEST_F(Tiled, TheBrushAtACornerPaintsRoundTheEdges) {
  QOR_PICTURE* pic = tiled_picture(16, 12, 3, [](int, int) { return 1; });
  sb->key(0x1B);  // ]: a brush of 2
  sb->key(0x1B);  // 3
  run();
  ASSERT_EQ(brush_size, 3);
  color = 9;
  sb->click(sx(16), sy(12)).wait(100);  // the second copy's first pixel
  run();
  std::set<std::pair<int, int>> square;
  for (int y = -1; y <= 1; ++y)
    for (int x = -1; x <= 1; ++x) square.insert({x, y});
  EXPECT_EQ(pixels(*pic), with_wrapped(*pic, square));
  EXPECT_EQ(at(*pic, 15, 11), 9);
  EXPECT_EQ(at(*pic, 1, 1), 9);
  EXPECT_EQ(at(*pic, 2, 1), 1);
  EXPECT_TRUE(shows(*pic));
  // Painted without a redraw, every copy on both pages (a later flip shows the other).
  const std::vector<int> want = tiled_by_squares(*pic);
  for (int y = 14; y < 188; ++y)
    for (int x = 5; x < 244; ++x)
      if (want[y * 360 + x] == 9) {
        ASSERT_EQ(hidden(x, y), 9) << x << ", " << y;
      }
  EXPECT_EQ(history_undo_count(), 1);
}

// A freehand stroke and a line that leave the picture's right edge go on at column 0; the stroke
// is one step, undone and redone whole; the line's preview shows it wrapped while it is dragged.
TEST_F(Tiled, AStrokeAndALineAcrossTheEdgeGoOnAtTheOtherSide) {
  QOR_PICTURE* pic = tiled_picture(16, 12, 2, [](int, int) { return 1; });
  const Bytes before = pixels(*pic);
  color = 9;
  drag(10, 5, 22, 5);
  run();
  const Bytes stroke = with_wrapped(*pic, walk(10, 5, 22, 5));
  EXPECT_EQ(pixels(*pic), stroke);
  EXPECT_EQ(at(*pic, 15, 5), 9);
  EXPECT_EQ(at(*pic, 0, 5), 9);
  EXPECT_EQ(at(*pic, 6, 5), 9);
  EXPECT_EQ(at(*pic, 7, 5), 1);
  EXPECT_TRUE(shows(*pic));
  ctrl_key(K_Z);
  run();
  EXPECT_EQ(pixels(*pic), before) << "the stroke is one step";
  EXPECT_TRUE(shows(*pic));
  ctrl_key(K_Y);
  run();
  EXPECT_EQ(pixels(*pic), stroke);

  sb->key(K_L);
  sb->move(sx(12), sy(3)).wait(50).press().wait(50).move(sx(21), sy(15)).wait(200);
  Bytes during;
  capture(&during);
  sb->release().wait(200);
  run();
  const std::set<std::pair<int, int>> line = walk(12, 3, 21, 15);
  const Bytes want = with_wrapped(*pic, line);
  auto* drawn = make_picture(16, 12, [&](int c, int r) { return want[r * 16 + c]; }).release();
  EXPECT_EQ(pixels(*pic), want);
  const std::vector<int> shown = tiled_by_squares(*drawn);
  EXPECT_EQ(canvas_differs(during.data(), shown), 0) << "the preview is the wrapped line";
  EXPECT_EQ(history_undo_count(), 2);
  delete drawn;
}

// The shapes through the repetition at a few zooms: each pixel of the plane they cover is set
// in the picture at that pixel modulo its size, one step each, and the canvas shows it.
TEST_F(Tiled, ShapesWrapRoundThePicture) {
  struct Case {
    char tool;  // r, R rectangle, filled; e, E ellipse, filled
    int box, c0, r0, c1, r1;
  };
  const Case cases[] = {{'r', 2, 13, 9, 18, 14},
                        {'R', 3, 14, 10, 17, 13},
                        {'e', 2, 10, 6, 21, 17},
                        {'E', 1, 20, 20, 40, 30},
                        {'r', 1, 3, 3, 50, 40}};  // larger than the picture: its edges overlap
  for (const Case& c : cases) {
    pictures.destroy();
    history_free();
    tiled_view = FALSE;
    QOR_PICTURE* pic = tiled_picture(16, 12, c.box, [](int, int) { return 1; });
    color = 9;
    const uint16_t code = c.tool == 'r' || c.tool == 'R' ? K_R : K_E;
    if (c.tool == 'R' || c.tool == 'E')
      sb->key_with(key::kLeftShift, code);
    else
      sb->key(code);
    drag(c.c0, c.r0, c.c1, c.r1);
    sb->key(0x30).wait(100);  // B: the brush again
    run();
    std::set<std::pair<int, int>> plane;
    const int x0 = std::min(c.c0, c.c1), x1 = std::max(c.c0, c.c1);
    const int y0 = std::min(c.r0, c.r1), y1 = std::max(c.r0, c.r1);
    if (c.tool == 'r' || c.tool == 'R')
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
          if (c.tool == 'R' || x == x0 || x == x1 || y == y0 || y == y1) plane.insert({x, y});
    if (c.tool == 'e')
      ellipse_outline(c.c0, c.r0, c.c1, c.r1, [&](int x, int y) { plane.insert({x, y}); });
    if (c.tool == 'E')
      ellipse_filled(c.c0, c.r0, c.c1, c.r1, [&](int y, int l, int r) {
        for (int x = l; x <= r; ++x) plane.insert({x, y});
      });
    SCOPED_TRACE(testing::Message() << c.tool << " at zoom " << c.box);
    EXPECT_EQ(pixels(*pic), with_wrapped(*pic, plane));
    EXPECT_TRUE(shows(*pic));
    EXPECT_EQ(history_undo_count(), 1);
  }
}

// Fill from a copy of the picture beside its own: the region goes on round the edges (a band
// that leaves the right edge and comes back at the left), one step.
TEST_F(Tiled, FillTakesTheRegionRoundTheEdges) {
  // Colour 3 in columns 0-2 and 13-15, joined only round the side; colour 1 between.
  QOR_PICTURE* pic = tiled_picture(16, 12, 2, [](int c, int) { return c <= 2 || c >= 13 ? 3 : 1; });
  const Bytes before = pixels(*pic);
  color = 9;
  sb->move(270, 94).wait(50).click(270, 94).wait(100);  // Fill
  sb->click(sx(30), sy(20)).wait(200);                  // plane (30, 20) is the picture's (14, 8)
  run();
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(at(*pic, x, y), before[y * 16 + x] == 3 ? 9 : 1) << x << ", " << y;
  EXPECT_TRUE(shows(*pic));
  ctrl_key(K_Z);
  run();
  EXPECT_EQ(pixels(*pic), before);
}

// Copy (Ctrl+C) over a region across the corner, then Paste (Ctrl+V) across another edge: both
// wrap; Replace Colour (X) takes the colour of the pixel clicked in any copy; the title names the
// wrapped pixel under the pointer and says "Tiled".
TEST_F(Tiled, CopyPastePickAndTitleTakeThePixelsShown) {
  QOR_PICTURE* pic = tiled_picture(10, 8, 3, numbered);
  const Bytes before = pixels(*pic);
  ctrl_key(K_C);
  drag(8, 6, 11, 9);  // the picture's columns 8, 9, 0, 1 and rows 6, 7, 0, 1
  run();
  ASSERT_EQ(clipboard.width, 4);
  ASSERT_EQ(clipboard.height, 4);
  EXPECT_EQ(clipboard.data[2], numbered(0, 6));
  EXPECT_EQ(clipboard.data[2 * 4 + 3], numbered(1, 0));
  EXPECT_EQ(pixels(*pic), before) << "a copy changes nothing";
  ctrl_key(K_V);
  Bytes hovering;
  sb->move(sx(17), sy(5)).wait(200);  // the top-left corner at the picture's (7, 5)
  capture(&hovering);
  sb->click(sx(17), sy(5)).wait(200);
  sb->key(0x30).wait(100);
  run();
  Bytes want = before;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i)
      want[mod(5 + j, 8) * 10 + mod(7 + i, 10)] =
          static_cast<uint8_t>(numbered(mod(8 + i, 10), mod(6 + j, 8)));
  EXPECT_EQ(pixels(*pic), want);
  EXPECT_TRUE(shows(*pic));
  EXPECT_EQ(canvas_differs(hovering.data(), tiled_by_squares(*pic)), 0)
      << "the paste under the pointer is shown wrapped before the click";

  color = 200;
  const int picked = at(*pic, 3, 2);
  sb->key(K_X);
  sb->click(sx(23), sy(18)).wait(200);  // the picture's (3, 2) in the third copy across
  sb->key(0x30).wait(100);
  run();
  EXPECT_EQ(at(*pic, 3, 2), 200);
  sb->click(sx(25), sy(19), 1).wait(100);  // the right button picks the picture's (5, 3)
  run();
  EXPECT_EQ(color, at(*pic, 5, 3));
  for (int i = 0; i < 80; ++i)
    if (want[i] == picked) {
      EXPECT_EQ(pic->data[i], 200);
    }

  sb->move(sx(14), sy(9)).wait(300).call([] {});
  run();
  char title[256];
  compose_title(title, sizeof title);
  EXPECT_EQ(std::string(title),
            "QorPicG - Tiled - offsets 0, 0 - 4,1 = " + std::to_string(at(*pic, 4, 1)));
  sb->key(K_W);
  run();
  EXPECT_FALSE(tiled_view);
  compose_title(title, sizeof title);
  EXPECT_EQ(std::string(title).find("Tiled"), std::string::npos);
}

// The arrow keys and the wheel scroll round and round; a zoom keeps the pixel under the pointer
// wherever it lies in the repetition; W twice gives the plain view back, its origin within the
// picture.
TEST_F(Tiled, TheViewScrollsRoundThePicture) {
  tiled_picture(50, 30, 2, numbered);
  struct Step {
    uint16_t key;
    int want_x, want_y;
  };
  // A step is a tenth of the size and a pixel: 6 across, 4 down.
  for (const Step s : {Step{key::kRight, 44, 0}, Step{key::kRight, 38, 0}, Step{key::kDown, 38, 26},
                       Step{key::kLeft, 44, 26}, Step{key::kLeft, 0, 26}, Step{key::kUp, 0, 0},
                       Step{key::kUp, 0, 4}}) {
    sb->key(s.key).wait(200);
    run();
    EXPECT_EQ(START_X, s.want_x);
    EXPECT_EQ(START_Y, s.want_y);
  }
  sb->move(100, 100).wait(100).wheel(2).wait(100);
  run();
  EXPECT_EQ(START_Y, 26) << "two notches up from row 4";
  EXPECT_TRUE(shows(*current_picture()));
  // Ctrl+wheel about the pointer: the pixel under it stays.
  const PIXEL_POS under = tiled_pixel(*current_picture(), picture_pos(100, 100));
  sb->key_down(key::kLeftCtrl).wheel(1).key_up(key::kLeftCtrl).wait(100);
  run();
  ASSERT_EQ(BOX_SIZE, 3);
  const PIXEL_POS now = tiled_pixel(*current_picture(), picture_pos(100, 100));
  EXPECT_EQ(now, under);
  EXPECT_TRUE(START_X >= 0 && START_X < 50 && START_Y >= 0 && START_Y < 30);
  sb->key(K_W);
  run();
  EXPECT_FALSE(tiled_view);
  EXPECT_TRUE(START_X >= 0 && START_X < 50 && START_Y >= 0 && START_Y < 30);
}

// Wrap Shift twice gives the picture back byte for byte, of every size (odd ones by the smaller
// half and then the larger); once, every pixel moves by half the size round the edges. Each is
// one step, undone and redone.
TEST_F(Tiled, WrapShiftTwiceGivesThePictureBack) {
  struct Size {
    int w, h;
  };
  for (const Size s : {Size{1, 1}, Size{1, 7}, Size{6, 1}, Size{2, 2}, Size{4, 6}, Size{5, 3},
                       Size{64, 64}, Size{320, 200}, Size{339, 219}}) {
    pictures.destroy();
    history_free();
    QOR_PICTURE* pic = add_picture(s.w, s.h, numbered);
    loop_turn();
    const Bytes before = pixels(*pic);
    SCOPED_TRACE(testing::Message() << s.w << " x " << s.h);
    sb->key_with(key::kLeftShift, K_W);
    run();
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x)
        ASSERT_EQ(at(*pic, (x + s.w / 2) % s.w, (y + s.h / 2) % s.h), numbered(x, y));
    const Bytes once = pixels(*pic);
    ctrl_key(K_Z);
    run();
    EXPECT_EQ(pixels(*pic), before) << "undone";
    ctrl_key(K_Y);
    run();
    EXPECT_EQ(pixels(*pic), once) << "redone";
    sb->key_with(key::kLeftShift, K_W);
    run();
    EXPECT_EQ(pixels(*pic), before) << "twice";
    EXPECT_EQ(history_undo_count(), once != before ? 2 : 0) << "a step each, when it moves";
  }
  // Two pictures of odd sizes shifted in turn: each comes back after its own second shift.
  pictures.destroy();
  history_free();
  QOR_PICTURE* a = add_picture(5, 3, numbered);
  QOR_PICTURE* b = add_picture(7, 9, numbered);
  const Bytes a0 = pixels(*a), b0 = pixels(*b);
  for (int pic : {0, 1, 0, 1}) {
    current_pic = pic;
    button_wrapshift();
  }
  EXPECT_EQ(pixels(*a), a0);
  EXPECT_EQ(pixels(*b), b0);
}

// In the Preview, W shows the picture 3 x 3 about the copy its offsets place; the status line
// says so, and the editor's screen comes back as it was.
TEST_F(Tiled, ThePreviewShowsThePictureThreeByThree) {
  QOR_PICTURE* pic = add_picture(40, 30, numbered);
  pic->x_offset = 100;
  pic->y_offset = 60;
  loop_turn();
  const Bytes editor = screen();
  Bytes shown;
  // Tiled, and the anchor's cross hidden; both set back before Esc, the settings being kept.
  sb->key(key::kTab).wait(100).key(K_W).wait(100).key(K_X).wait(100);
  capture(&shown);
  sb->key(K_W).wait(100).key(K_X).wait(100).key(key::kEsc).wait(200);
  run();
  EXPECT_EQ(screen(), editor);
  // Anchor (20, 20) plus the offsets: the copy at (120, 80), its neighbours 40 and 30 away.
  for (int y = 50; y < 140; ++y)
    for (int x = 80; x < 200; ++x)
      ASSERT_EQ(shown[y * 360 + x], numbered(mod(x - 120, 40), mod(y - 80, 30))) << x << ", " << y;
  EXPECT_EQ(shown[49 * 360 + 100], 0) << "nothing beyond the 3 x 3";
  EXPECT_EQ(shown[100 * 360 + 79], 0);
  EXPECT_EQ(shown[100 * 360 + 200], 0);
  EXPECT_TRUE(shows_text(shown, "tiled", 80));
}

TEST_F(Tiled, TheViewMenuListsTiledAfterItsOwnEntries) {
  const MENU_LIST& view = menu.menus[view_menu];
  const std::vector<std::string> texts = menu_texts(view);
  const auto preview = std::find(texts.begin(), texts.end(), "Preview");
  const auto tiled = std::find(texts.begin(), texts.end(), "Tiled");
  ASSERT_NE(tiled, texts.end());
  EXPECT_LT(preview, tiled);
  EXPECT_EQ(texts.front(), "Zoom 100%");
  EXPECT_LE(view.y + view.height, 240) << "the list fits the screen";
}

// A picture of no columns (a damaged file can hold one) or no rows: the tiled canvas stays empty,
// and every tool, scroll and Wrap Shift leaves it as it is.
TEST_F(Tiled, APictureWithoutPixelsIsLeftAsItIs) {
  for (const auto& [w, h] : {std::pair<int, int>{0, 5}, std::pair<int, int>{5, 0}}) {
    pictures.destroy();
    history_free();
    tiled_view = FALSE;
    tiled_picture(w, h, 2, [](int, int) { return 7; });
    color = 9;
    sb->click(sx(3), sy(3)).wait(100);
    sb->key(K_L);
    drag(1, 1, 30, 20);
    sb->key(0x30).wait(100);
    sb->move(270, 94).wait(50).click(270, 94).wait(100).click(sx(4), sy(4)).wait(200);
    sb->key_with(key::kLeftShift, K_W).key(key::kRight).key(key::kDown).wait(200);
    run();
    for (int y = 13; y <= 189; ++y)
      for (int x = 4; x <= 245; ++x) ASSERT_EQ(visible(x, y), 0) << w << " x " << h;
    EXPECT_EQ(history_undo_count(), 0);
  }
}

}  // namespace
