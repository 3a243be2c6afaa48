// Turns of the event loop on the script backend: the edit bar's own buttons as a person clicks
// them.
#include "editor_session.h"
#include "gui.h"

using namespace editor_test;

namespace {

class Loop : public EditorSession {
 protected:
  // Runs the loop until the script has been played, and a few turns more for its last input.
  void run() {
    while (!sb->finished()) loop_turn();
    for (int i = 0; i < 3; ++i) loop_turn();
  }
  // A person rests the pointer on a button before clicking it.
  void click_button(int x, int y) { sb->move(x, y).wait(100).click(x, y).wait(100); }

  QOR_PICTURE* add_picture(int w, int h, uint8_t c) {
    auto* pic = new QOR_PICTURE;
    pic->width = static_cast<uint16_t>(w);
    pic->height = static_cast<uint16_t>(h);
    pic->image_size = static_cast<uint16_t>(w * h);
    pic->data = create_ptr(w * h + 1, static_cast<unsigned char*>(nullptr));
    std::memset(pic->data, c, static_cast<size_t>(w * h));
    pictures.pics[pictures.num_pics++] = pic;
    redraw_all = TRUE;
    return pic;
  }
};

TEST_F(Loop, TheGapSwitchLabelTellsTheState) {
  add_picture(10, 10, 5);
  loop_turn();
  EXPECT_TRUE(shows_text(screen(), "NoGap", 224));
  click_button(270, 136);
  run();
  EXPECT_EQ(GAP_SIZE, 1);
  EXPECT_FALSE(shows_text(screen(), "NoGap", 224));
  EXPECT_TRUE(shows_text(screen(), "Gap", 224));
  EXPECT_EQ(machine::visible_page()[14 * 360 + 8], 0) << "the canvas shows the gaps";
  click_button(270, 136);
  run();
  EXPECT_EQ(GAP_SIZE, 0);
  EXPECT_TRUE(shows_text(screen(), "NoGap", 224));
}

// The full redraw draws the screen once and copies it: beside the canvas the two pages must be
// alike, or the next flip would show another screen.
TEST_F(Loop, TheFullRedrawLeavesBothPagesAlikeBesideTheCanvas) {
  add_picture(30, 20, 5);
  for (unsigned page : {VisiblePageOffs, HiddenPageOffs}) x_rect_fill(0, 0, 359, 239, page, 7);
  loop_turn();
  const uint8_t* shown = machine::visible_page();
  const uint8_t* other = machine::page_pixels(HiddenPageOffs);
  int differ = 0;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 360; ++x)
      if (!VIEW::CANVAS.holds(x, y) && shown[y * 360 + x] != other[y * 360 + x]) ++differ;
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(shown[14 * 360 + 5], 5) << "the picture is shown";
  EXPECT_TRUE(shows_text(screen(), "NoGap", 224));
}

TEST_F(Loop, RandScattersTheDrawingColourAndShowsIt) {
  QOR_PICTURE* pic = add_picture(40, 30, 3);
  color = 9;
  loop_turn();
  click_button(270, 122);
  run();
  int changed = 0, shown = 0;
  for (int i = 0; i < 1200; ++i) changed += pic->data[i] == 9;
  for (int r = 0; r < 30; ++r)
    for (int c = 0; c < 40; ++c) shown += machine::visible_page()[(14 + r) * 360 + 5 + c] == 9;
  EXPECT_GT(changed, 0);
  EXPECT_LE(changed, 1201 / 8);
  EXPECT_EQ(shown, changed);
}

TEST_F(Loop, TheStatusAreaShowsNamesPictureColourAndSize) {
  loop_turn();
  for (const char* line : {"temp.img", "qorpicg.pal", "Pic  1 of  0", "Color=0", "0 x 0"})
    EXPECT_TRUE(shows_text(screen(), line, 80)) << line;
  add_picture(10, 10, 1);
  add_picture(12, 8, 2);
  add_picture(3, 3, 3);
  current_pic = 1;
  color = 45;
  std::strcpy(pic_filename, "wall.cif");
  loop_turn();
  for (const char* line : {"wall.cif", "Pic  2 of  3", "Color=45", "12 x 8"})
    EXPECT_TRUE(shows_text(screen(), line, 80)) << line;
  EXPECT_FALSE(shows_text(screen(), "temp.img", 80)) << "the old name is gone";
}

}  // namespace
