// The menu bar, opened and chosen from as a person does, by mouse and by keys.
#include <vector>

#include "gui.h"
#include "gui_fixture.h"
#include "xlib.h"

namespace {

using machine::key::kDown;
using machine::key::kEnter;
using machine::key::kEsc;
using machine::key::kUp;

// The entries' actions note their number and whether the screen under the list was already back.
std::vector<int> called;
std::vector<bool> restored_when_called;
std::vector<uint8_t> expected_screen;
const uint8_t* visible_pixels() { return machine::page_pixels(VisiblePageOffs); }
void note(int i) {
  called.push_back(i);
  restored_when_called.push_back(
      std::equal(expected_screen.begin(), expected_screen.end(), visible_pixels()));
}
void load() { note(0); }
void save() { note(2); }
void quit() { note(3); }

// Head "File" at x 0 to 59 of a bar at (0, 0); its list at y 12 holds Load, a separator, Save,
// Quit.
const int HEAD_X = 20, HEAD_Y = 5, EDIT_X = 80;
int entry_y(int i) { return 12 + 4 + 9 * i + 2; }

class MenuTest : public GuiTest {
 protected:
  MENU_TYPE menu{0, 0, 60};
  std::vector<int> chosen_passes;  // one per do_menu that returned TRUE

  void SetUp() override {
    GuiTest::SetUp();
    called.clear();
    restored_when_called.clear();
    menu.add_menu("File", -1, -1);
    menu.add_menu("Edit", -1, -1);
    menu.add_menu_item(0, "Load", load);
    menu.add_menu_item(0, "-", nullptr);
    menu.add_menu_item(0, "Save", save);
    menu.add_menu_item(0, "Quit", quit);
    menu.add_menu_item(1, "Undo", nullptr);
    fill_pattern();
    menu.draw_heads(TRUE);
    expected_screen = page(VisiblePageOffs);
  }
  void run() {
    run_loop([&](int ev) {
      if (menu.do_menu(ev, TRUE)) chosen_passes.push_back(1);
    });
  }
};

TEST_F(MenuTest, HeadsAndListsTakeTheirAutomaticPlaces) {
  MENU_TYPE bar(0, 0, 60);
  for (const char* head : {"File", "Edit", "View", "Help"}) bar.add_menu(head, -1, -1);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(bar.menus[i].x, 60 * i);
    EXPECT_EQ(bar.menus[i].y, 12);
  }
  for (int i = 4; i < 9; i++) EXPECT_EQ(bar.add_menu("More", -1, -1), i);
  EXPECT_EQ(bar.add_menu("Tenth", -1, -1), -1);
  EXPECT_EQ(bar.num_menus, 9);

  // 14 entries, 4 of them separators: every one counts for the height.
  for (int i = 0; i < 14; i++) bar.add_menu_item(0, i % 4 == 3 ? "-" : "Entry", nullptr);
  EXPECT_EQ(bar.menus[0].height, 5 + 14 * 9);
  EXPECT_EQ(bar.menus[0].count(), 14u);
  bar.add_menu_item(10, "Nowhere", nullptr);
  bar.add_menu_item(-1, "Nowhere", nullptr);
}

TEST_F(MenuTest, ClickOnAnEntryCallsItAfterTheListHasClosed) {
  click(HEAD_X, HEAD_Y);
  click(20, entry_y(2));
  run();
  EXPECT_EQ(called, std::vector<int>{2});
  EXPECT_EQ(restored_when_called, std::vector<bool>{true});
  EXPECT_EQ(chosen_passes.size(), 1u);
  EXPECT_EQ(menu.selected, -1);
  EXPECT_EQ(page_diff(page(VisiblePageOffs), expected_screen), "");
}

TEST_F(MenuTest, PressOnOneEntryAndReleaseOnAnotherOnlyMovesTheHighlight) {
  click(HEAD_X, HEAD_Y);
  sb.move(20, entry_y(0))
      .wait(100)
      .press()
      .wait(60)
      .move(20, entry_y(3))
      .wait(60)
      .release()
      .wait(100);
  int highlight = -1;
  sb.call([&] { highlight = menu.menus[0].selected; });
  sb.key(kEsc);
  run();
  EXPECT_EQ(highlight, 3);
  EXPECT_TRUE(called.empty());
  EXPECT_TRUE(chosen_passes.empty());
}

