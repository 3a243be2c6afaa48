// The modal dialogs driven as a person would: layout while open, how each one closes, what it
// answers, and the screen restored afterwards.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gui.h"
#include "gutil.h"
#include "gutil_fixture.h"
#include "xlib.h"

namespace {

using machine::key::kEnter;
using machine::key::kEsc;
// Opens the shared modal dialogs and closes them with queued keys and clicks. A dialog call
// returns after it has closed, so a test first schedules a callback that samples the open window,
// then the closing action, and then makes the call. The windows and buttons are shared objects
// that the dialogs resize and relabel, which is why their state is copied in the callback and
// looked at again afterwards. Click positions follow from the centred layout, with the buttons 8
// pixels above the window's bottom edge.
constexpr uint16_t kKeyY = 0x15, kKeyN = 0x31, kKeyBackspace = 0x0E, kKeyEnd = 0xE04F;

// A copy of a window's place and size, taken while the dialog is open, because the shared window
// may be changed by a later one.
struct Geometry {
  int x, y, width, height;
};
Geometry geometry_of(const WINDOW_TYPE& w) { return {w.x, w.y, w.width, w.height}; }

class DialogTest : public GutilTest {
 protected:
  void SetUp() override {
    GutilTest::SetUp();
    setup_shared();
  }
  void fill_pattern() {
    // Neighbouring pixels differ, by 7 along a row and 13 down a column (mod 200), so a background
    // restored one pixel off would be noticed.
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 360; ++x) x_put_pix(x, y, VisiblePageOffs, (x * 7 + y * 13) % 200 + 3);
  }
  // Returns a copy, which later drawing cannot change, so two moments can be compared.
  std::vector<uint8_t> visible() const {
    const uint8_t* p = machine::visible_page();
    return std::vector<uint8_t>(p, p + 360 * 240);
  }
};

