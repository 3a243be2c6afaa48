// The canvas: what draw_picture shows for each view, painting one pixel, the colour picks, the
// flood fill's bounds and the random scatter.
#include <set>
#include <vector>

#include "editor_fixture.h"

using namespace editor_test;

namespace {

// The canvas drawn square by square from the geometry: the canvas cleared to 0, then the corner
// marks and the squares, each cut to the clip area (x 4..243, y 13..187 as the editor sets it).
std::vector<int> canvas_by_squares(const QOR_PICTURE& pic, int cx0 = 4, int cy0 = 13, int cx1 = 243,
                                   int cy1 = 187) {
  std::vector<int> img(360 * 240, 0);
  auto fill = [&](int x0, int y0, int x1, int y1, int c) {
    for (int y = std::max(y0, cy0); y <= std::min(y1, cy1); ++y)
      for (int x = std::max(x0, cx0); x <= std::min(x1, cx1); ++x) img[y * 360 + x] = c;
  };
  const int p = BOX_SIZE + GAP_SIZE;
  const int ex = (pic.width - START_X) * p + 5 - GAP_SIZE,
            ey = (pic.height - START_Y) * p + 14 - GAP_SIZE;
  fill(ex - 2, ey - 2, ex, ey, 80);
  fill(4 - START_X, ey - 2, 6 - START_X, ey, 80);
  fill(4 - START_X, 13 - START_Y, 6 - START_X, 15 - START_Y, 80);
  fill(ex - 2, 13 - START_Y, ex, 15 - START_Y, 80);
  for (int r = START_Y, top = 14; r < pic.height && top < 188; ++r, top += p)
    for (int c = START_X, left = 5; c < pic.width && left < 244; ++c, left += p)
      fill(left, top, left + BOX_SIZE - 1, top + BOX_SIZE - 1, at(pic, c, r));
  return img;
}

struct View {
  int box, gap, sx, sy, w, h;
};

class DrawPicture : public Screen, public ::testing::WithParamInterface<View> {};

TEST_P(DrawPicture, ShowsEverySquareAndMarkWithinTheCanvas) {
  const View v = GetParam();
  auto pic = make_picture(v.w, v.h, [](int c, int r) { return 1 + (c * 7 + r * 13) % 250; });
  view(v.box, v.gap, v.sx, v.sy);
  draw_picture(pic.get());
  const std::vector<int> want = canvas_by_squares(*pic);
  int wrong = 0;
  for (int y = 13; y <= 189; ++y)
    for (int x = 4; x <= 245; ++x)
      if (visible(x, y) != want[y * 360 + x] && ++wrong <= 5)
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << visible(x, y) << ", want "
                      << want[y * 360 + x];
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(visible(246, 100), 92) << "nothing is drawn beside the canvas";
}

// Every zoom with and without the gap, over pictures smaller than the canvas, as large as it and
// larger, from the first pixel and scrolled part of the way or nearly to the end.
std::vector<View> every_view() {
  struct Place {
    int sx, sy, w, h;
  };
  const Place places[] = {{0, 0, 1, 1},         {0, 0, 10, 8},    {3, 2, 30, 20},
                          {0, 0, 239, 174},     {0, 0, 320, 200}, {81, 26, 320, 200},
                          {318, 198, 320, 200}, {7, 0, 13, 200},  {0, 5, 340, 9}};
  std::vector<View> views;
  for (int box = 1; box <= 5; ++box)
    for (int gap = 0; gap <= 1; ++gap)
      for (const Place& p : places) views.push_back(View{box, gap, p.sx, p.sy, p.w, p.h});
  return views;
}

INSTANTIATE_TEST_SUITE_P(Views, DrawPicture, ::testing::ValuesIn(every_view()));

TEST_F(Screen, ZoomOneShowsTheFirst239ColumnsAnd174Rows) {
  auto pic = make_picture(320, 200, [](int c, int r) {
    return c == 238 || r == 173 ? 9 : c == 239 || r == 174 ? 7 : 3;
  });
  draw_picture(pic.get());
  EXPECT_EQ(visible(243, 50), 9);  // column 238
  EXPECT_EQ(visible(244, 50), 0);  // column 239 lies beyond the canvas's clip
  EXPECT_EQ(visible(50, 187), 9);  // row 173
  EXPECT_EQ(visible(50, 188), 0);
}

// Under another clip rectangle, wider than the canvas or cutting into it, the squares and marks
// are cut to it.
TEST_F(Screen, AnotherClipRectangleCutsTheSameSquares) {
  struct Case {
    int left, top, right, bottom;  // as x_set_cliprect takes them
    int box, gap;
  };
  const Case cases[] = {{0, 0, 90, 240, 2, 1},
                        {0, 0, 90, 240, 1, 0},
                        {2, 20, 50, 150, 3, 1},
                        {2, 20, 50, 150, 1, 0},
                        {3, 16, 40, 100, 2, 0}};
  auto pic = make_picture(300, 200, [](int c, int r) { return 1 + (c + r) % 200; });
  for (const Case& c : cases) {
    x_set_cliprect(c.left, c.top, c.right, c.bottom);
    view(c.box, c.gap, 3, 2);
    draw_picture(pic.get());
    const std::vector<int> want =
        canvas_by_squares(*pic, c.left * 4, c.top, c.right * 4 - 1, c.bottom - 1);
    int wrong = 0;
    for (int y = 13; y <= 189; ++y)
      for (int x = 4; x <= 245; ++x)
        if (visible(x, y) != want[y * 360 + x]) ++wrong;
    EXPECT_EQ(wrong, 0) << "clip " << c.left << ", " << c.top << " at zoom " << c.box;
  }
}

TEST_F(Screen, WithoutAPictureTheCanvasIsEmpty) {
  auto pic = make_picture(20, 20, [](int, int) { return 5; });
  draw_picture(pic.get());
  draw_picture(nullptr);
  for (int y = 13; y <= 189; ++y)
    for (int x = 4; x <= 245; ++x) ASSERT_EQ(visible(x, y), 0) << x << ", " << y;
}

struct Paint {
  int box, gap, mx, my;
  int c, r;  // pixel expected to change, -1 for none
};

class ChangePixel : public Screen, public ::testing::WithParamInterface<Paint> {};

TEST_P(ChangePixel, PaintsThePixelUnderThePointOnBothPages) {
  const Paint p = GetParam();
  auto pic = make_picture(40, 30, [](int, int) { return 3; });
  view(p.box, p.gap, 0, 0);
  draw_picture(pic.get());
  const boolean changed = change_pixel(p.mx, p.my, 9, pic.get());
  EXPECT_EQ(changed, p.c >= 0 ? TRUE : FALSE);
  int painted = 0;
  for (int r = 0; r < 30; ++r)
    for (int c = 0; c < 40; ++c)
      if (at(*pic, c, r) == 9) {
        ++painted;
        EXPECT_EQ(c, p.c);
        EXPECT_EQ(r, p.r);
      }
  EXPECT_EQ(painted, p.c >= 0 ? 1 : 0);
  if (p.c >= 0) {
    const int pitch = p.box + p.gap;
    const int left = 5 + p.c * pitch, top = 14 + p.r * pitch;
    for (int dy = 0; dy < p.box; ++dy)
      for (int dx = 0; dx < p.box; ++dx) {
        EXPECT_EQ(visible(left + dx, top + dy), 9);
        EXPECT_EQ(hidden(left + dx, top + dy), 9);
      }
    if (p.c + 1 < 40) {
      EXPECT_EQ(visible(left + p.box, top), p.gap ? 0 : 3) << "only the square is drawn";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Points, ChangePixel,
    ::testing::Values(Paint{1, 0, 6, 15, 1, 1},     // first pixel inside the area
                      Paint{1, 0, 5, 20, -1, -1},   // x 5 is outside
                      Paint{1, 0, 20, 14, -1, -1},  // y 14 is outside
                      Paint{3, 0, 21, 30, 5, 5},
                      Paint{2, 1, 7, 20, 0, 2},       // the gap column belongs to the left
                      Paint{2, 1, 10, 16, 1, 0},      // the gap row belongs to the square above
                      Paint{5, 0, 243, 100, -1, -1},  // column 47 is beyond a 40-wide picture
                      Paint{1, 0, 44, 43, 39, 29},    // last pixel
                      Paint{1, 0, 45, 43, -1, -1}));

TEST_F(Screen, AClickOnThePaintColourOrWithoutPixelsChangesNothing) {
  auto pic = make_picture(10, 10, [](int, int) { return 9; });
  EXPECT_FALSE(change_pixel(10, 20, 9, pic.get()));
  EXPECT_FALSE(change_pixel(10, 20, 3, nullptr));
  QOR_PICTURE empty;
  empty.width = empty.height = 10;
  EXPECT_FALSE(change_pixel(10, 20, 3, &empty));
}

TEST(FindColorPress, PicksTheSwatchUnderThePoint) {
  struct Case {
    int mx, my, current, want;
  };
  const Case cases[] = {
      {6, 194, 5, 0},    {6, 194, 0, -1},  // the current colour again changes nothing
      {100, 200, 0, 55}, {10, 234, 0, 240}, {243, 234, 0, 255},  // right of 255 in the last row
      {5, 200, 0, -1},   {244, 200, 0, -1}, {100, 193, 0, -1},  {100, 235, 0, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(find_color_press(c.mx, c.my, c.current), c.want) << c.mx << ", " << c.my;
}

TEST_F(Screen, GetPixelReadsTheVisiblePageInsideTheCanvasOnly) {
  x_put_pix(100, 100, VisiblePageOffs, 77);
  x_put_pix(100, 100, HiddenPageOffs, 78);
  EXPECT_EQ(get_pixel(100, 100), 77);
  EXPECT_EQ(get_pixel(50, 50), 0);
  for (auto p : {std::pair<int, int>{5, 50}, {244, 50}, {50, 14}, {50, 188}})
    EXPECT_EQ(get_pixel(p.first, p.second), -1);
}

// VIEW::current reads the globals the commands set.
TEST(View, CurrentIsTheViewOfTheGlobals) {
  BOX_SIZE = 4;
  GAP_SIZE = 1;
  START_X = 12;
  START_Y = 34;
  const VIEW v = VIEW::current();
  EXPECT_EQ(v.box, 4);
  EXPECT_EQ(v.gap, 1);
  EXPECT_EQ(v.start_x, 12);
  EXPECT_EQ(v.start_y, 34);
  EXPECT_EQ(v.picture_to_screen(12, 34), (PIXEL_POS{VIEW::ORIGIN_X, VIEW::ORIGIN_Y}));
  BOX_SIZE = 1;
  GAP_SIZE = START_X = START_Y = 0;
}

// The clip rectangle of the clipped calls as the kit takes it: x in columns of 4, right and bottom
// excluded.
TEST(View, SetsTheCanvasClipRectangle) {
  machine::attach(nullptr);
  x_set_cliprect(0, 0, 90, 240);
  VIEW::set_clip();
  EXPECT_EQ(LeftClip, 1);
  EXPECT_EQ(TopClip, 13);
  EXPECT_EQ(RightClip, 61);
  EXPECT_EQ(BottomClip, 188);
}

// The one mapping between the screen and the picture: division rounds down, so points left of or
// above the first square give the pixels before it, a square at a time.
TEST(View, MapsScreenPointsToPictureSquaresAndBack) {
  struct Case {
    VIEW v;
    int x, y;  // screen point
    int c, r;  // picture pixel
  };
  const Case cases[] = {
      {{1, 0, 0, 0}, 5, 14, 0, 0},      {{1, 0, 0, 0}, 4, 13, -1, -1},
      {{1, 0, 7, 3}, 100, 50, 102, 39}, {{3, 0, 0, 0}, 7, 16, 0, 0},
      {{3, 0, 0, 0}, 8, 17, 1, 1},      {{2, 1, 0, 0}, 7, 16, 0, 0},  // the gap after square 0
      {{2, 1, 10, 4}, 4, 13, 9, 3},     {{2, 1, 10, 4}, 2, 11, 9, 3},
      {{2, 1, 10, 4}, 1, 10, 8, 2},     {{5, 0, 0, 0}, 0, 0, -1, -3},
      {{5, 1, 2, 2}, 260, 20, 44, 3},  // beside the canvas on the right
  };
  for (const Case& k : cases) {
    const PIXEL_POS p = k.v.screen_to_picture(k.x, k.y);
    EXPECT_EQ(p, (PIXEL_POS{k.c, k.r})) << k.x << ", " << k.y << " at zoom " << k.v.box;
    // The pixel's square starts at or before the point, and the next square after it.
    const PIXEL_POS sq = k.v.picture_to_screen(p.x, p.y);
    EXPECT_TRUE(sq.x <= k.x && k.x < sq.x + k.v.pitch() && sq.y <= k.y && k.y < sq.y + k.v.pitch())
        << k.x << ", " << k.y;
  }
}

class FloodFill : public Screen {};

TEST_F(FloodFill, FillsOnlyWithinTheFirst239Columns) {
  auto pic = make_picture(300, 10, [](int, int) { return 3; });
  do_flood_fill(10, 16, 9, pic.get());
  for (int c : {0, 238, 239, 299}) EXPECT_EQ(at(*pic, c, 5), c < 239 ? 9 : 3) << c;
}

TEST_F(FloodFill, StartedOnTheMarkColourSpreadsThroughTheSurround) {
  // Two areas of colour 80 at the left and right edges, apart inside the picture, and one inside.
  auto pic = make_picture(20, 20, [](int c, int r) {
    return c < 3 || c > 16 || (r == 10 && c > 8 && c < 12) ? 80 : 5;
  });
  do_flood_fill(6, 20, 9, pic.get());
  EXPECT_EQ(at(*pic, 0, 0), 9);
  EXPECT_EQ(at(*pic, 19, 19), 9);
  EXPECT_EQ(at(*pic, 10, 10), 80) << "an area that does not touch the edge is not reached";
  EXPECT_EQ(at(*pic, 10, 5), 5);
}

TEST_F(FloodFill, StartedOnBlackPassesBesideAWideImage) {
  // A wall of colour 5 across a picture wider than the canvas; black above and below it meets
  // the black columns just right of the unmagnified image.
  auto pic = make_picture(250, 20, [](int, int r) { return r == 10 ? 5 : 0; });
  do_flood_fill(10, 16, 9, pic.get());
  EXPECT_EQ(at(*pic, 0, 0), 9);
  EXPECT_EQ(at(*pic, 0, 19), 9);
  EXPECT_EQ(at(*pic, 100, 10), 5);
  EXPECT_EQ(at(*pic, 245, 0), 0) << "columns beyond 239 are not changed";
}

TEST_F(FloodFill, AtZoomFiveAPointRightOfTheCanvasStillMapsToAColumn) {
  auto pic = make_picture(100, 10, [](int c, int) { return c == 50 ? 4 : 2; });
  view(5, 0, 0, 0);
  do_flood_fill(260, 20, 9, pic.get());  // over the edit bar: column 51
  EXPECT_EQ(at(*pic, 51, 0), 9);
  EXPECT_EQ(at(*pic, 99, 9), 9);
  EXPECT_EQ(at(*pic, 49, 0), 2);
  EXPECT_EQ(at(*pic, 50, 0), 4);
}

// Left of or above the first square the fill's seed rounds toward the picture (as the fill always
// has), where the view's mapping rounds down.
TEST_F(FloodFill, APointOnTheFrameWithinASquareOfTheFirstSeedsIt) {
  struct Case {
    int box, sx, mx, my;
    bool fills;  // whether column sx (row 0) is filled
  };
  const Case cases[] = {
      {2, 0, 4, 20, true},   // one pixel left of the canvas at zoom 2: column 0
      {2, 0, 3, 20, false},  // a whole square left of it: column -1, nothing
      {1, 0, 4, 20, false},  // at zoom 1 a pixel is a square
      {3, 0, 6, 12, true},   // above the canvas: row 0
      {5, 2, 1, 20, true},   // scrolled: the first shown column, not the one before
  };
  for (const Case& c : cases) {
    auto pic = make_picture(20, 20, [](int col, int) { return col % 2 == 0 ? 2 : 3; });
    view(c.box, 0, c.sx, 0);
    do_flood_fill(c.mx, c.my, 9, pic.get());
    EXPECT_EQ(at(*pic, c.sx, 0), c.fills ? 9 : 2 + c.sx % 2) << c.box << ", " << c.mx;
    if (c.sx > 0) {
      EXPECT_EQ(at(*pic, c.sx - 1, 0), 3) << "the column before stays";
    }
  }
}

// Under a clip rectangle that leaves out the picture's first columns and rows the fill is done on
// the page, within the clip rectangle taken inclusively.
TEST_F(FloodFill, KeepsToAnotherClipRectangle) {
  x_set_cliprect(2, 20, 50, 150);  // x 8..203, y 20..150
  auto pic = make_picture(30, 30, [](int, int) { return 2; });
  do_flood_fill(20, 30, 9, pic.get());
  for (int r = 0; r < 30; ++r)
    for (int c = 0; c < 30; ++c)
      ASSERT_EQ(at(*pic, c, r), c >= 3 && r >= 6 ? 9 : 2) << c << ", " << r;
}

TEST_F(FloodFill, ShowsTheResultAndLeavesPointsOffThePictureAlone) {
  auto pic = make_picture(30, 30, [](int c, int) { return c < 15 ? 2 : 6; });
  do_flood_fill(10, 20, 9, pic.get());
  EXPECT_EQ(visible(5, 14), 9) << "the picture is redrawn";
  EXPECT_EQ(visible(5 + 20, 14), 6);
  auto before = std::vector<unsigned char>(pic->data, pic->data + 900);
  do_flood_fill(10, 14 + 30, 7, pic.get());  // row 30 does not exist
  do_flood_fill(4, 20, 7, pic.get());        // left of the picture
  do_flood_fill(10, 20, 9, pic.get());       // the area has that colour already
  EXPECT_EQ(std::vector<unsigned char>(pic->data, pic->data + 900), before);
}

// Areas of a picture of scattered colours 1 to 3 have every shape: the fill must take exactly the
// 4-connected area of the seed.
TEST_F(FloodFill, TakesExactlyTheConnectedAreaOfTheSeed) {
  unsigned seed = 7;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (int round = 0; round < 20; ++round) {
    auto pic = make_picture(60, 40, [&](int, int) { return 1 + static_cast<int>(next() % 3); });
    const int sc = static_cast<int>(next() % 60), sr = static_cast<int>(next() % 40);
    std::vector<int> want(pic->data, pic->data + 2400);
    const int from = want[sr * 60 + sc];
    std::vector<std::pair<int, int>> todo{{sc, sr}};
    while (!todo.empty()) {
      const auto [c, r] = todo.back();
      todo.pop_back();
      if (c < 0 || c >= 60 || r < 0 || r >= 40 || want[r * 60 + c] != from) continue;
      want[r * 60 + c] = 9;
      todo.insert(todo.end(), {{c + 1, r}, {c - 1, r}, {c, r + 1}, {c, r - 1}});
    }
    do_flood_fill(5 + sc, 14 + sr, 9, pic.get());
    ASSERT_EQ(std::vector<int>(pic->data, pic->data + 2400), want) << "round " << round;
  }
}

TEST(DrawRandom, ScattersAnEighthOfTheFirst32000Positions) {
  auto pic = make_picture(320, 200, [](int, int) { return 0; });
  draw_random(7, pic.get());
  int changed = 0, beyond = 0;
  for (int i = 0; i < 64000; ++i)
    if (pic->data[i] == 7) {
      ++changed;
      if (i >= 32000) ++beyond;
    }
  EXPECT_LE(changed, 4000);
  EXPECT_GT(changed, 3000);
  EXPECT_EQ(beyond, 0);
}

}  // namespace
