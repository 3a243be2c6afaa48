// What the host window adds around the canvas: the wheel scrolls and zooms, F11 and Alt+Enter
// switch full screen, and the title names the pixel under the pointer, at most ten times a second.
#include "editor_fixture.h"
#include "editor_session.h"
#include "host.h"
#include "tools.h"

using namespace editor_test;
namespace key = machine::key;

namespace {

// Input queued on sb is played while the editor runs: a test queues it first, lets run() or a
// blocking dialog play it, and checks the result afterwards.
class Host : public EditorSession {
 protected:
  // Leaves the loop a moment after the last input: the title follows at its own pace.
  void run() {
    sb->wait(300).call([] {});
    while (!sb->finished()) loop_turn();
    for (int i = 0; i < 3; ++i) loop_turn();
  }
  QOR_PICTURE* add_picture(int w, int h) {
    // release() hands the raw pointer to the picture set. The formula lets a test work out a
    // pixel's colour from its place: column 204, row 105 gives 519 % 250 = 19.
    auto* pic = make_picture(w, h, [](int c, int r) { return (c + 3 * r) % 250; }).release();
    pictures.pics[pictures.num_pics++] = pic;
    redraw_all = TRUE;
    return pic;
  }
};

TEST_F(Host, TheWheelOverTheCanvasScrollsAsTheArrowKeysDo) {
  add_picture(200, 150);  // a tenth and a pixel: 21 columns, 16 rows
  struct Case {
    int notches;
    uint16_t modifier;  // 0, Shift (sideways) or Ctrl (zoom)
    int start_x, start_y, want_x, want_y;
  };
  // Without Shift a notch moves 16 rows, with it 21 columns, and positive notches go back towards
  // 0: from row 40 two notches lead to 40 - 32 = 8, while one from row 10 stops at 0. Twenty
  // notches down would reach 320 but stop at 150 - 2 = 148; sideways, 420 stops at 200 - 2 = 198.
  const Case cases[] = {
      {-1, 0, 0, 0, 0, 16},
      {-3, 0, 0, 0, 0, 48},
      {2, 0, 0, 40, 0, 8},
      {1, 0, 0, 10, 0, 0},
      {-20, 0, 0, 0, 0, 148},  // held at height - 2
      {-1, key::kLeftShift, 0, 0, 21, 0},
      {1, key::kLeftShift, 30, 0, 9, 0},
      {-20, key::kLeftShift, 0, 0, 198, 0},
  };
  for (const Case& c : cases) {
    START_X = c.start_x;
    START_Y = c.start_y;
    loop_turn();
    sb->move(100, 100).wait(50);
    if (c.modifier) sb->key_down(c.modifier).wait(30);
    sb->wheel(c.notches);
    if (c.modifier) sb->key_up(c.modifier).wait(30);
    run();
    EXPECT_EQ(START_X, c.want_x) << c.notches << " notches";
    EXPECT_EQ(START_Y, c.want_y) << c.notches << " notches";
    EXPECT_EQ(BOX_SIZE, 1);
  }
  // Beside the canvas the wheel does nothing.
  START_X = START_Y = 0;
  sb->move(300, 100).wait(50).wheel(-2);
  run();
  EXPECT_EQ(START_Y, 0);
}

// Ctrl+wheel keeps the pixel under the pointer where it is, as far as the view held for the picture
// allows: it never starts before the picture, nor leaves canvas empty that the picture could fill
// (beside a small picture the whole picture stays in view).
TEST_F(Host, CtrlWheelZoomsAboutThePixelUnderThePointerHoldingTheView) {
  struct Case {
    int w, h, box, gap, start_x, start_y, notches, mx, my;
    int want_box, want_x, want_y;
    bool kept;  // the pixel under the pointer stays under it
  };
  const Case cases[] = {
      {200, 150, 3, 1, 60, 40, -1, 150, 90, 2, 48, 34, true},
      {200, 150, 4, 1, 60, 40, 1, 220, 170, 5, 68, 45, true},
      {200, 150, 1, 0, 60, 40, 4, 100, 100, 5, 136, 109, true},
      {200, 150, 5, 0, 60, 40, 1, 100, 100, 5, 60, 40, true},  // no closer than 500 %
      // The picture's right and bottom edges held at the canvas's: 119 x 87 squares at 200 %.
      {200, 150, 1, 0, 60, 40, 1, 105, 64, 2, 81, 63, false},
      {200, 150, 2, 0, 60, 40, -5, 60, 40, 1, 0, 0, false},  // it fits whole at 100 %
      // Beside a 64 x 40 picture: all of it stays in view, its last pixels at the canvas's edge.
      {64, 40, 2, 0, 0, 0, 3, 200, 150, 5, 17, 6, false},
      {64, 40, 5, 0, 17, 6, -1, 240, 180, 4, 5, 0, false},
      {64, 40, 5, 0, 17, 6, -2, 240, 180, 3, 0, 0, false},
  };
  for (const Case& c : cases) {
    pictures.destroy();
    QOR_PICTURE* pic = add_picture(c.w, c.h);
    BOX_SIZE = c.box;
    GAP_SIZE = c.gap;
    START_X = c.start_x;
    START_Y = c.start_y;
    redraw_all = TRUE;
    loop_turn();
    const int p = c.box + c.gap;
    const int col = (c.mx - 5) / p + START_X, row = (c.my - 14) / p + START_Y;
    sb->move(c.mx, c.my)
        .wait(50)
        .key_down(key::kLeftCtrl)
        .wait(30)
        .wheel(c.notches)
        .key_up(key::kLeftCtrl);
    run();
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << ", box " << c.box << " gap " << c.gap
                                    << ", " << c.notches << " notches");
    EXPECT_EQ(BOX_SIZE, c.want_box);
    EXPECT_EQ(START_X, c.want_x);
    EXPECT_EQ(START_Y, c.want_y);
    const int q = BOX_SIZE + GAP_SIZE;
    EXPECT_EQ((c.mx - 5) / q + START_X == col && (c.my - 14) / q + START_Y == row, c.kept)
        << "the pixel under the pointer stays there";
    if (c.kept && (c.mx - 5) % q < BOX_SIZE && (c.my - 14) % q < BOX_SIZE) {  // not in a gap
      EXPECT_EQ(screen()[c.my * 360 + c.mx], at(*pic, col, row)) << "and is shown there";
    }
  }
}

