// The text viewer driven as a person would: what it reads, the keys, the scroll bar, the Ok button.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gui.h"
#include "gutil.h"
#include "gutil_fixture.h"
#include "xlib.h"

namespace {

using namespace machine::key;

// Text rows start at y 26, 10 apart; "a" draws 4 columns of text colour 80 per character.
constexpr int kTop = 26, kTextColour = 80;

// Line k holds k + 1 letters, so the top row's pixels tell which line is shown first.
std::string numbered_lines(int n) {
  std::string s;
  for (int k = 0; k < n; ++k) s += std::string(k + 1, 'a') + (k + 1 < n ? "\n" : "");
  return s;
}

class ViewerTest : public GutilTest {
 protected:
  void SetUp() override {
    GutilTest::SetUp();
    setup_shared();
    lend_bar_pics();
  }
  int glyphs_in_row(int y) const { return count_in_row(kTextColour, y, 0, 359) / 4; }
  // Runs the viewer on name; measure runs while it is open, 200 ms after the scheduled input.
  void view(const std::string& name, const std::function<void()>& measure) {
    sb.wait(200).call(measure).key(kEsc);
    EXPECT_NO_THROW(display_text_file(name.c_str(), "Help", 0, kTextColour));
  }
};

TEST_F(ViewerTest, ReadsLinesAsTheyStand) {
  const std::string tabs(100, '\t');
  const struct {
    const char* what;
    std::string file;
    std::vector<std::string> lines;
  } cases[] = {
      {"an empty file is one empty line", "", {""}},
      {"a final line end gives an empty last line", "a\nb\n", {"a", "b", ""}},
      {"a tab is eight blanks", "a\tb", {"a        b"}},
      {"tab expansion stops at the line buffer's end", tabs + "\nz", {std::string(101, ' '), "z"}},
      {"carriage returns of DOS line ends are dropped", "a\r\nb", {"a", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    settle();
    write_file("t.txt", c.file);
    std::vector<std::string> seen;
    view("t.txt", [&] {
      for (int i = 0; i < max_text_lines && text[i]; ++i) seen.push_back(text[i]);
    });
    EXPECT_EQ(seen, c.lines);
    for (int i = 0; i < max_text_lines; ++i) ASSERT_EQ(text[i], nullptr) << "line " << i << " kept";
  }
}

TEST_F(ViewerTest, KeepsTheFirst2000Lines) {
  std::string file;
  for (int i = 0; i < 2100; ++i) file += "x\n";
  write_file("t.txt", file);
  int stored = 0;
  view("t.txt", [&] {
    for (char* line : text) stored += line != nullptr;
  });
  EXPECT_EQ(stored, 2000);
}

TEST_F(ViewerTest, KeysScrollWithinTheText) {
  const struct {
    const char* what;
    std::vector<uint16_t> keys;
    int top_line;
  } cases[] = {
      {"Down", {kDown, kDown, kDown}, 3},
      {"Up", {kDown, kDown, kDown, kUp}, 2},
      {"Up at the top", {kUp}, 0},
      {"keypad Down", {kPadDown}, 1},
      {"PgDn", {kPgDn}, 16},
      {"PgDn near the end stops at the last line", {kPgDn, kPgDn}, 29},
      {"Down at the last line", {kPgDn, kPgDn, kDown}, 29},
      {"PgUp", {kPgDn, kPgDn, kPgUp}, 13},
      {"PgUp not below the top", {kPgDn, kPgUp, kPgUp}, 0},
      {"Home and End keep the line", {kDown, kEnd, kHome}, 1},
  };
  write_file("t.txt", numbered_lines(30));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    settle();
    sb.wait(200);
    for (uint16_t k : c.keys) sb.key(k);
    int glyphs = -1;
    view("t.txt", [&] { glyphs = glyphs_in_row(kTop); });
    EXPECT_EQ(glyphs, c.top_line + 1);
  }
}

TEST_F(ViewerTest, HorizontalScrollHidesTheLeftOfEveryLine) {
  // 40 letters of 5 pixels from x 12: scrolled by s pixels, the first ceil(s / 5) are hidden.
  const struct {
    const char* what;
    std::vector<uint16_t> keys;
    int shown;
  } cases[] = {
      {"End", {kEnd}, 40 - 16},
      {"Home", {kEnd, kHome}, 40},
      {"Right", {kRight, kRight}, 38},
      {"Left", {kRight, kRight, kLeft}, 39},
      {"Left at the margin", {kLeft}, 40},
      {"Right stops at 80", {kEnd, kRight}, 24},
  };
  write_file("t.txt", std::string(40, 'a') + "\n" + std::string(100, 'W'));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    settle();
    sb.wait(200);
    for (uint16_t k : c.keys) sb.key(k);
    int shown = -1, outside = -1;
    view("t.txt", [&] {
      shown = glyphs_in_row(kTop);
      // Nothing is drawn left of x 12 or from x 336 on, also in the long second line.
      outside = 0;
      for (int y = kTop; y < kTop + 17; ++y)
        outside += count_in_row(kTextColour, y, 0, 11) + count_in_row(kTextColour, y, 336, 359);
    });
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(outside, 0);
  }
}

TEST_F(ViewerTest, MouseScrollsAndCloses) {
  // Bar at x 340, y 24, 192 high: down arrow at (341, 207); the thumb travels from y 35 to 193.
  write_file("t.txt", numbered_lines(30));
  const struct {
    const char* what;
    std::function<void()> act;
    int top_line;
  } cases[] = {
      {"down arrow", [&] { click(345, 211); }, 1},
      {"thumb dragged to the bottom shows the last line",
       [&] { sb.move(345, 40).wait(100).drag(345, 40, 345, 230); }, 29},
      {"thumb dragged back to the top",
       [&] {
         sb.move(345, 40).wait(100).drag(345, 40, 345, 230).wait(200);
         sb.move(345, 198).wait(100).drag(345, 198, 345, 5);
       },
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    settle();
    sb.wait(200);
    c.act();
    int glyphs = -1;
    view("t.txt", [&] { glyphs = glyphs_in_row(kTop); });
    EXPECT_EQ(glyphs, c.top_line + 1);
  }
  // The Ok button at (165, 220), 30 x 14, closes it.
  settle();
  boolean open_before = FALSE;
  sb.wait(300).call([&] { open_before = to_boolean(glyphs_in_row(kTop) == 1); });
  click(180, 227);
  EXPECT_NO_THROW(display_text_file("t.txt", "Help", 0, kTextColour));
  EXPECT_TRUE(open_before);
}

TEST_F(ViewerTest, MissingFileShowsTheErrorWindowOnly) {
  std::string title;
  boolean error_shown = FALSE;
  int text_pixels = -1;
  sb.wait(200).call([&] {
    error_shown = error_window.visible;
    title = error_window.title ? error_window.title : "";
    text_pixels = count_in_row(kTextColour, kTop, 0, 359);
  });
  sb.key(kEsc);
  EXPECT_NO_THROW(display_text_file("nofile.txt", "Help", 0, kTextColour));
  EXPECT_TRUE(error_shown);
  EXPECT_EQ(title, "File Open Failed");
  EXPECT_EQ(text_pixels, 0);
  EXPECT_FALSE(error_window.visible);
}

}  // namespace
