// Colour matching: the fast search and its cache against a plain search over the whole palette,
// the alpha rule, dithering, and telling the game palette from another.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "imgx.h"
#include "imgx_match.h"
#include "indexed_row.h"
#include "plain_nearest.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Matching by the plain ways (or the vector ones) while it lives, the vector ways again after,
// also when an assertion ends a test early.
struct WAYS {
  explicit WAYS(bool vector) { imgx::match_detail::use_vector_ways(vector); }
  ~WAYS() { imgx::match_detail::use_vector_ways(true); }
};

// Random palettes (some with many repeated colours, so ties matter; one of a few greens only, so
// green bounds nothing) against images of random colours: over the whole colour space, within a
// small part of it (so cells are asked for often and get blocks of answers), and a gradient with
// noise. One matcher per palette takes the images in turn, each twice so that what it kept answers
// too; by the vector ways and by the plain ones.
TEST(Matcher, AgreesWithAPlainSearchOnRandomImages) {
  constexpr int W = 320, H = 25;
  std::mt19937 rng(11);
  const auto image = [&](int kind) {
    Bytes rgba(4 * W * H, 255);
    const int base = static_cast<int>(rng() % 200);
    for (int k = 0; k < W * H; ++k)
      for (int c = 0; c < 3; ++c) {
        const int noise = static_cast<int>(rng() % 13) - 6;
        const int v = kind == 0   ? static_cast<int>(rng() % 256)
                      : kind == 1 ? base + static_cast<int>(rng() % 40)
                                  : (k % W) * 255 / W * (c != 1) + (k / W) * 10 * (c != 0) + noise;
        rgba[4 * k + c] = static_cast<uint8_t>(std::min(255, std::max(0, v)));
      }
    return rgba;
  };
  for (int round = 0; round < 6; ++round) {
    uint8_t pal6[768];
    for (int k = 0; k < 768; ++k) pal6[k] = static_cast<uint8_t>(rng() % (round % 2 ? 4 : 64));
    if (round == 4)
      for (int k = 0; k < 256; ++k) pal6[3 * k + 1] = 30;
    Bytes images[3], want[3];
    for (int kind = 0; kind < 3; ++kind) {
      images[kind] = image(kind);
      imgx::MATCHER reference(pal6);
      for (int k = 0; k < W * H; ++k)
        want[kind].push_back(plain_nearest(reference.rgb8(), images[kind][4 * k],
                                           images[kind][4 * k + 1], images[kind][4 * k + 2]));
    }
    for (const bool vector : {true, false}) {
      const WAYS ways(vector);
      imgx::MATCHER m(pal6);
      for (int kind : {2, 1, 0, 1, 2})
        for (int pass = 0; pass < 2; ++pass) {
          Bytes out(W * H);
          imgx::match_rgba(m, images[kind].data(), W, H, out.data(), false);
          for (int k = 0; k < W * H; ++k)
            ASSERT_EQ(out[k], want[kind][k]) << "round " << round << " image " << kind << " pass "
                                             << pass << (vector ? "" : " plain") << " pixel " << k;
        }
    }
  }
}

