// The question asked before an image made elsewhere takes the game palette's colours: its text in
// the toolkit's yes/no window, and the two answers; an image of the game's colours in another
// order comes back exactly, equal colours to the index the replaced picture had.
#include "commands_image.h"

#include <cstring>

#include "editor_session.h"
#include "imgx.h"

using namespace editor_test;

namespace {

class MatchQuestion : public EditorSession {};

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

}  // namespace
