// Matching that keeps to the entries it may use: the matcher against a plain search over the
// allowed entries only, exact colours held at several entries, the transparent index, the fits of
// a rewritten palette, and the lists of entries people type.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "imgx.h"
#include "imgx_match.h"
#include "plain_nearest.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct WAYS {
  explicit WAYS(bool vector) { imgx::match_detail::use_vector_ways(vector); }
  ~WAYS() { imgx::match_detail::use_vector_ways(true); }
};

imgx::ENTRIES entries(const char* list) {
  imgx::ENTRIES e;
  std::string error;
  EXPECT_TRUE(imgx::parse_entries(list, &e, &error)) << list << ": " << error;
  return e;
}

// Random palettes (one of few values, so colours repeat and the lowest of equals is often left
// out) under several sets of allowed entries, against images over the whole colour space and a
// gradient with noise; each image twice on one matcher, which a noise image moves on to matching
// by cells half way. Every answer is the plain search's over the allowed entries; dithering and
// nearest() give allowed entries only.
TEST(AllowedEntries, MatcherAgreesWithAPlainSearchOverTheAllowedOnly) {
  constexpr int W = 320, H = 20;
  std::mt19937 rng(17);
  imgx::ENTRIES random_half;
  for (size_t k = 0; k < 256; ++k) random_half[k] = rng() % 2 == 0;
  const struct {
    const char* what;
    imgx::ENTRIES allowed;
  } sets[] = {{"224-255 out", ~entries("224-255")},
              {"0 and the top half out", ~entries("0,128-255")},
              {"random half", random_half},
              {"one entry only", entries("77")},
              {"all but one", ~entries("5")}};
  Bytes noise(4 * W * H, 255), gradient(4 * W * H, 255);
  for (size_t k = 0; k < noise.size(); ++k)
    if (k % 4 != 3) noise[k] = static_cast<uint8_t>(rng());
  for (int k = 0; k < W * H; ++k)
    for (int c = 0; c < 3; ++c) {
      const int v =
          (k % W) * 255 / W * (c != 1) + (k / W) * 12 * (c != 0) + static_cast<int>(rng() % 13) - 6;
      gradient[4 * k + c] = static_cast<uint8_t>(std::min(255, std::max(0, v)));
    }
  for (int round = 0; round < 2; ++round) {
    uint8_t pal6[768];
    for (auto& v : pal6) v = static_cast<uint8_t>(rng() % (round == 0 ? 64 : 4));
    for (const auto& set : sets) {
      for (const bool vector : {true, false}) {
        const WAYS ways(vector);
        imgx::MATCHER m(pal6, set.allowed);
        for (const Bytes* image : {&gradient, &noise, &gradient, &noise}) {
          Bytes out(W * H);
          imgx::match_rgba(m, image->data(), W, H, out.data(), false);
          for (int k = 0; k < W * H; ++k) {
            const uint8_t* p = image->data() + 4 * k;
            ASSERT_EQ(out[k], plain_nearest(m.rgb8(), p[0], p[1], p[2], set.allowed))
                << set.what << " round " << round << (vector ? "" : " plain") << " pixel " << k;
          }
        }
        Bytes dithered(W * H);
        imgx::match_rgba(m, gradient.data(), W, H, dithered.data(), true);
        for (const uint8_t v : dithered) ASSERT_TRUE(set.allowed[v]) << set.what << " dithered";
        EXPECT_EQ(m.nearest(1, 2, 3), plain_nearest(m.rgb8(), 1, 2, 3, set.allowed)) << set.what;
      }
    }
  }
}

// One colour at entries 3, 9 and 200 (a grey palette elsewhere, each grey once).
struct REPEATED {
  uint8_t pal6[768];
  static constexpr uint8_t COLOUR[3] = {50, 10, 30};
  REPEATED() {
    for (int k = 0; k < 256; ++k) pal6[3 * k] = pal6[3 * k + 1] = pal6[3 * k + 2] = k / 4 & 63;
    for (const int k : {3, 9, 200}) std::memcpy(pal6 + 3 * k, COLOUR, 3);
  }
};
const REPEATED repeated;

imgx::PNG_IMAGE truecolour(const Bytes& rgba) {
  imgx::PNG_IMAGE image;
  image.width = static_cast<int>(rgba.size() / 4);
  image.height = 1;
  image.pixels = rgba;
  return image;
}

