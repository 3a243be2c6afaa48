// The slanted shadow image, the shadow bitmap made from it, and the shaded and lit blits.
#include <cstring>

#include "pbm.h"
#include "pic_fixture.h"

namespace {

using Shadow = PicTest;
using Blits = PicTest;

// Lies above every colour of the numbered pictures used here: the tallest has 12 rows, so its
// colours end at 16 * 11 + 15 = 191.
constexpr int kBack = 200;  // what the page holds before a blit

void fill_page(unsigned page, int color) { x_rect_fill(0, 0, 359, 239, page, color); }

// Every pixel of the page that is not in `drawn` still holds kBack.
void expect_untouched_elsewhere(unsigned page, const std::vector<std::vector<bool>>& drawn) {
  // `drawn` is indexed row first and must hold 240 rows of 360 columns. A failed ASSERT leaves
  // only this helper, so one stray pixel is reported instead of up to 86400, and the calling test
  // carries on.
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 360; ++x)
      if (!drawn[y][x]) {
        ASSERT_EQ(page_pixel(page, x, y), kBack) << "(" << x << ", " << y << ")";
      }
}

// A 16-wide picture whose every pixel differs: colour 16 * row + column (row 0 column 0 is 0).
Bytes numbered(int rows) {
  // Colours are cut to a byte, so they stay distinct only up to 16 rows.
  return planar(4, rows, [](int c, int r) { return 16 * r + c; });
}

// Shadow row r shows picture row 2r, moved r columns right. For the 12-row picture, shadow row 5
// is picture row 10 in columns 5 to 20, with colours 160 to 175.
TEST_F(Shadow, EvenRowsSlantOnePixelRightPerRow) {
  // Shadow row -> picture row it shows and the columns it covers, drawn at (0, 0).
  struct Row {
    int source, first, last;
  };
  const struct {
    int height;
    std::vector<Row> rows;
  } cases[] = {
      {8, {{0, 0, 15}, {2, 1, 16}, {4, 2, 17}, {6, 3, 18}}},
      {12, {{0, 0, 15}, {2, 1, 16}, {4, 2, 17}, {6, 3, 18}, {8, 4, 19}, {10, 5, 20}}},
  };
  // 30 is not a multiple of four, so the image starts partway through a group of four planar
  // columns.
  const int x0 = 30, y0 = 40;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    // Refilled for each height, so that pixels left by the previous case cannot pass for this
    // one's.
    fill_page(HiddenPageOffs, kBack);
    const Bytes pic = numbered(c.height);
    put_shadow_create(x0, y0, HiddenPageOffs, pic.data());
    std::vector<std::vector<bool>> drawn(240, std::vector<bool>(360, false));
    for (size_t r = 0; r < c.rows.size(); ++r) {
      const Row& row = c.rows[r];
      for (int x = row.first; x <= row.last; ++x) {
        // Left to right in the picture's own colours, zero included.
        ASSERT_EQ(page_pixel(HiddenPageOffs, x0 + x, y0 + int(r)), 16 * row.source + x - row.first)
            << "shadow row " << r << " column " << x;
        drawn[y0 + r][x0 + x] = true;
      }
    }
    expect_untouched_elsewhere(HiddenPageOffs, drawn);
  }
}

TEST_F(Shadow, PicturesOfOneRowOrAtThePageEdge) {
  fill_page(VisiblePageOffs, kBack);
  // One row halves to no shadow rows, so nothing may be drawn and the map of drawn pixels below
  // stays all false.
  const Bytes one_row = planar(2, 1, [](int, int) { return 9; });
  put_shadow_create(0, 0, VisiblePageOffs, one_row.data());
  expect_untouched_elsewhere(VisiblePageOffs,
                             std::vector<std::vector<bool>>(240, std::vector<bool>(360)));

  // Near the right edge the image is cut there: nothing spills into the next row.
  const Bytes pic = planar(4, 4, [](int, int) { return 7; });
  // The page still holds kBack because the one-row call drew nothing. Four picture rows give two
  // shadow rows, on the last two page rows; uncut they would reach columns 365 and 366.
  put_shadow_create(350, 238, VisiblePageOffs, pic.data());
  std::vector<std::vector<bool>> drawn(240, std::vector<bool>(360, false));
  for (int x = 350; x < 360; ++x) drawn[238][x] = true;
  for (int x = 351; x < 360; ++x) drawn[239][x] = true;
  for (int y = 238; y < 240; ++y)
    for (int x = 0; x < 360; ++x)
      if (drawn[y][x]) {
        EXPECT_EQ(page_pixel(VisiblePageOffs, x, y), 7);
      }
  expect_untouched_elsewhere(VisiblePageOffs, drawn);
}