// Images where answers are reused: runs of one colour (also broken only by alpha, or starting at
// an odd pixel so four-pixel groups straddle them), black where black's nearest is not index 0,
// and many colours over one matcher so sets of the cache are shared and refilled. Each against the
// plain search, with alpha below 128 giving 0, through match_rgba and through nearest(); once on
// a new matcher and once on one that a noise image has moved to matching by cells.
TEST(Matcher, ReusedAnswersStayExact) {
  std::mt19937 rng(29);
  uint8_t pal6[768];
  for (auto& v : pal6) v = static_cast<uint8_t>(1 + rng() % 63);  // index 0 is not black
  imgx::MATCHER fresh(pal6), by_cells(pal6);
  Bytes noise(4 * 8000, 255), ignored(8000);
  for (size_t k = 0; k < noise.size(); ++k)
    if (k % 4 != 3) noise[k] = static_cast<uint8_t>(rng());
  imgx::match_rgba(by_cells, noise.data(), 8000, 1, ignored.data(), false);
  auto runs = [&](int length, int alpha_every) {
    Bytes rgba;
    for (int k = 0; k < 3000; ++k) {
      const uint32_t c = k / length % 3 == 0 ? 0 : static_cast<uint32_t>(rng());
      for (int j = 0; j < length; ++j)
        rgba.insert(rgba.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0});
    }
    for (size_t k = 3, n = 0; k < rgba.size(); k += 4, ++n)
      rgba[k] = static_cast<uint8_t>(alpha_every && n % alpha_every == 0 ? 127 + n % 2 : 255);
    return rgba;
  };
  Bytes many(4 * 200000);
  for (auto& v : many) v = static_cast<uint8_t>(rng() & 0xF7);  // repeats among 2^21 colours
  const struct {
    const char* what;
    Bytes rgba;
  } cases[] = {{"single pixels", runs(1, 0)},
               {"runs of 3", runs(3, 0)},
               {"runs of 9", runs(9, 0)},
               {"runs broken by alpha", runs(9, 5)},
               {"alpha 127 and 128 alternating", runs(16, 1)},
               {"many colours", many}};
  for (imgx::MATCHER* matcher : {&fresh, &by_cells}) {
    for (const auto& c : cases) {
      imgx::MATCHER& m = *matcher;
      const size_t n = c.rgba.size() / 4;
      for (size_t skip : {0, 5}) {  // 5: groups of four and of eight straddle the runs
        Bytes out(n - skip);
        imgx::match_rgba(m, c.rgba.data() + 4 * skip, static_cast<int>(n - skip), 1, out.data(),
                         false);
        for (size_t k = 0; k < out.size(); ++k) {
          const uint8_t* p = c.rgba.data() + 4 * (k + skip);
          const uint8_t want = p[3] < 128 ? 0 : plain_nearest(m.rgb8(), p[0], p[1], p[2]);
          ASSERT_EQ(out[k], want) << c.what << " skip " << skip << " pixel " << k
                                  << (matcher == &fresh ? "" : " by cells");
          if (p[3] >= 128) {
            ASSERT_EQ(m.nearest(p[0], p[1], p[2]), want) << c.what << " pixel " << k;
          }
        }
      }
    }
  }
}

// Cells of bright red where the nearest entry differs from the next by blue mostly: there the
// blue weight of the distance is at its least over the cell, so bounds that overrate it leave the
// true nearest out. Index 1 is the near one in blue, every other index the other colour.
TEST(Matcher, BrightRedCellsWithBlueDominatedPalettesStayExact) {
  std::mt19937 rng(3);
  Bytes noise(4 * 8000, 255), ignored(8000);
  for (size_t k = 0; k < noise.size(); ++k)
    if (k % 4 != 3) noise[k] = static_cast<uint8_t>(rng());
  const struct {
    uint8_t other[3], near_in_blue[3];  // 6-bit values
  } cases[] = {{{62, 0, 0}, {63, 2, 5}},
               {{62, 0, 4}, {63, 2, 9}},
               {{62, 0, 8}, {63, 2, 13}},
               {{63, 40, 30}, {63, 40, 34}}};
  for (const auto& c : cases) {
    uint8_t pal6[768];
    for (int k = 0; k < 256; ++k) std::memcpy(pal6 + 3 * k, k == 1 ? c.near_in_blue : c.other, 3);
    imgx::MATCHER m(pal6);
    imgx::match_rgba(m, noise.data(), 8000, 1, ignored.data(), false);  // on to cells
    Bytes rgba;
    const int g0 = (c.other[1] * 4) & ~7;
    for (int r = 240; r < 256; ++r)
      for (int g = g0; g < g0 + 16; ++g)
        for (int b = 0; b < 64; ++b)
          rgba.insert(rgba.end(), {uint8_t(r), uint8_t(g), uint8_t(b + c.other[2] * 4), 255});
    Bytes out(rgba.size() / 4);
    imgx::match_rgba(m, rgba.data(), static_cast<int>(out.size()), 1, out.data(), false);
    for (size_t k = 0; k < out.size(); ++k)
      ASSERT_EQ(out[k], plain_nearest(m.rgb8(), rgba[4 * k], rgba[4 * k + 1], rgba[4 * k + 2]))
          << "blue " << int(c.other[2]) << " pixel " << k;
  }
}

