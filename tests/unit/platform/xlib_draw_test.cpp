// Drawing corners, clipping, flood fill bounds, planar bitmaps and text of the graphics kit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dos.h"
#include "machine.h"
#include "script_backend.h"
#include "xlib.h"

namespace {

// Corners of a rectangle, both inclusive, so a single pixel has x0 == x1 and y0 == y1. An x1 below
// x0 means no pixels at all.
struct Box {
  int x0, y0, x1, y1;
};

// The bounding box of the pixels of colour c on a page, and how many there are.
Box bounds_of(int c, unsigned page, int* count = nullptr) {
  // The start values lie outside the screen on the wrong sides, so the first match replaces all
  // four. With no match x1 stays -1, which the tests use as their sign that a colour is absent.
  Box b{9999, 9999, -1, -1};
  int n = 0;
  for (int y = 0; y < machine::kHeight; ++y)
    for (int x = 0; x < machine::kWidth; ++x)
      if (x_get_pix(x, y, page) == c) {
        ++n;
        b = Box{std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x), std::max(b.y1, y)};
      }
  if (count != nullptr) *count = n;
  return b;
}

// The backend member is constructed before SetUp runs, so the mode is set with it in place.
// Setting the mode clears video memory, and tests that read a page they have not drawn on count on
// finding 0 there.
class Draw : public ::testing::Test {
 protected:
  void SetUp() override {
    x_set_mode(3, 360);
    x_set_doublebuffer(240);
  }
  machine::ScriptBackend sb;
};

// Compares the corners, then the pixel count with the box's area: equal corners alone would also
// accept an outline or a fill with holes. The area check is left out when the wanted box is empty.
void expect_box(const Box& got, const Box& want, int count, const std::string& what) {
  EXPECT_EQ(got.x0, want.x0) << what;
  EXPECT_EQ(got.y0, want.y0) << what;
  EXPECT_EQ(got.x1, want.x1) << what;
  EXPECT_EQ(got.y1, want.y1) << what;
  if (want.x1 >= want.x0) {
    EXPECT_EQ(count, (want.x1 - want.x0 + 1) * (want.y1 - want.y0 + 1)) << what;
  }
}

TEST_F(Draw, RectangleCornersAndClipping) {
  struct Case {
    const char* what;
    bool clipped;
    Box in;
    Box out;
  };
  // The clip rectangle set below gives x in units of four pixels: 1 is pixel 4 and 61 is pixel
  // 244. With the right and bottom bounds excluded, the clipped area is x 4 to 243 and y 13 to
  // 187.
  const Case cases[] = {
      {"inclusive corners", false, {10, 20, 12, 25}, {10, 20, 12, 25}},
      {"single pixel", false, {7, 7, 7, 7}, {7, 7, 7, 7}},
      {"end 360/240 is the screen's edge", false, {247, 178, 360, 186}, {247, 178, 359, 186}},
      {"off screen cut", false, {-5, -5, 3, 2}, {0, 0, 3, 2}},
      {"clipped: right and bottom bounds excluded", true, {0, 0, 359, 239}, {4, 13, 243, 187}},
      {"clipped: inside untouched", true, {100, 100, 110, 105}, {100, 100, 110, 105}},
      {"clipped: the canvas", true, {4, 13, 245, 189}, {4, 13, 243, 187}},
  };
  for (const Case& c : cases) {
    x_rect_fill(0, 0, 359, 239, VisiblePageOffs, 0);
    // Set for the unclipped cases as well, which shows that x_rect_fill ignores it: the box cut to
    // 0, 0 to 3, 2 lies wholly outside this rectangle.
    x_set_cliprect(1, 13, 61, 188);
    if (c.clipped)
      x_rect_fill_clipped(c.in.x0, c.in.y0, c.in.x1, c.in.y1, VisiblePageOffs, 9);
    else
      x_rect_fill(c.in.x0, c.in.y0, c.in.x1, c.in.y1, VisiblePageOffs, 9);
    int n = 0;
    const Box got = bounds_of(9, VisiblePageOffs, &n);
    expect_box(got, c.out, n, c.what);
    EXPECT_EQ(bounds_of(9, HiddenPageOffs).x1, -1) << c.what << ": the other page is untouched";
  }
}