TEST_F(MenuTest, KeysStepWrapAndChoose) {
  struct Case {
    const char* name;
    std::vector<uint16_t> keys;
    std::vector<int> called;
  } cases[] = {
      {"down twice onto Save", {kDown, kDown, kEnter}, {2}},
      {"up from the first wraps to the last", {kUp, kEnter}, {3}},
      {"down from the last wraps to the first", {kUp, kDown, kEnter}, {0}},
      {"the separator is chosen and does nothing", {kDown, kEnter}, {}},
      {"escape chooses nothing", {kDown, kDown, kEsc}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    called.clear();
    restored_when_called.clear();
    chosen_passes.clear();
    menu.menus[0].selected = 0;
    sb.at(sb.now_ms());
    click(HEAD_X, HEAD_Y);
    for (uint16_t k : c.keys) sb.key(k);
    run();
    EXPECT_EQ(called, c.called);
    EXPECT_EQ(chosen_passes.size(), c.keys.back() == kEnter ? 1u : 0u);
    EXPECT_EQ(page_diff(page(VisiblePageOffs), expected_screen), "");
  }
}

TEST_F(MenuTest, EachListKeepsItsHighlightForTheNextOpening) {
  click(HEAD_X, HEAD_Y);
  sb.key(kDown).key(kDown).key(kDown).key(kEsc);
  click(HEAD_X, HEAD_Y);
  sb.key(kEnter);
  run();
  EXPECT_EQ(called, std::vector<int>{3});
}

TEST_F(MenuTest, OutsideTheListOrTheHeadNothingIsChosen) {
  struct Case {
    const char* name;
    std::function<void()> script;
  } cases[] = {
      {"press outside the open list",
       [&] {
         click(HEAD_X, HEAD_Y);
         click(300, 200);
       }},
      {"press on File, release on Edit",
       [&] {
         sb.move(HEAD_X, HEAD_Y)
             .wait(100)
             .press()
             .wait(60)
             .move(EDIT_X, HEAD_Y)
             .wait(60)
             .release()
             .wait(100);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sb.at(sb.now_ms());
    c.script();
    run();
    EXPECT_TRUE(called.empty());
    EXPECT_TRUE(chosen_passes.empty());
    EXPECT_EQ(menu.selected, -1);
    EXPECT_EQ(page_diff(page(VisiblePageOffs), expected_screen), "");
  }
}

TEST_F(MenuTest, ClickBelowTheLastEntryChoosesNothingButCounts) {
  const MENU_LIST& list = menu.menus[0];
  click(HEAD_X, HEAD_Y);
  click(20, list.y + list.height - 2);
  run();
  EXPECT_TRUE(called.empty());
  EXPECT_EQ(chosen_passes.size(), 1u);
  EXPECT_EQ(page_diff(page(VisiblePageOffs), expected_screen), "");
}

TEST_F(MenuTest, OpenListShowsTheHighlightedEntry) {
  std::vector<uint8_t> open;
  click(HEAD_X, HEAD_Y);
  sb.wait(100).call([&] { open = page(VisiblePageOffs); });
  sb.key(kEsc);
  run();
  ASSERT_FALSE(open.empty());
  const MENU_LIST& list = menu.menus[0];
  EXPECT_EQ(open[(list.y + 1) * 360 + list.x + list.width / 2], 83);  // raised top edge
  EXPECT_EQ(open[(entry_y(0) - 3) * 360 + list.x + 4], 107);          // highlight of Load
  EXPECT_EQ(open[(12 + 4 + 9 + 3) * 360 + list.x + 20], 93);          // engraved separator
  EXPECT_EQ(open[5 * 360 + 30], 105);                                 // the open head
}

}  // namespace

namespace {

// A long entry widens its list so that its text and shadow end inside the frame; short entries
// keep the list at its least width.
TEST_F(MenuTest, ALongEntryStaysInsideItsList) {
  const int edit = 1;  // "Edit", holding "Undo"
  const char* long_text = "Paste as New Picture";
  menu.add_menu_item(edit, "Cut", load);
  menu.add_menu_item(edit, long_text, load);
  const MENU_LIST& list = menu.menus[edit];
  EXPECT_GE(list.width, 80);
  std::vector<uint8_t> open;
  click(EDIT_X, HEAD_Y);
  sb.wait(100).call([&] { open = page(VisiblePageOffs); });
  sb.key(kEsc);
  run();
  ASSERT_FALSE(open.empty());
  // The frame's two right columns keep their colours on every row of the long entry: the text
  // and its shadow end inside the fill.
  const int top = 12 + 4 + 9 * 2 - 2;
  for (int y = top; y < top + 9; ++y) {
    EXPECT_EQ(open[y * 360 + list.x + list.width - 2], 83) << "row " << y;
    EXPECT_EQ(open[y * 360 + list.x + list.width - 1], 2) << "row " << y;
  }
}

}  // namespace
