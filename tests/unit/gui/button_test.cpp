// Buttons and button groups, driven as a person drives them.
#include <string>
#include <vector>

#include "gui.h"
#include "gui_fixture.h"
#include "gutil.h"
#include "pbm.h"
#include "xlib.h"

namespace {

// The click actions take no arguments, so they report through these counters. Tests that loop over
// cases reset fired_a themselves, as SetUp() runs once per test.
int fired_a = 0;
int fired_b = 0;
void fire_a() { fired_a++; }
void fire_b() { fired_b++; }

// A plain button at (50, 40), 40 x 16, that counts its clicks in fired_a.
const int BX = 50, BY = 40, BW = 40, BH = 16;
// ON is the centre of the button, 50 + 20 and 40 + 8; OFF lies well beyond its last pixel at (89,
// 55).
const int ON_X = 70, ON_Y = 48, OFF_X = 200, OFF_Y = 200;

// Base of the button tests: clears the click counters and can copy a button's pixels for
// comparison.
class ButtonTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    fired_a = fired_b = 0;
  }
  // Copies the button's own rectangle row by row. The outer frame that lights up under the pointer
  // starts one pixel outside it, so two faces compare equal whatever the hover state.
  std::vector<uint8_t> face(const BUTTON_TYPE& b) const {
    std::vector<uint8_t> out;
    for (int y = b.y; y < b.y + b.height; y++)
      for (int x = b.x; x < b.x + b.width; x++) out.push_back(static_cast<uint8_t>(sb.pixel(x, y)));
    return out;
  }
};