// The width is the widest line plus 20, but at least 120: twenty "W" of 7 pixels give 140 + 20 =
// 160, and a hundred "i" of 2 pixels give 220. The height is 70 for one line and 10 more for a
// second.
TEST_F(DialogTest, ErrorWindowSizesItselfAndCentresEachLine) {
  const std::string hundred_i(100, 'i');
  const struct {
    const char* what;
    std::string msg;
    int width, height;
    std::vector<std::string> lines;
  } cases[] = {
      {"narrow text keeps the least width", "abc", 120, 70, {"abc"}},
      {"a second line adds a line's height", "abc\nde", 120, 80, {"abc", "de"}},
      {"a wide line widens it", std::string(20, 'W') + "\na", 160, 80, {std::string(20, 'W'), "a"}},
      {"text beyond 100 characters is cut", std::string(150, 'i'), 220, 70, {hundred_i}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    settle();
    Geometry g{};
    std::vector<int> starts;
    sb.wait(300).call([&] {
      g = geometry_of(error_window);
      // Samples one text row per line. Glyphs are solid blocks, so the first pixel found in a row
      // is the left edge of that line; for "abc", 15 wide, it is 120 + (120 - 15) / 2 = 172.
      for (size_t i = 0; i < c.lines.size(); ++i)
        starts.push_back(first_in_row(80, g.y + 27 + 10 * int(i), g.x, g.x + g.width - 1));
    });
    sb.key(kEsc);
    ASSERT_NO_THROW(do_error_message("Error", "%s", c.msg.c_str()));
    EXPECT_EQ(g.width, c.width);
    EXPECT_EQ(g.height, c.height);
    EXPECT_EQ(g.x, (360 - c.width) / 2);
    EXPECT_EQ(g.y, (240 - c.height) / 2);
    // Stops here if the callback did not run, since the loop below indexes starts by line.
    ASSERT_EQ(starts.size(), c.lines.size());
    for (size_t i = 0; i < c.lines.size(); ++i)
      EXPECT_EQ(starts[i], g.x + (g.width - x_strlen(c.lines[i].c_str())) / 2) << "line " << i;
  }
}

TEST_F(DialogTest, ErrorTextIsPrintedAsExpanded) {
  // A "%" that arrives in an argument (a file name, say) is not read as a format again.
  const std::string shown = "'a%sb%n'";
  int pixels = -1, start = -1;
  Geometry g{};
  sb.wait(300).call([&] {
    g = geometry_of(error_window);
    pixels = count_in_row(80, g.y + 27, g.x, g.x + g.width - 1);
    start = first_in_row(80, g.y + 27, g.x, g.x + g.width - 1);
  });
  sb.key(kEsc);
  ASSERT_NO_THROW(do_error_message("Error", "'%s'", "a%sb%n"));
  int expected = 0;
  // A solid glyph sets one pixel fewer than its advance in a row, so the sum tells whether exactly
  // these characters were drawn.
  for (char ch : shown) expected += test_glyph_width(static_cast<unsigned char>(ch)) - 1;
  EXPECT_EQ(pixels, expected);
  EXPECT_EQ(start, g.x + (g.width - x_strlen(shown.c_str())) / 2);
}

TEST_F(DialogTest, ErrorWindowClosesOnOkOrEscButNotEnter) {
  fill_pattern();
  const std::vector<uint8_t> before = visible();
  // Ok: the window of a one-line text lies at (120, 85), 120 x 70; its button at y 131.
  const struct {
    const char* what;
    std::function<void()> close;
  } cases[] = {
      {"Esc", [&] { sb.key(kEsc); }},
      {"Ok button", [&] { click(176, 139); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    settle();
    boolean open_after_enter = FALSE;
    // Enter goes first and the window's state is read after it; the action that really closes the
    // dialog is queued behind both.
    sb.wait(200).key(kEnter).call([&] { open_after_enter = error_window.visible; });
    c.close();
    ASSERT_NO_THROW(do_error_message("Error", "abc"));
    EXPECT_TRUE(open_after_enter);
    EXPECT_FALSE(error_window.visible);
    EXPECT_STREQ(ok_button.buttons[0]->text, "Ok");
    EXPECT_TRUE(visible() == before) << "the screen under the window is restored";
  }
}

// The width is 50 plus the largest of the text's width, the title's width plus 20, and 50. Twenty
// "W" give 140 + 50 = 190, and a title of twelve gives 84 + 20 + 50 = 154. The height stays at 65,
// so the button's middle is at y 87 + 65 - 16 - 8 + 8 = 136.
TEST_F(DialogTest, MessageWindowLayoutAndClosing) {
  const struct {
    const char* what;
    const char* title;
    std::string msg;
    int width;
    std::function<void()> close;
  } cases[] = {
      // "Title" is 19 pixels, "abc" 15: the least width 50 applies.
      {"Enter, short texts", "Title", "abc", 100, [&] { sb.key(kEnter); }},
      {"Esc, wide text", "Title", std::string(20, 'W'), 190, [&] { sb.key(kEsc); }},
      {"Ok button, wide title", "WWWWWWWWWWWW", "abc", 84 + 20 + 50, [&] { click(180, 136); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    settle();
    Geometry g{};
    sb.wait(200).call([&] { g = geometry_of(ok_window); });
    c.close();
    ASSERT_NO_THROW(do_message_window(c.title, "%s", c.msg.c_str()));
    EXPECT_EQ(g.width, c.width);
    EXPECT_EQ(g.height, 65);
    EXPECT_EQ(g.x, (360 - c.width) >> 1);
    EXPECT_FALSE(ok_window.visible);
  }
}

TEST_F(DialogTest, ChoiceAnswers) {
  // The question's window of "Quit"/"Exit" lies at (130, 87), 100 x 65: Yes at x 140, No at 200,
  // both moved to y 128.
  const struct {
    const char* what;
    std::function<void()> act;
    boolean answer;
  } cases[] = {
      {"Y key", [&] { sb.key(kKeyY); }, TRUE},
      {"N key", [&] { sb.key(kKeyN); }, FALSE},
      {"Esc", [&] { sb.key(kEsc); }, FALSE},
      {"Yes button", [&] { click(154, 136); }, TRUE},
      {"No button", [&] { click(214, 136); }, FALSE},
      {"Enter does nothing", [&] { sb.key(kEnter).wait(300).key(kKeyY); }, TRUE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    settle();
    Geometry g{};
    sb.wait(200).call([&] { g = geometry_of(choice_window); });
    c.act();
    // Starts as FALSE so that a TRUE must have come from the dialog.
    boolean answer = FALSE;
    ASSERT_NO_THROW(answer = get_choice("Quit", "Exit"));
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(g.x, 130);
    EXPECT_EQ(g.y, 87);
    EXPECT_EQ(g.width, 100);
    EXPECT_EQ(g.height, 65);
  }
}

// The Yes button's action presses Esc: it runs inside the click's check, so the key is down when
// the same pass goes on to look at Esc.
void press_esc_now() { machine::feed_key(kEsc, true); }

TEST_F(DialogTest, ChoiceClickAndEscInOnePassAnswerYes) {
  uint32_t esc_up = 0;
  // Hooks the button while the dialog is open, before the click queued below reaches it.
  sb.wait(200).call([&] { yes_buttons.buttons[0]->function = press_esc_now; });
  sb.move(154, 136).wait(100).press().wait(60).release();
  esc_up = sb.cursor() + 80;
  // The hook presses Esc outside the timeline, so its release has to be scheduled separately, at a
  // known time that the last check can compare with.
  sb.schedule_key(esc_up, kEsc, false);
  sb.at(esc_up + 100);
  boolean answer = FALSE;
  ASSERT_NO_THROW(answer = get_choice("Quit", "Exit"));
  // The button is shared with other dialogs, which would otherwise press Esc on a click of Yes.
  yes_buttons.buttons[0]->function = nullptr;
  // The click was handled first in the pass, so the Esc seen after it must not turn the answer
  // into no.
  EXPECT_TRUE(answer);
  EXPECT_GE(sb.now_ms(), esc_up) << "the pass saw Esc and waited for its release";
}

TEST_F(DialogTest, TiledChoiceWindowComesInWholeTiles) {
  setup_shared(true);  // 8 x 8 tiles
  Geometry g{};
  sb.wait(200).call([&] { g = geometry_of(choice_window); }).key(kKeyN);
  ASSERT_NO_THROW(get_choice("Quit", "Exit"));
  // Masking with ~15 rounds down to a multiple of 16, two tiles: 116 becomes 112 and the width
  // 123. In the same way the height's 66 becomes 64, and 76 in all.
  EXPECT_EQ(g.width, ((50 + 50 + 2 * 8) & ~15) + 11);
  EXPECT_EQ(g.height, ((2 * 8 + 50) & ~15) + 12);
}

// End decides what typing does to "320": without it "45" replaces the value, with it the
// characters are added until the limit of 5, so "4567" leaves "32045".
TEST_F(DialogTest, InputLimitsAcceptAndCancel) {
  // Window 102 high at y 69: "Ok" (20 wide) at x 140 and "Cancel" (37 wide) at 200, y 147.
  const struct {
    const char* what;
    std::function<void()> act;
    boolean accepted;
    const char* result;
  } cases[] = {
      {"typing replaces the value", [&] { sb.type("45").wait(150).key(kEnter); }, TRUE, "45"},
      {"no more than the limit", [&] { sb.key(kKeyEnd).type("4567").wait(150).key(kEnter); }, TRUE,
       "32045"},
      {"Backspace",
       [&] {
         sb.key(kKeyEnd).key(kKeyBackspace).key(kKeyBackspace).type("6").wait(150).key(kEnter);
       },
       TRUE, "36"},
      {"Ok button",
       [&] {
         sb.type("1").wait(150);
         click(150, 155);
       },
       TRUE, "1"},
      {"Esc cancels", [&] { sb.type("99").wait(150).key(kEsc); }, FALSE, "320"},
      {"Cancel button",
       [&] {
         sb.type("99").wait(150);
         click(218, 155);
       },
       FALSE, "320"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    settle();
    char buffer[20] = "320";
    std::string ok_text, cancel_text;
    // The dialog borrows the question's two buttons, so their labels are copied while it is open.
    sb.wait(200).call([&] {
      ok_text = yes_buttons.buttons[0]->text;
      cancel_text = yes_buttons.buttons[1]->text;
    });
    c.act();
    boolean accepted = FALSE;
    ASSERT_NO_THROW(accepted = do_input_window(80, 5, "Image Width", "Width", buffer));
    EXPECT_EQ(accepted, c.accepted);
    EXPECT_STREQ(buffer, c.result);
    EXPECT_EQ(ok_text, "Ok");
    EXPECT_EQ(cancel_text, "Cancel");
    // The question's buttons are themselves again.
    EXPECT_STREQ(yes_buttons.buttons[0]->text, "Yes");
    EXPECT_STREQ(yes_buttons.buttons[1]->text, "No");
    // The borrowed buttons were 20 and 37 wide for "Ok" and "Cancel"; both widths have to be back
    // at 28, or the next question would be drawn wrongly.
    EXPECT_EQ(yes_buttons.buttons[0]->width, 28);
    EXPECT_EQ(yes_buttons.buttons[1]->width, 28);
  }
}

TEST_F(DialogTest, KeysThatCloseADialogDoNotReachTheNextOne) {
  // Each closing stroke leaves its code in the key buffer until the dialog drops it.
  sb.wait(200).key(kEsc);
  ASSERT_NO_THROW(do_error_message("Error", "abc"));
  sb.wait(200).key(kKeyN);
  ASSERT_NO_THROW(get_choice("Quit", "Exit"));
  // A leftover Esc would cancel the input below, and a leftover "n" would end up in its text; the
  // expected "4" rules out both.
  settle();
  char buffer[20] = "320";
  sb.wait(200).type("4").wait(150).key(kEnter);
  boolean accepted = FALSE;
  ASSERT_NO_THROW(accepted = do_input_window(80, 5, "Image Width", "Width", buffer));
  EXPECT_TRUE(accepted);
  EXPECT_STREQ(buffer, "4");
}

TEST_F(DialogTest, MemoryWindowShowsThreeLinesAndClosesOnEnter) {
  // 180 x 105 at (90, 67); lines start at the left margin x + 7 from y + 27 on.
  const struct {
    const char* what;
    std::function<void()> close;
  } cases[] = {
      {"Enter", [&] { sb.key(kEnter); }},
      {"Esc", [&] { sb.key(kEsc); }},
      {"Ok button", [&] { click(180, 156); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    settle();
    std::vector<int> starts;
    sb.wait(200).call([&] {
      // The rows are 67 + 27 = 94 and two steps of 10, searched over the window's full width of
      // 180 from x 90.
      for (int row : {94, 104, 114}) starts.push_back(first_in_row(80, row, 90, 269));
    });
    c.close();
    ASSERT_NO_THROW(memory_window(123456));
    // The first line begins with three blanks.
    EXPECT_EQ(starts, (std::vector<int>{97 + 9, 97, 97}));
    EXPECT_FALSE(ok_window.visible);
  }
}

}  // namespace