// + and - (the = key with or without Shift, the keypad's) zoom one step as the zoom buttons do:
// the middle of the view (the pixel at the canvas's centre, or the middle of a picture smaller
// than the canvas) goes to the canvas's centre, and the view is held so that as much of the
// picture as fits is shown. A step in and one out give the view back.
TEST_F(Host, PlusAndMinusZoomAboutTheMiddleOfTheView) {
  constexpr uint16_t EQUALS = 0x0D, MINUS = 0x0C, PAD_PLUS = 0x4E, PAD_MINUS = 0x4A;
  struct Case {
    int w, h, box, start_x, start_y;
    uint16_t code;
    bool shift;
    int want_box, want_x, want_y;
  };
  const Case cases[] = {
      {320, 200, 1, 0, 0, EQUALS, true, 2, 59, 43},  // +
      {320, 200, 1, 0, 0, EQUALS, false, 2, 59, 43},
      {320, 200, 1, 0, 0, PAD_PLUS, false, 2, 59, 43},
      {320, 200, 2, 59, 43, MINUS, false, 1, 0, 0},
      {320, 200, 3, 100, 100, PAD_MINUS, false, 2, 80, 85},
      {320, 200, 1, 200, 100, EQUALS, true, 2, 201, 107},  // held at the right edge
      {64, 40, 2, 0, 0, EQUALS, true, 3, 0, 0},            // the whole picture still fits
      {64, 40, 3, 0, 0, EQUALS, true, 4, 3, 0},            // about its middle
      {64, 40, 4, 3, 0, PAD_PLUS, false, 5, 9, 3},
      {64, 40, 5, 9, 3, EQUALS, true, 5, 9, 3},  // no closer than 500 %
      {64, 40, 1, 0, 0, MINUS, false, 1, 0, 0},  // nor further than 100 %
  };
  for (const Case& c : cases) {
    pictures.destroy();
    add_picture(c.w, c.h);
    BOX_SIZE = c.box;
    START_X = c.start_x;
    START_Y = c.start_y;
    loop_turn();
    if (c.shift)
      sb->key_with(key::kLeftShift, c.code);
    else
      sb->key(c.code);
    run();
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " at " << c.box << ", key " << c.code
                                    << (c.shift ? " with Shift" : ""));
    EXPECT_EQ(BOX_SIZE, c.want_box);
    EXPECT_EQ(START_X, c.want_x);
    EXPECT_EQ(START_Y, c.want_y);
  }
}

