// The comparison behind qorpic diff: what counts as a change of a picture, of its header words and
// of its palette, and the image that shows a change.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "qorpic_compare.h"

namespace qorpic {
namespace {

DIFF_PICTURE picture(int w, int h, uint8_t fill = 1) {
  DIFF_PICTURE p;
  p.width = w;
  p.height = h;
  p.pixels.assign(static_cast<size_t>(w) * h, fill);
  p.has_offsets = p.has_null_bytes = true;
  p.compressed = 0;
  p.image_size = w * h;
  return p;
}

std::string words_of(const PICTURE_DIFF& d) {
  std::string s;
  for (const WORD_CHANGE& w : d.words) s += w.name + ":" + w.a + ">" + w.b + " ";
  return s;
}

TEST(Compare, PicturesTableOfChanges) {
  struct Case {
    const char* what;
    std::function<void(DIFF_PICTURE&, DIFF_PICTURE&)> change;
    DIFF_STATUS status;
    long pixels;
    int box[4];  // x, y, width, height
    const char* words;
  } cases[] = {
      {"the same", [](DIFF_PICTURE&, DIFF_PICTURE&) {}, DIFF_STATUS::SAME, 0, {0, 0, 0, 0}, ""},
      {"one pixel",
       [](DIFF_PICTURE&, DIFF_PICTURE& b) { b.pixels[2 * 5 + 3] = 9; },
       DIFF_STATUS::CHANGED,
       1,
       {3, 2, 1, 1},
       ""},
      {"two pixels far apart",
       [](DIFF_PICTURE&, DIFF_PICTURE& b) {
         b.pixels[1] = 0;
         b.pixels[3 * 5 + 4] = 0;
       },
       DIFF_STATUS::CHANGED,
       2,
       {1, 0, 4, 4},
       ""},
      {"an offset",
       [](DIFF_PICTURE&, DIFF_PICTURE& b) { b.x_offset = -7; },
       DIFF_STATUS::CHANGED,
       0,
       {0, 0, 0, 0},
       "x_offset:0>-7 "},
      {"null_bytes and the size word",
       [](DIFF_PICTURE&, DIFF_PICTURE& b) {
         b.null_bytes = 3;
         b.image_size = 4;
       },
       DIFF_STATUS::CHANGED,
       0,
       {0, 0, 0, 0},
       "null_bytes:0>3 image_size:20>4 "},
      {"compressed",
       [](DIFF_PICTURE&, DIFF_PICTURE& b) { b.compressed = 1; },
       DIFF_STATUS::CHANGED,
       0,
       {0, 0, 0, 0},
       "compressed:false>true "},
      {"offsets and null_bytes dropped (a PNG without oFFs and tEXt)",
       [](DIFF_PICTURE& a, DIFF_PICTURE& b) {
         a.x_offset = 5;
         b.has_offsets = b.has_null_bytes = false;
       },
       DIFF_STATUS::CHANGED,
       0,
       {0, 0, 0, 0},
       "x_offset:5>null y_offset:0>null null_bytes:0>null "},
      {"a PCX has no place for offsets or null_bytes: they are not compared",
       [](DIFF_PICTURE& a, DIFF_PICTURE& b) {
         a.x_offset = 5;
         b.has_offsets = b.has_null_bytes = b.carries_words = false;
       },
       DIFF_STATUS::SAME,
       0,
       {0, 0, 0, 0},
       ""},
      {"words an image does not carry are not compared",
       [](DIFF_PICTURE& a, DIFF_PICTURE& b) {
         a.compressed = 1;
         b.compressed = -1;
         b.image_size = -1;
       },
       DIFF_STATUS::SAME,
       0,
       {0, 0, 0, 0},
       ""},
      {"a wider picture: the new column counts as changed",
       [](DIFF_PICTURE&, DIFF_PICTURE& b) {
         b = picture(6, 4);
         b.image_size = 20;
       },
       DIFF_STATUS::CHANGED,
       4,
       {5, 0, 1, 4},
       "width:5>6 "},
      {"a lower picture: the rows gone count as changed",
       [](DIFF_PICTURE&, DIFF_PICTURE& b) {
         b = picture(5, 2);
         b.image_size = 20;
       },
       DIFF_STATUS::CHANGED,
       10,
       {0, 2, 5, 2},
       "height:4>2 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DIFF_PICTURE a = picture(5, 4), b = picture(5, 4);
    c.change(a, b);
    const PICTURE_DIFF d = compare_pictures(a, b);
    EXPECT_EQ(d.status, c.status);
    EXPECT_EQ(d.changed_pixels, c.pixels);
    if (c.pixels > 0) {
      EXPECT_EQ(d.box_x, c.box[0]);
      EXPECT_EQ(d.box_y, c.box[1]);
      EXPECT_EQ(d.box_width, c.box[2]);
      EXPECT_EQ(d.box_height, c.box[3]);
    }
    EXPECT_EQ(words_of(d), c.words);
  }
}

TEST(Compare, SetsPairPicturesByIndex) {
  std::vector<DIFF_PICTURE> a = {picture(2, 2), picture(3, 3), picture(4, 4)};
  std::vector<DIFF_PICTURE> b = {picture(2, 2), picture(3, 3, 7)};
  FILE_DIFF d = compare_sets(a, b, true);
  ASSERT_EQ(d.pictures.size(), 3u);
  EXPECT_EQ(d.pictures[0].status, DIFF_STATUS::SAME);
  EXPECT_EQ(d.pictures[1].status, DIFF_STATUS::CHANGED);
  EXPECT_EQ(d.pictures[2].status, DIFF_STATUS::REMOVED);
  EXPECT_EQ(d.pictures[2].width, 4);
  EXPECT_EQ(d.same + d.changed + d.removed + d.added, 3);
  EXPECT_TRUE(d.differs());

  d = compare_sets(b, a, true);
  EXPECT_EQ(d.pictures[2].status, DIFF_STATUS::ADDED);
  EXPECT_EQ(d.added, 1);
  EXPECT_FALSE(compare_sets(a, a, true).differs());
  EXPECT_TRUE(compare_sets({}, {}, true).pictures.empty());
}

DIFF_PALETTE palette(bool six_bit, int colours = 256) {
  DIFF_PALETTE p;
  p.present = true;
  p.six_bit = six_bit;
  p.colours = colours;
  for (int k = 0; k < 768; ++k)
    p.rgb[k] = static_cast<uint8_t>(six_bit ? k % 64 : (k % 64) << 2 | (k % 64) >> 4);
  return p;
}

TEST(Compare, Palettes) {
  // A palette written by the program (8-bit by its rule) is the 6-bit one it came from.
  EXPECT_FALSE(compare_palettes(palette(true), palette(false)).any);
  // Two PNG palettes compare in 8 bits: a difference in the low bits is a change.
  DIFF_PALETTE b = palette(false);
  b.rgb[3 * 9 + 1] ^= 1;
  PALETTE_CHANGE c = compare_palettes(palette(false), b);
  ASSERT_EQ(c.entries.size(), 1u);
  EXPECT_EQ(c.entries[0].index, 9);
  EXPECT_FALSE(c.six_bit);
  // Beside a 6-bit palette the same low bit is no change: the game cannot show it.
  EXPECT_FALSE(compare_palettes(palette(true), b).any);
  // Values above 63 count as they stand between game palettes.
  DIFF_PALETTE high = palette(true);
  high.rgb[3 * 200] = 70;
  c = compare_palettes(palette(true), high);
  ASSERT_EQ(c.entries.size(), 1u);
  EXPECT_EQ(c.entries[0].b[0], 70);
  // Fewer colours: the entries both have are compared, the count is a change.
  c = compare_palettes(palette(false), palette(false, 16));
  EXPECT_TRUE(c.any);
  EXPECT_TRUE(c.entries.empty());
  EXPECT_EQ(c.colours_b, 16);
  // Only one side has one.
  c = compare_palettes(palette(true), DIFF_PALETTE());
  EXPECT_TRUE(c.any && c.only_a && !c.only_b);
}

TEST(Compare, LonePaletteCountsOnlyBetweenGameFiles) {
  std::vector<DIFF_PICTURE> a = {picture(2, 2)}, b = {picture(2, 2)};
  a[0].palette = palette(true);
  EXPECT_EQ(compare_sets(a, b, true).pictures[0].status, DIFF_STATUS::CHANGED);
  EXPECT_EQ(compare_sets(a, b, false).pictures[0].status, DIFF_STATUS::SAME);
}

TEST(Compare, TextNamesWhatChanged) {
  std::vector<DIFF_PICTURE> a = {picture(2, 2), picture(2, 2)}, b = {picture(2, 2), picture(2, 2)};
  b[1].pixels[3] = 5;
  b[1].x_offset = -4;
  b.push_back(picture(3, 1));
  const std::string text = diff_text(compare_sets(a, b, true));
  EXPECT_EQ(text,
            "  001  changed  1 pixel in 1 x 1 at 1, 1; x_offset 0 -> -4\n"
            "  002  added    3 x 1\n");
}

TEST(Compare, ChangeImageGreysTheSameAndFramesTheBox) {
  uint8_t rgb8[768];
  for (int k = 0; k < 256; ++k) {
    rgb8[3 * k] = static_cast<uint8_t>(k);
    rgb8[3 * k + 1] = 0;
    rgb8[3 * k + 2] = static_cast<uint8_t>(255 - k);
  }
  DIFF_PICTURE a = picture(6, 5, 40), b = picture(6, 5, 40);
  b.pixels[2 * 6 + 3] = 200;
  const PICTURE_DIFF d = compare_pictures(a, b);
  const CHANGE_IMAGE c = change_image(a, b, d, rgb8);
  ASSERT_EQ(c.width, 8);
  ASSERT_EQ(c.height, 7);
  auto colour = [&](int x, int y) {
    const uint8_t* e = c.palette + 3 * c.pixels[static_cast<size_t>(y) * c.width + x];
    return std::vector<int>{e[0], e[1], e[2]};
  };
  // The changed pixel in its new colour, at its place in the border of one pixel.
  EXPECT_EQ(colour(4, 3), (std::vector<int>{200, 0, 55}));
  // An unchanged one in grey, about as light as its colour.
  const std::vector<int> g = colour(1, 1);
  EXPECT_TRUE(g[0] == g[1] && g[1] == g[2]);
  EXPECT_NEAR(g[0], (299 * 40 + 114 * 215) / 1000, 4);
  // The frame runs around the box, just outside it.
  for (int x = 3; x <= 5; ++x) {
    EXPECT_EQ(colour(x, 2), (std::vector<int>{255, 0, 255}));
    EXPECT_EQ(colour(x, 4), (std::vector<int>{255, 0, 255}));
  }
  EXPECT_EQ(colour(3, 3), (std::vector<int>{255, 0, 255}));
  EXPECT_EQ(colour(5, 3), (std::vector<int>{255, 0, 255}));
  EXPECT_EQ(colour(0, 0), (std::vector<int>{0, 0, 0}));
}

TEST(Compare, ChangeImageKeepsEveryNewColour) {
  // Every pixel changed, to 254 colours (all the room beside the border and the frame): each
  // keeps its own, the greys give way.
  uint8_t rgb8[768];
  for (int k = 0; k < 768; ++k) rgb8[k] = static_cast<uint8_t>(k * 7 / 3 + 1);
  DIFF_PICTURE a = picture(16, 16, 0), b = picture(16, 16, 0);
  for (int k = 0; k < 256; ++k)
    b.pixels[static_cast<size_t>(k)] = static_cast<uint8_t>(k % 254 + 1);
  const CHANGE_IMAGE c = change_image(a, b, compare_pictures(a, b), rgb8);
  for (int k = 0; k < 256; ++k) {
    const size_t at = static_cast<size_t>(k / 16 + 1) * c.width + k % 16 + 1;
    EXPECT_EQ(0, std::memcmp(c.palette + 3 * c.pixels[at], rgb8 + 3 * (k % 254 + 1), 3)) << k;
  }
}

}  // namespace
}  // namespace qorpic

namespace qorpic {
namespace {

// A pixel whose colour the palette lacks has no index that could be the same: it is changed, and
// the change image shows its own colour.
TEST(Compare, ForeignColoursAreChanges) {
  DIFF_PICTURE a = picture(4, 3, 2), b = picture(4, 3, 2);
  b.foreign.assign(12, 0);
  b.foreign[5] = DIFF_PICTURE::FOREIGN | 0x123456;
  const PICTURE_DIFF d = compare_pictures(a, b);
  EXPECT_EQ(d.changed_pixels, 1);
  EXPECT_EQ(d.foreign_pixels, 1);
  EXPECT_EQ(d.box_x, 1);
  EXPECT_EQ(d.box_y, 1);
  uint8_t rgb8[768] = {};
  const CHANGE_IMAGE c = change_image(a, b, d, rgb8);
  const uint8_t* e = c.palette + 3 * c.pixels[2 * c.width + 2];
  EXPECT_EQ(std::vector<int>({e[0], e[1], e[2]}), std::vector<int>({0x12, 0x34, 0x56}));
}

}  // namespace
}  // namespace qorpic
