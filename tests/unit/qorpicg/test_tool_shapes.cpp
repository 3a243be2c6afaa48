// The drawing tools' shapes: the line against the graphics kit's own line, the ellipse's form in
// every small box, rectangles from either corner, and shapes cut to the picture.
#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "editor_fixture.h"
#include "tools.h"
#include "xlib.h"

using namespace editor_test;

namespace {

using Points = std::set<std::pair<int, int>>;

// Collecting into a set drops the order and any repeated point, so two walks compare equal if they
// cover the same pixels.
Points line_set(int x0, int y0, int x1, int y1) {
  Points s;
  x_line_points(x0, y0, x1, y1, [&](int x, int y) { s.insert({x, y}); });
  return s;
}

// What x_line draws on a cleared page.
Points kit_line(int x0, int y0, int x1, int y1) {
  // Earlier lines on this page have the same colour 7 and would be counted too if it were not
  // cleared first.
  x_rect_fill(0, 0, 359, 239, HiddenPageOffs, 0);
  x_line(x0, y0, x1, y1, 7, HiddenPageOffs);
  Points s;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 360; ++x)
      if (hidden(x, y) == 7) s.insert({x, y});
  return s;
}

TEST_F(Screen, TheLineIsThePixelSetOfTheKitsLine) {
  struct Case {
    int x0, y0, x1, y1;
  };
  // A single point, level and upright lines in both directions, steep, flat and diagonal ones.
  // From (7, 3) to (9, 4) the middle step lies exactly halfway between rows 3 and 4, so the
  // rounding of a tie is compared as well, in both directions.
  std::vector<Case> cases = {
      {50, 50, 50, 50},  {10, 20, 90, 20},  {90, 20, 10, 20},  {30, 5, 30, 200},  {30, 200, 30, 5},
      {10, 10, 20, 200}, {20, 200, 10, 10}, {10, 10, 200, 13}, {200, 13, 10, 10}, {5, 100, 100, 5},
      {100, 5, 5, 100},  {0, 0, 359, 239},  {7, 3, 8, 4},      {7, 3, 9, 4},      {9, 4, 7, 3},
  };
  // The fixed seed gives the same 200 lines in each run. The braced list evaluates its four calls
  // from left to right, so the points do not depend on the compiler; the shift drops the low bits,
  // which repeat quickly in such a generator.
  unsigned seed = 11;
  auto next = [&seed](int n) {
    return static_cast<int>(((seed = seed * 1103515245u + 12345u) >> 16) % n);
  };
  for (int i = 0; i < 200; ++i) cases.push_back({next(360), next(240), next(360), next(240)});
  for (const Case& c : cases) {
    const Points s = line_set(c.x0, c.y0, c.x1, c.y1);
    ASSERT_EQ(s, kit_line(c.x0, c.y0, c.x1, c.y1))
        << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
    // The kit draws its slanted lines with the same walk, so the walk is held to the ideal line
    // too: both ends, one point a step along the longer axis, none more than half a pixel off.
    const long dx = c.x1 - c.x0, dy = c.y1 - c.y0, steps = std::max(std::labs(dx), std::labs(dy));
    EXPECT_EQ(static_cast<long>(s.size()), steps + 1) << c.x0 << "," << c.y0;
    EXPECT_TRUE(s.count({c.x0, c.y0}) && s.count({c.x1, c.y1})) << c.x0 << "," << c.y0;
    for (const auto& [x, y] : s) {
      // For (7, 3) to (9, 4) the middle point (8, 3) gives |1 * 1 - 0 * 2| = 1, and 2 * 1 <= 2:
      // exactly half a pixel passes. Whole numbers avoid any rounding in the check itself.
      const long off = std::labs((x - c.x0) * dy - (y - c.y0) * dx);  // steps times the distance
      EXPECT_LE(2 * off, steps) << x << "," << y << " on " << c.x0 << "," << c.y0 << " to " << c.x1
                                << "," << c.y1;
    }
  }
}

Points outline(int x0, int y0, int x1, int y1) {
  Points s;
  ellipse_outline(x0, y0, x1, y1, [&](int x, int y) { s.insert({x, y}); });
  return s;
}

// Whether every point can be reached from the first through 8-neighbours.
bool connected(const Points& s) {
  // The search starts from the first point, so s must not be empty; expect_ellipse_form() checks
  // that before it calls this.
  Points seen{*s.begin()};
  std::vector<std::pair<int, int>> todo{*s.begin()};
  while (!todo.empty()) {
    const auto [x, y] = todo.back();
    todo.pop_back();
    // insert() reports true just for a new point, so each one goes on the list once and the search
    // ends.
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (s.count({x + dx, y + dy}) && seen.insert({x + dx, y + dy}).second)
          todo.push_back({x + dx, y + dy});
  }
  return seen.size() == s.size();
}