// The vector ways of finding changes and spreading answers against the plain ones, on pieces of
// every length around the groups of eight, with runs of many lengths and alpha-only changes.
TEST(Matcher, VectorChangesAndSpreadingAgreeWithThePlainWays) {
  if (!imgx::match_detail::have_avx2()) GTEST_SKIP() << "no AVX2 here";
  std::mt19937 rng(41);
  Bytes rgba;
  while (rgba.size() < 4 * 300) {
    const uint32_t c = rng() % 4 ? static_cast<uint32_t>(rng() % 3) : static_cast<uint32_t>(rng());
    const uint8_t alpha = rng() % 5 ? 255 : 0;
    for (unsigned j = 0, n = 1 + rng() % 20; j < n; ++j)
      rgba.insert(rgba.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), alpha});
  }
  Bytes answers(320);
  for (auto& v : answers) v = static_cast<uint8_t>(rng());
  for (size_t count : {1, 7, 8, 9, 15, 16, 17, 63, 64, 100, 255, 300}) {
    for (size_t from : {0, 3}) {
      const uint8_t* px = rgba.data() + 4 * from;
      Bytes masks_plain((count + 7) / 8), masks_vector(masks_plain.size());
      std::vector<uint32_t> words_plain(count + 8), words_vector(count + 8);
      const size_t n =
          imgx::match_detail::changes_plain(px, count, masks_plain.data(), words_plain.data());
      ASSERT_EQ(
          imgx::match_detail::changes_avx2(px, count, masks_vector.data(), words_vector.data()), n)
          << count;
      EXPECT_EQ(masks_vector, masks_plain) << count;
      words_plain.resize(n), words_vector.resize(n);
      EXPECT_EQ(words_vector, words_plain) << count;
      Bytes out_plain(count), out_vector(count);
      imgx::match_detail::spread_plain(masks_plain.data(), answers.data(), count, out_plain.data());
      imgx::match_detail::spread_ssse3(masks_plain.data(), answers.data(), count,
                                       out_vector.data());
      EXPECT_EQ(out_vector, out_plain) << count;
      for (size_t k = 0, i = 0; k < count; ++k) {  // each pixel: the answer of its run's change
        const bool changed = k == 0 || std::memcmp(px + 4 * k, px + 4 * k - 4, 4) != 0;
        i += changed;
        ASSERT_EQ(out_plain[k], answers[i]) << count << " pixel " << k;
      }
    }
  }
}

TEST(Matcher, DistanceWeighsGreenMostAndBlueLeastWhereRedIsHigh) {
  // The same step in each channel, from a bright red: green costs most, then red, then blue.
  const long dr = imgx::MATCHER::distance(250, 0, 0, 240, 0, 0);
  const long dg = imgx::MATCHER::distance(250, 0, 0, 250, 10, 0);
  const long db = imgx::MATCHER::distance(250, 0, 0, 250, 0, 10);
  EXPECT_GT(dg, dr);
  EXPECT_GT(dr, db);
  EXPECT_EQ(imgx::MATCHER::distance(1, 2, 3, 1, 2, 3), 0);
}

uint8_t grey_pal6[768];  // index k: grey k / 4 (so four copies of each 6-bit grey)

void make_grey() {
  for (int k = 0; k < 256; ++k)
    grey_pal6[3 * k] = grey_pal6[3 * k + 1] = grey_pal6[3 * k + 2] = static_cast<uint8_t>(k / 4);
}