// The height is halved rounding down: 5 picture rows give 2 shadow rows, from picture rows 0 and
// 2.
TEST_F(Shadow, ShadowBitmapIsTheImageReadBackAndTheHiddenPageIsRestored) {
  const struct { int height, rows; } cases[] = {{8, 4}, {12, 6}, {5, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    write("p.pic", numbered(c.height));
    // A pattern that changes from pixel to pixel shows whether the hidden page was restored at the
    // right place, which a flat colour could not.
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 360; ++x) x_put_pix(x, y, VisiblePageOffs, (x + y) % 251);
    // Differs from the visible page's pattern, so matching pixels afterwards must have been put
    // back.
    fill_page(HiddenPageOffs, kBack);
    PIC_TYPE p;
    ASSERT_EQ(p.load_pic("p.pic"), TRUE);
    p.create_shadow();
    ASSERT_NE(p.shadow, nullptr);
    EXPECT_EQ(p.shadow[0], 8) << "32 pixels wide: twice the picture";
    EXPECT_EQ(p.shadow[1], c.rows);
    for (int r = 0; r < c.rows; ++r)
      for (int x = 0; x < 32; ++x) {
        // Outside the slanted row the bitmap holds 0. In row 3, column 2 is 0 and column 5 is 16 *
        // 6 + 2 = 98.
        const int want = x >= r && x < r + 16 ? 16 * (2 * r) + x - r : 0;
        ASSERT_EQ(planar_pixel(p.shadow, x, r), want) << "row " << r << " column " << x;
      }
    // Rows 0 to 212 come back from the visible page; the visible page is not touched.
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 360; ++x) {
        ASSERT_EQ(page_pixel(VisiblePageOffs, x, y), (x + y) % 251);
        if (y <= 212) {
          ASSERT_EQ(page_pixel(HiddenPageOffs, x, y), (x + y) % 251) << x << ", " << y;
        }
      }
  }
}

TEST_F(Shadow, NothingMadeWithoutPixelsOrWhenTooWideForTheScreen) {
  PIC_TYPE empty;
  empty.create_shadow();
  EXPECT_EQ(empty.shadow, nullptr);

  // 184 pixels wide: the image would need 368 columns.
  write("wide.pic", planar(46, 4, [](int, int) { return 3; }));
  PIC_TYPE wide;
  ASSERT_EQ(wide.load_pic("wide.pic"), TRUE);
  // Any drawing done before the refusal would show at the top-left pixel checked below.
  fill_page(HiddenPageOffs, kBack);
  wide.create_shadow();
  EXPECT_EQ(wide.shadow, nullptr);
  EXPECT_TRUE(logged("does not fit the screen"));
  EXPECT_EQ(page_pixel(HiddenPageOffs, 0, 0), kBack);

  // 180 pixels wide fits exactly.
  write("fits.pic", planar(45, 4, [](int, int) { return 3; }));
  PIC_TYPE fits;
  ASSERT_EQ(fits.load_pic("fits.pic"), TRUE);
  fits.create_shadow();
  ASSERT_NE(fits.shadow, nullptr);
  EXPECT_EQ(fits.shadow[0], 90);
  // Row 1 is moved one column right, so its 180 pixels cover columns 1 to 180 and column 181 is
  // blank.
  EXPECT_EQ(planar_pixel(fits.shadow, 180, 1), 3);
  EXPECT_EQ(planar_pixel(fits.shadow, 181, 1), 0);
}

// ---- The other blits ------------------------------------------------------------------------

// A 16 x 4 bitmap with holes: colour 0 at every third pixel, else 10 + column.
Bytes holed() {
  // The holes shift by one column from row to row, and set pixels run from 10 to 25, so a colour
  // also tells its column.
  return planar(4, 4, [](int c, int r) { return (c + r) % 3 ? 10 + c : 0; });
}

// Level L maps colour c to c + 10 * L (saturated), so a drawn colour tells its level.
void level_table() {
  // Saturating keeps high colours from wrapping round to low ones. The colours of holed() stay
  // clear of the limit: even 25 at level 19 gives 215.
  for (int l = 0; l < SHADE_TABLE_LEVELS; ++l)
    for (int c = 0; c < 256; ++c)
      shade_table[l * 256 + c] = static_cast<uint8_t>(std::min(255, c + 10 * l));
}

