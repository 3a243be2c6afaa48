// The onion skin: the canvas with the previous (and the next) picture as a ghost is the plain
// canvas of the picture a plain compositor makes (the neighbours placed about one anchor by their
// offsets, darkened by following the shade table's first row), at every zoom, both conventions,
// ghosts partly off the picture or wholly away; the ghost is never in the pictures or the saved
// file, and stays through a tool's preview, a colour-0 brush, offsets moved and a palette loaded.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document.h"
#include "editor_fixture.h"
#include "editor_session.h"
#include "gutil.h"
#include "onion.h"
#include "preview.h"
#include "tiled.h"

using namespace editor_test;
namespace key = machine::key;

namespace {

constexpr uint16_t K_I = 0x17, K_K = 0x25, K_L = 0x26, K_S = 0x1F;

class Onion : public EditorSession {
 protected:
  void TearDown() override {
    set_onion_mode(ONION_OFF);
    if (preview_placement() != OFFSETS_ADDED) switch_convention();
    EditorSession::TearDown();
  }
  void run() {
    while (!sb->finished()) loop_turn();
    for (int i = 0; i < 3; ++i) loop_turn();
    sb->at(sb->now_ms());
  }
  // I in the Preview: the other convention, for the Preview and the onion skin.
  void switch_convention() {
    sb->key(key::kTab).key(K_I).key(key::kEsc);
    run();
  }
  static int sx(int c) { return 5 + (c - START_X) * (BOX_SIZE + GAP_SIZE) + BOX_SIZE / 2; }
  static int sy(int r) { return 14 + (r - START_Y) * (BOX_SIZE + GAP_SIZE) + BOX_SIZE / 2; }
  static QOR_PICTURE* add(int w, int h, int xo, int yo, const Pixel& pixel) {
    QOR_PICTURE* p = make_picture(w, h, pixel).release();
    p->x_offset = static_cast<int16_t>(xo);
    p->y_offset = static_cast<int16_t>(yo);
    pictures.pics[pictures.num_pics++] = p;
    return p;
  }
  // Four frames: colour 0 scattered through each, so ghosts show through and leave gaps of their
  // own; different sizes and offsets, the last far away from the others.
  void four_frames() {
    add(30, 20, 0, 0, [](int c, int r) { return (c + r) % 4 == 0 ? 0 : 16 + (c * 7 + r) % 60; });
    add(24, 16, 5, -3, [](int c, int r) { return (c / 3 + r / 2) % 2 ? 0 : 100 + (c + r) % 40; });
    add(40, 30, -6, 8, [](int c, int r) { return c % 5 == 2 ? 0 : 150 + (c * 3 + r * 5) % 90; });
    add(10, 10, 30000, -30000, [](int c, int) { return c % 2 ? 0 : 40; });
    current_pic = 1;
    redraw_all = TRUE;
    loop_turn();
  }