TEST(Matcher, AlphaBelowHalfIsIndexZeroAndRepeatsTakeTheLowerIndex) {
  make_grey();
  imgx::MATCHER m(grey_pal6);
  const Bytes rgba = {255, 255, 255, 127, 255, 255, 255, 128, 130, 130, 130, 255, 0, 0, 0, 0};
  for (bool dither : {false, true}) {
    Bytes out(4);
    imgx::match_rgba(m, rgba.data(), 4, 1, out.data(), dither);
    EXPECT_EQ(out, (Bytes{0, 252, 128, 0})) << dither;  // 130 is to8(32): first of indices 128..131
  }
}

// A flat colour halfway between two palette colours dithers into both, in about equal parts, and
// its mean stays close; a colour of the palette itself stays flat.
TEST(Matcher, DitheringMixesNeighboursAndKeepsExactColoursFlat) {
  uint8_t pal6[768] = {};
  pal6[3] = pal6[4] = pal6[5] = 20;  // index 1: grey 81
  pal6[6] = pal6[7] = pal6[8] = 40;  // index 2: grey 162
  imgx::MATCHER m(pal6);
  const int w = 64, h = 64;
  for (const auto& c : {std::make_pair(121, 0.0), std::make_pair(162, 1.0)}) {
    Bytes rgba(4 * w * h, 255), out(w * h);
    for (size_t k = 0; k < out.size(); ++k)
      rgba[4 * k] = rgba[4 * k + 1] = rgba[4 * k + 2] = static_cast<uint8_t>(c.first);
    imgx::match_rgba(m, rgba.data(), w, h, out.data(), true);
    long sum = 0;
    int twos = 0;
    for (uint8_t v : out) {
      ASSERT_TRUE(v == 1 || v == 2) << int(v);
      sum += m.rgb8()[3 * v];
      twos += v == 2;
    }
    EXPECT_NEAR(static_cast<double>(sum) / out.size(), c.first, 1.0);
    if (c.second == 1.0)
      EXPECT_EQ(twos, w * h);
    else
      EXPECT_NEAR(static_cast<double>(twos) / out.size(), 0.5, 0.05);
  }
}

// A paletted image maps through its own colours; a transparent entry becomes index 0.
TEST(Matcher, PalettedImageMapsThroughItsOwnColours) {
  make_grey();
  imgx::MATCHER m(grey_pal6);
  uint8_t reversed[768];
  for (int k = 0; k < 768; ++k) reversed[k] = grey_pal6[765 - k + 2 * (k % 3)];
  imgx::PNG_IMAGE image = indexed_row({0, 255, 100, 7}, reversed);
  image.alpha[7] = 0;
  EXPECT_EQ(imgx::match_image(m, image, false), (Bytes{252, 0, 152, 0}));
  EXPECT_EQ(imgx::match_image(m, image, true), (Bytes{252, 0, 152, 0}));
}

TEST(SamePalette, WhatCountsAsTheGamePalette) {
  make_grey();
  const Bytes pixels = {0, 5, 200};
  imgx::PNG_IMAGE exported = indexed_row(pixels, grey_pal6);
  imgx::PNG_IMAGE scaled_by_4 = exported;
  for (int k = 0; k < 768; ++k) scaled_by_4.palette[k] = static_cast<uint8_t>(grey_pal6[k] * 4);
  imgx::PNG_IMAGE unused_differs = exported;
  unused_differs.palette[3 * 9] = 255;
  imgx::PNG_IMAGE used_differs = exported;
  used_differs.palette[3 * 5 + 2] = 255;
  imgx::PNG_IMAGE short_palette = exported;
  short_palette.colours = 200;
  imgx::PNG_IMAGE truecolour = exported;
  truecolour.indexed = false;
  const struct {
    const char* what;
    const imgx::PNG_IMAGE& image;
    bool same;
  } cases[] = {{"as written here", exported, true},
               {"scaled by 4", scaled_by_4, true},
               {"an unused entry differs", unused_differs, true},
               {"a used entry differs", used_differs, false},
               {"a used index past the palette", short_palette, false},
               {"truecolour", truecolour, false}};
  for (const auto& c : cases) EXPECT_EQ(imgx::same_palette(c.image, grey_pal6), c.same) << c.what;
}

}  // namespace
