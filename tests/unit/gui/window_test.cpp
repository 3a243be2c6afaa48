// Windows: the saved background, text placement, the text bound, the line editor and sizing.
#include <cstring>
#include <string>

#include "genutil.h"
#include "gui.h"
#include "gui_fixture.h"
#include "gutil.h"
#include "xlib.h"

namespace {

// Draws windows on a scripted 360 x 240 screen and judges them by the pixels left on the visible
// page and by the window's own fields. The fixture measures where a glyph's ink begins, so that
// expected text positions do not depend on the font, and can give a window border tiles of known
// sizes. The line editor tests add two buttons and a window that last through a test. They queue
// keys and clicks before the editing call, because that call returns once the input is over.
class WindowTest : public GuiTest {
 protected:
  // Where a glyph's set pixels start relative to the point it is drawn at.
  BOX glyph_offset(const char* s) {
    // Cleared before the glyph is drawn so that find_color sees nothing else, and again afterwards
    // so that the probe cannot turn up in a later search.
    x_rect_fill(0, 0, 359, 239, VisiblePageOffs, 0);
    x_printf(100, 100, VisiblePageOffs, 80, "%s", s);
    BOX b = find_color(80, 90, 90, 359, 239);
    x_rect_fill(0, 0, 359, 239, VisiblePageOffs, 0);
    return BOX{b.left - 100, b.top - 100, b.right - 100, b.bottom - 100};
  }
  void give_tiles(WINDOW_TYPE& w) {
    w.corner = make_pic(8, 8, 120, 121);
    w.horizontal = make_pic(8, 8, 122, 123);
    // Wider than the other three tiles, so that text offsets show its part: half of 12 is what
    // moves the first column from 7 to 13 in a tiled window.
    w.vertical = make_pic(12, 8, 124, 125);
    w.middle = make_pic(8, 8, 126, 127);
  }
};

// A 50 wide window at x 13 covers columns 13 to 62, which are bytes 3 to 15 of a plane, so 13 are
// saved. At 320 x 200 the copy is 80 * 200 * 4 = 64000 bytes and stays in memory; at 360 x 200 it
// would be 72000, and the covered screen is expected on the hidden page instead.
TEST_F(WindowTest, EraseRestoresWhatTheWindowCovered) {
  struct Case {
    int x, y, w, h;
    bool twice;
    bool in_memory;
    int saved_cols;  // bytes per plane of the saved area
  } cases[] = {
      {13, 17, 50, 40, false, true, 13},  {13, 17, 50, 40, true, true, 13},
      {20, 20, 320, 200, true, true, 80}, {0, 20, 360, 200, false, false, 0},
      {0, 20, 360, 200, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.twice ? " twice" : ""));
    fill_pattern();
    const auto before = page(VisiblePageOffs);
    WINDOW_TYPE w(c.x, c.y, c.w, c.h, "Title", nullptr);
    w.draw();
    EXPECT_NE(page(VisiblePageOffs), before);
    // A second draw of a visible window must not save the window's own picture, or erase would
    // bring back the title and "Hi" instead of the pattern.
    if (c.twice) {
      w.printf("Hi");
      w.draw();
    }
    if (c.in_memory) {
      ASSERT_NE(w.bg_save, nullptr);
      EXPECT_EQ(w.bg_save[0], c.saved_cols);
      EXPECT_EQ(w.bg_save[1], c.h);
    } else {
      EXPECT_EQ(w.bg_save, nullptr);
      EXPECT_EQ(page_diff(page(HiddenPageOffs), before), "");
    }
    w.erase();
    EXPECT_EQ(page_diff(page(VisiblePageOffs), before), "");
    EXPECT_EQ(w.bg_save, nullptr);
    EXPECT_EQ(w.visible, FALSE);
  }
}

