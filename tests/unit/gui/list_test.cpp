// The scroll bar and the list box, dragged and clicked as a person does.
#include <cstdlib>
#include <string>
#include <vector>

#include "gui.h"
#include "gui_fixture.h"
#include "xlib.h"

namespace {

// Lends the arrow and thumb pictures before a test builds its bar. ListTest keeps the same order
// by calling init() after this SetUp().
class BarTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    lend_bar_pics();
  }
};

// A bar at (100, 20), 100 high, range 0 to 20: arrows 8 x 8, the thumb 8 x 12, whose top
// travels from 31 to 97.
TEST_F(BarTest, DraggingTheThumbReachesBothEnds) {
  struct Case {
    int to_y;
    int value;
    int thumb_top;
  } cases[] = {
      {29, 0, 31},    // top of the trough
      {110, 20, 97},  // bottom of the trough
      {0, 0, 31},     // above the bar
      {239, 20, 97},  // below it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to_y);
    BAR_TYPE bar(100, 20, 100, 5);
    bar.max_value = 20;
    // Starts in the middle, so that reaching either end is a real change and check() has something
    // to report.
    bar.update_middle(10, FALSE);
    bar.draw(FALSE);
    // A point inside the thumb: pressing beside it would page instead of drag.
    const int thumb_x = bar.middle.x + 4, thumb_y = bar.middle.y + 2;
    sb.at(sb.now_ms());
    sb.move(thumb_x, thumb_y).wait(100).press().wait(100).move(thumb_x, c.to_y).wait(200);
    // Sampled while the button is still down, to show that value and thumb follow the pointer at
    // once and not just at the release.
    int held_value = -1, held_top = -1;
    sb.call([&] {
      held_value = bar.value;
      held_top = bar.middle.y;
    });
    sb.release().wait(100);
    std::vector<int> changes;
    run_loop([&](int ev) {
      const int v = bar.check(ev, FALSE);
      if (v != -1) changes.push_back(v);
    });
    EXPECT_EQ(held_value, c.value);
    EXPECT_EQ(held_top, c.thumb_top);
    // Stops the test here, since back() on an empty vector is undefined.
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back(), c.value);
    // After the release the pointer no longer drags the thumb.
    EXPECT_EQ(bar.value, c.value);
  }
}