void expect_ellipse_form(int w, int h) {
  // The box starts at (3, 5), not at the origin, so a builder that left out the corner's position
  // would fail.
  const int x0 = 3, y0 = 5, x1 = x0 + w - 1, y1 = y0 + h - 1;
  const Points s = outline(x0, y0, x1, y1);
  ASSERT_FALSE(s.empty());
  int minx = 1 << 20, maxx = -minx, miny = minx, maxy = -minx;
  for (const auto& [x, y] : s) {
    minx = std::min(minx, x), maxx = std::max(maxx, x), miny = std::min(miny, y),
    maxy = std::max(maxy, y);
    // Mirroring maps x to x0 + x1 - x: in a box 4 wide, 3 and 6 change places, as do 4 and 5. A
    // failed ASSERT leaves only this function, and the caller goes on to the next size.
    ASSERT_TRUE(s.count({x0 + x1 - x, y}))
        << w << "x" << h << ": not mirrored left to right at " << x << "," << y;
    ASSERT_TRUE(s.count({x, y0 + y1 - y}))
        << w << "x" << h << ": not mirrored top to bottom at " << x << "," << y;
  }
  EXPECT_EQ(std::make_pair(minx, maxx), std::make_pair(x0, x1))
      << w << "x" << h << ": fills its box's width";
  EXPECT_EQ(std::make_pair(miny, maxy), std::make_pair(y0, y1))
      << w << "x" << h << ": fills its box's height";
  EXPECT_TRUE(connected(s)) << w << "x" << h << ": a gap in the outline";
  EXPECT_EQ(s, outline(x1, y1, x0, y0)) << "corners in the other order";
  EXPECT_EQ(s, outline(x0, y1, x1, y0));
  // Filled: each row from the outline's left-most to its right-most pixel, nothing else.
  std::vector<std::pair<int, int>> want(static_cast<size_t>(h), {1 << 20, -(1 << 20)});
  for (const auto& [x, y] : s) {
    auto& row = want[static_cast<size_t>(y - y0)];
    row = {std::min(row.first, x), std::max(row.second, x)};
  }
  // {0, -1} is an empty run, so a row that gets no span differs from want.
  std::vector<std::pair<int, int>> got(static_cast<size_t>(h), {0, -1});
  int spans = 0;
  ellipse_filled(x1, y0, x0, y1, [&](int y, int l, int r) {
    ++spans;
    got[static_cast<size_t>(y - y0)] = {l, r};
  });
  // got keeps just the last span of a row, so a row delivered twice with the same ends shows up in
  // this count alone.
  EXPECT_EQ(spans, h) << w << "x" << h << ": one span a row";
  EXPECT_EQ(got, want) << w << "x" << h;
}

TEST(Ellipse, IsSymmetricGaplessAndFillsItsBoxForEverySize) {
  for (int w = 1; w <= 26; ++w)
    for (int h = 1; h <= 26; ++h) expect_ellipse_form(w, h);
  for (auto [w, h] : {std::pair{340, 220},
                      {339, 219},
                      {1, 220},
                      {2, 219},
                      {340, 1},
                      {339, 2},
                      {200, 3},
                      {3, 200}})
    expect_ellipse_form(w, h);
}

