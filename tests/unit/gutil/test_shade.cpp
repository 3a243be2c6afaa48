// Shade table, brightest colour and planar-to-linear conversion.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "dos.h"
#include "genutil.h"
#include "gutil.h"

namespace {

using Palette = std::vector<unsigned char>;

void set_rgb(Palette& pal, int i, int r, int g, int b) {
  pal[3 * i] = static_cast<unsigned char>(r);
  pal[3 * i + 1] = static_cast<unsigned char>(g);
  pal[3 * i + 2] = static_cast<unsigned char>(b);
}

// Greys of 10, 20, 30, 40 at 1 to 4; every other colour from 5 on brighter in each component.
Palette grey_palette() {
  Palette pal(768, 0);
  for (int i = 1; i <= 4; ++i) set_rgb(pal, i, 10 * i, 10 * i, 10 * i);
  for (int i = 5; i < 256; ++i) set_rgb(pal, i, 41 + i % 23, 42 + i % 21, 45 + i % 19);
  return pal;
}

// The row-1 choice written straight from its definition: divisions on the spot, every score
// recomputed from the stored best average and deviation.
unsigned char reference_darker(const Palette& pal, int k) {
  auto drop = [](int c, int cm) {
    return c == 0 ? static_cast<float>(c - cm) : static_cast<float>(c - cm) / static_cast<float>(c);
  };
  int best = 0;
  float best_avg = 1000.0f, best_dev = 1000.0f;
  for (int m = 1; m < 256; ++m) {
    const float dr = drop(pal[3 * k], pal[3 * m]);
    const float dg = drop(pal[3 * k + 1], pal[3 * m + 1]);
    const float db = drop(pal[3 * k + 2], pal[3 * m + 2]);
    const float avg = static_cast<float>((double(dr) + double(dg) + double(db)) / 3.0);
    const float dev = static_cast<float>((double(dr) - avg) * (double(dr) - avg) +
                                         (double(dg) - avg) * (double(dg) - avg) +
                                         (double(db) - avg) * (double(db) - avg));
    if (m == k || !(avg > 0)) continue;
    if (double(dev) + 0.1 * double(avg) <= double(best_dev) + 0.1 * double(best_avg)) {
      best = m;
      best_avg = avg;
      best_dev = dev;
    }
  }
  return static_cast<unsigned char>(best);
}

TEST(ShadeTable, GreyRampDarkensOneGreyPerLevel) {
  const Palette pal = grey_palette();
  std::vector<unsigned char> table(20 * 256 + 1, 0);
  create_shadetable(19, pal.data(), table.data());
  for (int k = 0; k < 256; ++k) ASSERT_EQ(table[k], k) << "row 0 is the identity";
  const struct {
    int level, colour, expected;
  } cases[] = {
      {1, 4, 3}, {1, 3, 2}, {1, 2, 1}, {1, 1, 0},  {1, 0, 0},
      {2, 4, 2}, {3, 4, 1}, {4, 4, 0}, {18, 4, 0}, {18, 2, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(table[c.level * 256 + c.colour], c.expected)
        << "level " << c.level << " colour " << c.colour;
  EXPECT_EQ(table[19 * 256], 0) << "row 19 is beyond the 19 levels asked for";
}

TEST(ShadeTable, WritesOnlyTheLevelsAskedFor) {
  const Palette pal = grey_palette();
  for (int levels : {1, 2, 5}) {
    std::vector<unsigned char> table(8 * 256, 0xAA);
    create_shadetable(levels, pal.data(), table.data());
    for (size_t i = size_t(levels) * 256; i < table.size(); ++i)
      ASSERT_EQ(table[i], 0xAA) << levels << " levels wrote byte " << i;
    if (levels >= 2) {
      EXPECT_EQ(table[256 + 4], 3);
      EXPECT_EQ(table[256], 0xAA) << "colour 0's row-1 entry keeps what the table had";
    }
  }
}

TEST(ShadeTable, PrefersTheSameHueAndTheLaterColourOnTies) {
  Palette pal(768, 63);          // everything else white: never darker
  set_rgb(pal, 10, 40, 40, 20);  // a yellowish grey
  set_rgb(pal, 20, 20, 20, 10);  // the same hue at half brightness: all drops 0.5
  set_rgb(pal, 21, 36, 36, 12);  // less dark, but its blue drops more than the rest
  set_rgb(pal, 30, 20, 20, 10);  // a copy of 20: the later one wins the tie
  set_rgb(pal, 40, 10, 10, 10);  // darkest grey: nothing is darker
  std::vector<unsigned char> table(2 * 256, 0);
  create_shadetable(2, pal.data(), table.data());
  EXPECT_EQ(table[256 + 10], 30);
  EXPECT_EQ(table[256 + 40], 0);
}

TEST(ShadeTable, MatchesTheDefinitionOnRandomPalettes) {
  for (unsigned seed : {1u, 7u, 1234u}) {
    std::mt19937 rng(seed);
    Palette pal(768);
    // Mostly VGA values, a few out of range as a damaged palette file may hold.
    for (auto& v : pal) v = static_cast<unsigned char>(rng() % 8 == 0 ? rng() % 256 : rng() % 64);
    std::vector<unsigned char> table(19 * 256, 0);
    create_shadetable(19, pal.data(), table.data());
    for (int k = 1; k < 256; ++k)
      ASSERT_EQ(table[256 + k], reference_darker(pal, k)) << "seed " << seed << " colour " << k;
    for (int level = 2; level < 19; ++level)
      for (int k = 0; k < 256; ++k)
        ASSERT_EQ(table[level * 256 + k], table[256 + table[(level - 1) * 256 + k]]);
  }
}

TEST(FindColor, BrightestByIntegerAverage) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::array<int, 3>>> colours;
    int expected;
  };
  const Case cases[] = {
      {"all zero", {}, 255},
      {"one bright colour", {{7, {30, 30, 30}}}, 7},
      {"first on equal averages", {{9, {30, 30, 30}}, {12, {32, 29, 29}}}, 9},
      {"colour 255 is not looked at", {{3, {10, 10, 10}}, {255, {63, 63, 63}}}, 3},
      {"averages truncate", {{4, {1, 1, 0}}}, 255},
      {"bytes are signed", {{5, {200, 200, 200}}, {6, {2, 2, 2}}}, 6},
  };
  for (const Case& c : cases) {
    Palette pal(768, 0);
    for (const auto& [i, rgb] : c.colours) set_rgb(pal, i, rgb[0], rgb[1], rgb[2]);
    EXPECT_EQ(find_color(pal.data()), c.expected) << c.what;
  }
}

TEST(ConvertPbmToLbm, ReplacesThePlanarBitmap) {
  // 8 x 2 pixels whose value is their linear position.
  char* pbm = create_ptr(2u + 16u, static_cast<char*>(nullptr));
  pbm[0] = 2;
  pbm[1] = 2;
  for (int plane = 0, o = 2; plane < 4; ++plane)
    for (int row = 0; row < 2; ++row)
      for (int col = 0; col < 2; ++col) pbm[o++] = static_cast<char>(row * 8 + col * 4 + plane);
  char* lbm = convert_pbm_to_lbm(pbm);
  ASSERT_NE(lbm, pbm);
  EXPECT_EQ(lbm[0], 8);
  EXPECT_EQ(lbm[1], 2);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(lbm[2 + i], i) << i;
  far_free(lbm);
  EXPECT_EQ(convert_pbm_to_lbm(static_cast<char*>(nullptr)), nullptr);
}

TEST(ConvertPbmToLbm, TooWideStaysPlanar) {
  // 256 pixels do not fit the linear header's width byte.
  char* pbm = create_ptr(2u + 256u, static_cast<char*>(nullptr));
  pbm[0] = 64;
  pbm[1] = 1;
  EXPECT_EQ(convert_pbm_to_lbm(pbm), pbm);
  far_free(pbm);
}

}  // namespace