  // The canvas rectangle of the visible page.
  static Bytes canvas() {
    Bytes b;
    for (int y = 13; y <= 189; ++y)
      for (int x = 4; x <= 245; ++x) b.push_back(static_cast<uint8_t>(visible(x, y)));
    return b;
  }
  // The canvas draw_picture shows for pic with the onion skin off.
  static Bytes plain_canvas(QOR_PICTURE* pic) {
    const ONION_MODE mode = onion_mode();
    set_onion_mode(ONION_OFF);
    draw_picture(pic);
    const Bytes b = canvas();
    set_onion_mode(mode);
    doc_take_canvas_mark();
    return b;
  }
  // The canvas of the current picture with the onion skin as it is set.
  static Bytes onion_canvas() {
    draw_picture(current_picture());
    return canvas();
  }
};

// Colour c as a ghost of level steps: the shade table's first row followed level times, stopping
// at the last colour before 0 (a colour with no darker one stays itself).
int darkened(int c, int level) {
  std::vector<unsigned char> table(2 * 256 + 1, 0);
  create_shadetable(2, pal, table.data());
  for (int l = 0; l < level && c != 0 && table[256 + c] != 0; ++l) c = table[256 + c];
  return c;
}

// The plain compositor: the current picture's pixels, and where one is 0, the previous picture's
// pixel at the same place when both are placed by their offsets about one anchor (darkened
// ONION_PREVIOUS_LEVEL steps), else the next one's (ONION_NEXT_LEVEL steps).
std::unique_ptr<QOR_PICTURE> composite(ONION_MODE mode, PLACEMENT how) {
  const QOR_PICTURE& cur = *pictures.pics[current_pic];
  struct Ghost {
    const QOR_PICTURE* pic;
    int level;
  };
  std::vector<Ghost> ghosts;
  if (mode != ONION_OFF && current_pic > 0)
    ghosts.push_back({pictures.pics[current_pic - 1], ONION_PREVIOUS_LEVEL});
  if (mode == ONION_BOTH && current_pic + 1 < pictures.num_pics)
    ghosts.push_back({pictures.pics[current_pic + 1], ONION_NEXT_LEVEL});
  const PIXEL_POS anchor{1000, 1000};
  const PIXEL_POS at = placed_corner(cur.x_offset, cur.y_offset, anchor, how);
  return make_picture(cur.width, cur.height, [&](int c, int r) {
    const int own = cur.data[r * cur.width + c];
    if (own != 0) return own;
    for (const Ghost& g : ghosts) {
      if (g.pic == nullptr || g.pic->data == nullptr) continue;
      const PIXEL_POS there = placed_corner(g.pic->x_offset, g.pic->y_offset, anchor, how);
      const int gc = at.x + c - there.x, gr = at.y + r - there.y;
      if (gc < 0 || gr < 0 || gc >= g.pic->width || gr >= g.pic->height) continue;
      const int v = g.pic->data[gr * g.pic->width + gc];
      if (v != 0) return darkened(v, g.level);
    }
    return 0;
  });
}

// Tiled, every copy of the picture shows the ghost under its colour 0: the tiled canvas of the
// compositor's picture, at zoom 1 (put row by row then) and magnified, scrolled round the edges.
TEST_F(Onion, TheTiledCanvasShowsTheGhostInEveryCopy) {
  four_frames();
  struct Case {
    ONION_MODE mode;
    int box, gap, sx, sy;
  };
  const Case cases[] = {{ONION_PREVIOUS, 1, 0, 0, 0},
                        {ONION_BOTH, 1, 1, 7, 3},
                        {ONION_BOTH, 3, 0, 20, 12},
                        {ONION_PREVIOUS, 5, 1, 1, 1}};
  tiled_view = TRUE;
  for (const Case& c : cases) {
    set_onion_mode(c.mode);
    BOX_SIZE = c.box;
    GAP_SIZE = c.gap;
    START_X = c.sx;
    START_Y = c.sy;
    auto want = composite(c.mode, OFFSETS_ADDED);
    EXPECT_EQ(onion_canvas(), plain_canvas(want.get())) << "zoom " << c.box << " gap " << c.gap;
  }
  tiled_view = FALSE;
}

TEST_F(Onion, TheCanvasIsThatOfAPlainCompositorsPicture) {
  four_frames();
  struct Case {
    const char* what;
    int pic;
    ONION_MODE mode;
    PLACEMENT how;
    int box, gap, sx, sy;
  };
  const Case cases[] = {
      {"the previous, added, 100 %", 1, ONION_PREVIOUS, OFFSETS_ADDED, 1, 0, 0, 0},
      {"both, added, 300 % with the gap", 1, ONION_BOTH, OFFSETS_ADDED, 3, 1, 0, 0},
      {"both, taken, 200 % scrolled", 1, ONION_BOTH, OFFSETS_TAKEN, 2, 0, 3, 2},
      {"the previous, taken, 500 %", 1, ONION_PREVIOUS, OFFSETS_TAKEN, 5, 0, 0, 0},
      {"the first picture: the next only", 0, ONION_BOTH, OFFSETS_ADDED, 4, 0, 0, 0},
      {"the first picture: no previous", 0, ONION_PREVIOUS, OFFSETS_ADDED, 1, 0, 0, 0},
      {"a large picture over a small one, scrolled", 2, ONION_BOTH, OFFSETS_TAKEN, 1, 1, 4, 6},
      {"neighbours far away: nothing", 3, ONION_BOTH, OFFSETS_ADDED, 3, 0, 0, 0},
  };
  for (const Case& c : cases) {
    if (preview_placement() != c.how) switch_convention();
    ASSERT_EQ(preview_placement(), c.how);
    current_pic = c.pic;
    set_onion_mode(c.mode);
    BOX_SIZE = c.box;
    GAP_SIZE = c.gap;
    START_X = c.sx;
    START_Y = c.sy;
    const Bytes before = set_bytes();
    auto want = composite(c.mode, c.how);
    EXPECT_EQ(onion_canvas(), plain_canvas(want.get())) << c.what;
    EXPECT_EQ(set_bytes(), before) << c.what;
  }
  // The ghost is seen at all (the compositor is not just the picture) and where both fall the
  // previous one wins.
  set_onion_mode(ONION_BOTH);
  current_pic = 1;
  auto both = composite(ONION_BOTH, OFFSETS_ADDED);
  auto previous = composite(ONION_PREVIOUS, OFFSETS_ADDED);
  int ghosts = 0, next_only = 0;
  const QOR_PICTURE& cur = *pictures.pics[1];
  for (int i = 0; i < cur.width * cur.height; ++i) {
    if (cur.data[i] == 0 && previous->data[i] != 0) ++ghosts;
    if (previous->data[i] == 0 && both->data[i] != 0) ++next_only;
    if (previous->data[i] != 0) {
      EXPECT_EQ(both->data[i], previous->data[i]) << i;
    }
  }
  EXPECT_GT(ghosts, 20);
  EXPECT_GT(next_only, 5);
}

// K and Shift+K as keys, the status mark, and nothing of the ghost in the pictures or the file
// Ctrl+S writes.
TEST_F(Onion, KeysShowItInTheStatusAndTheSavedFileKeepsItsBytes) {
  // Three 12 x 8 frames of colour 0 with offsets (0, 0), (2, 1) and (7, 0); the first one given
  // colour 30 at two pixels of three.
  Bytes with_pixels = entry(12, 8, 0) + entry(12, 8, 0, 2, 1) + entry(12, 8, 0, 7, 0);
  for (size_t i = 12; i < 12 + 96; ++i) with_pixels[i] = static_cast<uint8_t>(i % 3 ? 30 : 0);
  write_file("walk.cif", with_pixels);
  ASSERT_TRUE(load_pic_file("walk.cif", "walk.cif", TRUE));
  current_pic = 1;
  redraw = TRUE;
  run();
  EXPECT_FALSE(shows_text(screen(), "Onion", 80));
  sb->key(K_K);
  run();
  EXPECT_EQ(onion_mode(), ONION_PREVIOUS);
  EXPECT_TRUE(shows_text(screen(), "Onion", 80));
  EXPECT_EQ(visible(5 + 2, 14 + 0), darkened(30, ONION_PREVIOUS_LEVEL))
      << "the first picture's pixel (4, 1) behind (2, 0)";
  sb->key_with(key::kLeftShift, K_K);
  run();
  EXPECT_EQ(onion_mode(), ONION_BOTH);
  EXPECT_TRUE(shows_text(screen(), "Onion+", 80));
  sb->key_with(key::kLeftCtrl, K_S);
  run();
  EXPECT_EQ(editor_test::read_file("walk.cif"), with_pixels);
  sb->key_with(key::kLeftShift, K_K);
  run();
  EXPECT_EQ(onion_mode(), ONION_OFF);
  EXPECT_FALSE(shows_text(screen(), "Onion", 80));
  EXPECT_EQ(visible(5 + 2, 14 + 0), 0);
}

// A line's rubber band over the ghost, cancelled, leaves the ghost; the brush in colour 0 shows
// the ghost in the square it clears, and a right-click pick on the ghost gives colour 0.
TEST_F(Onion, ToolsPreviewsAndTheBrushKeepTheGhost) {
  four_frames();
  set_onion_mode(ONION_PREVIOUS);
  BOX_SIZE = 4;
  redraw_all = TRUE;
  run();
  const Bytes ghosted = canvas();
  ASSERT_NE(ghosted, plain_canvas(current_picture()));
  color = 9;
  sb->key(K_L);
  sb->move(sx(1), sy(1)).wait(30).press().wait(30).move(sx(20), sy(14)).wait(100);
  sb->call([&] {
    EXPECT_EQ(visible(sx(1), sy(1)), 9) << "the rubber band";
    const Bytes during = canvas();
    int line = 0, other = 0;  // away from the line the ghost stays
    for (size_t i = 0; i < during.size(); ++i)
      if (during[i] != ghosted[i]) ++(during[i] == 9 ? line : other);
    EXPECT_GT(line, 20);
    EXPECT_EQ(other, 0);
  });
  sb->key(key::kEsc);
  sb->move(sx(22), sy(15)).wait(100).release().wait(200);
  run();
  EXPECT_EQ(canvas(), ghosted) << "cancelled: the ghost as before";

  // The current frame's pixel (3, 4) is colour 0 and shows the previous frame's (8, 1).
  QOR_PICTURE* cur = current_picture();
  ASSERT_EQ(at(*cur, 3, 4), 0);
  const int shown = visible(sx(3), sy(4));
  EXPECT_EQ(shown, darkened(at(*pictures.pics[0], 8, 1), ONION_PREVIOUS_LEVEL));
  EXPECT_NE(shown, 0);
  sb->click(sx(3), sy(4), 1);  // the right button picks
  run();
  EXPECT_EQ(color, 0) << "the ghost is no colour of the picture";
  // A colour-0 brush over a painted pixel gives the ghost back there.
  color = 9;
  sb->click(sx(3), sy(4));
  run();
  EXPECT_EQ(at(*cur, 3, 4), 9);
  EXPECT_EQ(visible(sx(3), sy(4)), 9);
  color = 0;
  sb->click(sx(3), sy(4));
  run();
  EXPECT_EQ(at(*cur, 3, 4), 0);
  EXPECT_EQ(visible(sx(3), sy(4)), shown);
  EXPECT_EQ(canvas(), ghosted);
}

// Offsets moved (of the current picture or the previous), undone, a picture of the neighbours
// changed, the palette replaced and the Preview's convention switched: the canvas follows at the
// next turn.
TEST_F(Onion, TheGhostFollowsEveryChangeAtTheNextTurn) {
  four_frames();
  set_onion_mode(ONION_BOTH);
  BOX_SIZE = 2;
  run();
  auto expect_composite = [&](const char* what) {
    const Bytes shown = canvas();
    auto want = composite(ONION_BOTH, preview_placement());
    EXPECT_EQ(shown, plain_canvas(want.get())) << what;
    draw_picture(current_picture());
  };
  expect_composite("at first");
  struct Change {
    const char* what;
    void (*make)();
  };
  const Change changes[] = {
      {"the current picture's offsets", [] { doc_set_offsets(current_picture(), 7, -1); }},
      {"the previous picture's offsets", [] { doc_set_offsets(pictures.pics[0], -2, 3); }},
      {"the next picture's pixels",
       [] {
         uint8_t* p = doc_rows(pictures.pics[2], 0, 29);
         for (int i = 0; i < 40 * 30; ++i) p[i] = static_cast<uint8_t>(i % 3 ? 200 : 0);
       }},
      {"the previous picture's size", [] {
         unsigned char* block = create_ptr(5 * 5 + 1, static_cast<unsigned char*>(nullptr));
         std::memset(block, 60, 25);
         doc_reshape(pictures.pics[0], 5, 5, block);
       }}};
  for (const Change& c : changes) {
    {
      HISTORY_STEP step;
      c.make();
    }
    run();
    expect_composite(c.what);
    button_undo();
    run();
    expect_composite(c.what);
  }
  // Another palette: the ghost darkened through its own shade table.
  uint8_t other[768];
  for (int i = 0; i < 768; ++i) other[i] = static_cast<uint8_t>(pal[(i + 48 * 3) % 768]);
  {
    HISTORY_STEP step;
    doc_set_palette(other);
  }
  run();
  expect_composite("another palette");
  switch_convention();
  ASSERT_EQ(preview_placement(), OFFSETS_TAKEN);
  expect_composite("the Preview's other convention");
}

}  // namespace