// A press counts only if an earlier pass without a press has seen the pointer on the button. In
// the first case the move and the press share the time t, so no such pass exists; in the second
// the pointer rests for 100 ms first.
TEST_F(ButtonTest, PressArmsOnlyAButtonWhoseFrameAnIdlePassLit) {
  struct Case {
    const char* name;
    bool idle_pass_first;
    int fired;
  } cases[] = {{"pointer arrives with the press", false, 0}, {"pointer rests first", true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fired_a = 0;
    BUTTON_ARRAY group;
    group.new_button(BX, BY, BW, BH, "Ok", nullptr, nullptr, FALSE, 2, TRUE, fire_a, 89, 224,
                     FALSE);
    group.draw(FALSE);
    const uint32_t t = sb.now_ms() + 50;
    sb.schedule_move(t, ON_X, ON_Y);
    sb.schedule_button(c.idle_pass_first ? t + 100 : t, 0, true);
    sb.schedule_button(t + 200, 0, false);
    int frame_before_press = -1;
    // One millisecond before the press in the resting case, when the frame has to be lit already.
    // The other case's sample is taken but not compared.
    sb.at(c.idle_pass_first ? t + 99 : t + 1).call([&] {
      frame_before_press = sb.pixel(BX - 1, BY - 1);
    });
    sb.at(t + 200);
    run_loop([&](int ev) { group.check(ev, FALSE); });
    EXPECT_EQ(fired_a, c.fired);
    if (c.idle_pass_first) {
      EXPECT_EQ(frame_before_press, BUTTON_HOVER_COLOR);
    }
  }
}

// Press on the button, then each of these, then let go; fired tells whether the click counted.
TEST_F(ButtonTest, DragOffAndBackFollowsTheHeldButton) {
  struct Step {
    int x, y;
  };
  // The press position decides whether the button is armed, the moves happen while the mouse
  // button is down, and the release position decides whether an armed button fires.
  struct Case {
    const char* name;
    Step press_at;
    std::vector<Step> moves;  // with the button held
    int fired;
    int frame;  // outer frame after the release
  } cases[] = {
      {"click", {ON_X, ON_Y}, {}, 1, BUTTON_HOVER_COLOR},
      {"drag off and back",
       {ON_X, ON_Y},
       {{OFF_X, OFF_Y}, {ON_X + 5, ON_Y}},
       1,
       BUTTON_HOVER_COLOR},
      {"release off cancels", {ON_X, ON_Y}, {{OFF_X, OFF_Y}}, 0, BUTTON_IDLE_COLOR},
      {"pressed elsewhere, released on it", {OFF_X, OFF_Y}, {{ON_X, ON_Y}}, 0, BUTTON_HOVER_COLOR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fired_a = 0;
    BUTTON_ARRAY group;
    group.new_button(BX, BY, BW, BH, "Ok", nullptr, nullptr, FALSE, 2, TRUE, fire_a, 89, 224,
                     FALSE);
    group.draw(FALSE);
    // Starts this case's script at the present time, because the loop of the case before has run
    // the clock past its own events.
    sb.at(sb.now_ms());
    sb.move(c.press_at.x, c.press_at.y).wait(100).press().wait(100);
    for (const Step& m : c.moves) sb.move(m.x, m.y).wait(100);
    sb.release().wait(100);
    // check() returns -1 when no button was clicked, so this list holds the reported clicks and
    // has to match the number of calls to fire_a.
    std::vector<int> results;
    run_loop([&](int ev) {
      const int r = group.check(ev, FALSE);
      if (r != -1) results.push_back(r);
    });
    EXPECT_EQ(fired_a, c.fired);
    EXPECT_EQ(results.size(), static_cast<size_t>(c.fired));
    // The frame follows the pointer and not the click: in the last case nothing fires, yet the
    // frame is lit because the pointer ends on the button.
    EXPECT_EQ(sb.pixel(BX - 1, BY - 1), c.frame);
    EXPECT_FALSE(group.buttons[0]->pressed);
  }
}

TEST_F(ButtonTest, HeldButtonLooksPressedOnlyWhileThePointerIsOnIt) {
  BUTTON_ARRAY group;
  group.new_button(BX, BY, BW, BH, "Ok", nullptr, nullptr, FALSE, 2, TRUE, fire_a, 89, 224, FALSE);
  group.draw(FALSE);
  // No pixel has the value -1, so a sample that was not taken shows up as a failure.
  int on = -1, off = -1, back = -1;
  const int ex = BX + 10, ey = BY;  // on the top edge
  // These calls only schedule; the samples are taken later, while run_loop() plays the timeline.
  sb.move(ON_X, ON_Y).wait(100).press().wait(100).call([&] { on = sb.pixel(ex, ey); });
  sb.move(OFF_X, OFF_Y).wait(100).call([&] { off = sb.pixel(ex, ey); });
  sb.move(ON_X, ON_Y).wait(100).call([&] { back = sb.pixel(ex, ey); });
  sb.release();
  run_loop([&](int ev) { group.check(ev, FALSE); });
  // The light edge is on top while released, the dark one while pressed.
  EXPECT_EQ(on, 92);
  // The edge shades lie three either side of the face colour 89: 86 is the light one and 92 the
  // dark one.
  EXPECT_EQ(off, 86);
  EXPECT_EQ(back, 92);
  EXPECT_EQ(sb.pixel(ex, ey), 86);
}

// A covers (50, 40) to (89, 55) and B (60, 44) to (99, 59), so the click at (70, 48) hits both.
// Both actions run, but check() returns a single index, that of B.
TEST_F(ButtonTest, OverlappingButtonsBothFireAndTheHigherIndexIsReported) {
  BUTTON_ARRAY group;
  group.new_button(BX, BY, BW, BH, "A", nullptr, nullptr, FALSE, 2, TRUE, fire_a, 89, 224, FALSE);
  group.new_button(BX + 10, BY + 4, BW, BH, "B", nullptr, nullptr, FALSE, 2, TRUE, fire_b, 89, 224,
                   FALSE);
  group.draw(FALSE);
  click(BX + 20, BY + 8);
  std::vector<int> results;
  run_loop([&](int ev) {
    const int r = group.check(ev, FALSE);
    if (r != -1) results.push_back(r);
  });
  EXPECT_EQ(fired_a, 1);
  EXPECT_EQ(fired_b, 1);
  EXPECT_EQ(results, std::vector<int>{1});
}

TEST_F(ButtonTest, TwoStateButtonShowsTheLabelTheClickWillGive) {
  // Reference faces: the same button drawn with each label, released and held.
  auto reference = [&](const char* label, bool held) {
    // Drawn at the same place and size as the button under test, so the faces can be compared byte
    // for byte. The references paint over that spot, so they have to be taken before the group is
    // drawn.
    BUTTON_TYPE r(BX, BY, BW, BH, label, nullptr, nullptr, FALSE, 2, TRUE, nullptr, 89, 224, FALSE);
    r.pressed = held ? TRUE : FALSE;
    r.draw(FALSE);
    return face(r);
  };
  const auto gap_held = reference("Gap", true);
  const auto gap = reference("Gap", false);
  const auto nogap_held = reference("NoGap", true);
  const auto nogap = reference("NoGap", false);

  BUTTON_ARRAY group;
  group.new_button(BX, BY, BW, BH, "NoGap", "Gap", nullptr, FALSE, 2, TRUE, fire_a, 89, 224, FALSE);
  group.draw(FALSE);
  BUTTON_TYPE& b = *group.buttons[0];
  EXPECT_EQ(face(b), nogap);

  std::vector<uint8_t> held1, after1, held2, after2;
  // Copied between the two clicks, because the second click turns the toggle back to FALSE.
  boolean toggle1 = FALSE;
  sb.move(ON_X, ON_Y).wait(100).press().wait(100).call([&] { held1 = face(b); });
  sb.release().wait(100).call([&] {
    after1 = face(b);
    toggle1 = b.toggle;
  });
  // The second click needs no move: the pointer still rests on the button.
  sb.press().wait(100).call([&] { held2 = face(b); });
  sb.release().wait(100).call([&] { after2 = face(b); });
  run_loop([&](int ev) { group.check(ev, FALSE); });

  EXPECT_EQ(held1, gap_held);
  EXPECT_EQ(after1, gap);
  EXPECT_EQ(toggle1, TRUE);
  EXPECT_EQ(held2, nogap_held);
  EXPECT_EQ(after2, nogap);
  EXPECT_EQ(b.toggle, FALSE);
  EXPECT_EQ(fired_a, 2);
}

TEST_F(ButtonTest, AutomaticSizesAndTheBorderWidthRule) {
  PIC_TYPE* small = make_pic(24, 10, 50, 51);
  PIC_TYPE* wide = make_pic(48, 20, 50, 51);
  const int label = x_strlen("label");
  // A size of -1 asks for an automatic one: from the text, from the picture if there is one, or 8
  // x 8 with neither. A border of 6 is too wide for 20 x 12 and becomes 4, and on 10 x 40 it
  // becomes 3, a third of the shorter side in whole pixels; 5 on 20 x 12 is kept.
  struct Case {
    const char* text;
    PIC_TYPE* pic;
    int w, h, bw;
    int want_w, want_h, want_bw;
  } cases[] = {
      {"label", nullptr, -1, -1, 1, label + 6, 16, 1}, {nullptr, nullptr, -1, -1, 2, 8, 8, 2},
      {nullptr, small, -1, -1, 2, 24, 10, 2},          {"ab", wide, -1, -1, 2, 48, 20, 2},
      {nullptr, nullptr, 20, 12, 6, 20, 12, 4},        {nullptr, nullptr, 20, 12, 5, 20, 12, 5},
      {nullptr, nullptr, 10, 40, 6, 10, 40, 3},
  };
  for (const Case& c : cases) {
    BUTTON_TYPE b(0, 0, c.w, c.h, c.text, nullptr, c.pic, FALSE, c.bw, TRUE, nullptr, 89, 224,
                  FALSE);
    EXPECT_EQ(b.width, c.want_w) << (c.text ? c.text : "-") << " " << c.w;
    EXPECT_EQ(b.height, c.want_h) << (c.text ? c.text : "-") << " " << c.h;
    EXPECT_EQ(b.border_width, c.want_bw) << (c.text ? c.text : "-") << " " << c.bw;
  }

  BUTTON_TYPE b(0, 0, 30, 16, "x", nullptr, nullptr, FALSE, 2, TRUE, nullptr, 89, 224, FALSE);
  // A second argument of 0 keeps the width, while -1 works it out again from the text.
  b.new_text("longer", 0);
  EXPECT_EQ(b.width, 30);
  b.new_text("longer", -1);
  // The margin grows with the border: 10 pixels at width 2, against 6 at width 1 in the table
  // above.
  EXPECT_EQ(b.width, x_strlen("longer") + 10);
  b.new_text(nullptr, -1);
  EXPECT_EQ(b.width, 8);
  EXPECT_EQ(b.text, nullptr);
}

TEST_F(ButtonTest, GroupEndsAtItsFifteenthSlotOrADestroyedButton) {
  BUTTON_ARRAY group;
  for (int i = 0; i < 15; i++)
    EXPECT_EQ(group.new_button(2 + i * 22, 10, 20, 12, nullptr, nullptr, nullptr, FALSE, 2, TRUE,
                               fire_a, 89, 224, FALSE),
              i);
  // Slots 0 to 14 are taken, so the sixteenth button is refused with -1 and, as the pixel at (5,
  // 105) shows, is not drawn either.
  EXPECT_EQ(group.new_button(0, 100, 20, 12, nullptr, nullptr, nullptr, FALSE, 2, TRUE, fire_a, 89,
                             224, FALSE),
            -1);
  group.draw(FALSE);
  // The last button starts at 2 + 14 * 22 = 310, so this samples x 315, inside its face.
  EXPECT_EQ(sb.pixel(2 + 14 * 22 + 5, 15), 89);
  EXPECT_EQ(sb.pixel(5, 105), 0);

  // A destroyed button in slot 3 hides slots 3 and beyond from drawing and checking.
  x_rect_fill(0, 0, 359, 239, VisiblePageOffs, 0);
  // An x of -1 marks a button as destroyed. Drawing and checking stop at the first such slot, so
  // the intact button in slot 4 is out of reach too.
  group.buttons[3]->x = -1;
  group.draw(FALSE);
  EXPECT_EQ(sb.pixel(2 + 2 * 22 + 5, 15), 89);
  EXPECT_EQ(sb.pixel(2 + 4 * 22 + 5, 15), 0);
  click(2 + 4 * 22 + 5, 15);
  run_loop([&](int ev) { EXPECT_EQ(group.check(ev, FALSE), -1); });
  EXPECT_EQ(fired_a, 0);
  EXPECT_EQ(group.buttons[4]->bord_color, BUTTON_IDLE_COLOR);
}

TEST_F(ButtonTest, DisabledOrHiddenGroupLeavesItsButtonsAlone) {
  BUTTON_ARRAY group;
  group.new_button(BX, BY, BW, BH, "Ok", nullptr, nullptr, FALSE, 2, TRUE, fire_a, 89, 224, FALSE);
  group.draw(FALSE);
  group.buttons[0]->bord_color = BUTTON_HOVER_COLOR;  // lit by an earlier pass
  group.enabled = FALSE;
  // In an enabled group this move would turn the frame back to the idle colour; here the lit frame
  // has to stay as it is.
  sb.move(OFF_X, OFF_Y).wait(50);
  click(ON_X, ON_Y);
  run_loop([&](int ev) { EXPECT_EQ(group.check(ev, FALSE), -1); });
  EXPECT_EQ(fired_a, 0);
  EXPECT_EQ(group.buttons[0]->bord_color, BUTTON_HOVER_COLOR);

  x_rect_fill(0, 0, 359, 239, VisiblePageOffs, 0);
  // Enabled again, so that only visible can keep the button from being drawn.
  group.enabled = TRUE;
  group.visible = FALSE;
  group.draw(FALSE);
  EXPECT_EQ(sb.pixel(BX + 5, BY + 5), 0);
}

TEST_F(ButtonTest, HiddenPageGetsTheSameButton) {
  PIC_TYPE* tile = make_pic(8, 8, 60, 61);
  BUTTON_TYPE plain(BX, BY, BW, BH, "Ok", nullptr, nullptr, FALSE, 2, TRUE, nullptr, 89, 224,
                    FALSE);
  BUTTON_TYPE tiled(BX, BY + 40, 28, 16, "Yes", nullptr, tile, TRUE, 2, TRUE, nullptr, 89, 224,
                    FALSE);
  BUTTON_TYPE picture(BX, BY + 80, -1, -1, nullptr, nullptr, tile, FALSE, 2, TRUE, nullptr, 89, 224,
                      FALSE);
  // A shade level that a second application would undo.
  unsigned char saved[256];
  // Flipping the lowest bit is its own inverse: 88 becomes 89, and a second pass makes it 88
  // again. If shading were applied twice on one page, the two pages would differ. The old row is
  // saved because shade_table is shared with other code.
  for (int i = 0; i < 256; i++) {
    saved[i] = shade_table[3 * 256 + i];
    shade_table[3 * 256 + i] = static_cast<unsigned char>(i ^ 1);
  }
  for (BUTTON_TYPE* b : {&plain, &tiled, &picture}) {
    b->draw(TRUE);
    // Both looks are drawn, the pressed one over the released one, so the comparison sees what
    // remains after the second draw.
    b->pressed = TRUE;
    b->draw(TRUE);
  }
  for (int i = 0; i < 256; i++) shade_table[3 * 256 + i] = saved[i];
  EXPECT_EQ(page(VisiblePageOffs), page(HiddenPageOffs));
}

}  // namespace