TEST_F(WindowTest, FirstLineLiesBelowTheTitle) {
  const BOX g = glyph_offset("H");
  struct Case {
    const char* name;
    bool tiled;
    int dy, dx;
  } cases[] = {{"plain", false, 27, 7}, {"tiled", true, 25, 7 + 12 / 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    x_rect_fill(0, 0, 359, 239, VisiblePageOffs, 0);
    WINDOW_TYPE w(40, 30, 200, 100, "Title", nullptr);
    if (c.tiled) give_tiles(w);
    w.draw();
    w.printf("H");
    const BOX b = find_color(w.text_color, w.x, w.y, w.x + w.width - 1, w.y + w.height - 1);
    // The measured offset turns the drawing point into the first inked pixel; in the plain window
    // that point is (40 + 7, 30 + 27) = (47, 57).
    EXPECT_EQ(b.top, w.y + c.dy + g.top);
    EXPECT_EQ(b.left, w.x + c.dx + g.left);
    // The shadow lies one pixel right and below in colour 2.
    EXPECT_EQ(sb.pixel(b.left + 1, b.bottom + 1), 2);
    w.erase();
  }
}

TEST_F(WindowTest, CentredTextCentresEachLine) {
  const BOX g = glyph_offset("H");
  WINDOW_TYPE w(40, 30, 200, 100, nullptr, nullptr);
  w.draw();
  w.printf_cent("HH\nHHHH");
  const int first = w.y + 27 + g.top;
  // Bands of ten rows keep the two searches apart, so l1 cannot pick up the wider second line.
  const BOX l1 = find_color(w.text_color, w.x, first, w.x + w.width - 1, first + 9);
  const BOX l2 = find_color(w.text_color, w.x, first + 10, w.x + w.width - 1, first + 19);
  EXPECT_EQ(l1.top, first);
  EXPECT_EQ(l2.top, first + 10);
  EXPECT_EQ(l1.left, w.x + (w.width - x_strlen("HH")) / 2 + g.left);
  EXPECT_EQ(l2.left, w.x + (w.width - x_strlen("HHHH")) / 2 + g.left);
  // The row starts at 17 and moves 10 for the "\n" and 10 for the end of the text, giving 37.
  EXPECT_EQ(w.print_y, 17 + 20);
}

// Every "\n" moves the text row down by 10, so the rows moved tell how much of a text was kept.
TEST_F(WindowTest, LongTextIsCutAtOneHundredCharacters) {
  struct Case {
    int newlines;
    int rows_moved;  // the line itself and the newlines kept
  } cases[] = {{99, 100}, {100, 101}, {101, 101}, {150, 101}, {5000, 101}};
  // With 100 newlines nothing is cut and the row moves 101 times, once more than the newlines
  // because the text's end also moves it. From 101 newlines on, 100 are kept and the count stays
  // at 101.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.newlines);
    WINDOW_TYPE w(40, 30, 200, 100, "T", nullptr);
    w.draw();
    const std::string text(c.newlines, '\n');
    const int before = w.print_y;
    w.printf("%s", text.c_str());
    EXPECT_EQ(w.print_y - before, 10 * c.rows_moved);
    // Put back so that the centred variant starts from the same row and can be held to the same
    // count.
    w.print_y = before;
    w.printf_cent("%s", text.c_str());
    EXPECT_EQ(w.print_y - before, 10 * c.rows_moved);
    w.erase();
  }
  // Long visible text is drawn without harm, running past the window's edge.
  WINDOW_TYPE w(40, 30, 200, 100, "T", nullptr);
  w.draw();
  const std::string wide(300, 'W');
  w.printf("%s", wide.c_str());
  w.printf_cent("%s", wide.c_str());
  w.erase();
}

// Typed at a person's pace: the editor pauses after each character it takes.
void type_slowly(machine::ScriptBackend& s, const std::string& text) {
  for (char c : text) s.type(std::string(1, c)).wait(150);
}

// The script only queues events, which play while input_string runs. A status of -1 marks a case
// that no button ends, and the loop then leaves the button result unchecked.
struct InputCase {
  const char* name;
  const char* initial;
  std::function<void(machine::ScriptBackend&)> script;
  boolean accepted;
  const char* result;
  int status;  // the last button result seen
};

class InputTest : public WindowTest {
 protected:
  // Declared before the window, which is given its address, so that it is destroyed after it.
  BUTTON_ARRAY buttons;
  std::unique_ptr<WINDOW_TYPE> window;
  void SetUp() override {
    WindowTest::SetUp();
    buttons.new_button(100, 0, 40, 16, "Yes", nullptr, nullptr, FALSE, 2, TRUE, nullptr, 89, 224,
                       FALSE);
    buttons.new_button(200, 0, 40, 16, "No", nullptr, nullptr, FALSE, 2, TRUE, nullptr, 89, 224,
                       FALSE);
    // The buttons have to be there first, because making a self-centring window moves them to its
    // bottom edge. The window lands at x = (360 - 220) / 2 = 70 and y = (240 - 90) / 2 = 75.
    window = std::make_unique<WINDOW_TYPE>(-1, -1, 220, 90, "Input", &buttons);
  }
};