TEST_F(Blits, FlatShadowIsColourOneUnderSetPixels) {
  const Bytes b = holed();
  fill_page(VisiblePageOffs, kBack);
  put_shadow(20, 30, VisiblePageOffs, b.data());
  // The horizontal bounds count groups of four pixels and include the last group: 6 * 4 = 24 to 7
  // * 4 + 3 = 31. Bitmap columns 4 to 11 of rows 1 and 2 are left.
  x_set_cliprect(6, 31, 7, 32);  // x 24 to 31, y 31 to 32
  fill_page(HiddenPageOffs, kBack);
  put_shadow_clipxy(20, 30, HiddenPageOffs, b.data());
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 16; ++c) {
      const int set = planar_pixel(b.data(), c, r) ? 1 : kBack;
      EXPECT_EQ(page_pixel(VisiblePageOffs, 20 + c, 30 + r), set);
      const bool inside = 20 + c >= 24 && 20 + c <= 31 && 30 + r >= 31 && 30 + r <= 32;
      EXPECT_EQ(page_pixel(HiddenPageOffs, 20 + c, 30 + r), inside ? set : kBack) << c << "," << r;
    }
}

TEST_F(Blits, ShadedBlitsGoThroughTheShadeTable) {
  level_table();
  const Bytes b = holed();
  const struct {
    const char* what;
    void (*blit)(int, int, unsigned, const unsigned char*, int);
    bool masked, clipped;
    // `level` is what the blit is given and `table_level` the one expected in use: 40 is held to
    // 19, the table's last.
    int level, table_level;
  } cases[] = {
      {"masked", put_shaded_masked_pbm, true, false, 3, 3},
      {"masked, level past the table", put_shaded_masked_pbm, true, false, 40, 19},
      {"masked clipped", put_shaded_masked_pbm_clipxy, true, true, 2, 2},
      {"opaque clipped", put_shaded_pbm_clipxy, false, true, 1, 1},
  };
  // Set before the loop, so the unclipped blits run under it too and must ignore it. The clipped
  // ones keep bitmap columns 0 to 7 of rows 0 and 1.
  x_set_cliprect(0, 0, 4, 101);  // x 0 to 19, y 0 to 101
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fill_page(VisiblePageOffs, kBack);
    c.blit(12, 100, VisiblePageOffs, b.data(), c.level);
    for (int r = 0; r < 4; ++r)
      for (int col = 0; col < 16; ++col) {
        const int p = planar_pixel(b.data(), col, r);
        // Only a masked blit skips colour 0; the opaque one at level 1 turns it into 10. At table
        // level 19, colour 12 becomes 202.
        int want = p == 0 && c.masked ? kBack : std::min(255, p + 10 * c.table_level);
        if (c.clipped && (12 + col > 19 || 100 + r > 101)) want = kBack;
        ASSERT_EQ(page_pixel(VisiblePageOffs, 12 + col, 100 + r), want) << col << "," << r;
      }
  }
}

TEST_F(Blits, LightSourceLevelRunsAcrossTheBitmap) {
  level_table();
  const Bytes b = holed();
  fill_page(VisiblePageOffs, kBack);
  // Levels 0 to 15 over 16 columns rise by one per column: column 5 of row 0 holds 15 and is drawn
  // as 15 + 50 = 65.
  put_litesrc_pbm(0, 0, VisiblePageOffs, b.data(), 0, 15);  // one level per column
  fill_page(HiddenPageOffs, kBack);
  x_set_cliprect(1, 0, 89, 1);  // from x 4, rows 0 and 1
  // The ends are swapped, so the level falls from left to right. Clipping does not restart it:
  // column 4, the first shown, has level 11, and its colour 14 becomes 124.
  put_litesrc_masked_pbm_clipxy(0, 0, HiddenPageOffs, b.data(), 15, 0);
  for (int r = 0; r < 4; ++r)
    for (int col = 0; col < 16; ++col) {
      const int p = planar_pixel(b.data(), col, r);
      EXPECT_EQ(page_pixel(VisiblePageOffs, col, r), std::min(255, p + 10 * col));
      const bool shown = p != 0 && col >= 4 && r <= 1;
      EXPECT_EQ(page_pixel(HiddenPageOffs, col, r),
                shown ? std::min(255, p + 10 * (15 - col)) : kBack);
    }
  fill_page(VisiblePageOffs, kBack);
  // The clip rectangle set above still applies, and equal ends give the single level 4. Column 3
  // is a hole that an opaque blit would turn into 40, so finding kBack there proves the clipping.
  put_litesrc_pbm_clipxy(0, 0, VisiblePageOffs, b.data(), 4, 4);
  EXPECT_EQ(page_pixel(VisiblePageOffs, 3, 0), kBack);
  EXPECT_EQ(page_pixel(VisiblePageOffs, 7, 0), 17 + 40);
  EXPECT_EQ(page_pixel(VisiblePageOffs, 6, 0), 0 + 40) << "opaque: colour 0 is shaded too";
}

