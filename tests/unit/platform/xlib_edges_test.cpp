// The drawing calls where they are cut: bitmaps, glyphs, fills, lines and copies at and across
// the screen's edges, each compared pixel by pixel with a plain model of what it must draw.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "machine.h"
#include "script_backend.h"
#include "xlib.h"

namespace {

// Checks drawing calls by running each one on the hidden page and working out the same picture one
// pixel at a time in a Model, whose set() drops coordinates off the page. expect_page then
// compares the whole page, so a pixel drawn outside the intended area fails as surely as a missing
// one. The fixture sets the mode and fills both pages before each test, and table-driven tests
// must reset the page for each case, or the last case's pixels would count as errors. The capture
// test checks a returned buffer instead.
constexpr int W = machine::kWidth, H = machine::kHeight;
// Nonzero, so that a zero drawn by an unmasked bitmap can be told from a pixel left alone.
constexpr int kBackground = 99;

using Page = std::vector<uint8_t>;

// The model page: what the page held before, with the model's pixels set on it.
struct Model {
  Page px = Page(W * H, kBackground);
  // Both coordinates are checked before the index is formed. Without that, x = W in row y would
  // land on the first pixel of row y + 1 instead of being dropped.
  void set(long long x, long long y, int v) {
    if (x >= 0 && x < W && y >= 0 && y < H) px[y * W + x] = static_cast<uint8_t>(v);
  }
};

class Edges : public ::testing::Test {
 protected:
  void SetUp() override {
    x_set_mode(3, 360);
    x_set_doublebuffer(240);
    clear();
  }
  // The corners given to x_rect_fill are inclusive, hence W - 1 and H - 1.
  static void clear() {
    x_rect_fill(0, 0, W - 1, H - 1, HiddenPageOffs, kBackground);
    x_rect_fill(0, 0, W - 1, H - 1, VisiblePageOffs, kBackground);
  }
  // The page equals the model; the first difference is reported.
  static void expect_page(const Model& m, const std::string& what, unsigned page = HiddenPageOffs) {
    const uint8_t* got = machine::page_pixels(page);
    for (int i = 0; i < W * H; ++i)
      if (got[i] != m.px[i]) {
        // Index i is turned back into a column and a row: with W = 360, 365 is (5, 1). The failure
        // is not fatal, so the remaining cases of a table still run.
        ADD_FAILURE() << what << ": pixel (" << i % W << ", " << i / W << ") is " << int(got[i])
                      << ", want " << int(m.px[i]);
        return;
      }
  }
  machine::ScriptBackend sb;
};

// A planar bitmap of 4 * bw x h pixels; pixel (c, r) is value(c, r).
template <typename F>
std::vector<uint8_t> make_pbm(int bw, int h, F value) {
  // Two header bytes, then four planes of bw * h bytes. Width and height get one byte each, so
  // neither bw nor h may exceed 255.
  std::vector<uint8_t> pbm(2 + 4 * bw * h);
  pbm[0] = static_cast<uint8_t>(bw);
  pbm[1] = static_cast<uint8_t>(h);
  // Column c belongs to plane c % 4, at byte c / 4 of its row. With bw = 19 and h = 5, pixel (6,
  // 2) is at 2 + 2 * 95 + 2 * 19 + 1 = 231.
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < 4 * bw; ++c)
      pbm[2 + (c % 4) * bw * h + r * bw + c / 4] = static_cast<uint8_t>(value(c, r));
  return pbm;
}

// One column in five of a row is 0, which gives the masked calls holes to leave; the others range
// from 1 to 250. For example, (5, 0) gives 0 and (1, 0) gives 2.
int bitmap_value(int c, int r) { return (c * 7 + r * 3) % 5 == 0 ? 0 : 1 + (c + 31 * r) % 250; }

