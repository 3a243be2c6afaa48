// Toolkit set-up: text, mouse, the shared windows and buttons, text measures, x_rect, and the two
// small input helpers.
#include <algorithm>
#include <cstring>

#include "gui.h"
#include "gutil.h"
#include "gutil_fixture.h"
#include "xlib.h"

namespace {

using SetupTest = GutilTest;

// Missing tiles do not stop the windows from getting their places, sizes, colours and buttons.
// Only window_init stays FALSE, and the later call with the tiles present completes the set-up.
TEST_F(SetupTest, WindowsWithoutTilesAreSizedButNotMarkedDone) {
  reset_shared();
  init_windows(TRUE);  // before any resource table: all four indices -1
  const std::string log = log_text();
  EXPECT_NE(log.find("Couldn't Initialize the Default Windows, Window tiles not loaded!"),
            std::string::npos);
  EXPECT_NE(log.find("   init_windows() - C=-1, H=-1, V=-1, M=-1"), std::string::npos);
  EXPECT_FALSE(window_init);

  // The windows are centred on the 360 x 240 screen: (360 - 200) / 2 = 80 and (240 - 100) / 2 =
  // 70. For the error window (240 - 75) / 2 is cut to 82. The ok and error windows share one
  // button array.
  const struct {
    const char* name;
    WINDOW_TYPE& w;
    int x, y, width, height;
    BUTTON_ARRAY* buttons;
    int bord_color;
  } cases[] = {
      {"choice", choice_window, 80, 70, 200, 100, &yes_buttons, 106},
      {"ok", ok_window, 80, 70, 200, 100, &ok_button, 106},
      {"error", error_window, 130, 82, 100, 75, &ok_button, 244},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.w.x, c.x);
    EXPECT_EQ(c.w.y, c.y);
    EXPECT_EQ(c.w.width, c.width);
    EXPECT_EQ(c.w.height, c.height);
    EXPECT_EQ(c.w.buttons, c.buttons);
    EXPECT_EQ(c.w.bord_color, c.bord_color);
    EXPECT_EQ(c.w.corner, nullptr);
  }
  EXPECT_EQ(error_window.text_color, 80);
  EXPECT_EQ(error_window.bg_color, 87);
  EXPECT_EQ(error_window.bord_text_color, 226);

  // Once the tiles are there, a later call succeeds; the error window stays plain.
  lend_window_tiles();
  init_windows(TRUE);
  EXPECT_TRUE(window_init);
  for (WINDOW_TYPE* w : {&choice_window, &ok_window}) {
    EXPECT_EQ(w->corner, misc_pics.pics[Window_Corner_Index]);
    EXPECT_EQ(w->horizontal, misc_pics.pics[Window_Horiz_Index]);
    EXPECT_EQ(w->vertical, misc_pics.pics[Window_Vert_Index]);
    EXPECT_EQ(w->middle, misc_pics.pics[Window_Middle_Index]);
  }
  // The error window gets no tiles even when they are loaded, so it does not depend on any
  // picture.
  EXPECT_EQ(error_window.corner, nullptr);
}

// Here the index is valid but the slot behind it is null, unlike the test above, where the indices
// themselves are -1. One missing picture of the four is enough to leave the frame untiled.
TEST_F(SetupTest, AnEmptyTileSlotCountsAsMissing) {
  reset_shared();
  lend_window_tiles();
  PIC_TYPE* vert = misc_pics.pics[Window_Vert_Index];
  misc_pics.pics[Window_Vert_Index] = nullptr;
  init_windows(TRUE);
  // The borrowed picture goes back into its slot before anything is checked, so the table is whole
  // again whatever the checks find.
  misc_pics.pics[Window_Vert_Index] = vert;
  EXPECT_FALSE(window_init);
  EXPECT_EQ(choice_window.corner, nullptr) << "a tiled frame needs all four pictures";
}