TEST_F(BarTest, ArrowsStepOncePerRepeatAndStopAtTheEnds) {
  // low and high leave room for one repeat more or less where the arrow is still stepping at the
  // release. At an end of the range the value is exact.
  struct Case {
    const char* name;
    bool up;
    int start;
    uint32_t hold_ms;
    int low, high;  // the value after letting go
  } cases[] = {
      {"up at the minimum", true, 0, 600, 0, 0},
      {"down held for a second", false, 0, 1000, 6, 7},
      {"down near the maximum", false, 18, 1000, 20, 20},
      {"up held", true, 10, 600, 5, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BAR_TYPE bar(100, 20, 100, 5);
    bar.max_value = 20;
    bar.update_middle(c.start, FALSE);
    bar.draw(FALSE);
    const BUTTON_TYPE& arrow = c.up ? bar.up_arrow : bar.down_arrow;
    sb.at(sb.now_ms());
    sb.move(arrow.x + 4, arrow.y + 4).wait(100).press().wait(c.hold_ms).release().wait(100);
    int reported = 0;
    run_loop([&](int ev) {
      if (bar.check(ev, FALSE) != -1) reported++;
    });
    EXPECT_GE(bar.value, c.low);
    // Further repeats at an end are not reported: from 18, a full second on the down arrow gives
    // two reports, for 19 and 20.
    EXPECT_LE(bar.value, c.high);
    // Each step is one call that reports the new value.
    EXPECT_EQ(reported, std::abs(bar.value - c.start));
  }
}

// The bar's last argument, 5, is the page step. From 8 a press above gives 3; from 3 it would give
// -2 and stops at 0, and from 18 a press below stops at 20 instead of 23.
TEST_F(BarTest, PressOnTheTroughPagesWithinTheRange) {
  struct Case {
    int start;
    bool above;
    int value;
  } cases[] = {{3, true, 0}, {8, true, 3}, {3, false, 8}, {18, false, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << (c.above ? " above" : " below"));
    BAR_TYPE bar(100, 20, 100, 5);
    bar.max_value = 20;
    bar.update_middle(c.start, FALSE);
    bar.draw(FALSE);
    // Three pixels clear of the thumb on either side, which lands on the trough.
    const int y = c.above ? bar.middle.y - 3 : bar.middle.y + bar.middle.height + 3;
    sb.at(sb.now_ms());
    click(bar.middle.x + 4, y);
    run_loop([&](int ev) { bar.check(ev, FALSE); });
    EXPECT_EQ(bar.value, c.value);
  }
}

// ---------------------------------------------------------------------------------------------

class ListTest : public BarTest {
 protected:
  LIST_TYPE list;
  void SetUp() override {
    BarTest::SetUp();
    list.init(10, 10, 65, 82, 9);  // 9 rows of 9 pixels; the bar at x 75
  }
  // Reads the whole list from the head. next() takes no argument, so the list itself remembers the
  // place, and a null pointer ends the walk.
  std::vector<std::string> items() {
    std::vector<std::string> out;
    for (char* s = list.get_head(); s; s = list.next()) out.push_back(s);
    return out;
  }
};

TEST_F(ListTest, AddingKeepsOrderSelectionAndRange) {
  list.add_sort("b");
  // The first item added to an empty list becomes the selected one.
  EXPECT_EQ(list.selected, 0);
  EXPECT_EQ(list.start, 0);
  list.add_sort("a");
  list.add_sort("c");
  list.add_sort("b");
  // A null string is ignored, so the count stays at four.
  list.add_sort(nullptr);
  EXPECT_EQ(items(), (std::vector<std::string>{"a", "b", "b", "c"}));
  // The bar's range runs over the indices, so its maximum is the count less one: 3 for four items
  // and -1 for an empty list.
  EXPECT_EQ(list.bar.max_value, 3);
  list.add_head("z");
  list.add("y");
  EXPECT_EQ(items(), (std::vector<std::string>{"z", "a", "b", "b", "c", "y"}));
  EXPECT_EQ(list.selected, 0);
  // The selection is an index and does not follow an item: after "z" goes in at the head, index 0
  // names "z".
  EXPECT_STREQ(list.get_selected(), "z");

  list.delete_list();
  EXPECT_EQ(list.get_selected(), nullptr);
  EXPECT_EQ(list.count(), 0u);
  EXPECT_EQ(list.bar.max_value, -1);
  list.add("again");
  EXPECT_STREQ(list.get_selected(), "again");
}

TEST_F(ListTest, DraggingTheBarMovesTheSelectionToTheMiddleRow) {
  for (int i = 0; i < 30; i++) list.add(("item " + std::to_string(i)).c_str());
  list.draw();
  // Thumb travel 82 - 8 - 8 - 12 - 2 = 52 over the range 29: the pointer at y 55 picks 20.
  const int tx = list.bar.middle.x + 4, ty = list.bar.middle.y + 1;
  sb.move(tx, ty).wait(100).press().wait(200).move(tx, 55).wait(300).release().wait(100);
  run_loop([&](int ev) { list.check(ev); });
  EXPECT_EQ(list.selected, 20);
  // Nine rows are visible and the selection sits in the fifth, so the first one drawn is 20 - 4 =
  // 16.
  EXPECT_EQ(list.start, 16);
  EXPECT_EQ(list.bar.value, 20);
  EXPECT_STREQ(list.get_selected(), "item 20");
  // The selected row is the fifth drawn row, highlighted.
  EXPECT_EQ(sb.pixel(list.x + list.width - 2, list.y + 4 * 9), list.sel_bg_color);
}

TEST_F(ListTest, AnItemTooWideIsCutWithDotsBeforeTheBar) {
  // The test font is 6 pixels a character, 5 of them drawn: 65 pixels hold 10 characters, or 7
  // and the three dots.
  const struct {
    std::string item;
    int drawn;  // characters drawn, the dots included
  } cases[] = {{"short", 5}, {"abcdefghij", 10}, {"abcdefghijk", 10}, {std::string(80, 'w'), 10}};
  list.add("selected");  // the first row, in the selection's colours
  for (const auto& c : cases) list.add(c.item.c_str());
  list.draw();
  int row = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    const int top = list.y + row++ * 9 + 1;  // the glyphs' solid top row
    int count = 0, last = -1;
    for (int px = list.x; px < list.x + list.width + list.bar.width; ++px) {
      if (sb.pixel(px, top) != list.text_color) continue;
      ++count;
      last = px;
    }
    EXPECT_EQ(count, 5 * c.drawn);
    EXPECT_LT(last, list.bar.x) << "the text stops before the scroll bar";
  }
}