TEST_F(Draw, LineIncludesBothEnds) {
  struct Case {
    Box line;
    int count;
  };
  // A line has as many pixels as its longer side plus one, in either direction: 20 down to 10
  // gives 11. The last runs off the screen's corner and keeps x 350 to 359, which is 10.
  const Case cases[] = {{{3, 4, 3, 4}, 1},    {{10, 5, 20, 5}, 11}, {{20, 9, 10, 9}, 11},
                        {{5, 10, 5, 30}, 21}, {{0, 0, 9, 9}, 10},   {{350, 230, 370, 250}, 10}};
  for (const Case& c : cases) {
    x_rect_fill(0, 0, 359, 239, HiddenPageOffs, 0);
    x_line(c.line.x0, c.line.y0, c.line.x1, c.line.y1, 5, HiddenPageOffs);
    int n = 0;
    bounds_of(5, HiddenPageOffs, &n);
    EXPECT_EQ(n, c.count);
    EXPECT_EQ(x_get_pix(c.line.x0, c.line.y0, HiddenPageOffs), 5);
  }
}

TEST_F(Draw, PixelsOffScreenAreIgnoredAndReadAsZero) {
  x_put_pix(-1, 0, VisiblePageOffs, 3);
  x_put_pix(360, 239, VisiblePageOffs, 3);
  x_put_pix(0, 240, VisiblePageOffs, 3);
  EXPECT_EQ(bounds_of(3, VisiblePageOffs).x1, -1);
  x_put_pix(359, 239, VisiblePageOffs, 3);
  EXPECT_EQ(x_get_pix(359, 239, VisiblePageOffs), 3);
  EXPECT_EQ(x_get_pix(360, 0, VisiblePageOffs), 0);
}

// The same clip rectangle reaches further here than for x_rect_fill_clipped: column unit 61 is
// filled to its last pixel, 61 * 4 + 3 = 247, and row 188 is included. That makes 244 * 176 =
// 42944 pixels.
TEST_F(Draw, FloodFillIsBoundedByTheClipRectangleTakenInclusively) {
  x_set_cliprect(1, 13, 61, 188);
  // An empty page: the fill covers x 4..247, y 13..188.
  EXPECT_EQ(x_flood_fill(100, 100, HiddenPageOffs, 7), (247 - 4 + 1) * (188 - 13 + 1));
  int n = 0;
  const Box b = bounds_of(7, HiddenPageOffs, &n);
  expect_box(b, {4, 13, 247, 188}, n, "whole clip area");
  // Nothing when the seed has the colour already, or lies outside the bounds.
  EXPECT_EQ(x_flood_fill(100, 100, HiddenPageOffs, 7), 0);
  // x 2 lies left of the first allowed column, 4; y 189 in the next check is one below the last
  // row, 188.
  EXPECT_EQ(x_flood_fill(2, 100, HiddenPageOffs, 8), 0);
  EXPECT_EQ(x_flood_fill(100, 189, HiddenPageOffs, 8), 0);
}

TEST_F(Draw, FloodFillIsFourConnected) {
  x_set_cliprect(0, 0, 90, 240);
  // A closed box of colour 1 with a diagonal gap only: the inside stays apart from the outside.
  x_rect_fill(0, 0, 359, 239, VisiblePageOffs, 0);
  x_rect_fill(10, 10, 20, 20, VisiblePageOffs, 1);
  // Hollows the 11 x 11 square into a frame one pixel thick around 9 x 9 = 81 pixels of colour 0.
  x_rect_fill(11, 11, 19, 19, VisiblePageOffs, 0);
  x_put_pix(20, 20, VisiblePageOffs, 0);  // corner open: touches outside only diagonally
  // The opened corner 20, 20 meets the inside only diagonally, at 19, 19. A fill that also stepped
  // diagonally would leak through it and return more than 81.
  EXPECT_EQ(x_flood_fill(15, 15, VisiblePageOffs, 4), 81);
  EXPECT_EQ(x_get_pix(5, 5, VisiblePageOffs), 0);
}

