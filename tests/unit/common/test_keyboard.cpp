/*
 * Feeds raw scan codes to the simulated machine and checks what the keyboard interrupt handler
 * makes of them. The handler keeps two records: a buffer of codes between KEYHEAD and KEYTAIL,
 * read by GetKey, kbhit and getch, and per-key press and release states, read by the query
 * functions. The tests check each record alone and show where they differ, as with a full buffer
 * or a held Esc. The fixture installs the handler on an empty machine and removes it afterwards.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dos.h"
#include "keybrd.h"
#include "machine.h"
#include "test_support.h"

using ::testing::ElementsAre;

namespace {

// Hands the bytes to the machine and lets it deliver them all, releases included (the machine
// holds a release back until the key has been down for a moment of machine time).
void keys(const std::vector<int>& bytes) {
  for (int b : bytes) machine::feed_scancode(static_cast<uint8_t>(b));
  // Pumps more often than there are bytes, because a held-back release needs extra turns: a press
  // and its release get 8. An empty list still gets 4, which SetUp uses to drain leftovers.
  for (size_t i = 0; i < 2 * bytes.size() + 4; i++) machine::pump(true);
}

// One buffer entry as the reader sees it. Equality lets whole vectors be compared, and the stream
// operator makes a mismatch readable.
struct Taken {
  int code, ch;
  bool operator==(const Taken& o) const { return code == o.code && ch == o.ch; }
};
std::ostream& operator<<(std::ostream& os, const Taken& t) {
  return os << "{" << t.code << "," << t.ch << "}";
}

// Empties the buffer; equal head and tail mean that nothing is left. GetKey returns the character
// and leaves the code in scan_key, so the call has to come before scan_key is read.
std::vector<Taken> take_all() {
  std::vector<Taken> out;
  while (KEYHEAD != KEYTAIL) {
    const int ch = GetKey();
    out.push_back({scan_key, ch});
  }
  return out;
}

class KeyboardTest : public LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    // Runs before the handler is installed, so that old bytes do not reach its buffer or states.
    keys({});  // whatever an earlier test left in the machine
    install_keyboard();
    ClearKeys();
    // These globals outlive a test, so the counters and flags start from zero here.
    keynumpress = 0;
    E0FLAG = 0;
    std::memset(KEYREPEAT, 0, sizeof KEYREPEAT);
  }
  void TearDown() override {
    delete_keyboard();
    clear_press();
    LogTest::TearDown();
  }
};

}  // namespace

// Only presses are buffered. Shift and the 0xE0 prefix each flip the top bit of the code: q is
// 0x10 alone and 0x90 with Shift, grey Up is 0xC8, and grey Up with Shift is back at 0x48. Shift's
// own press is stored as 0xAA without a character.
TEST_F(KeyboardTest, BufferCodesAndCharacters) {
  struct Case {
    const char* name;
    std::vector<int> bytes;
    std::vector<Taken> expect;
  } cases[] = {
      {"q", {0x10, 0x90}, {{0x10, 'q'}}},
      {"Shift q", {0x2A, 0x10, 0x90, 0xAA}, {{0xAA, 0}, {0x90, 'Q'}}},
      {"right Shift a", {0x36, 0x1E, 0x9E, 0xB6}, {{0xB6, 0}, {0x9E, 'A'}}},
      {"Shift 2", {0x2A, 0x03, 0x83, 0xAA}, {{0xAA, 0}, {0x83, '@'}}},
      {"grey Up", {0xE0, 0x48, 0xE0, 0xC8}, {{0xC8, 25}}},
      {"grey Up with Shift", {0x2A, 0xE0, 0x48, 0xE0, 0xC8, 0xAA}, {{0xAA, 0}, {0x48, 25}}},
      {"keypad Up", {0x48, 0xC8}, {{0x48, 25}}},
      {"keypad slash", {0xE0, 0x35, 0xE0, 0xB5}, {{0xB5, '?'}}},
      {"Enter, Esc, Backspace, F1",
       {0x1C, 0x9C, 0x01, 0x81, 0x0E, 0x8E, 0x3B, 0xBB},
       {{0x1C, 13}, {0x01, 27}, {0x0E, 14}, {0x3B, 1}}},
      {"backslash and Shift",
       {0x2B, 0xAB, 0x2A, 0x2B, 0xAB, 0xAA},
       {{0x2B, '\\'}, {0xAA, 0}, {0xAB, '|'}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    keys(c.bytes);
    EXPECT_EQ(take_all(), c.expect);
    EXPECT_EQ(keynumpress, 0);
  }
  EXPECT_EQ(GetKey(), 0);  // empty: code and character 0
  EXPECT_EQ(scan_key, 0);
  EXPECT_EQ(keylast, 0);
}

// Each query covers two physical keys, and either one must satisfy it. For a grey key the state
// index is its scan code plus 0x80: grey Home at 0xC7 is pressed with E0 47 and released with E0
// C7, while keypad Home at 0x47 uses 47 and C7.
TEST_F(KeyboardTest, StateQueriesSeeGreyAndKeypadTwins) {
  struct Case {
    const char* name;
    boolean (*query)();
    int a, b;
  } cases[] = {
      {"home", get_home_state, 0xC7, 0x47}, {"end", get_end_state, 0xCF, 0x4F},
      {"pgup", get_pgup_state, 0xC9, 0x49}, {"pgdn", get_pgdn_state, 0xD1, 0x51},
      {"up", get_up_state, 0xC8, 0x48},     {"down", get_down_state, 0xD0, 0x50},
      {"left", get_left_state, 0xCB, 0x4B}, {"right", get_right_state, 0xCD, 0x4D},
      {"del", get_del_state, 0xD3, 0x53},   {"alt", get_alt_state, 0xB8, 0x38},
      {"ctrl", get_ctrl_state, 0x9D, 0x1D}, {"shift", get_shift_state, 0x36, 0x2A},
  };
  for (const Case& c : cases) {
    for (int index : {c.a, c.b}) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(index));
      const std::vector<int> down =
          index >= 0x80 ? std::vector<int>{0xE0, index - 0x80} : std::vector<int>{index};
      keys(down);
      EXPECT_EQ(c.query(), TRUE);
      EXPECT_EQ(c.query(), TRUE);  // nothing consumed
      EXPECT_EQ(check_press(index), TRUE);
      const std::vector<int> up =
          index >= 0x80 ? std::vector<int>{0xE0, index} : std::vector<int>{index | 0x80};
      keys(up);
      EXPECT_EQ(c.query(), FALSE);
      EXPECT_EQ(check_release(index), TRUE);
      EXPECT_EQ(check_release(index), FALSE);  // the release is consumed
    }
  }
  // Holds Ctrl and a together: the combined query needs both the modifier and the key, and the
  // other two modifiers must not answer for Ctrl.
  keys({0x1D, 0x1E});
  EXPECT_EQ(get_ctrl_key(0x1E), TRUE);
  EXPECT_EQ(get_alt_key(0x1E), FALSE);
  EXPECT_EQ(get_shift_key(0x1E), FALSE);
  keys({0x9E, 0x9D});
  EXPECT_EQ(get_ctrl_key(0x1E), FALSE);
}

// The keyboard resends the press byte while a key is held. Each one goes into the buffer, but
// keynumpress counts keys that are down, so three bytes for a still count as one key.
TEST_F(KeyboardTest, HeldKeyRepeatsButCountsOnce) {
  keys({0x1E, 0x1E, 0x1E});
  EXPECT_EQ(keynumpress, 1);
  EXPECT_EQ(KEYREPEAT[0x1E], 2);  // counted up to 2
  keys({0x30});
  EXPECT_EQ(keynumpress, 2);
  keys({0x9E, 0xB0});
  EXPECT_EQ(keynumpress, 0);
  EXPECT_EQ(KEYREPEAT[0x1E], 0);
  EXPECT_EQ(take_all(), (std::vector<Taken>{{0x1E, 'a'}, {0x1E, 'a'}, {0x1E, 'a'}, {0x30, 'b'}}));

  // A release of a key not seen going down (held at installation) counts nothing.
  keys({0x9F});
  // The count must stay at 0 and not drop to -1, although the release itself is recorded.
  EXPECT_EQ(keynumpress, 0);
  EXPECT_EQ(key_release[0x1F], 1);
}

// Unlike other keys, Esc does not fill the buffer while held: four press bytes give one entry, and
// the second entry comes from the new stroke after the release.
TEST_F(KeyboardTest, HeldEscIsBufferedOnce) {
  keys({0x01, 0x01, 0x01, 0x01});
  EXPECT_EQ(check_press(0x01), TRUE);
  keys({0x81, 0x01, 0x81});
  EXPECT_EQ(take_all(), (std::vector<Taken>{{0x01, 27}, {0x01, 27}}));  // two strokes
}

TEST_F(KeyboardTest, FullBufferDropsCodesButKeepsStates) {
  // 300 strokes overfill the buffer, and the press of 0x30 comes when it is already full.
  for (int i = 0; i < 300; i++) keys({0x1E, 0x9E});
  keys({0x30});
  EXPECT_EQ(check_press(0x30), TRUE);  // the state queries still see every key
  EXPECT_EQ(key_release[0x1E], 1);
  const auto taken = take_all();
  EXPECT_EQ(taken.size(), 255u);
  // No 0x30 among the 255 entries shows that a full buffer refuses new codes and does not
  // overwrite old ones.
  for (const Taken& t : taken) ASSERT_EQ(t.code, 0x1E);
  EXPECT_EQ(GetKey(), 0);
  keys({0xB0, 0x1F, 0x9F});  // room again
  EXPECT_EQ(GetKey(), 's');
}

TEST_F(KeyboardTest, KbhitConsumesAlsoCodesWithoutCharacter) {
  keys({0x2A});
  EXPECT_EQ(kbhit(), FALSE);  // Shift's own code: taken, no character
  EXPECT_EQ(KEYHEAD, KEYTAIL);
  keys({0xAA, 0x1E, 0x9E});
  EXPECT_EQ(kbhit(), TRUE);
  EXPECT_EQ(KEYHEAD, KEYTAIL);
  EXPECT_EQ(kbhit(), FALSE);

  // The presses of Ctrl and Shift both lie in the buffer ahead of Q, so getch has to skip two
  // entries.
  keys({0x1D, 0x9D, 0x2A, 0x10, 0x90, 0xAA});
  EXPECT_EQ(getch(), 'Q');  // waits past the codes without a character

  keys({0x10, 0x90, 0x11, 0x91});
  ClearKeys();
  EXPECT_EQ(KEYHEAD, KEYTAIL);
  EXPECT_EQ(keylast, 0);
  EXPECT_EQ(scan_key, 0);
}

// These queries report a finished stroke, so holding the key down does not report it again and
// again. The two Enter keys share one query but have separate states, 0x1C and 0x9C.
TEST_F(KeyboardTest, EscAndEnterWaitForTheRelease) {
  struct Case {
    const char* name;
    boolean (*query)();
    std::vector<int> down, up;
    int index;
  } cases[] = {
      {"Esc", get_esc_state, {0x01}, {0x81}, 0x01},
      {"Enter", get_enter_state, {0x1C}, {0x9C}, 0x1C},
      {"keypad Enter", get_enter_state, {0xE0, 0x1C}, {0xE0, 0x9C}, 0x9C},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.query(), FALSE);
    for (int b : c.down) machine::feed_scancode(static_cast<uint8_t>(b));
    for (int b : c.up) machine::feed_scancode(static_cast<uint8_t>(b));
    machine::pump();  // the press arrives; the release waits for the key's shortest stroke
    EXPECT_EQ(check_press(c.index), TRUE);
    // The release is still pending here, so the query itself has to wait until the machine
    // delivers it.
    EXPECT_EQ(c.query(), TRUE);
    EXPECT_EQ(key_press[c.index], 0);  // returned only after the release
    EXPECT_EQ(c.query(), FALSE);
    ClearKeys();
  }
}

TEST_F(KeyboardTest, InstallAndRestoreVector9) {
  // Without this, before would be KeyBoard itself, and the checks of the restored vector would
  // prove nothing.
  delete_keyboard();  // the fixture's own installation
  const isr_t before = getvect(9);
  key_press[0x10] = 1;
  key_release[0x11] = 1;
  install_keyboard();
  EXPECT_EQ(getvect(9), KeyBoard);
  EXPECT_EQ(Old_KeyBoard_Isr, before);
  EXPECT_EQ(key_press[0x10], 0);  // installation clears the states
  EXPECT_EQ(key_release[0x11], 0);
  delete_keyboard();
  EXPECT_EQ(getvect(9), before);
  // Puts a handler back for TearDown to remove, and adds the third of the log lines compared
  // below.
  install_keyboard();
  const auto lines = logged();
  EXPECT_THAT(std::vector<std::string>(lines.end() - 3, lines.end()),
              ElementsAre("Replacing Keyboard Interrupt",
                          "Replacing Keyboard Interrupt with Original Routine",
                          "Replacing Keyboard Interrupt"));
}