// check() returns 2 for a single click, 1 for a double click and 0 when nothing was picked.
// Presses up to 8 ticks apart count as double here, and 12 or more as two single clicks.
TEST_F(ListTest, DoubleClickIsMeasuredInTimerTicks) {
  const double tick_ms = 1000.0 / 18.2;
  struct Case {
    int ticks_apart;
    int second;
  } cases[] = {{5, 1}, {8, 1}, {12, 2}, {20, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ticks_apart);
    list.delete_list();
    for (int i = 0; i < 6; i++) list.add(("item " + std::to_string(i)).c_str());
    list.draw();
    std::vector<int> results;
    // The middle of the fourth row: 10 + 27 + 4 = 41.
    const int row3 = list.y + 3 * 9 + 4;
    sb.at(sb.now_ms());
    sb.move(30, row3).wait(50).press().wait(50).release();
    // The first press was held for 50 ms, which is taken off so that the gap runs from press to
    // press: 5 ticks are 274 ms, so the wait is 224 ms.
    sb.wait(static_cast<uint32_t>(c.ticks_apart * tick_ms) - 50)
        .press()
        .wait(50)
        .release()
        .wait(100);
    run_loop([&](int ev) {
      const int r = list.check(ev);
      if (r != 0) results.push_back(r);
    });
    EXPECT_EQ(results, (std::vector<int>{2, c.second}));
    EXPECT_EQ(list.selected, 3);
  }
  // A third press 20 ticks after a double click is a single click again.
  std::vector<int> results;
  // A pause of about 18 ticks keeps the last case's press from pairing with the next one. The
  // pointer still rests on the fourth row.
  sb.at(sb.now_ms() + 1000);
  // Here the gap runs from release to press, so the presses are 50 + 274 = 324 ms apart, not quite
  // 6 ticks and still a double click.
  sb.press().wait(50).release().wait(static_cast<uint32_t>(5 * tick_ms)).press().wait(50).release();
  sb.wait(static_cast<uint32_t>(20 * tick_ms)).press().wait(50).release().wait(100);
  run_loop([&](int ev) {
    const int r = list.check(ev);
    if (r != 0) results.push_back(r);
  });
  EXPECT_EQ(results, (std::vector<int>{2, 1, 2}));
}

TEST_F(ListTest, ClickBelowTheLastItemDoesNothing) {
  list.add("one");
  list.add("two");
  list.draw();
  // The sixth row of the box, while the list fills just two.
  click(30, list.y + 5 * 9 + 3);
  int result = 0;
  // Combined with OR, so a non-zero result from any pass remains visible at the end.
  run_loop([&](int ev) { result |= list.check(ev); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(list.selected, 0);
}

}  // namespace