TEST_F(InputTest, LimitsAcceptingButtonsAndCancel) {
  // The buttons sit on the window's bottom edge: y = 75 + 90 - 16 - 8.
  const int by = 141 + 8;
  const InputCase cases[] = {
      {"ninth character ignored", "",
       [](machine::ScriptBackend& s) {
         type_slowly(s.wait(100), "abcdefghi");
         s.key(machine::key::kEnter);
       },
       TRUE, "abcdefgh", -1},
      {"backspace stops at empty", "ab",
       [](machine::ScriptBackend& s) {
         // Two strokes empty "ab" and the third finds nothing to delete, so the "x" typed next
         // must be the whole text.
         s.wait(100)
             .key(machine::key::kBackspace)
             .key(machine::key::kBackspace)
             .key(machine::key::kBackspace)
             .wait(150);
         type_slowly(s, "x");
         s.key(machine::key::kEnter);
       },
       TRUE, "x", -1},
      {"Enter struck during the pause after a character", "",
       [](machine::ScriptBackend& s) { s.wait(100).type("abc").key(machine::key::kEnter); }, TRUE,
       "abc", -1},
      {"Esc struck during the pause after a character", "keep",
       [](machine::ScriptBackend& s) { s.wait(100).type("abc").key(machine::key::kEsc); }, FALSE,
       "keep", -1},
      {"escape cancels", "keep",
       [](machine::ScriptBackend& s) {
         type_slowly(s.wait(100), "zz");
         s.key(machine::key::kEsc);
       },
       FALSE, "keep", -1},
      {"other button cancels", "keep",
       [&](machine::ScriptBackend& s) {
         type_slowly(s.wait(100), "zz");
         person_click(s, 210, by);
       },
       FALSE, "keep", 1},
      {"accepting button accepts", "keep",
       [&](machine::ScriptBackend& s) {
         // End is struck first so that "zz" is added behind "keep".
         type_slowly(s.wait(100).key(machine::key::kEnd), "zz");
         person_click(s, 110, by);
       },
       TRUE, "keepzz", 0},
  };
  // Whichever way the editor is left, it must hand back as many tasks as it found.
  const uint16_t tasks_before = num_tasks;
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(buttons.buttons[0]->y, 141);
    window->draw();
    // Room for the limit of 8 passed to input_string and the terminator; a ninth character stored
    // would overrun it.
    char buf[9];
    std::strcpy(buf, c.initial);
    int status = -2;
    // Brings the script's cursor to the present, so that the waits of this case count from now.
    sb.at(sb.now_ms());
    c.script(sb);
    const boolean got = window->input_string(8, 80, buf, &status, 0, -1);
    EXPECT_EQ(got, c.accepted);
    EXPECT_STREQ(buf, c.result);
    if (c.status >= 0) {
      EXPECT_EQ(status, c.status);
    }
    EXPECT_EQ(num_tasks, tasks_before);
    window->erase();
  }
}

// The position comes from the requested size and the clamp follows: a width of 400 gives x = (360
// - 400) / 2 = -20, then the width becomes 360. A size of -1 leaves that axis as it was, here x 5
// and width 60.
TEST_F(WindowTest, SizingCentresAndClamps) {
  struct Case {
    int w, h;
    int x, y, width, height;
  } cases[] = {
      {200, 100, 80, 70, 200, 100}, {400, 100, -20, 70, 360, 100}, {-1, 100, 5, 70, 60, 100},
      {100, -1, 130, 6, 100, 40},   {360, 260, 0, -10, 360, 240},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    WINDOW_TYPE w(5, 6, 60, 40, nullptr, nullptr);
    w.new_size(c.w, c.h);
    EXPECT_EQ(w.x, c.x);
    EXPECT_EQ(w.y, c.y);
    EXPECT_EQ(w.width, c.width);
    EXPECT_EQ(w.height, c.height);
  }

  // A self-centring window puts its buttons on its bottom edge, above the corner tile if tiled.
  BUTTON_ARRAY buttons;
  buttons.new_button(10, 0, 40, 16, "Ok", nullptr, nullptr, FALSE, 2, TRUE, nullptr, 89, 224,
                     FALSE);
  buttons.new_button(60, 0, 40, 20, "No", nullptr, nullptr, FALSE, 2, TRUE, nullptr, 89, 224,
                     FALSE);
  // An x of -1 centres both axes, so the y of 3 is not used.
  WINDOW_TYPE w(-1, 3, 200, 100, "T", &buttons);
  EXPECT_EQ(w.x, 80);
  EXPECT_EQ(w.y, 70);
  EXPECT_EQ(buttons.buttons[0]->y, 70 + 100 - 16 - 8);
  EXPECT_EQ(buttons.buttons[1]->y, 70 + 100 - 20 - 8);
  EXPECT_EQ(buttons.buttons[0]->x, 10);
  give_tiles(w);
  // Tiles given after construction take effect on the buttons through this call: the 8 high corner
  // tile lifts the first one from 146 to 138.
  w.move_buttons();
  EXPECT_EQ(buttons.buttons[0]->y, 70 + 100 - 16 - 8 - 8);
}

TEST_F(WindowTest, NewTitleReplacesTheTitle) {
  WINDOW_TYPE w(10, 10, 100, 50, "Old", nullptr);
  w.new_title("New title");
  EXPECT_STREQ(w.title, "New title");
  // A null title is accepted and leaves the window without one, not with an empty string.
  w.new_title(nullptr);
  EXPECT_EQ(w.title, nullptr);
}

}  // namespace
