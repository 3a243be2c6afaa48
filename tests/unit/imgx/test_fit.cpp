// Images whose palette another program rewrote: which come back to their indices exactly, which
// keep them as they are, and which lack colours of the target.
#include <gtest/gtest.h>

#include <cstring>

#include "imgx.h"
#include "indexed_row.h"

namespace {

using Bytes = std::vector<uint8_t>;
using imgx::PALETTE_FIT;

// 256 colours, all different but for black at 0 and 16 and entry 5's colour again at 200.
struct TARGET_PAL {
  uint8_t pal6[768];
  TARGET_PAL() {
    for (int k = 0; k < 256; ++k) {
      pal6[3 * k] = static_cast<uint8_t>(k & 63);
      pal6[3 * k + 1] = static_cast<uint8_t>((k >> 6) * 16 + 1);
      pal6[3 * k + 2] = static_cast<uint8_t>((k * 5) & 63);
    }
    std::memset(pal6, 0, 3);
    std::memset(pal6 + 48, 0, 3);
    std::memcpy(pal6 + 600, pal6 + 15, 3);
  }
};
const TARGET_PAL target;

// The picture as it was, and as the export wrote it.
const Bytes picture = {0, 16, 5, 200, 7, 255, 16, 7};

imgx::PNG_IMAGE exported() { return indexed_row(picture, target.pal6); }

// The image with its palette reduced to the colours used (each once: repeated colours merged, as a
// program that rebuilds the palette does; here 4 of them), in the order given, in 8-bit values
// scale(v6).
imgx::PNG_IMAGE rewritten(const Bytes& order, unsigned (*scale)(unsigned)) {
  imgx::PNG_IMAGE image = exported();
  std::memset(image.palette, 0, sizeof image.palette);
  image.colours = 0;
  for (size_t p = 0; p < picture.size(); ++p) {
    const uint8_t* c = target.pal6 + 3 * picture[p];
    int e = 0;
    while (e < image.colours && std::memcmp(image.palette + 3 * e, c, 3) != 0) ++e;
    if (e == image.colours) std::memcpy(image.palette + 3 * image.colours++, c, 3);
    image.pixels[p] = static_cast<uint8_t>(e);
  }
  // Entries by the given order (a permutation of the entries made), then in 8-bit values.
  uint8_t moved[768] = {};
  Bytes where(image.colours);
  for (int e = 0; e < image.colours; ++e) {
    where[order[e]] = static_cast<uint8_t>(e);
    std::memcpy(moved + 3 * e, image.palette + 3 * order[e], 3);
  }
  for (uint8_t& v : image.pixels) v = where[v];
  for (int k = 0; k < 768; ++k) image.palette[k] = static_cast<uint8_t>(scale(moved[k]));
  return image;
}
unsigned by_rule(unsigned v) { return imgx::to8(static_cast<uint8_t>(v)); }
unsigned by_4(unsigned v) { return v * 4; }

imgx::PNG_IMAGE truecolour(const imgx::PNG_IMAGE& from) {
  imgx::PNG_IMAGE image = from;
  image.indexed = false;
  image.pixels.clear();
  for (const uint8_t v : from.pixels) {
    image.pixels.insert(image.pixels.end(), from.palette + 3 * v, from.palette + 3 * v + 3);
    image.pixels.push_back(255);
  }
  return image;
}

TEST(FitPalette, RewrittenPalettesComeBackToTheirIndices) {
  const Bytes lowest = {0, 0, 5, 5, 7, 255, 0, 7};  // where nothing says which of equal colours
  // Entry 9 given the colour of 7 and used for it; 7, no longer used, changed.
  imgx::PNG_IMAGE moved = exported();
  std::memcpy(moved.palette + 3 * 9, moved.palette + 3 * 7, 3);
  moved.palette[3 * 7] ^= 0x40;
  moved.pixels[4] = moved.pixels[7] = 9;
  const struct {
    const char* what;
    imgx::PNG_IMAGE image;
    PALETTE_FIT fit;
    Bytes with_former, without;
  } cases[] = {
      {"as exported", exported(), PALETTE_FIT::SAME, picture, picture},
      {"reduced, first use first", rewritten({0, 1, 2, 3}, by_rule), PALETTE_FIT::EXACT, picture,
       lowest},
      {"reduced and reversed", rewritten({3, 2, 1, 0}, by_rule), PALETTE_FIT::EXACT, picture,
       lowest},
      {"scaled by 4 and reordered", rewritten({2, 0, 3, 1}, by_4), PALETTE_FIT::EXACT, picture,
       lowest},
      {"truecolour", truecolour(exported()), PALETTE_FIT::EXACT, picture, lowest},
      {"an entry moved", moved, PALETTE_FIT::EXACT, picture, lowest},
  };
  for (const auto& c : cases) {
    for (const bool with : {true, false}) {
      Bytes out;
      int missing = -1;
      EXPECT_EQ(
          imgx::fit_palette(c.image, target.pal6, with ? picture.data() : nullptr, &out, &missing),
          c.fit)
          << c.what;
      EXPECT_EQ(missing, 0) << c.what;
      EXPECT_EQ(out, with ? c.with_former : c.without) << c.what << (with ? " with" : " without");
    }
  }
}

// A palette cut short is one made anew: though its entries agree with the target's where used,
// they say nothing of which of two equal colours the picture had.
TEST(FitPalette, AShortPaletteIsMadeAnewThoughItAgrees) {
  imgx::PNG_IMAGE image = exported();
  image.colours = 6;
  image.pixels = {0, 5};
  const Bytes former = {16, 200};
  Bytes out;
  EXPECT_TRUE(imgx::same_palette(image, target.pal6));
  EXPECT_EQ(imgx::fit_palette(image, target.pal6, former.data(), &out, nullptr),
            PALETTE_FIT::EXACT);
  EXPECT_EQ(out, former);
  image.colours = 256;
  EXPECT_EQ(imgx::fit_palette(image, target.pal6, former.data(), &out, nullptr), PALETTE_FIT::SAME);
  EXPECT_EQ(out, (Bytes{0, 5}));
}

// A pixel that now has another colour than before takes the lowest entry of its new colour.
TEST(FitPalette, ADrawnPixelTakesTheLowestOfItsColour) {
  imgx::PNG_IMAGE image = rewritten({0, 1, 2, 3}, by_rule);
  image.pixels[1] = image.pixels[3];  // was black (16), now entry 5's colour
  Bytes out;
  EXPECT_EQ(imgx::fit_palette(image, target.pal6, picture.data(), &out, nullptr),
            PALETTE_FIT::EXACT);
  EXPECT_EQ(out, (Bytes{0, 5, 5, 200, 7, 255, 16, 7}));
}

TEST(FitPalette, CountsTheDistinctColoursTheTargetLacks) {
  imgx::PNG_IMAGE image = rewritten({0, 1, 2, 3}, by_rule);
  const int used = image.colours;
  const uint8_t fresh[3] = {255, 0, 255}, near[3] = {253, 3, 254};  // one 6-bit colour, twice
  std::memcpy(image.palette + 3 * used, fresh, 3);
  std::memcpy(image.palette + 3 * (used + 1), near, 3);
  image.colours = used + 2;
  image.pixels[0] = static_cast<uint8_t>(used);
  image.pixels[1] = static_cast<uint8_t>(used + 1);
  image.pixels[2] = 40;  // past the palette: no colour at all
  imgx::PNG_IMAGE rgba = truecolour(image);
  rgba.pixels[4 * 2 + 3] = 0;  // transparent: index 0, whatever its colour
  const struct {
    const char* what;
    const imgx::PNG_IMAGE& image;
    int missing;
  } cases[] = {{"paletted", image, 2}, {"truecolour", rgba, 1}};
  for (const auto& c : cases) {
    Bytes out;
    int missing = 0;
    EXPECT_EQ(imgx::fit_palette(c.image, target.pal6, picture.data(), &out, &missing),
              PALETTE_FIT::MISSING)
        << c.what;
    EXPECT_EQ(missing, c.missing) << c.what;
    EXPECT_EQ(out, (Bytes{0, 0, 0, 200, 7, 255, 16, 7})) << c.what;
  }
}

// Matching picks the lowest of equal colours; prefer_former puts back what the picture had where
// the colour is the same, and nowhere else.
TEST(PreferFormer, TakesTheFormerIndexAmongEqualColoursOnly) {
  imgx::PNG_IMAGE image = truecolour(exported());
  image.pixels[4 * 6 + 3] = 0;  // transparent: stays 0 though 16 was there
  image.pixels[4 * 7] ^= 0x40;  // another colour than 7's
  imgx::MATCHER m(target.pal6);
  Bytes out = imgx::match_image(m, image, false);
  ASSERT_EQ(out[1], 0);
  ASSERT_EQ(out[3], 5);
  const uint8_t drawn = out[7];
  imgx::prefer_former(image, target.pal6, picture.data(), &out);
  EXPECT_EQ(out, (Bytes{0, 16, 5, 200, 7, 255, 0, drawn}));
  imgx::prefer_former(image, target.pal6, nullptr, &out);
  EXPECT_EQ(out, (Bytes{0, 16, 5, 200, 7, 255, 0, drawn}));
}

}  // namespace