// A planar bitmap of w x h pixels whose pixel (c, r) is value(c, r).
template <typename F>
std::vector<uint8_t> make_pbm(int w, int h, F value) {
  // Two header bytes, the width in units of four pixels and the height, then four planes one after
  // another, each holding every fourth column. w must be a multiple of 4. In an 8 x 3 bitmap pixel
  // (5, 1) is in plane 1, at 2 + 1 * 6 + 1 * 2 + 1 = 11.
  std::vector<uint8_t> pbm(2 + w * h);
  const int bw = w / 4;
  pbm[0] = static_cast<uint8_t>(bw);
  pbm[1] = static_cast<uint8_t>(h);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c)
      pbm[2 + (c % 4) * bw * h + r * bw + c / 4] = static_cast<uint8_t>(value(c, r));
  return pbm;
}

TEST_F(Draw, PlanarBitmapsDrawMaskAndMirror) {
  // Every third diagonal is 0, to show the mask at work. The other pixels differ from each other
  // and run up to 33, so none can be mistaken for the background 99 and a swapped column or row
  // shows up.
  auto value = [](int c, int r) { return (c + r) % 3 == 0 ? 0 : 10 + c + 8 * r; };
  const std::vector<uint8_t> pbm = make_pbm(8, 3, value);
  struct Case {
    const char* what;
    void (*draw)(int, int, unsigned, const uint8_t*);
    int x;
    bool mirror, masked;
  };
  const Case cases[] = {
      {"put", x_put_pbm, 50, false, false},
      {"masked", x_put_masked_pbm, 50, false, true},
      {"flip: x is the right-most column",
       [](int x, int y, unsigned p, const uint8_t* b) { x_flip_pbm(x, y, p, b); }, 57, true, false},
      {"flip masked",
       [](int x, int y, unsigned p, const uint8_t* b) { x_flip_masked_pbm(x, y, p, b, 1); }, 57,
       true, true},
  };
  for (const Case& c : cases) {
    // The background is wider than the bitmap, so it shows both through masked zeros and in
    // columns 49 and 58 on either side.
    x_rect_fill(40, 30, 70, 40, VisiblePageOffs, 99);
    c.draw(c.x, 33, VisiblePageOffs, pbm.data());
    for (int r = 0; r < 3; ++r)
      for (int col = 0; col < 8; ++col) {
        // Mirrored drawing starts at 57 and goes left, so column 0 lands on 57 and column 7 on 50.
        // Both ways cover x 50 to 57.
        const int sx = c.mirror ? 57 - col : 50 + col;
        const int v = value(col, r);
        EXPECT_EQ(x_get_pix(sx, 33 + r, VisiblePageOffs), v == 0 && c.masked ? 99 : v)
            << c.what << " " << col << "," << r;
      }
    EXPECT_EQ(x_get_pix(49, 33, VisiblePageOffs), 99) << c.what;
    EXPECT_EQ(x_get_pix(58, 33, VisiblePageOffs), 99) << c.what;
  }
}

TEST_F(Draw, FlipWithOrientationZeroDrawsUnmirrored) {
  const std::vector<uint8_t> pbm = make_pbm(4, 1, [](int c, int) { return c + 1; });
  x_flip_pbm(10, 5, VisiblePageOffs, pbm.data(), 0);
  EXPECT_EQ(x_get_pix(10, 5, VisiblePageOffs), 1);
  EXPECT_EQ(x_get_pix(13, 5, VisiblePageOffs), 4);
}

TEST_F(Draw, BitmapsAtTheScreenEdgeAreCut) {
  const std::vector<uint8_t> pbm = make_pbm(8, 8, [](int, int) { return 6; });
  x_put_pbm(356, 236, VisiblePageOffs, pbm.data());
  x_put_pbm(-4, -4, VisiblePageOffs, pbm.data());
  int n = 0;
  bounds_of(6, VisiblePageOffs, &n);
  // Each 8 x 8 bitmap hangs half over the edge in both directions, leaving a 4 x 4 corner of 16
  // pixels on screen.
  EXPECT_EQ(n, 16 + 16);
}