// A pixel of the colour takes the lowest allowed of its entries, by nearest colour, by the exact
// fit of a rewritten palette and through prefer_former; the index the picture had there stays
// only where it is allowed; with all three out the colour is missing and goes to its nearest.
TEST(AllowedEntries, ExactColoursTakeTheLowestAllowedOfTheirEntries) {
  const uint8_t r = imgx::to8(REPEATED::COLOUR[0]), g = imgx::to8(REPEATED::COLOUR[1]),
                b = imgx::to8(REPEATED::COLOUR[2]);
  const imgx::PNG_IMAGE image = truecolour({r, g, b, 255, r, g, b, 255, r, g, b, 255});
  const Bytes former = {200, 3, 77};  // 77 holds another colour
  const struct {
    const char* list;
    imgx::PALETTE_FIT fit;
    Bytes without_former, with_former;
  } cases[] = {
      {"", imgx::PALETTE_FIT::EXACT, {3, 3, 3}, {200, 3, 3}},
      {"3", imgx::PALETTE_FIT::EXACT, {9, 9, 9}, {200, 9, 9}},
      {"3-9", imgx::PALETTE_FIT::EXACT, {200, 200, 200}, {200, 200, 200}},
      {"0-8,200", imgx::PALETTE_FIT::EXACT, {9, 9, 9}, {9, 9, 9}},
      {"3,9,200", imgx::PALETTE_FIT::MISSING, {}, {}},
  };
  for (const auto& c : cases) {
    const imgx::ENTRIES allowed = *c.list ? ~entries(c.list) : imgx::all_entries();
    imgx::MATCHER m(repeated.pal6, allowed);
    const uint8_t nearest = plain_nearest(m.rgb8(), r, g, b, allowed);
    if (c.fit == imgx::PALETTE_FIT::EXACT) {
      EXPECT_EQ(nearest, c.without_former[0]) << c.list;
    }
    EXPECT_EQ(m.nearest(r, g, b), nearest) << c.list;
    for (const bool with : {false, true}) {
      Bytes fitted;
      EXPECT_EQ(imgx::fit_palette(image, repeated.pal6, with ? former.data() : nullptr, &fitted,
                                  nullptr, allowed),
                c.fit)
          << c.list;
      Bytes matched = imgx::match_image(m, image, false);
      imgx::prefer_former(image, repeated.pal6, with ? former.data() : nullptr, &matched, allowed);
      const Bytes want = c.fit == imgx::PALETTE_FIT::EXACT
                             ? (with ? c.with_former : c.without_former)
                             : Bytes(3, nearest);
      if (c.fit == imgx::PALETTE_FIT::EXACT) {
        EXPECT_EQ(fitted, want) << c.list << " fit " << with;
      }
      EXPECT_EQ(matched, want) << c.list << " matched " << with;
    }
  }
}

// Index 0 is the game's transparent colour: a transparent pixel becomes 0 though 0 may not be
// matched to, and an opaque pixel of 0's colour goes elsewhere.
TEST(AllowedEntries, TransparentPixelsStayZeroWhereZeroIsNotAllowed) {
  uint8_t pal6[768];
  for (int k = 0; k < 256; ++k) pal6[3 * k] = pal6[3 * k + 1] = pal6[3 * k + 2] = k / 4 & 63;
  const imgx::ENTRIES allowed = ~entries("0");
  imgx::MATCHER m(pal6, allowed);
  const imgx::PNG_IMAGE rgba = truecolour({0, 0, 0, 0, 0, 0, 0, 255, 200, 9, 9, 100});
  imgx::PNG_IMAGE indexed;
  indexed.indexed = true;
  indexed.width = 3;
  indexed.height = 1;
  indexed.colours = 3;
  indexed.pixels = {0, 1, 2};
  const uint8_t colours[9] = {0, 0, 0, 0, 0, 0, 200, 9, 9};
  std::memcpy(indexed.palette, colours, 9);
  indexed.alpha[0] = indexed.alpha[2] = 0;
  for (const bool dither : {false, true}) {
    EXPECT_EQ(imgx::match_image(m, rgba, dither), (Bytes{0, 1, 0})) << dither;
    EXPECT_EQ(imgx::match_image(m, indexed, dither), (Bytes{0, 1, 0})) << dither;
  }
}

