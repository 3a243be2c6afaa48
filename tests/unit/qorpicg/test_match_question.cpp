// The question asked before an image made elsewhere takes the game palette's colours: its text in
// the toolkit's yes/no window, and the two answers.
#include "commands_image.h"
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

}  // namespace