TEST_F(Edges, BitmapsPartlyOffThePageDrawOnlyTheirPartOnIt) {
  // 76 x 5 has whole blocks of 16 columns and a rest; 400 x 3 is wider than the screen.
  const std::vector<uint8_t> narrow = make_pbm(19, 5, bitmap_value),
                             wide = make_pbm(100, 3, bitmap_value);
  struct Place {
    const char* what;
    const std::vector<uint8_t>* pbm;
    int x, y;
  };
  // The labels describe the unmirrored calls: 284 + 76 = 360 ends on the last column. A mirrored
  // bitmap runs left from x, so at 360 it covers 285 to 360 and loses only its first column.
  const Place places[] = {
      {"inside", &narrow, 100, 50},
      {"off the left", &narrow, -30, 50},
      {"off the right", &narrow, 320, 50},
      {"off the top", &narrow, 100, -3},
      {"off the bottom", &narrow, 100, 237},
      {"corner", &narrow, -5, -2},
      {"far corner", &narrow, 355, 238},
      {"right edge", &narrow, 284, 0},
      {"just off the left", &narrow, -76, 0},
      {"just off the right", &narrow, 360, 0},
      {"wider than the screen", &wide, -20, 100},
      {"far off", &narrow, -2000000000, 2000000000},
  };
  struct Mode {
    const char* what;
    bool masked, mirror;
    void (*draw)(int, int, unsigned, const uint8_t*);
  };
  const Mode modes[] = {
      {"put", false, false, x_put_pbm},
      {"masked", true, false, x_put_masked_pbm},
      {"flip", false, true,
       [](int x, int y, unsigned p, const uint8_t* b) { x_flip_pbm(x, y, p, b); }},
      {"flip masked", true, true,
       [](int x, int y, unsigned p, const uint8_t* b) { x_flip_masked_pbm(x, y, p, b); }},
  };
  for (const Mode& mode : modes)
    for (const Place& at : places) {
      clear();
      mode.draw(at.x, at.y, HiddenPageOffs, at.pbm->data());
      Model m;
      const int w = 4 * (*at.pbm)[0], h = (*at.pbm)[1];
      for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
          // A masked call leaves the page as it was where v is 0; the others must draw that 0.
          const int v = bitmap_value(c, r);
          if (!mode.masked || v != 0)
            m.set(mode.mirror ? at.x - 1LL * c : at.x + 1LL * c, at.y + 1LL * r, v);
        }
      expect_page(m, std::string(mode.what) + ", " + at.what);
    }
}

TEST_F(Edges, CapturedBitmapsReadZeroOffTheScreen) {
  // The pattern runs from 1 to 200, so a 0 in the capture can only stand for a place off the
  // screen.
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) x_put_pix(x, y, HiddenPageOffs, 1 + (x + 3 * y) % 200);
  struct Case {
    int x, y;
    unsigned bw, bh;
  };
  const Case cases[] = {
      {10, 10, 17, 4}, {-6, -2, 3, 5}, {354, 237, 3, 5}, {-100, 0, 40, 1}, {0, 300, 2, 2}};
  for (const Case& c : cases) {
    // 0xEE (238) is neither 0 nor in the pattern, so a byte the capture fails to write shows up.
    std::vector<uint8_t> pbm(2 + 4 * c.bw * c.bh, 0xEE);
    x_get_pbm(c.x, c.y, c.bw, c.bh, HiddenPageOffs, pbm.data());
    for (unsigned r = 0; r < c.bh; ++r)
      for (unsigned col = 0; col < 4 * c.bw; ++col) {
        const int sx = c.x + static_cast<int>(col), sy = c.y + static_cast<int>(r);
        const int want =
            sx >= 0 && sx < W && sy >= 0 && sy < H ? x_get_pix(sx, sy, HiddenPageOffs) : 0;
        ASSERT_EQ(pbm[2 + (col % 4) * c.bw * c.bh + r * c.bw + col / 4], want)
            << c.x << "," << c.y << ": " << col << "," << r;
      }
  }
}

// A proportional user font of height 5 whose glyph for c has the rows row_bits(c, r).
unsigned row_bits(int c, int r) { return r == 2 ? 0 : (0x5B * (c + 1) + 0x3D * r) & 0xFF; }

// Each glyph is five row bytes and a width byte of 6. Bits 6 and 7 of a row therefore stick out
// past the width, into the next character's place.
std::vector<uint8_t> user_font() {
  std::vector<uint8_t> f = {0, 0, 5, 0};
  for (int g = 0; g < 256; ++g) {
    for (int r = 0; r < 5; ++r) f.push_back(static_cast<uint8_t>(row_bits(g, r)));
    f.push_back(6);
  }
  return f;
}

