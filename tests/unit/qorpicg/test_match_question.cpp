// The question asked before an image made elsewhere takes the game palette's colours: its text in
// the toolkit's yes/no window, and the two answers; an image of the game's colours in another
// order comes back exactly, equal colours to the index the replaced picture had.
#include "commands_image.h"

#include <algorithm>
#include <cstring>

#include "../imgx/plain_nearest.h"
#include "editor_session.h"
#include "imgx.h"
#include "palette_marks.h"

using namespace editor_test;

namespace {

class MatchQuestion : public EditorSession {
 protected:
  void TearDown() override {
    std::fill(colour_not_for_matching, colour_not_for_matching + 256, false);
    EditorSession::TearDown();
  }
};

// A 2 x 1 indexed image whose palette is the game palette with colour 1 made white.
imgx::PNG_IMAGE other_palette_image() {
  imgx::PNG_IMAGE image;
  image.width = 2;
  image.height = 1;
  image.indexed = true;
  image.colours = 256;
  image.pixels = {1, 2};
  imgx::palette_to8(pal, image.palette);
  image.palette[3] = image.palette[4] = image.palette[5] = 255;
  return image;
}

TEST_F(MatchQuestion, AsksInTheYesNoWindowAndKeepsTheIndicesOnNo) {
  for (const bool yes : {false, true}) {
    imgx::PNG_IMAGE image = other_palette_image();
    Bytes shown;
    sb->wait(300);
    capture(&shown);
    sb->wait(100).key(yes ? 0x15 : 0x31);  // Y or N
    to_game_colours(&image, "Import PCX");
    delay(300);
    ASSERT_FALSE(shown.empty());
    // The window adds its own " [Y/N]?", as to the exit question.
    EXPECT_TRUE(shows_text(shown, "Match the colours to the game palette [Y/N]?", 80));
    EXPECT_EQ(image.pixels[0] == 1, !yes) << (yes ? "Yes matches" : "No keeps the index");
    EXPECT_EQ(image.pixels[1], 2);
  }
}

// The game palette with colour 5 also at 200; a 4 x 1 image of game colours whose palette another
// program reversed: entry k holds game colour 255 - k.
imgx::PNG_IMAGE reversed_image(const Bytes& game_indices) {
  std::memcpy(pal + 3 * 200, pal + 3 * 5, 3);
  imgx::PNG_IMAGE image;
  image.width = static_cast<int>(game_indices.size());
  image.height = 1;
  image.indexed = true;
  image.colours = 256;
  for (const uint8_t v : game_indices) image.pixels.push_back(static_cast<uint8_t>(255 - v));
  for (int k = 0; k < 256; ++k)
    for (int c = 0; c < 3; ++c) image.palette[3 * k + c] = imgx::to8(pal[3 * (255 - k) + c]);
  return image;
}

TEST_F(MatchQuestion, YesGivesGameColoursTheIndexTheReplacedPictureHad) {
  const Bytes before = {200, 7, 5, 9};
  const Bytes drawn = {200, 7, 5, 20};  // the last pixel now has colour 20
  const struct {
    const char* what;
    bool picture;  // the slot holds the picture that the image replaces
    bool yes;
    Bytes want;
  } cases[] = {{"replacing, Yes", true, true, {200, 7, 5, 20}},
               {"replacing, No", true, false, {55, 248, 250, 235}},
               {"into an empty set, Yes", false, true, {5, 7, 5, 20}}};
  for (const auto& c : cases) {
    pictures.destroy();
    current_pic = 0;
    if (c.picture) {
      QOR_PICTURE* pic = new QOR_PICTURE;
      pic->width = 4;
      pic->height = 1;
      pic->data = create_ptr(5, static_cast<unsigned char*>(nullptr));
      std::memcpy(pic->data, before.data(), 4);
      pictures.pics[0] = pic;
      pictures.num_pics = 1;
    }
    imgx::PNG_IMAGE image = reversed_image(drawn);
    sb->wait(300).key(c.yes ? 0x15 : 0x31);
    to_game_colours(&image, "Import PNG");
    delay(300);
    EXPECT_EQ(image.pixels, c.want) << c.what;
  }
}

// Entries marked Not for matching are never given: a truecolour image of the colours of entries
// 224 to 255 (and a little off them) takes the nearest of the others; a colour also at 200 takes
// 200 where 5 is marked, though the replaced picture had 5 there.
TEST_F(MatchQuestion, MatchingKeepsToTheEntriesNotMarkedNotForMatching) {
  std::memcpy(pal + 3 * 200, pal + 3 * 5, 3);
  std::fill(colour_not_for_matching + 224, colour_not_for_matching + 256, true);
  colour_not_for_matching[5] = true;
  imgx::ENTRIES allowed;
  for (size_t k = 0; k < 256; ++k) allowed[k] = !colour_not_for_matching[k];
  uint8_t rgb8[768];
  imgx::palette_to8(pal, rgb8);
  imgx::PNG_IMAGE image;
  image.width = 33;
  image.height = 1;
  for (int k = 224; k <= 256; ++k) {
    const int from = k == 256 ? 5 : k;
    for (int c = 0; c < 3; ++c)
      image.pixels.push_back(static_cast<uint8_t>(std::max(0, rgb8[3 * from + c] - (k % 3))));
    image.pixels.push_back(255);
  }
  QOR_PICTURE* pic = new QOR_PICTURE;
  pic->width = 33;
  pic->height = 1;
  pic->data = create_ptr(34, static_cast<unsigned char*>(nullptr));
  std::memset(pic->data, 5, 33);
  pictures.pics[0] = pic;
  pictures.num_pics = 1;
  const imgx::PNG_IMAGE given = image;
  ASSERT_TRUE(to_game_colours(&image, "Import PNG"));
  ASSERT_EQ(image.pixels.size(), 33u);
  EXPECT_EQ(image.pixels[32], 200);
  for (size_t k = 0; k < 33; ++k) {
    const uint8_t* p = given.pixels.data() + 4 * k;
    EXPECT_FALSE(colour_not_for_matching[image.pixels[k]]) << k;
    EXPECT_EQ(image.pixels[k], plain_nearest(rgb8, p[0], p[1], p[2], allowed)) << k;
  }
}

// With every entry marked there is nothing to match to: after Yes the error window says why, and
// the merge changes nothing. An image of the game palette needs no matching and comes in as it is.
TEST_F(MatchQuestion, EveryEntryMarkedRefusesTheMatchAndTheImport) {
  std::fill(colour_not_for_matching, colour_not_for_matching + 256, true);
  QOR_PICTURE* pic = new QOR_PICTURE;
  pic->width = 2;
  pic->height = 1;
  pic->data = create_ptr(3, static_cast<unsigned char*>(nullptr));
  pic->data[0] = pic->data[1] = 9;
  pictures.pics[0] = pic;
  pictures.num_pics = 1;
  std::string error;
  ASSERT_TRUE(imgx::write_png("other.png", other_palette_image(), &error)) << error;
  std::strcpy(pcx_filename, "other.png");
  Bytes shown;
  sb->wait(300).key(0x15).wait(300);
  capture(&shown);
  sb->wait(100).key(machine::key::kEsc);
  EXPECT_FALSE(merge_pcx_named());
  for (const char* line : {"Can't Match the Colours:", "Every Colour is Marked Not for Matching",
                           "in the Palette Editor."})
    EXPECT_TRUE(shows_text(shown, line, 80)) << line;
  EXPECT_EQ(Bytes(pictures.pics[0]->data, pictures.pics[0]->data + 2), (Bytes{9, 9}));

  imgx::PNG_IMAGE same = other_palette_image();
  imgx::palette_to8(pal, same.palette);
  same.pixels = {230, 0};
  EXPECT_TRUE(to_game_colours(&same, "Import PNG"));
  EXPECT_EQ(same.pixels, (Bytes{230, 0}));
}

}  // namespace
