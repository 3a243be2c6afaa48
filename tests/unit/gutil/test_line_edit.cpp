// The three one-line editors (the file dialog's name field, WINDOW_TYPE::input_string and
// x_getstring) on tables of typing: every character and Backspace counts in the order typed,
// however fast, also those struck while the editor pauses after a Backspace; a burst of typing
// shows at once; a held Backspace removes about one character a pass and stops when let go; the
// text the editor opens with is selected until the first key.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gui.h"
#include "gutil.h"
#include "gutil_fixture.h"

namespace {

using machine::key::kBackspace;
using machine::key::kEnd;
using machine::key::kEnter;

struct Editor {
  const char* name;
  int pause_ms;                            // after a Backspace
  std::function<boolean(char* text)> run;  // text holds 41 bytes
  int row, x0, x1;                         // a row through the field's text, and its extent
};

class LineEditTest : public GutilTest {
 public:
  void SetUp() override {
    GutilTest::SetUp();
    setup_shared();
    lend_bar_pics();
  }
  std::vector<Editor> editors() {
    return {
        {"file dialog", 150,
         [](char* text) { return do_file_list(text, "*.img", "Save", "Save Pic"); }, 86, 97, 182},
        {"input_string", 150,
         [](char* text) {
           WINDOW_TYPE w(-1, -1, 300, 60, "Input", nullptr);
           w.draw();
           int status = -2;
           const boolean r = w.input_string(40, 80, text, &status, -1);
           w.erase();
           return r;
         },
         109, 55, 305},
        {"x_getstring", 100, [](char* text) { return x_getstring(20, 50, 40, 80, text); }, 52, 18,
         270},
    };
  }
  // Strokes of a person typing at the given pace: down for half the period, up for the rest.
  void strokes(uint16_t code, int count, int period_ms) {
    for (int i = 0; i < count; ++i)
      sb.key_down(code).wait(period_ms / 2).key_up(code).wait(period_ms - period_ms / 2);
  }
  void typed(const std::string& s, int period_ms) {
    for (char c : s) {
      const uint16_t code = c == '.'   ? 0x34
                            : c == 'x' ? 0x2D
                                       : static_cast<uint16_t>(0x1E);  // '.', 'x', 'a'
      strokes(code, 1, period_ms);
    }
  }
};

TEST_F(LineEditTest, EveryStrokeCountsInTheOrderTyped) {
  const struct {
    const char* what;
    const char* initial;
    std::function<void(LineEditTest&)> act;
    const char* result;
  } cases[] = {
      // 12 Backspaces at 9 a second used to leave "sa" standing.
      {"twelve Backspaces at 9 a second", "sample.cif",
       [](LineEditTest& t) {
         t.strokes(kBackspace, 12, 111);
         t.typed("x.a", 150);
       },
       "x.a"},
      {"typing at 25 a second, a Backspace among the characters, Enter at once", "",
       [](LineEditTest& t) {
         t.typed("aax", 40);
         t.strokes(kBackspace, 1, 40);
         t.typed(".a", 40);
       },
       "aa.a"},
      {"Backspace on an empty text does nothing", "a",
       [](LineEditTest& t) {
         t.strokes(kBackspace, 3, 60);
         t.typed("x", 60);
       },
       "x"},
  };
  for (const Editor& e : editors()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(e.name) + ": " + c.what);
      settle();
      sb.wait(300);
      c.act(*this);
      sb.key_down(kEnter).wait(30).key_up(kEnter).wait(300);
      char text[41];
      std::strcpy(text, c.initial);
      EXPECT_TRUE(e.run(text));
      EXPECT_STREQ(text, c.result);
    }
  }
}