TEST_F(Edges, GlyphsAreCutAtEveryEdgeAndOverlapOneAnother) {
  const std::vector<uint8_t> font = user_font();
  x_text_init();
  x_register_userfont(font.data());
  x_set_font(2);
  struct Case {
    const char* what;
    int x, y;
  };
  // A glyph is eight columns wide, so at 352 it just fits while its shadow at 353 is cut. At -8
  // only the first glyph is gone: its shadow still reaches column 0, and the later characters come
  // into view.
  const Case cases[] = {
      {"inside", 100, 100},           {"off the left", -3, 50},     {"off the right", 355, 50},
      {"at the right edge", 352, 50}, {"one short of it", 351, 50}, {"off the top", 40, -2},
      {"off the bottom", 40, 237},    {"corner", -7, -4},           {"gone", -8, 10},
      {"gone below", 10, 240}};
  for (const Case& c : cases) {
    clear();
    // Four characters, each over the one before and with its shadow under it, at every offset
    // of an eight-pixel word.
    Model m;
    int x = c.x;
    for (int k = 0; k < 4; ++k) {
      const char ch = static_cast<char>('a' + k);
      x_char_put(ch, x + 1, c.y + 1, HiddenPageOffs, 1);
      // The width is expected back even when the glyph is cut or wholly off the page.
      EXPECT_EQ(x_char_put(ch, x, c.y, HiddenPageOffs, 40 + k), 6);
      for (int pass = 0; pass < 2; ++pass)
        for (int r = 0; r < 5; ++r)
          for (int b = 0; b < 8; ++b)
            if (row_bits(static_cast<uint8_t>(ch), r) & (1u << b))
              m.set(x + b + (pass == 0 ? 1 : 0), c.y + r + (pass == 0 ? 1 : 0),
                    pass == 0 ? 1 : 40 + k);
      // A step of 3, half the width, makes the glyphs overlap and varies their alignment: 100,
      // 103, 106 and 109 leave 4, 7, 2 and 5 modulo 8.
      x += 3;
    }
    expect_page(m, c.what);
  }
  x_register_userfont(nullptr);
}

// Shadowed text is each character drawn after its shadow, in turn, however it is cut; the
// characters overlap, so the next one's shadow lands on the one before.
TEST_F(Edges, ShadowedTextIsEachCharacterAfterItsShadowAtEveryEdge) {
  const std::vector<uint8_t> font = user_font();
  x_text_init();
  x_register_userfont(font.data());
  x_set_font(2);
  // Five rows from 234 fit together with their shadow; from 235 only the shadow is cut; from -6
  // both are off the page.
  const int xs[] = {100, -3, 355, 352, 351, 350, -8}, ys[] = {100, -2, 234, 235, 237, -6};
  for (int x0 : xs)
    for (int y0 : ys) {
      clear();
      x_printf_shadow(x0, y0, HiddenPageOffs, 40, "abcd");
      Model m;
      // The step is the font's width byte. The model must finish one character before the next
      // one's shadow, because their eight-column rows overlap by two.
      for (int k = 0, x = x0; k < 4; ++k, x += 6) {
        const uint8_t ch = static_cast<uint8_t>('a' + k);
        for (int pass = 0; pass < 2; ++pass)
          for (int r = 0; r < 5; ++r)
            for (int b = 0; b < 8; ++b)
              if (row_bits(ch, r) & (1u << b))
                m.set(x + b + 1 - pass, y0 + r + 1 - pass, pass == 0 ? 1 : 40);
      }
      expect_page(m, "at " + std::to_string(x0) + ", " + std::to_string(y0));
    }
  x_register_userfont(nullptr);
}