TEST_F(Draw, GetPbmRoundTripsAndConvertsToLinear) {
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 360; ++x) x_put_pix(x, y, HiddenPageOffs, (x * 7 + y * 3) & 0xFF);
  std::vector<uint8_t> pbm(2 + 4 * 3 * 5);
  // The width 3 counts groups of four pixels, so 12 columns are read. Column 21 is not a multiple
  // of 4, so the bitmap's planes do not line up with the screen's.
  x_get_pbm(21, 9, 3, 5, HiddenPageOffs, pbm.data());
  EXPECT_EQ(pbm[0], 3);
  EXPECT_EQ(pbm[1], 5);
  // Planes: pixel (c, r) in plane c % 4.
  EXPECT_EQ(pbm[2 + 1 * 15 + 2 * 3 + 1], ((21 + 5) * 7 + (9 + 2) * 3) & 0xFF);

  // The linear form has the width in pixels in its first byte and then plain rows, hence 2 + 12 *
  // 5 bytes.
  std::vector<uint8_t> bm(2 + 12 * 5), back(pbm.size());
  ASSERT_EQ(x_pbm_to_bm(pbm.data(), bm.data()), 0);
  EXPECT_EQ(bm[0], 12);
  EXPECT_EQ(bm[1], 5);
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 12; ++c)
      EXPECT_EQ(bm[2 + r * 12 + c], x_get_pix(21 + c, 9 + r, HiddenPageOffs));
  ASSERT_EQ(x_bm_to_pbm(bm.data(), back.data()), 0);
  EXPECT_EQ(back, pbm);

  x_rect_fill(0, 0, 359, 239, VisiblePageOffs, 0);
  x_put_pbm(100, 100, VisiblePageOffs, pbm.data());
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 12; ++c)
      EXPECT_EQ(x_get_pix(100 + c, 100 + r, VisiblePageOffs),
                x_get_pix(21 + c, 9 + r, HiddenPageOffs));
}

// Rows of linear pixels land where a planar bitmap of them would, cut to the screen; a stride of 0
// puts one row down every row.
TEST_F(Draw, RowsArePutWithTheirStrideAndCutToTheScreen) {
  struct Case {
    int x, y, stride, w, h;
  };
  // The cases cover a stride wider than the row, an origin off the top left, an overhang at the
  // right and bottom, one source row repeated, and a single pixel.
  const Case cases[] = {{10, 20, 40, 36, 5},
                        {-7, -3, 40, 33, 6},
                        {340, 230, 40, 40, 20},
                        {100, 100, 0, 24, 4},
                        {0, 0, 40, 1, 1}};
  std::vector<uint8_t> src(40 * 20);
  // Values run from 1 to 250 and skip 0, so a 0 on the screen can only mean a pixel that was not
  // drawn.
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(1 + i % 250);
  for (const Case& c : cases) {
    x_rect_fill(0, 0, 359, 239, VisiblePageOffs, 0);
    x_put_rows(c.x, c.y, VisiblePageOffs, src.data(), c.stride, c.w, c.h);
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 360; ++x) {
        const int r = y - c.y, k = x - c.x;
        const int want = r >= 0 && r < c.h && k >= 0 && k < c.w ? src[r * c.stride + k] : 0;
        // Stops at the first mismatch; a shifted picture could otherwise report many thousands of
        // pixels.
        ASSERT_EQ(x_get_pix(x, y, VisiblePageOffs), want)
            << c.x << ", " << c.y << ": " << x << ", " << y;
      }
    EXPECT_EQ(bounds_of(1, HiddenPageOffs).x1, -1) << "the other page is untouched";
  }
}

TEST_F(Draw, LinearConversionRefusesWideBitmaps) {
  struct Case {
    int bw;
    int result;
  };
  // The linear header keeps the pixel width in one byte: 63 * 4 = 252 fits, 64 * 4 = 256 does not.
  const Case cases[] = {{63, 0}, {64, -1}, {255, -1}};
  for (const Case& c : cases) {
    std::vector<uint8_t> pbm(2 + 4 * c.bw, 1), bm(2 + 4 * c.bw, 0);
    pbm[0] = static_cast<uint8_t>(c.bw);
    pbm[1] = 1;
    EXPECT_EQ(x_pbm_to_bm(pbm.data(), bm.data()), c.result) << c.bw;
  }
  // Six pixels per row cannot be split into four planes of equal width, so the conversion back
  // refuses them.
  const uint8_t odd[2 + 6] = {6, 1};
  uint8_t out[8];
  EXPECT_EQ(x_bm_to_pbm(odd, out), -1);
}