TEST_F(LineEditTest, AHeldBackspaceRemovesAboutOneCharacterAPassAndStopsWhenLetGo) {
  constexpr int kRepeatAfter = 500, kRepeatEvery = 40, kRepeating = 1200;
  for (const Editor& e : editors()) {
    SCOPED_TRACE(e.name);
    settle();
    sb.wait(300).key_down(kEnd).wait(50).key_up(kEnd).wait(150);  // not the whole text at once
    sb.key_down(kBackspace).wait(kRepeatAfter);
    for (int t = 0; t < kRepeating; t += kRepeatEvery) sb.key_down(kBackspace).wait(kRepeatEvery);
    sb.key_up(kBackspace).wait(600).key_down(kEnter).wait(30).key_up(kEnter).wait(300);
    char text[41];
    std::memset(text, 'k', 40);
    text[40] = '\0';
    EXPECT_TRUE(e.run(text));
    const int removed = 40 - static_cast<int>(std::strlen(text));
    // The keyboard sent 31 codes: the press, then its repeats. One a pass is about one for each
    // pause while the key was down, and a few repeats queued in the last pause.
    const int held = kRepeatAfter + kRepeating;
    EXPECT_GE(removed, held / e.pause_ms / 2);
    EXPECT_LE(removed, 1 + held / e.pause_ms + 4);
  }
}

TEST_F(LineEditTest, ASuggestionIsSelectedUntilTheFirstKey) {
  using machine::key::kDel;
  using machine::key::kHome;
  using machine::key::kLeft;
  using machine::key::kPadEnd;
  using machine::key::kRight;
  using machine::key::kUp;
  const struct {
    const char* what;
    std::vector<uint16_t> keys;  // struck 150 ms apart, then Enter
    const char* result;
  } cases[] = {
      // Typing 5 into a field holding -32 used to give -325.
      {"a character replaces it", {0x06}, "5"},
      {"End moves to the end", {kEnd, 0x06}, "-325"},
      {"the keypad's End too", {kPadEnd, 0x06}, "-325"},
      {"Home moves to the start", {kHome, 0x06}, "5-32"},
      {"Left goes to its start, then steps", {kLeft, kRight, 0x06}, "-532"},
      {"Right goes to its end", {kRight, 0x06}, "-325"},
      {"Up only drops the selection", {kUp, 0x06}, "-325"},
      {"Backspace empties it", {kBackspace}, ""},
      {"Backspace empties it, then typing", {kBackspace, 0x06, 0x07}, "56"},
      {"Delete empties it", {kDel, 0x06}, "5"},
      {"Backspace before the cursor, Delete under it", {kEnd, kLeft, kBackspace, kDel}, "-"},
      {"typing in the middle", {kHome, kRight, kRight, 0x07}, "-362"},
  };
  for (const Editor& e : editors()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(e.name) + ": " + c.what);
      settle();
      int inverted = -1;
      sb.wait(300).call([&] {
        // The selection is drawn in the text's colour with the text in the field's: the row
        // above the text is solid there.
        inverted = count_in_row(80, e.row - 3, e.x0, e.x1);
      });
      for (uint16_t k : c.keys) sb.key_down(k).wait(50).key_up(k).wait(100);
      sb.key_down(kEnter).wait(30).key_up(kEnter).wait(300);
      char text[41] = "-32";
      EXPECT_TRUE(e.run(text));
      EXPECT_STREQ(text, c.result);
      EXPECT_GE(inverted, 3 * 4) << "the suggestion is shown selected";
    }
  }
}

TEST_F(LineEditTest, ABurstOfTypingShowsInTheNextFrame) {
  // A fast typist's rollover: a key goes down every 30 ms and each is held for 60 ms. The
  // editors used to pause 100 ms after each character, showing ten a second.
  const uint16_t keys[] = {0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26};  // a to l
  constexpr int n = sizeof keys / sizeof keys[0];
  for (const Editor& e : editors()) {
    SCOPED_TRACE(e.name);
    settle();
    sb.wait(300);
    for (int i = 0; i < n + 2; ++i) {
      if (i < n) sb.key_down(keys[i]);
      if (i >= 2) sb.key_up(keys[i - 2]);
      sb.wait(i == n ? 10 : 30);  // a frame after the last key went down, look
      if (i == n)
        sb.call([&, row = e.row, x0 = e.x0, x1 = e.x1] {
          // Each letter of the test font is 4 pixels wide, the l 1; the cursor may add 4 more.
          EXPECT_GE(count_in_row(80, row, x0, x1), (n - 1) * 4 + 1) << "all typed letters shown";
        });
    }
    sb.wait(300).key_down(kEnter).wait(30).key_up(kEnter).wait(300);
    char text[41] = "";
    EXPECT_TRUE(e.run(text));
    EXPECT_STREQ(text, "asdfghjkl");
  }
}

}  // namespace
