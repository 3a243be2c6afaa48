// The canvas: what draw_picture shows for each view, painting one pixel, the colour picks, the
// flood fill's region and the random scatter's spread.
#include <algorithm>
#include <cstdlib>
#include <set>
#include <vector>

#include "editor_fixture.h"
#include "history.h"
#include "tools.h"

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

// The 4-connected region of the seed's colour in pic, filled with colour c, pixel by pixel.
std::vector<int> filled_by_hand(const QOR_PICTURE& pic, int sc, int sr, int c) {
  const int w = pic.width, h = pic.height;
  std::vector<int> img(pic.data, pic.data + w * h);
  const int from = img[sr * w + sc];
  if (from == c) return img;
  std::vector<std::pair<int, int>> todo{{sc, sr}};
  while (!todo.empty()) {
    const auto [x, y] = todo.back();
    todo.pop_back();
    if (x < 0 || x >= w || y < 0 || y >= h || img[y * w + x] != from) continue;
    img[y * w + x] = c;
    todo.insert(todo.end(), {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}});
  }
  return img;
}

// A corridor of colour 1 in walls of 2, spiralling in from the top-left corner: one region of a
// single pixel's width that turns at every wall.
int spiral(int w, int h, int c, int r) {
  const int ring = std::min(std::min(c, r), std::min(w - 1 - c, h - 1 - r));
  if (ring % 2 == 1) {  // a wall ring, open at one place to the next corridor inwards
    const bool door = r == ring + 1 && c == ring;
    return door ? 1 : 2;
  }
  const bool joint = c == ring && r == ring + 1;  // the corridor's ring is closed beside the door
  return joint && ring > 0 ? 2 : 1;
}

struct FillCase {
  const char* label;
  int w, h;
  int (*pixel)(int c, int r);
  int box, sx, sy;  // the view
  int mx, my;       // the release, on the canvas
};

class FillsTheRegion : public Screen, public ::testing::WithParamInterface<FillCase> {};

// Every case is compared with the region filled pixel by pixel; the rows told to the note are
// exactly the rows that changed.
TEST_P(FillsTheRegion, OfTheSeedsColourInTheWholePicture) {
  const FillCase& k = GetParam();
  auto pic = make_picture(k.w, k.h, k.pixel);
  view(k.box, 0, k.sx, k.sy);
  const PIXEL_POS seed = VIEW::current().screen_to_picture(k.mx, k.my);
  const std::vector<int> before(pic->data, pic->data + k.w * k.h);
  const std::vector<int> want = filled_by_hand(*pic, seed.x, seed.y, 9);
  do_flood_fill(k.mx, k.my, 9, pic.get());
  const std::vector<int> got(pic->data, pic->data + k.w * k.h);
  long wrong = 0;
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i] && ++wrong <= 3)
      ADD_FAILURE() << k.label << ": pixel (" << i % k.w << ", " << i / k.w << ") is " << got[i]
                    << ", want " << want[i];
  EXPECT_EQ(wrong, 0) << k.label;
  EXPECT_NE(want, before) << k.label << ": the case fills something";
  EXPECT_EQ(visible(k.mx, k.my), 9) << k.label << ": the result is shown";

  // Again through fill_region, with the rows it notes.
  auto again = make_picture(k.w, k.h, k.pixel);
  std::vector<int> noted;
  auto note = [](void* rows, int y) { static_cast<std::vector<int>*>(rows)->push_back(y); };
  fill_region(again.get(), seed, 9, note, &noted);
  std::vector<int> changed;
  for (int r = 0; r < k.h; ++r)
    if (!std::equal(want.begin() + r * k.w, want.begin() + (r + 1) * k.w, before.begin() + r * k.w))
      changed.push_back(r);
  std::sort(noted.begin(), noted.end());
  EXPECT_EQ(noted, changed) << k.label << ": each changed row noted once, no other";
}

