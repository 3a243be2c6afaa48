// The machine under the script backend: mouse events, keyboard bytes through vector 9 and port
// 0x60, timer ticks over virtual time, idle sleeping, presents and the close request.
#include <gtest/gtest.h>

#include <vector>

#include "dos.h"
#include "machine.h"
#include "script_backend.h"
#include "xlib.h"

namespace {

using machine::ScriptBackend;

// The backend is a member, so it is built before SetUp sets the mode and starts the mouse driver,
// and each test gets its own.
class Machine : public ::testing::Test {
 protected:
  void SetUp() override {
    x_set_mode(3, 360);
    x_mouse_init();
  }
  ScriptBackend sb;
};

// In kind, 1 is a press and 2 a release; the position is that of the button event, which need not
// be where the pointer is now.
struct Got {
  int kind, x, y;
};

// Polls one button the way an event loop does until the script has played out and the queue is
// empty.
std::vector<Got> poll_button(ScriptBackend& sb, int button) {
  std::vector<Got> got;
  for (int i = 0; i < 100000; ++i) {
    const int e = x_get_mouse_event(button);
    if (e != 0) got.push_back({e, ButtonX, ButtonY});
    // Both conditions are needed: a script that has played out may still have input waiting. The
    // limit on the loop turns a lost event into a failed check, not a hang.
    if (e == 0 && sb.finished() && !machine::input_pending()) break;
  }
  return got;
}

TEST_F(Machine, ClicksArriveAsPressThenReleaseWithPositions) {
  sb.click(10, 20).click(30, 40, 1).move(50, 60).press().wait(200).release();
  const std::vector<Got> left = poll_button(sb, 0);
  ASSERT_EQ(left.size(), 4u);
  EXPECT_EQ(left[0].kind, 1);
  EXPECT_EQ(left[1].kind, 2);
  EXPECT_EQ(left[0].x, 10);
  EXPECT_EQ(left[1].y, 20);
  EXPECT_EQ(left[2].kind, 1);
  EXPECT_EQ(left[2].x, 50);
  EXPECT_EQ(left[3].kind, 2);
  // Polling the left button played the whole script, including the right click. That click is kept
  // for its own button and can still be read here.
  const std::vector<Got> right = poll_button(sb, 1);
  ASSERT_EQ(right.size(), 2u);
  EXPECT_EQ(right[0].x, 30);
  EXPECT_EQ(right[1].kind, 2);
}

// Gives 0 when no event comes within the limit, so the caller's check fails instead of looping for
// ever.
int next_event(int button) {
  int kind = 0;
  for (int i = 0; i < 100000 && kind == 0; ++i) kind = x_get_mouse_event(button);
  return kind;
}

TEST_F(Machine, AClickFedAllAtOnceIsNeverLostAndIsSeenHeld) {
  // Press and release arrive at the same instant. The first poll must still show the button held,
  // and the release follows at 40 ms or later on the machine's clock, which the polling itself
  // moves on.
  machine::feed_mouse_button(0, true, 5, 6);
  machine::feed_mouse_button(0, false, 5, 6);
  EXPECT_EQ(x_get_mouse_event(0), 1);
  EXPECT_EQ(ButtonX, 5);
  EXPECT_EQ(MouseButtonStatus, 1) << "the release is held back for a moment";
  EXPECT_EQ(next_event(0), 2);
  EXPECT_EQ(MouseButtonStatus, 0);
  EXPECT_EQ(x_get_mouse_event(0), 0);
  EXPECT_GE(sb.now_ms(), 40u);
}

TEST_F(Machine, ButtonStatusBitsAndThePointerLimits) {
  // The limits are inclusive: a move to (400, -5) stops at (351, 1), and placing the pointer at
  // (0, 500) gives (1, 231). Button 0 sets bit 0 of the status and button 1 sets bit 1, so both
  // held make 3.
  x_mouse_window(1, 1, 351, 231);
  sb.move(400, -5).press(0).wait(60).press(1).wait(60);
  sb.run_until(sb.cursor());
  EXPECT_EQ(MouseX, 351);
  EXPECT_EQ(MouseY, 1);
  EXPECT_EQ(MouseButtonStatus, 3);
  x_position_mouse(0, 500);
  EXPECT_EQ(MouseX, 1);
  EXPECT_EQ(MouseY, 231);
}

TEST_F(Machine, CursorIsNotInVideoMemoryAndHideIsNotNested) {
  x_show_mouse();
  EXPECT_TRUE(machine::cursor_visible());
  x_hide_mouse();
  x_hide_mouse();
  EXPECT_FALSE(machine::cursor_visible());
  x_show_mouse();
  EXPECT_TRUE(machine::cursor_visible()) << "one show shows after two hides";
  x_position_mouse(100, 100);
  // The pointer stands on this very pixel, yet the page still reads 0.
  EXPECT_EQ(x_get_pix(100, 100, VisiblePageOffs), 0);
  x_mouse_remove();
  EXPECT_FALSE(machine::cursor_visible());
}

// A vector takes a plain function without arguments, so the bytes go to a global. Tests that use
// it must clear it first.
std::vector<uint8_t> seen_bytes;
void record_key() { seen_bytes.push_back(inportb(0x60)); }

TEST_F(Machine, KeyBytesReachVectorNineThroughPortSixty) {
  seen_bytes.clear();
  const isr_t old = getvect(9);
  setvect(9, record_key);
  sb.key(machine::key::kEsc)
      .key(machine::key::kUp)
      .key_down(0x10)
      .wait(30)
      .key_down(0x10)
      .wait(30)
      .key_up(0x10);
  sb.run_until(sb.cursor() + 100);
  // A release is the press code with bit 7 set: 0x01 and 0x81 for Esc. Up puts the prefix 0xE0
  // before both of its codes. The second key_down of 0x10 without a release is a repeat, so 0x10
  // comes twice before 0x90. The handler runs once for each of the nine bytes.
  const std::vector<uint8_t> want = {0x01, 0x81, 0xE0, 0x48, 0xE0, 0xC8, 0x10, 0x10, 0x90};
  EXPECT_EQ(seen_bytes, want);
  setvect(9, old);
}

TEST_F(Machine, RawPrefixBytesPairWithTheirKey) {
  seen_bytes.clear();
  setvect(9, record_key);
  // The prefix arrives in a call of its own and means nothing until the next byte completes it, so
  // the pair must come out together and in order.
  for (uint8_t b : {0xE0, 0x1C, 0xE0, 0x9C}) machine::feed_scancode(b);
  sb.run_until(sb.now_ms() + 100);
  const std::vector<uint8_t> want = {0xE0, 0x1C, 0xE0, 0x9C};
  EXPECT_EQ(seen_bytes, want);
}

TEST_F(Machine, MalformedInputFromABackendIsDropped) {
  // Four inputs that cannot be played: a key without bytes, a key whose count is too large, a
  // button index past the last, and a wheel that did not turn.
  machine::Input no_bytes{};
  no_bytes.kind = machine::Input::kKey;
  machine::Input too_many = machine::key_input(0xE048, true);
  too_many.count = 3;
  machine::Input fourth_button{};
  fourth_button.kind = machine::Input::kButton;
  fourth_button.index = 3;
  machine::Input still_wheel{};
  still_wheel.kind = machine::Input::kWheel;
  for (const machine::Input& in : {no_bytes, too_many, fourth_button, still_wheel})
    machine::feed(in);
  EXPECT_FALSE(machine::input_pending());
  // The same key with its count left alone is accepted, so it was the count that had the other one
  // dropped.
  machine::feed(machine::key_input(0xE048, true));
  EXPECT_TRUE(machine::input_pending());
}

int tick_calls = 0;
void count_tick() { ++tick_calls; }

TEST_F(Machine, TimerTicksAtEighteenPointTwoHertzOfMachineTime) {
  tick_calls = 0;
  setvect(0x1C, count_tick);
  const long t0 = bios_ticks();
  delay(10000);
  EXPECT_EQ(tick_calls, 182);  // 10 s at 1193180 / 65536 Hz
  EXPECT_EQ(bios_ticks() - t0, 182);
  // The tick handlers run within the delay and add nothing to its length.
  EXPECT_EQ(sb.now_ms(), 10000u);
}

TEST_F(Machine, ReprogrammedTimerChangesTheRate) {
  struct Case {
    unsigned divisor;
    unsigned ms;
    int ticks;
  };
  // At 99.998 Hz, 1000 ms would hold only 99 whole ticks; the extra millisecond brings the
  // hundredth.
  const Case cases[] = {{11932, 1001, 100},  // 99.998 Hz
                        {1193, 1000, 1000},
                        {0, 10000, 182}};  // 0 stands for 65536, the BIOS rate
  // The cases run for 12 seconds with no script left to play, so the time limit is set well beyond
  // that.
  sb.set_timeout(60000);
  for (const Case& c : cases) {
    tick_calls = 0;
    setvect(0x1C, count_tick);
    // The control byte goes first, then the divisor's low byte and its high byte: 11932 is 0x2E9C,
    // sent as 0x9C and 0x2E.
    outportb(0x43, 0x3C);
    outportb(0x40, static_cast<uint8_t>(c.divisor & 0xFF));
    outportb(0x40, static_cast<uint8_t>(c.divisor >> 8));
    delay(c.ms);
    EXPECT_EQ(tick_calls, c.ticks) << c.divisor;
  }
}

TEST_F(Machine, DelayDeliversInputFallingDueOnTheWay) {
  sb.at(500).move(77, 88);
  delay(400);
  EXPECT_NE(MouseX, 77);
  delay(200);
  EXPECT_EQ(MouseX, 77);
  // Input that falls due on the way neither shortens nor lengthens a delay: 400 and 200 make
  // exactly 600.
  EXPECT_EQ(sb.now_ms(), 600u);
}

TEST_F(Machine, AnIdlePollingLoopMovesTimeToTheNextEvent) {
  sb.at(5000).click(40, 40);
  int polls = 0;
  while (x_get_mouse_event(0) != 1) ++polls;
  EXPECT_EQ(ButtonX, 40);
  EXPECT_LT(polls, 5000) << "idle polls sleep until a tick or input is due";
  EXPECT_GE(sb.now_ms(), 5010u);
}

// A button as the toolkit has it: a pass with no event that finds the pointer over it arms it
// (lights its frame); a press on it counts only when it is armed, and the release on it fires it.
struct HoverButton {
  int x0, y0, x1, y1;
  bool armed = false, pressed = false;
  int fired = 0;