TEST_F(Draw, CopyRectangleExcludesRightAndBottom) {
  x_rect_fill(0, 0, 359, 239, VisiblePageOffs, 3);
  // Source x 10 to 14 and y 20 to 22 are copied; 15 and 23 are the first column and row left out.
  x_cp_vid_rect(10, 20, 15, 23, 100, 50, VisiblePageOffs, HiddenPageOffs, 360, 360);
  int n = 0;
  const Box b = bounds_of(3, HiddenPageOffs, &n);
  expect_box(b, {100, 50, 104, 52}, n, "5 x 3 copied");
}

TEST_F(Draw, CopyWithNarrowerWidthsWalksMemoryAsThePlanarKit) {
  // The scratch-area restore: rows of 80 bytes over the 90-byte rows of this screen.
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 360; ++x) x_put_pix(x, y, VisiblePageOffs, (x + y) & 0xFF);
  // Source and destination both advance 320 / 4 = 80 bytes a row, so the rows join into one
  // unbroken run of 80 * 240 bytes, and the picture arrives unskewed but ends early.
  x_cp_vid_rect(0, 0, 320, 240, 0, 0, VisiblePageOffs, HiddenPageOffs, 320, 320);
  // 19200 bytes of each plane: the first 213 whole rows and 30 bytes (120 pixels) of row 213.
  for (int y : {0, 100, 212})
    for (int x : {0, 200, 359})
      EXPECT_EQ(x_get_pix(x, y, HiddenPageOffs), (x + y) & 0xFF) << x << "," << y;
  EXPECT_EQ(x_get_pix(119, 213, HiddenPageOffs), (119 + 213) & 0xFF);
  EXPECT_EQ(x_get_pix(120, 213, HiddenPageOffs), 0);
  EXPECT_EQ(x_get_pix(0, 214, HiddenPageOffs), 0);
}

TEST_F(Draw, PageFlipSwapsTheRoles) {
  // The flip exchanges the two globals, so their old values are kept for comparison.
  const unsigned v = VisiblePageOffs, h = HiddenPageOffs;
  ASSERT_NE(v, h);
  x_put_pix(1, 1, h, 44);
  // Pixel (1, 1) is at 1 * 360 + 1 = 361 in the linear view of the page.
  EXPECT_NE(machine::visible_page()[361], 44);
  x_page_flip(0, 0);
  EXPECT_EQ(VisiblePageOffs, h);
  EXPECT_EQ(HiddenPageOffs, v);
  EXPECT_EQ(machine::visible_page()[361], 44);
}

TEST_F(Draw, SetModeClearsAllVideoMemory) {
  x_rect_fill(0, 0, 359, 239, VisiblePageOffs, 1);
  x_rect_fill(0, 0, 359, 239, HiddenPageOffs, 1);
  x_set_mode(3, 360);
  EXPECT_EQ(bounds_of(1, VisiblePageOffs).x1, -1);
  EXPECT_EQ(bounds_of(1, HiddenPageOffs).x1, -1);
}

TEST_F(Draw, PaletteIsSixBit) {
  const uint8_t in[6] = {63, 64, 255, 1, 2, 3};
  // Values are masked to six bits, not clamped: 64 becomes 0 and 255 becomes 63.
  x_put_pal_raw(in, 2, 254);
  uint8_t out[6];
  x_get_pal_raw(out, 2, 254);
  const uint8_t want[6] = {63, 0, 63, 1, 2, 3};
  EXPECT_EQ(0, std::memcmp(out, want, 6));
  x_put_pal_raw(in, 2, 255);  // the second entry would be 256: ignored
  EXPECT_EQ(machine::palette()[255 * 3], 63);
}