TEST(Ellipse, SmallBoxesHaveTheirExpectedPixels) {
  const Points one{{0, 0}};
  EXPECT_EQ(outline(0, 0, 0, 0), one);
  EXPECT_EQ(outline(0, 0, 1, 0), (Points{{0, 0}, {1, 0}}));
  EXPECT_EQ(outline(0, 0, 0, 3), (Points{{0, 0}, {0, 1}, {0, 2}, {0, 3}}));
  EXPECT_EQ(outline(0, 0, 1, 1), (Points{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
  // A 5 x 3 box: the middle row runs to the sides, the top and bottom rows keep off the corners.
  EXPECT_EQ(outline(0, 0, 4, 2),
            (Points{{1, 0}, {2, 0}, {3, 0}, {0, 1}, {4, 1}, {1, 2}, {2, 2}, {3, 2}}));
}

// Every pixel a shape sets in a picture of w x h.
Points shape_pixels(const SHAPE_TYPE& s) {
  // Both ends of a span belong to it. Overlapping spans merge in the set, which is why the number
  // of runs is checked on its own below.
  Points p;
  for (int i = 0; i < s.count(); ++i)
    for (int x = s.span(i).x0; x <= s.span(i).x1; ++x) p.insert({x, s.span(i).y});
  return p;
}

TEST(Shape, RectanglesTakeTheirCornersInEitherOrder) {
  static SHAPE_TYPE s;
  Points outline_want, filled_want;
  for (int y = 2; y <= 6; ++y)
    for (int x = 3; x <= 9; ++x) {
      filled_want.insert({x, y});
      if (y == 2 || y == 6 || x == 3 || x == 9) outline_want.insert({x, y});
    }
  for (auto [a, b] : {std::pair<PIXEL_POS, PIXEL_POS>{{3, 2}, {9, 6}},
                      {{9, 6}, {3, 2}},
                      {{3, 6}, {9, 2}},
                      {{9, 2}, {3, 6}}}) {
    // clear() empties the shape and sets the picture size that the next calls are cut to, so it
    // comes before each new shape.
    s.clear(20, 10);
    s.rect(a, b, FALSE);
    EXPECT_EQ(shape_pixels(s), outline_want);
    s.clear(20, 10);
    s.rect(a, b, TRUE);
    EXPECT_EQ(shape_pixels(s), filled_want);
    EXPECT_EQ(s.top(), 2);
    EXPECT_EQ(s.bottom(), 6);
  }
  s.clear(20, 10);
  s.rect({4, 4}, {4, 4}, FALSE);
  EXPECT_EQ(shape_pixels(s), (Points{{4, 4}}));
  s.clear(20, 10);
  s.rect({2, 4}, {7, 4}, FALSE);
  EXPECT_EQ(s.count(), 1) << "a one-row rectangle is one run";
}

TEST(Shape, IsCutToThePicture) {
  static SHAPE_TYPE s;
  struct Case {
    const char* what;
    PIXEL_POS a, b;
    int kind;  // 0 line, 1 rectangle, 2 filled rectangle, 3 ellipse, 4 filled ellipse
  };
  const Case cases[] = {
      {"line across", {-30, -10}, {60, 25}, 0}, {"rectangle around", {-2, -2}, {12, 8}, 1},
      {"filled beyond", {5, 3}, {80, 80}, 2},   {"ellipse beyond", {-20, -20}, {15, 9}, 3},
      {"filled ellipse", {-8, 2}, {30, 30}, 4}, {"wholly outside", {20, 20}, {40, 40}, 2},
  };
  for (const Case& c : cases) {
    Points all;  // the uncut shape, from the same builders in a picture large enough
    s.clear(1000, 1000);
    // The shift brings the lowest coordinate, -30, to 70, so the whole shape lies inside the large
    // picture. The part that counts is then the window of 10 by 6 from (100, 100), moved back to
    // the origin.
    const PIXEL_POS shift{100, 100};
    const PIXEL_POS a{c.a.x + shift.x, c.a.y + shift.y}, b{c.b.x + shift.x, c.b.y + shift.y};
    if (c.kind == 0) s.line(a, b);
    if (c.kind == 1 || c.kind == 2) s.rect(a, b, to_boolean(c.kind == 2));
    if (c.kind == 3 || c.kind == 4) s.ellipse(a, b, to_boolean(c.kind == 4));
    for (const auto& [x, y] : shape_pixels(s))
      if (x - shift.x >= 0 && x - shift.x < 10 && y - shift.y >= 0 && y - shift.y < 6)
        all.insert({x - shift.x, y - shift.y});
    s.clear(10, 6);
    if (c.kind == 0) s.line(c.a, c.b);
    if (c.kind == 1 || c.kind == 2) s.rect(c.a, c.b, to_boolean(c.kind == 2));
    if (c.kind == 3 || c.kind == 4) s.ellipse(c.a, c.b, to_boolean(c.kind == 4));
    // Cutting may drop pixels but not move them: a line shortened to the picture's edge and walked
    // anew from there could step differently.
    EXPECT_EQ(shape_pixels(s), all) << c.what;
    auto pic = make_picture(10, 6, [](int, int) { return 1; });
    // For the shape wholly outside, the set is empty and apply() must leave each pixel at 1.
    s.apply(pic.get(), 9);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 10; ++x) EXPECT_EQ(at(*pic, x, y), all.count({x, y}) ? 9 : 1) << c.what;
    EXPECT_EQ(pic->data[60], 0) << "the spare byte after the pixels is untouched";
  }
}

}  // namespace