  bool over(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
  void check(int event) {
    if (event == 0) {
      // Arming needs every button up, so dragging onto the button with a button held does not arm
      // it.
      if (MouseButtonStatus == 0 && !pressed) armed = over(MouseX, MouseY);
    } else if (event == 1 && armed && over(ButtonX, ButtonY)) {
      pressed = true;
    } else if (event == 2 && pressed) {
      pressed = false;
      // A release outside ends the press without firing.
      if (over(ButtonX, ButtonY)) ++fired;
    }
  }
};

// A turn of the editor's loop: the left button's event for the buttons, then the key states.
void loop_turn(HoverButton& b) {
  b.check(x_get_mouse_event(0));
  // With the mouse poll these make 23 pumps a turn, the number of starting phases that the next
  // test tries.
  for (int k = 0; k < 22; ++k) machine::pump();
}

TEST_F(Machine, AButtonFiresOnTheFirstClickAfterThePointerArrives) {
  // The pointer arrives, and 10 ms later the button goes down and up, as xdotool does it: the
  // pass that arms the button must run before the machine sleeps until the press. The move may
  // arrive at any pump of a turn; each case starts the loop one pump later.
  for (int phase = 0; phase < 23; ++phase) {
    // Attaching again starts the machine afresh for each phase, so the mouse driver has to be
    // started again after it. The script's times count from now because one backend serves all the
    // phases.
    machine::attach(&sb);
    x_mouse_init();
    HoverButton b{100, 100, 140, 115};
    const uint32_t t = sb.now_ms() + 300;
    sb.at(t).move(120, 108).wait(10).press().wait(50).release();
    for (int k = 0; k < phase; ++k) machine::pump();
    while (b.fired == 0 && sb.now_ms() < t + 1000) loop_turn(b);
    EXPECT_EQ(b.fired, 1) << "the loop started " << phase << " pumps late";
    // Afterwards the idle loop sleeps again: a few turns move the clock on.
    const uint32_t after = sb.now_ms();
    for (int k = 0; k < 10; ++k) loop_turn(b);
    EXPECT_GT(sb.now_ms(), after) << phase;
  }
}

// What a loop does on a tick (a step of an animation) it does at the start of its turn: the
// tick's turn must get there before the machine sleeps until the next tick, whichever pump of a
// turn the tick arrives at.
TEST_F(Machine, EveryTickReachesTheStartOfATurn) {
  HoverButton b{0, 0, 0, 0};
  sb.at(5000).move(1, 1);
  long seen = machine::tick_count();
  int missed = 0;
  while (sb.now_ms() < 4000) {
    const long t = machine::tick_count();
    if (t > seen + 1) ++missed;
    seen = t;
    loop_turn(b);
  }
  EXPECT_GT(seen, 50);
  EXPECT_EQ(missed, 0) << "ticks whose turn did not come before the next tick, of " << seen;
}

TEST_F(Machine, ALoopThatRedrawsEveryPassStillSeesTimeMove) {
  sb.at(300).move(3, 3);
  for (int i = 0; i < 1000000 && MouseX != 3; ++i) {
    // Changing a pixel on each pass means the loop never looks idle. Time must pass all the same,
    // or the move due at 300 ms would never arrive.
    x_put_pix(0, 0, VisiblePageOffs, i & 0xFF);
    machine::pump();
  }
  EXPECT_EQ(MouseX, 3);
}

TEST_F(Machine, PresentsAtMostOncePerRefresh) {
  const int p0 = sb.presents();
  for (int i = 0; i < 1000; ++i) {
    x_put_pix(i % 360, 0, VisiblePageOffs, 1);
    machine::pump();
  }
  // One present may come at once and then one for each 16 ms gone by: after 32 ms, three at most.
  EXPECT_LE(sb.presents() - p0, 1 + static_cast<int>(sb.now_ms() / 16));
  // This lets the last changed pixels be presented before the count is taken, so the second delay
  // starts with nothing to show.
  delay(100);
  const int p1 = sb.presents();
  delay(100);
  EXPECT_EQ(sb.presents(), p1) << "nothing changed, nothing presented";
}

TEST_F(Machine, ScriptCallsRunAtTheirTime) {
  std::vector<uint32_t> at;
  sb.at(100).call([&] { at.push_back(sb.now_ms()); }).at(250).call([&] {
    at.push_back(sb.now_ms());
  });
  // One delay spans both calls, yet each reads its own due time: the clock stops at every event on
  // the way.
  delay(300);
  ASSERT_EQ(at.size(), 2u);
  EXPECT_EQ(at[0], 100u);
  EXPECT_EQ(at[1], 250u);
}

TEST_F(Machine, APollingLoopThatOutlivesItsScriptTimesOut) {
  sb.set_timeout(2000);
  sb.at(100).move(1, 1);
  EXPECT_THROW(for (;;) x_get_mouse_event(0), machine::ScriptTimeout);
  // The script ends at 100 ms and the limit allows 2000 more; the last 60 are leeway for the step
  // in which the timeout is noticed.
  EXPECT_LE(sb.now_ms(), 2100u + 60u);
  // The machine is usable after the throw.
  sb.set_timeout(1u << 30);
  sb.at(sb.now_ms() + 10).move(9, 9);
  delay(20);
  EXPECT_EQ(MouseX, 9);
}

// A timeout as long as the clock's range counts from the script's end, also while the clock is
// still short of it (the cursor left past the last entry).
TEST_F(Machine, ALongTimeoutNeverFiresBeforeTheScriptsEnd) {
  sb.set_timeout(0x7FFFFFFF);
  sb.at(sb.now_ms() + 10).move(3, 3).wait(500);
  delay(20);
  EXPECT_NO_THROW(for (int i = 0; i < 100; ++i) x_get_mouse_event(0));
  EXPECT_EQ(MouseX, 3);
}

int closes = 0;
void on_close() { ++closes; }

TEST_F(Machine, CloseRequestRecordedOrHandled) {
  sb.close_box();
  delay(200);
  EXPECT_TRUE(machine::close_requested());
  EXPECT_FALSE(machine::close_requested()) << "reading clears it";
  closes = 0;
  // With a handler set, the request goes to it and is not recorded as well. The handler is taken
  // out again at the end so that later tests get the recording behaviour.
  machine::set_close_handler(on_close);
  sb.close_box();
  delay(200);
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(machine::close_requested());
  machine::set_close_handler(nullptr);
}

TEST_F(Machine, TypedTextBecomesShiftedStrokes) {
  seen_bytes.clear();
  setvect(9, record_key);
  sb.type("aQ");
  sb.run_until(sb.cursor() + 100);
  // The small letter is one stroke. The capital is wrapped in Shift: 0x2A down, the key's 0x10 and
  // 0x90, then 0xAA up.
  const std::vector<uint8_t> want = {0x1E, 0x9E, 0x2A, 0x10, 0x90, 0xAA};
  EXPECT_EQ(seen_bytes, want);
}

TEST(KeyNames, NamesAndCharactersMapToSetOneCodes) {
  struct Case {
    const char* name;
    uint16_t code;
  };
  // Names ignore case, and a prefixed key carries 0xE0 in its high byte. That alone tells "up"
  // (0xE048) from "pad-up" (0x48), and "pad-enter" from "Enter".
  const Case cases[] = {{"esc", 0x01}, {"Enter", 0x1C}, {"f1", 0x3B},          {"f10", 0x44},
                        {"f12", 0x58}, {"up", 0xE048},  {"pad-up", 0x48},      {"pgdn", 0xE051},
                        {"d", 0x20},   {"alt", 0x38},   {"pad-enter", 0xE01C}, {"/", 0x35}};
  for (const Case& c : cases) {
    uint16_t code = 0;
    EXPECT_TRUE(machine::key_by_name(c.name, &code)) << c.name;
    EXPECT_EQ(code, c.code) << c.name;
  }
  uint16_t code = 0;
  EXPECT_FALSE(machine::key_by_name("hyperspace", &code));
  bool shift = false;
  ASSERT_TRUE(machine::key_for_char('~', &code, &shift));
  EXPECT_EQ(code, 0x29);
  EXPECT_TRUE(shift);
  ASSERT_TRUE(machine::key_for_char('\\', &code, &shift));
  EXPECT_EQ(code, 0x2B);
  // The flag was still true from the tilde, so the call must write false as well as true.
  EXPECT_FALSE(shift);
}

}  // namespace