TEST_F(Host, F11AndAltEnterSwitchFullScreen) {
  loop_turn();
  sb->key(key::kF11);
  run();
  EXPECT_TRUE(host::fullscreen());
  sb->key_with(key::kLeftAlt, key::kEnter);
  run();
  EXPECT_FALSE(host::fullscreen());
  sb->key_with(key::kLeftAlt, key::kPadEnter);
  run();
  EXPECT_TRUE(host::fullscreen());
  sb->key(key::kEnter);
  run();
  EXPECT_TRUE(host::fullscreen()) << "Enter alone does nothing";
  // The last switch left full screen on; it is turned off so that the next test does not start in
  // it.
  host::set_fullscreen(false);
}

TEST_F(Host, TheTitleNamesThePixelUnderThePointer) {
  QOR_PICTURE* pic = add_picture(30, 20);
  pic->data[4 * 30 + 12] = 200;
  BOX_SIZE = 3;
  GAP_SIZE = 1;
  START_X = 2;
  loop_turn();
  sb->move(5 + 10 * 4 + 1, 14 + 4 * 4 + 2).wait(300);  // column 12, row 4
  run();
  EXPECT_STREQ(host::title(), "QorPicG - offsets 0, 0 - 12,4 = 200");
  sb->move(200, 150).wait(300);  // the canvas beyond the picture
  run();
  EXPECT_STREQ(host::title(), "QorPicG - offsets 0, 0");
  sb->move(8, 16).wait(300);
  run();
  EXPECT_STREQ(host::title(), "QorPicG - offsets 0, 0 - 2,0 = 2");
  sb->move(300, 16).wait(300);  // off the canvas
  run();
  EXPECT_STREQ(host::title(), "QorPicG - offsets 0, 0");
}

TEST_F(Host, TheTitleChangesAtMostTenTimesASecond) {
  add_picture(240, 150);
  loop_turn();
  const size_t before = sb->titles().size();
  for (int i = 0; i < 200; ++i) sb->move(10 + i, 20 + i / 2).wait(10);  // a new pixel every 10 ms
  sb->wait(200);
  run();
  const size_t set = sb->titles().size() - before;
  EXPECT_GE(set, 10u) << "the title follows the pointer";
  EXPECT_LE(set, 22u) << "2 s of movement: at most ten titles a second, and the last";
  EXPECT_STREQ(host::title(), "QorPicG - offsets 0, 0 - 204,105 = 19");
}

}  // namespace

namespace {

TEST_F(Host, TheWheelScrollsTheHelpTextByLines) {
  Bytes top, down, back;
  // The whole script is queued before help_text() is called, as that call keeps control until the
  // Esc closes the text. The lambdas fill the locals meanwhile.
  sb->wait(300).call([&] { top = screen(); });
  sb->move(150, 120).wait(50).wheel(-1).wait(200).call([&] { down = screen(); });
  // One notch went three lines down; five back would go fifteen up, so the text has to stop at its
  // top.
  sb->wheel(5).wait(200).call([&] { back = screen(); });
  sb->key(key::kEsc);
  help_text();
  const char* first = "QorPicG - a paint program for the game's pictures";
  const char* fourth = "QorPicG edits the picture files of the game pixel by pixel in";
  EXPECT_TRUE(shows_text(top, first, 80));
  EXPECT_FALSE(shows_text(down, first, 80)) << "three lines further down";
  EXPECT_TRUE(shows_text(down, fourth, 80));
  EXPECT_EQ(back, top) << "and back to the top, no further";
}

TEST_F(Host, TheWheelScrollsAListBoxOverIt) {
  for (int i = 0; i < 30; ++i) write_file("f" + std::to_string(10 + i) + ".img", entry(2, 2, 1));
  // The file list's rows (the name field's cursor blinks elsewhere).
  auto rows = [] {
    Bytes b;
    for (int y = 102; y < 184; ++y)
      for (int x = 97; x < 162; ++x) b.push_back(machine::visible_page()[y * 360 + x]);
    return b;
  };
  Bytes before, scrolled, beside, back;
  sb->wait(300).call([&] { before = rows(); });
  sb->move(120, 130).wait(50).wheel(-3).wait(200).call([&] { scrolled = rows(); });
  sb->move(300, 200).wait(50).wheel(3).wait(200).call([&] { beside = rows(); });
  sb->move(120, 130).wait(50).wheel(3).wait(200).call([&] { back = rows(); });
  sb->key(key::kEsc);
  char name[81] = "temp.img";
  do_file_list(name, "*.img", "Load", "Load Pic");
  EXPECT_NE(scrolled, before);
  EXPECT_EQ(beside, scrolled) << "the wheel beside the list does nothing";
  EXPECT_EQ(back, before);
}

}  // namespace
