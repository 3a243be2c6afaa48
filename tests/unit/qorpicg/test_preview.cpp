// The Preview's placement, held to a plain compositor that asks every screen pixel which picture
// pixel lies under it; and the order in which a play shows the frames of a range.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "genutil.h"
#include "preview.h"
#include "qorputil.h"

namespace {

constexpr int W = 360, H = 240;

// A picture whose pixel (c, r) is 1 + (c + 3 r) mod 250, with colour 0 at every seventh pixel:
// each pixel tells its place, and colour 0 must leave the background.
struct Picture {
  QOR_PICTURE pic;
  Picture(int w, int h, int xo, int yo) {
    pic.width = static_cast<uint16_t>(w);
    pic.height = static_cast<uint16_t>(h);
    pic.image_size = static_cast<uint16_t>(w * h);
    pic.x_offset = static_cast<int16_t>(xo);
    pic.y_offset = static_cast<int16_t>(yo);
    pic.data = create_ptr(w * h + 1, pic.data);
    for (int i = 0; i < w * h; ++i)
      pic.data[i] = static_cast<uint8_t>(i % 7 == 3 ? 0 : 1 + (i % w + 3 * (i / w)) % 250);
  }
};

// The compositor the placement is held to: screen pixel (x, y) shows picture pixel
// (x - left, y - top) when that lies in the picture and is not colour 0.
std::vector<uint8_t> plain_compositor(const QOR_PICTURE& p, PIXEL_POS anchor, PLACEMENT how,
                                      const std::vector<uint8_t>& background, SCREEN_RECT* box) {
  const int sign = how == OFFSETS_ADDED ? 1 : -1;
  const int left = anchor.x + sign * p.x_offset, top = anchor.y + sign * p.y_offset;
  std::vector<uint8_t> out = background;
  *box = SCREEN_RECT{W, H, -1, -1};
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const int c = x - left, r = y - top;
      if (c < 0 || r < 0 || c >= p.width || r >= p.height) continue;
      if (x < box->x0) box->x0 = x;
      if (y < box->y0) box->y0 = y;
      if (x > box->x1) box->x1 = x;
      if (y > box->y1) box->y1 = y;
      const uint8_t v = p.data[r * p.width + c];
      if (v != 0) out[y * W + x] = v;
    }
  return out;
}

TEST(Preview, PlacementMatchesAPlainCompositor) {
  struct Case {
    const char* what;
    int w, h, xo, yo, ax, ay;
    PLACEMENT how;
  };
  const Case cases[] = {
      {"offsets 0 at the first anchor", 20, 10, 0, 0, 20, 20, OFFSETS_ADDED},
      {"a full screen picture", 320, 200, 0, 0, 20, 20, OFFSETS_ADDED},
      {"positive offsets added", 12, 9, 30, 7, 20, 20, OFFSETS_ADDED},
      {"positive offsets taken", 12, 9, 30, 7, 100, 90, OFFSETS_TAKEN},
      {"negative offsets added", 16, 24, -8, -24, 180, 200, OFFSETS_ADDED},
      {"negative offsets taken", 16, 24, -8, -24, 180, 200, OFFSETS_TAKEN},
      {"off the left and top", 40, 30, -35, -20, 20, 10, OFFSETS_ADDED},
      {"off the right and bottom", 40, 30, 330, 215, 20, 20, OFFSETS_ADDED},
      {"taken past the right edge", 40, 30, -340, -5, 20, 20, OFFSETS_TAKEN},
      {"larger than the screen on every side", 340, 220, -10, -10, 0, 0, OFFSETS_ADDED},
      {"wholly off the left", 20, 10, -100, 0, 20, 20, OFFSETS_ADDED},
      {"wholly below", 20, 10, 0, 300, 20, 20, OFFSETS_ADDED},
      {"far offsets", 5, 5, -32768, 32767, 20, 20, OFFSETS_TAKEN},
      {"one pixel on the last corner", 3, 3, 337, 217, 20, 20, OFFSETS_ADDED},
  };
  std::vector<uint8_t> background(W * H);
  for (int i = 0; i < W * H; ++i) background[i] = static_cast<uint8_t>(251 + (i / 8 + i / W) % 2);
  std::vector<uint8_t> screen(W * H);
  for (const Case& c : cases) {
    Picture p(c.w, c.h, c.xo, c.yo);
    const PIXEL_POS anchor{c.ax, c.ay};
    SCREEN_RECT box;
    const std::vector<uint8_t> want = plain_compositor(p.pic, anchor, c.how, background, &box);
    compose_preview(screen.data(), background.data(), &p.pic, anchor, c.how);
    EXPECT_TRUE(screen == want) << c.what;
    const PLACED placed = place_picture(p.pic, anchor, c.how, PREVIEW_SCREEN);
    if (box.x1 < 0) {
      EXPECT_TRUE(placed.empty()) << c.what;
      continue;
    }
    ASSERT_FALSE(placed.empty()) << c.what;
    EXPECT_EQ(std::vector<int>({placed.rect.x0, placed.rect.y0, placed.rect.x1, placed.rect.y1}),
              std::vector<int>({box.x0, box.y0, box.x1, box.y1}))
        << c.what;
    const PIXEL_POS corner = placed_corner(c.xo, c.yo, anchor, c.how);
    EXPECT_EQ(placed.from.x, box.x0 - corner.x) << c.what;
    EXPECT_EQ(placed.from.y, box.y0 - corner.y) << c.what;
  }
  // No picture, or one without pixels: the background alone.
  compose_preview(screen.data(), background.data(), nullptr, PIXEL_POS{20, 20}, OFFSETS_ADDED);
  EXPECT_TRUE(screen == background);
  QOR_PICTURE empty;
  EXPECT_TRUE(place_picture(empty, PIXEL_POS{20, 20}, OFFSETS_ADDED, PREVIEW_SCREEN).empty());
}

// The frames shown from the start of a play, the first one being the picture shown then.
std::string played(int start, int first, int last, PLAY_MODE mode, int frames) {
  std::string s = std::to_string(start);
  PLAY_POS p{start, 1, false};
  for (int i = 1; i < frames && !p.ended; ++i) {
    p = play_step(p, first, last, mode);
    s += " " + std::to_string(p.pic);
  }
  return s + (p.ended ? " end" : "");
}

TEST(Preview, PlayOrder) {
  struct Case {
    int start, first, last;
    PLAY_MODE mode;
    const char* frames;
  };
  for (const Case& c : {
           Case{0, 0, 2, PLAY_LOOP, "0 1 2 0 1 2 0"}, Case{0, 0, 2, PLAY_PINGPONG, "0 1 2 1 0 1 2"},
           Case{0, 0, 2, PLAY_ONCE, "0 1 2 end"}, Case{2, 1, 4, PLAY_LOOP, "2 3 4 1 2 3 4"},
           Case{4, 1, 4, PLAY_PINGPONG, "4 3 2 1 2 3 4"},
           Case{0, 0, 1, PLAY_PINGPONG, "0 1 0 1 0 1 0"}, Case{3, 3, 3, PLAY_LOOP, "3 3 3 3 3 3 3"},
           Case{3, 3, 3, PLAY_ONCE, "3 3 end"},
           Case{6, 1, 3, PLAY_LOOP, "6 1 2 3 1 2 3"},  // a start outside the range: its first
       }) {
    EXPECT_EQ(played(c.start, c.first, c.last, c.mode, 7), c.frames)
        << c.start << " in " << c.first << ".." << c.last << ", mode " << c.mode;
  }
}

}  // namespace