INSTANTIATE_TEST_SUITE_P(
    FloodFill, FillsTheRegion,
    ::testing::Values(
        // A frame enclosing most of a 320 x 200 picture: the region reaches beyond the canvas's
        // 239 columns and 174 rows.
        FillCase{"LargerThanTheCanvas", 320, 200,
                 [](int c, int r) { return c == 2 || c == 317 || r == 3 || r == 196 ? 5 : 3; }, 1,
                 0, 0, 20, 30},
        // The largest picture a file holds, scrolled at 300 %: the seed is a column beyond 239.
        FillCase{"LargestPictureScrolled", 340, 220,
                 [](int c, int r) { return c + r == 300 ? 4 : 6; }, 3, 250, 150, 100, 100},
        // Holes of another colour stay; the region flows around them.
        FillCase{"AroundHoles", 120, 90,
                 [](int c, int r) { return c % 10 > 5 && r % 10 > 5 ? 8 : 2; }, 1, 0, 0, 10, 20},
        // Areas of colour 80 (the marks' colour) apart inside the picture stay apart.
        FillCase{
            "MarkColourAreasApart", 20, 20,
            [](int c, int r) { return c < 3 || c > 16 || (r == 10 && c > 8 && c < 12) ? 80 : 5; },
            1, 0, 0, 6, 20},
        // Black above a wall across a wide picture does not reach the black below it.
        FillCase{"BlackAboveAWall", 250, 20, [](int, int r) { return r == 10 ? 5 : 0; }, 1, 0, 0,
                 10, 16},
        // One corridor a pixel wide winding through the whole of the largest picture.
        FillCase{"Spiral", 340, 220, [](int c, int r) { return spiral(340, 220, c, r); }, 1, 0, 0,
                 5, 14},
        // A comb: full rows with every other pixel between them, so every span of the region has
        // a run beside it at every other column.
        FillCase{"Comb", 340, 220, [](int c, int r) { return r % 2 == 0 || c % 2 == 0 ? 1 : 2; }, 1,
                 0, 0, 5, 14},
        // A checkerboard: the region is the seed alone.
        FillCase{"Checkerboard", 340, 220, [](int c, int r) { return (c + r) % 2 == 0 ? 1 : 2; }, 1,
                 0, 0, 50, 50}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(FloodFill, IgnoresTheClipRectangle) {
  x_set_cliprect(2, 20, 50, 150);  // x 8..203, y 20..150
  auto pic = make_picture(30, 30, [](int, int) { return 2; });
  do_flood_fill(20, 30, 9, pic.get());
  for (int r = 0; r < 30; ++r)
    for (int c = 0; c < 30; ++c) ASSERT_EQ(at(*pic, c, r), 9) << c << ", " << r;
}

TEST_F(FloodFill, ASeedInTheDrawingColourMakesNoStep) {
  history_free();
  pictures.pics[0] = make_picture(30, 30, [](int c, int) { return c < 15 ? 9 : 2; }).release();
  pictures.num_pics = 1;
  {
    HISTORY_STEP step;
    do_flood_fill(10, 20, 9, pictures.pics[0]);
  }
  EXPECT_EQ(history_undo_count(), 0);
  {
    HISTORY_STEP step;
    do_flood_fill(30, 20, 9, pictures.pics[0]);
  }
  EXPECT_EQ(history_undo_count(), 1);
  EXPECT_EQ(at(*pictures.pics[0], 29, 29), 9);
  EXPECT_TRUE(history_undo());
  EXPECT_EQ(at(*pictures.pics[0], 29, 29), 2);
  EXPECT_EQ(at(*pictures.pics[0], 0, 0), 9);
  history_free();
  pictures.destroy();
}

// Areas of a picture of scattered colours 1 to 3 have every shape: the fill must take exactly the
// 4-connected area of the seed.
TEST_F(FloodFill, TakesExactlyTheConnectedAreaOfTheSeed) {
  unsigned seed = 7;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (int round = 0; round < 20; ++round) {
    auto pic = make_picture(60, 40, [&](int, int) { return 1 + static_cast<int>(next() % 3); });
    const int sc = static_cast<int>(next() % 60), sr = static_cast<int>(next() % 40);
    const std::vector<int> want = filled_by_hand(*pic, sc, sr, 9);
    do_flood_fill(5 + sc, 14 + sr, 9, pic.get());
    ASSERT_EQ(std::vector<int>(pic->data, pic->data + 2400), want) << "round " << round;
  }
}

// An eighth of the pixels' count is drawn (some twice), spread over the whole picture: every
// quarter, every row and every column gets some.
TEST(DrawRandom, ScattersAnEighthOfThePixelsOverTheWholePicture) {
  std::srand(1);  // the same draws whatever tests ran before
  struct Size {
    int w, h;
  };
  for (const Size z : {Size{320, 200}, Size{340, 220}, Size{7, 5}}) {
    auto pic = make_picture(z.w, z.h, [](int, int) { return 0; });
    pic->data[z.w * z.h] = 0x5A;  // the spare byte after the pixels
    draw_random(7, pic.get());
    const long draws = long{z.w} * z.h / 8;
    long changed = 0, quarter[2][2] = {};
    std::vector<int> rows(z.h), cols(z.w);
    for (int r = 0; r < z.h; ++r)
      for (int c = 0; c < z.w; ++c)
        if (at(*pic, c, r) == 7) {
          ++changed;
          ++quarter[2 * r / z.h][2 * c / z.w];
          ++rows[r];
          ++cols[c];
        }
    EXPECT_LE(changed, draws) << z.w;
    EXPECT_GT(changed, draws * 85 / 100) << z.w << ": few draws repeat";
    EXPECT_EQ(pic->data[z.w * z.h], 0x5A) << "no draw falls beyond the pixels";
    if (z.w < 100) continue;
    for (auto& half : quarter)
      for (long n : half) EXPECT_GT(n, draws / 5) << z.w;
    EXPECT_EQ(std::count(rows.begin(), rows.end(), 0), 0) << z.w;
    EXPECT_EQ(std::count(cols.begin(), cols.end(), 0), 0) << z.w;
  }
}

}  // namespace