TEST_F(Edges, RectangleFillsOfEveryWidthCoverExactlyTheirRectangle) {
  // The widths lie on and around multiples of 4, 16, 32 and 128. Starting at 3, widths 359 and 360
  // run past the right edge, and the model expects them to be cut there.
  const int widths[] = {1,  2,  3,  4,  5,   7,   8,   9,   15,  16,
                        17, 31, 32, 33, 127, 128, 129, 242, 359, 360};
  for (int w : widths)
    for (int x0 : {0, 3, 360 - w}) {
      clear();
      x_rect_fill(x0, 7, x0 + w - 1, 9, HiddenPageOffs, 5);
      Model m;
      for (int y = 7; y <= 9; ++y)
        for (int x = x0; x < x0 + w; ++x) m.set(x, y, 5);
      expect_page(m, "width " + std::to_string(w) + " at " + std::to_string(x0));
    }
}

TEST_F(Edges, StraightLinesMatchTheStepwiseLine) {
  struct Case {
    int x0, y0, x1, y1;
  };
  // The lines at x = -1 and x = 360 must leave no mark; an unchecked index would put them in a
  // neighbouring row.
  const Case cases[] = {{-5, 3, 5, 3},    {5, 3, -5, 3},    {-400, 0, 400, 0}, {10, -1, 20, -1},
                        {3, 250, 3, 230}, {3, 230, 3, 250}, {359, -9, 359, 9}, {360, 0, 360, 10},
                        {-1, 0, -1, 10},  {7, 7, 7, 7}};
  for (const Case& c : cases) {
    clear();
    x_line(c.x0, c.y0, c.x1, c.y1, 6, HiddenPageOffs);
    Model m;
    const int sx = c.x0 < c.x1 ? 1 : -1, sy = c.y0 < c.y1 ? 1 : -1;
    // Ends only if both coordinates arrive together, so a new case must be horizontal, vertical or
    // at 45 degrees. The test comes after the set, so both end points are drawn and 7,7 to 7,7
    // gives one pixel.
    for (int x = c.x0, y = c.y0;; x += c.x0 == c.x1 ? 0 : sx, y += c.y0 == c.y1 ? 0 : sy) {
      m.set(x, y, 6);
      if (x == c.x1 && y == c.y1) break;
    }
    expect_page(m, std::to_string(c.x0) + "," + std::to_string(c.y0) + " to " +
                       std::to_string(c.x1) + "," + std::to_string(c.y1));
  }
}

TEST_F(Edges, CopiesWithinOnePageReadWhatItHeldBefore) {
  struct Case {
    const char* what;
    int sx0, sy0, sx1, sy1, dx, dy;
  };
  // The source's right and bottom bounds are exclusive, unlike a fill's. Moving one row down
  // catches a copy that runs from the top and reads rows it has just written.
  const Case cases[] = {
      {"down and right, overlapping", 10, 10, 100, 60, 13, 11},
      {"up and left, overlapping", 13, 11, 103, 61, 10, 10},
      {"one row down", 0, 0, 360, 239, 0, 1},
      {"one row up", 0, 1, 360, 240, 0, 0},
      {"source off the top left", -20, -10, 30, 20, 100, 100},
      {"target off the bottom right", 50, 50, 150, 150, 300, 200},
      {"target off the top left", 50, 50, 150, 150, -40, -30},
      {"source past the right and bottom", 340, 230, 400, 260, 0, 0},
  };
  for (const Case& c : cases) {
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) x_put_pix(x, y, HiddenPageOffs, (x * 3 + y * 7) & 0xFF);
    Model m;
    std::memcpy(m.px.data(), machine::page_pixels(HiddenPageOffs), m.px.size());
    // The model reads from this snapshot, since m.px changes as it is filled: in the first case
    // (10, 10) goes to (13, 11), itself a source pixel.
    const Page before = m.px;
    x_cp_vid_rect(c.sx0, c.sy0, c.sx1, c.sy1, c.dx, c.dy, HiddenPageOffs, HiddenPageOffs, 360, 360);
    // Source pixels off the page are skipped, and their targets keep what they held. With the
    // source starting at (-20, -10), the first pixel copied is (0, 0), which lands on (120, 110).
    for (int y = c.sy0; y < c.sy1; ++y)
      for (int x = c.sx0; x < c.sx1; ++x)
        if (x >= 0 && x < W && y >= 0 && y < H)
          m.set(c.dx + x - c.sx0, c.dy + y - c.sy0, before[y * W + x]);
    expect_page(m, c.what);
  }
}

}  // namespace