// An image of the palette itself keeps its indices, those not allowed too: nothing is matched.
// With no entry allowed the matcher still answers (from all of them) and a fit finds every colour
// missing; neither fails.
TEST(AllowedEntries, AnImageOfThePaletteKeepsItsIndicesAndNoneAllowedFailsNothing) {
  imgx::PNG_IMAGE image;
  image.indexed = true;
  image.width = 4;
  image.height = 1;
  image.colours = 256;
  image.pixels = {3, 230, 0, 255};
  imgx::palette_to8(repeated.pal6, image.palette);
  Bytes out;
  EXPECT_EQ(imgx::fit_palette(image, repeated.pal6, nullptr, &out, nullptr, ~entries("224-255")),
            imgx::PALETTE_FIT::SAME);
  EXPECT_EQ(out, image.pixels);

  const imgx::ENTRIES none;
  imgx::MATCHER m(repeated.pal6, none);
  imgx::MATCHER all(repeated.pal6);
  EXPECT_EQ(m.nearest(10, 200, 30), all.nearest(10, 200, 30));
  image.colours = 255;  // no longer the whole palette: taken colour by colour
  int missing = 0;
  EXPECT_EQ(imgx::fit_palette(image, repeated.pal6, nullptr, &out, &missing, none),
            imgx::PALETTE_FIT::MISSING);
  EXPECT_EQ(missing, 4);
  EXPECT_EQ(out, Bytes(4, 0));
}

TEST(ParseEntries, GoodListsAndTheReasonsForBadOnes) {
  const struct {
    const char* text;
    const char* entries;  // the entries named, by index ranges of a plain reading; null: refused
    const char* reason;   // a part of the reason
  } cases[] = {
      {"0", "0", nullptr},
      {"255", "255", nullptr},
      {"0,224-255", "0,224-255", nullptr},
      {"7-7", "7", nullptr},
      {"5,3,5,1-4", "1-5", nullptr},
      {"0-255", "0-255", nullptr},
      {"007", "7", nullptr},
      {"", nullptr, "empty list"},
      {",", nullptr, "empty item"},
      {"1,,2", nullptr, "empty item"},
      {"1,", nullptr, "empty item"},
      {",1", nullptr, "empty item"},
      {"256", nullptr, "'256' is no palette entry (0 to 255)"},
      {"0-300", nullptr, "'300' is no palette entry"},
      {"99999999999999999999", nullptr, "is no palette entry"},
      {"255-224", nullptr, "runs backwards (give 224-255)"},
      {"-5", nullptr, "neither an entry nor a range"},
      {"5-", nullptr, "neither an entry nor a range"},
      {"1-2-3", nullptr, "neither an entry nor a range"},
      {"+5", nullptr, "neither an entry nor a range"},
      {" 5", nullptr, "neither an entry nor a range"},
      {"0, 224-255", nullptr, "' 224-255'"},
      {"0x10", nullptr, "neither an entry nor a range"},
      {"a-b", nullptr, "neither an entry nor a range"},
      {"1;2", nullptr, "neither an entry nor a range"},
      {"1\x1b[2J", nullptr, "'1?[2J'"},  // shown without the escape it holds
  };
  for (const auto& c : cases) {
    imgx::ENTRIES got;
    got.set(200);  // replaced on success, untouched on failure
    std::string error;
    const bool ok = imgx::parse_entries(c.text, &got, &error);
    EXPECT_EQ(ok, c.entries != nullptr) << "'" << c.text << "': " << error;
    if (c.entries != nullptr) {
      imgx::ENTRIES want;
      int a = -1, b = -1;
      for (const char* at = c.entries; *at != 0;) {
        char* end = nullptr;
        a = b = static_cast<int>(std::strtol(at, &end, 10));
        if (*end == '-') b = static_cast<int>(std::strtol(end + 1, &end, 10));
        for (int k = a; k <= b; ++k) want.set(static_cast<size_t>(k));
        at = *end == ',' ? end + 1 : end;
      }
      EXPECT_EQ(got, want) << c.text;
    } else {
      EXPECT_NE(error.find(c.reason), std::string::npos) << "'" << c.text << "': " << error;
      EXPECT_EQ(got.count(), 1u) << c.text;
    }
  }
}

}  // namespace