// ---- Text -----------------------------------------------------------------------------------

// A proportional font of height 3 from code 'A': glyph k has row bytes, then its width.
std::vector<uint8_t> small_font(bool proportional) {
  // A 0 in the last header byte makes the font proportional, with a width byte after each glyph's
  // rows; otherwise that byte is the width of every glyph.
  std::vector<uint8_t> f = {'A', 0, 3, static_cast<uint8_t>(proportional ? 0 : 5)};
  for (int g = 0; g < 256; ++g) {
    f.push_back(static_cast<uint8_t>(1 | (g == 1 ? 0x80 : 0)));  // bit 0: the leftmost pixel
    f.push_back(0);
    // The bottom row is the glyph's own number, which leaves glyph 0 ('A') with a single pixel at
    // its top left. The pixel counts in the text tests rest on that.
    f.push_back(static_cast<uint8_t>(g & 0xFF));
    if (proportional) f.push_back(static_cast<uint8_t>(2 + g % 4));
  }
  return f;
}

TEST_F(Draw, UserFontLayoutWidthsAndGlyphIndex) {
  const std::vector<uint8_t> prop = small_font(true), fixed = small_font(false);
  x_text_init();
  x_register_userfont(prop.data());
  x_set_font(2);
  EXPECT_EQ(x_font_height(), 3);
  EXPECT_EQ(x_get_char_width('A'), 2);            // glyph 0
  EXPECT_EQ(x_get_char_width('C'), 4);            // glyph 2: the byte at 4 + 2 * 4 + 3
  EXPECT_EQ(x_get_char_width('@'), 2 + 255 % 4);  // ('@' - 'A') mod 256 = glyph 255
  EXPECT_EQ(x_char_put('B', 10, 10, VisiblePageOffs, 12), 3);
  EXPECT_EQ(x_get_pix(10, 10, VisiblePageOffs), 12);  // bit 0 leftmost
  // Glyph 1 is only 3 wide, yet bit 7 is drawn: the width moves the pen and does not cut the row.
  EXPECT_EQ(x_get_pix(17, 10, VisiblePageOffs), 12);  // bit 7 the eighth pixel
  EXPECT_EQ(x_get_pix(11, 10, VisiblePageOffs), 0);   // clear bits leave the background
  x_register_userfont(fixed.data());
  EXPECT_EQ(x_get_char_width('Z'), 5);
  x_set_font(1);
  EXPECT_EQ(x_font_height(), 14);
  EXPECT_EQ(x_get_char_width('Z'), 8);
}

TEST_F(Draw, UserFontInAShortHeapBlockIsReadNoFurther) {
  // Only glyph 0 is present; the others read as empty, whatever lies behind the block.
  uint8_t* f = static_cast<uint8_t*>(far_malloc(4 + 4));
  // Four header bytes, three full rows and the width 6 fill the block exactly. The entry for 'z',
  // glyph 57, would start at 4 + 57 * 4 = 232, far past its end.
  const uint8_t head[8] = {'A', 0, 3, 0, 0xFF, 0xFF, 0xFF, 6};
  std::memcpy(f, head, 8);
  x_text_init();
  x_register_userfont(f);
  x_set_font(2);
  EXPECT_EQ(x_get_char_width('A'), 6);
  EXPECT_EQ(x_get_char_width('z'), 0);
  EXPECT_EQ(x_char_put('z', 0, 0, VisiblePageOffs, 5), 0);
  EXPECT_EQ(bounds_of(5, VisiblePageOffs).x1, -1);
  // Lets go of the font before its memory is freed.
  x_register_userfont(nullptr);
  far_free(f);
}

TEST_F(Draw, PrintfIsCutBelowAHundredCharacters) {
  const std::vector<uint8_t> font = small_font(true);  // 'A' is 2 wide, one pixel at its left
  x_text_init();
  x_register_userfont(font.data());
  x_set_font(2);
  const std::string text(150, 'A');
  x_printf(0, 0, VisiblePageOffs, 9, "%s", text.c_str());
  int n = 0;
  const Box b = bounds_of(9, VisiblePageOffs, &n);
  EXPECT_EQ(n, 99) << "one pixel per glyph";
  // The 99 glyphs are numbered 0 to 98 and advance 2 pixels each, so the last one starts at 196.
  EXPECT_EQ(b.x1, 98 * 2);
}