// A tiled request without a tile makes no buttons and leaves button_init FALSE, so the plain
// request can still succeed. Repeating that one must not add buttons: the counts stay at 1 and 2.
TEST_F(SetupTest, ButtonsAreMadeOnce) {
  reset_shared();
  init_buttons(TRUE);  // no button tile yet
  EXPECT_NE(
      log_text().find("Failed to initialize Buttons, Button_Tile not loaded!,  init_buttons()"),
      std::string::npos);
  EXPECT_FALSE(button_init);
  EXPECT_EQ(ok_button.live_count(), 0);

  init_buttons(FALSE);
  EXPECT_TRUE(button_init);
  init_buttons(FALSE);
  // The counts are asserted, not just expected, because the table below reads these array slots.
  ASSERT_EQ(ok_button.live_count(), 1);
  ASSERT_EQ(yes_buttons.live_count(), 2);
  const struct {
    BUTTON_TYPE* b;
    const char* label;
    int x;
  } cases[] = {
      {ok_button.buttons[0], "Ok", 166},
      {yes_buttons.buttons[0], "Yes", 140},
      {yes_buttons.buttons[1], "No", 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_STREQ(c.b->text, c.label);
    EXPECT_EQ(c.b->x, c.x);
    EXPECT_EQ(c.b->y, 150);
    EXPECT_EQ(c.b->width, 28);
    EXPECT_EQ(c.b->height, 16);
    EXPECT_EQ(c.b->pic, nullptr);
    EXPECT_EQ(c.b->bg_color, 89);
    EXPECT_EQ(c.b->text_color, 224);
  }
}

TEST_F(SetupTest, TiledButtonsUseTheButtonTile) {
  reset_shared();
  lend_button_tile();
  init_buttons(TRUE);
  ASSERT_EQ(yes_buttons.live_count(), 2);
  EXPECT_EQ(yes_buttons.buttons[1]->pic, misc_pics.pics[Button_Tile_Index]);
  EXPECT_TRUE(yes_buttons.buttons[1]->tile);
}

TEST_F(SetupTest, TextFontAndMouse) {
  EXPECT_TRUE(init_text(nullptr));
  const int builtin = x_get_char_width('W');
  unsigned char font[4 + 256 * 2] = {0, 0, 1, 3};  // fixed width 3, one row per glyph
  EXPECT_TRUE(init_text(font));
  EXPECT_EQ(x_get_char_width('W'), 3);
  EXPECT_NE(builtin, 3);

  // Two header bytes, then 64 pixels: a width of 2 in units of four pixels and a height of 8 give
  // the 8 x 8 cursor.
  unsigned char cursor[2 + 64] = {2, 8};
  init_mouse_cursor(nullptr);
  EXPECT_NE(log_text().find("NULL cursor pointer passed, init_mouse_cursor()"), std::string::npos);
  EXPECT_NE(MouseDefPtr, cursor);
  // Only the low byte of the colour is kept: 0x10F becomes 0x0F, which is 15.
  EXPECT_TRUE(init_mouse(0x10F, cursor));
  EXPECT_EQ(MouseDefPtr, cursor);
  EXPECT_EQ(MouseColor, 15);
  // The whole 8 x 8 cursor stays on the screen.
  const uint32_t t0 = sb.cursor();
  sb.move(359, 239).wait(10).move(0, 0).wait(10);
  // Stops inside the first 10 ms wait, after the move to the far corner but before the one to (0,
  // 0). The position is held to 359 - 8 = 351 and 239 - 8 = 231, and at the other end to 1.
  sb.run_until(t0 + 5);
  EXPECT_EQ(MouseX, 351);
  EXPECT_EQ(MouseY, 231);
  sb.run_until(t0 + 15);
  EXPECT_EQ(MouseX, 1);
  EXPECT_EQ(MouseY, 1);
  // The cursor is a local array, so the global pointer has to leave it before the test returns.
  MouseDefPtr = PBMMouseDef;
  x_set_font(2);
}

TEST(TextMeasure, WidthsAndHeights) {
  // The built-in font is fixed-width: every character, "\n" included, has the same advance.
  x_text_init();
  x_set_font(1);
  const int w = x_get_char_width('a');
  // Height is 10 for each line, and a closing "\n" opens one more: "abc\nd\n" has three lines and
  // gives 30. An empty string still counts as one line, but null gives 0. x_strlen adds up all
  // characters, while x_window_strlen takes the widest line.
  const struct {
    const char* s;
    int strlen, window_strlen, strhgt;
  } cases[] = {
      {nullptr, 0, 0, 0},
      {"", 0, 0, 10},
      {"abc", 3 * w, 3 * w, 10},
      {"a\nbcd", 5 * w, 3 * w, 20},  // the second line is the widest
      {"abc\nd\n", 6 * w, 3 * w, 30},
      {"\n\n", 2 * w, 0, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.s ? c.s : "(null)");
    EXPECT_EQ(x_strlen(c.s), c.strlen);
    EXPECT_EQ(x_window_strlen(c.s), c.window_strlen);
    EXPECT_EQ(x_window_strhgt(c.s), c.strhgt);
  }
}

TEST_F(SetupTest, MeasuresFollowTheCurrentFont) {
  // The test font: a 5, i 2, W 7, blank and "\n" 3.
  EXPECT_EQ(x_strlen("ai W"), 5 + 2 + 3 + 7);
  // "WW" is 7 + 7 = 14 wide and "ai" 5 + 2 = 7, so the result is 14 whichever line comes first.
  EXPECT_EQ(x_window_strlen("WW\nai"), 14);
  EXPECT_EQ(x_window_strlen("ai\nWW"), 14);
  EXPECT_EQ(x_strlen("ai\nWW"), 5 + 2 + 3 + 14);
}

TEST_F(SetupTest, RectOutlineOnOnePage) {
  // A single pixel, an ordinary rectangle, and one whose x ends are swapped. They lie far enough
  // apart that the margin checked around each holds nothing of the others.
  const struct { int x, y, x1, y1; } cases[] = {{10, 10, 10, 10}, {20, 30, 24, 33}, {50, 5, 40, 9}};
  for (const auto& c : cases) {
    x_rect(c.x, c.y, c.x1, c.y1, VisiblePageOffs, 7);
    const int l = std::min(c.x, c.x1), r = std::max(c.x, c.x1);
    const int t = std::min(c.y, c.y1), b = std::max(c.y, c.y1);
    // Looks one pixel beyond the rectangle on each side, so a line drawn too long is caught as
    // well as a filled inside.
    for (int y = t - 1; y <= b + 1; ++y)
      for (int x = l - 1; x <= r + 1; ++x) {
        const bool inside = x >= l && x <= r && y >= t && y <= b;
        const bool edge = inside && (x == l || x == r || y == t || y == b);
        ASSERT_EQ(sb.pixel(x, y), edge ? 7 : 0) << "(" << x << "," << y << ") of rect " << c.x;
        ASSERT_EQ(sb.pixel(x, y, HiddenPageOffs), 0);
      }
  }
}

TEST_F(SetupTest, BlinkAndClearMouseEvents) {
  // The starting state is read and not assumed, and the second call brings it back.
  const boolean before = cursor_visible;
  blinking_cursor();
  EXPECT_NE(cursor_visible, before);
  blinking_cursor();
  EXPECT_EQ(cursor_visible, before);

  sb.click(50, 50).click(60, 60, 1);
  // Delivers all the scheduled clicks first. Otherwise the queues would be empty before the call
  // and the checks would prove nothing.
  sb.run_until(sb.cursor());
  clear_mouse_events();
  EXPECT_EQ(x_get_mouse_event(0), 0);
  EXPECT_EQ(x_get_mouse_event(1), 0);
}

}  // namespace