TEST_F(Blits, BackgroundTileBlendsItsFourCornerLevels) {
  // Every colour maps to 100 plus the level, so a page pixel reads back as the level used.
  for (int l = 0; l < SHADE_TABLE_LEVELS; ++l)
    for (int c = 0; c < 256; ++c) shade_table[l * 256 + c] = static_cast<uint8_t>(100 + l);
  const Bytes tile = planar(4, 16, [](int, int) { return 5; });
  fill_page(VisiblePageOffs, kBack);
  // The corner levels are given as top left, top right, bottom left, bottom right. Down the left
  // edge the level goes from 0 to 3 in 15 steps, so row 5 has level 1; on the right it goes from
  // 15 to 18, giving 16.
  put_background(50, 60, VisiblePageOffs, tile.data(), 0, 15, 3, 18);
  const struct {
    int x, y, level;
  } points[] = {
      {0, 0, 0}, {15, 0, 15}, {0, 15, 3}, {15, 15, 18}, {5, 0, 5}, {0, 5, 1}, {15, 5, 16},
  };
  for (const auto& p : points)
    EXPECT_EQ(page_pixel(VisiblePageOffs, 50 + p.x, 60 + p.y), 100 + p.level) << p.x << "," << p.y;
  EXPECT_EQ(page_pixel(VisiblePageOffs, 66, 60), kBack);
  EXPECT_EQ(page_pixel(VisiblePageOffs, 50, 76), kBack);

  x_set_cliprect(13, 0, 89, 239);  // from x 52
  fill_page(VisiblePageOffs, kBack);
  put_background_clipxy(50, 60, VisiblePageOffs, tile.data(), 0, 15, 3, 18);
  EXPECT_EQ(page_pixel(VisiblePageOffs, 51, 60), kBack);
  // Two columns are cut, yet the first one shown keeps level 2: the blend is measured from the
  // tile's own edge, not from the clip edge.
  EXPECT_EQ(page_pixel(VisiblePageOffs, 52, 60), 102);
}

TEST_F(Blits, RectangleOutlineIncludesBothCorners) {
  // The same two corners in either order must give the same outline.
  for (const auto& corners : {std::vector<int>{10, 20, 14, 23}, std::vector<int>{14, 23, 10, 20}}) {
    fill_page(VisiblePageOffs, kBack);
    x_rect1(corners[0], corners[1], corners[2], corners[3], VisiblePageOffs, 7);
    // The area checked reaches two pixels beyond the outline on each side, so overshoot shows as
    // well as a filled inside.
    for (int y = 18; y < 26; ++y)
      for (int x = 8; x < 17; ++x) {
        const bool in = x >= 10 && x <= 14 && y >= 20 && y <= 23;
        const bool edge = in && (x == 10 || x == 14 || y == 20 || y == 23);
        ASSERT_EQ(page_pixel(VisiblePageOffs, x, y), edge ? 7 : kBack) << x << "," << y;
      }
  }
  fill_page(VisiblePageOffs, kBack);
  x_rect1(5, 5, 5, 5, VisiblePageOffs, 7);
  EXPECT_EQ(page_pixel(VisiblePageOffs, 5, 5), 7);
  EXPECT_EQ(page_pixel(VisiblePageOffs, 6, 5), kBack);
}

TEST_F(Blits, ShadeAtAPointIsAmbientLessTheNearbyLights) {
  // 0xFFFF in the place of an x ends the list.
  const uint16_t lights[] = {100, 100, 10, 8,  // x, y, radius, strength
                             104, 100, 10, 8, 0xFFFF};
  Ambient_Light = 12;
  Light_Ptr = lights;
  // A light takes off its strength scaled down linearly to nothing at its radius. At (110, 100)
  // the second light is 6 away, so it takes 8 * (1 - 6 / 10) = 3.2 from 12, which comes back as 9.
  // At (100, 100) the two take 12.8, and the result stops at 0.
  const struct {
    int x, y, level;
  } cases[] = {
      {300, 200, 12},  // no light reaches
      {90, 100, 12},   // at the first light's radius
      {100, 100, 0},   // 8 and 4.8: below 0
      {110, 100, 9},   // nothing from the first, 3.2 from the second
  };
  for (const auto& c : cases) EXPECT_EQ(return_shade(c.x, c.y), c.level) << c.x << "," << c.y;
  // Without a list only the ambient level counts. Clearing the pointer also keeps it from
  // outliving `lights`, which is local to this test.
  Light_Ptr = nullptr;
  EXPECT_EQ(return_shade(100, 100), 12);
}

}  // namespace