TEST_F(Draw, ShadowedTextDrawsColourOneFirst) {
  const std::vector<uint8_t> font = small_font(false);
  x_text_init();
  x_register_userfont(font.data());
  x_set_font(2);
  x_rect_fill(0, 0, 50, 10, HiddenPageOffs, 0);
  // The shadow is the same text in colour 1, one pixel right and down. The fixed width of 5 puts
  // the second 'A' at 15 and its shadow at 16.
  x_printf_shadow(10, 2, HiddenPageOffs, 80, "AA");
  EXPECT_EQ(x_get_pix(10, 2, HiddenPageOffs), 80);
  EXPECT_EQ(x_get_pix(11, 3, HiddenPageOffs), 1);
  EXPECT_EQ(x_get_pix(15, 2, HiddenPageOffs), 80);
  EXPECT_EQ(x_get_pix(16, 3, HiddenPageOffs), 1);
  // The shadow of a set pixel that lands on another set pixel is overdrawn by it: text wins.
  x_printf_shadowa(100, 100, 80, "A");
  // This call names no page: the text is looked for on the visible page and the shadow on the
  // hidden one, so it has to draw on both.
  EXPECT_EQ(x_get_pix(100, 100, VisiblePageOffs), 80);
  EXPECT_EQ(x_get_pix(101, 101, HiddenPageOffs), 1);
}

TEST_F(Draw, BackgroundTextFillsEachCharacterBox) {
  const std::vector<uint8_t> font = small_font(true);
  x_text_init();
  x_register_userfont(font.data());
  x_set_font(2);
  x_rect_fill(0, 0, 100, 20, VisiblePageOffs, 0);
  x_bgprintf(10, 10, VisiblePageOffs, 15, 4, "AB");  // widths 2 and 3
  int n = 0;
  const Box b = bounds_of(4, VisiblePageOffs, &n);
  EXPECT_EQ(b.x0, 10);
  // The boxes are 2 + 3 = 5 wide and 3 high, x 10 to 14 and y 10 to 12. Both glyphs have an empty
  // middle row, so the background shows there across the full width.
  EXPECT_EQ(b.x1, 14);
  EXPECT_EQ(b.y1, 12);
  EXPECT_EQ(x_get_pix(10, 10, VisiblePageOffs), 15);
}

TEST_F(Draw, BuiltinFontHasGlyphsForPrintableCharacters) {
  x_text_init();
  x_set_font(1);
  for (int c = 33; c < 127; ++c) {
    x_rect_fill(0, 0, 20, 20, VisiblePageOffs, 0);
    EXPECT_EQ(x_char_put(static_cast<char>(c), 2, 2, VisiblePageOffs, 7), 8);
    int n = 0;
    const Box b = bounds_of(7, VisiblePageOffs, &n);
    EXPECT_GT(n, 0) << static_cast<char>(c);
    EXPECT_GE(b.x0, 2);
    // An 8 x 14 cell drawn at 2, 2 ends at x 9 and y 15; no glyph may go beyond it.
    EXPECT_LE(b.x1, 9);
    EXPECT_LE(b.y1, 15);
  }
}

TEST_F(Draw, WritesToTheVisiblePageArePresented) {
  const int before = sb.presents();
  // Lets any present still due from setting the mode happen first, so that the later counts start
  // from a quiet screen.
  sb.run_until(sb.now_ms() + 100);
  const int idle = sb.presents();
  EXPECT_LE(idle - before, 1);
  x_put_pix(5, 5, HiddenPageOffs, 1);
  sb.run_until(sb.now_ms() + 100);
  EXPECT_EQ(sb.presents(), idle) << "the hidden page is not shown";
  x_put_pix(5, 5, VisiblePageOffs, 1);
  sb.run_until(sb.now_ms() + 100);
  EXPECT_EQ(sb.presents(), idle + 1);
}

}  // namespace
