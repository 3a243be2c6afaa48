// The three one-line editors (the file dialog's name field, WINDOW_TYPE::input_string and
// x_getstring) on one table of typing: every character and Backspace counts in the order typed,
// however fast, also those struck while the editor pauses after a change; a held Backspace
// removes about one character a pass and stops when let go.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gui.h"
#include "gutil.h"
#include "gutil_fixture.h"

namespace {

using machine::key::kBackspace;
using machine::key::kEnter;

struct Editor {
  const char* name;
  int pause_ms;                            // after a Backspace
  std::function<boolean(char* text)> run;  // text holds 41 bytes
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
         [](char* text) { return do_file_list(text, "*.img", "Save", "Save Pic"); }},
        {"input_string", 150,
         [](char* text) {
           WINDOW_TYPE w(-1, -1, 300, 60, "Input", nullptr);
           w.draw();
           int status = -2;
           const boolean r = w.input_string(40, 80, text, &status, -1);
           w.erase();
           return r;
         }},
        {"x_getstring", 100, [](char* text) { return x_getstring(20, 50, 40, 80, text); }},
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
    sb.wait(300).key_down(kBackspace).wait(kRepeatAfter);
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

}  // namespace
