// Host keys to set-1 codes: every key the keyboard handler's translation table knows, the grey
// keys with their prefix, the modifiers; and the colour and scale helpers of the window.
#ifdef QORPICG_HAVE_SDL_KEYMAP
#include <SDL_events.h>
#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <vector>

#include "sdl_backend.h"

namespace {

// Checks how SDL's keys, wheel and window events are turned into the machine's input, together
// with two small helpers for colours and window scale. The key tests work on two levels:
// sdl_scancode_to_set1 is compared with tables of codes, then sdl_event_to_input is fed hand-made
// events and its bytes, direction and key index are compared. No window is opened, since key_event
// and wheel_event fill in just the fields that matter.
TEST(SdlKeymap, LettersDigitsAndPunctuation) {
  const char* letters = "abcdefghijklmnopqrstuvwxyz";
  // Set-1 codes follow the rows of the keyboard and not the alphabet: Q, W and E are 0x10, 0x11
  // and 0x12. The table is therefore indexed by the letter's place in the alphabet.
  const uint16_t set1[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                             0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                             0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  for (int i = 0; i < 26; ++i)
    EXPECT_EQ(machine::sdl_scancode_to_set1(SDL_SCANCODE_A + i), set1[i]) << letters[i];
  // SDL numbers these scancodes in the order 1 to 9, then 0, so d = 9 is the 0 key with code 0x02
  // + 9 = 0x0B.
  for (int d = 0; d < 10; ++d)  // 1..9 then 0
    EXPECT_EQ(machine::sdl_scancode_to_set1(SDL_SCANCODE_1 + d), 0x02 + d);
  struct Case {
    int sdl;
    uint16_t set1;
  };
  // A high byte of 0xE0 stands for the prefix byte: keypad 8 is 0x48 and the grey Up key 0xE048.
  // The result 0 means that the key has no code.
  const Case cases[] = {
      {SDL_SCANCODE_ESCAPE, 0x01},
      {SDL_SCANCODE_MINUS, 0x0C},
      {SDL_SCANCODE_EQUALS, 0x0D},
      {SDL_SCANCODE_BACKSPACE, 0x0E},
      {SDL_SCANCODE_TAB, 0x0F},
      {SDL_SCANCODE_LEFTBRACKET, 0x1A},
      {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
      {SDL_SCANCODE_RETURN, 0x1C},
      {SDL_SCANCODE_SEMICOLON, 0x27},
      {SDL_SCANCODE_APOSTROPHE, 0x28},
      {SDL_SCANCODE_GRAVE, 0x29},
      {SDL_SCANCODE_BACKSLASH, 0x2B},
      {SDL_SCANCODE_COMMA, 0x33},
      {SDL_SCANCODE_PERIOD, 0x34},
      {SDL_SCANCODE_SLASH, 0x35},
      {SDL_SCANCODE_SPACE, 0x39},
      {SDL_SCANCODE_F1, 0x3B},
      {SDL_SCANCODE_F10, 0x44},
      {SDL_SCANCODE_F11, 0x57},
      {SDL_SCANCODE_F12, 0x58},
      // keypad (Num Lock makes no difference to the codes)
      {SDL_SCANCODE_KP_7, 0x47},
      {SDL_SCANCODE_KP_8, 0x48},
      {SDL_SCANCODE_KP_9, 0x49},
      {SDL_SCANCODE_KP_MINUS, 0x4A},
      {SDL_SCANCODE_KP_4, 0x4B},
      {SDL_SCANCODE_KP_5, 0x4C},
      {SDL_SCANCODE_KP_6, 0x4D},
      {SDL_SCANCODE_KP_1, 0x4F},
      {SDL_SCANCODE_KP_2, 0x50},
      {SDL_SCANCODE_KP_3, 0x51},
      {SDL_SCANCODE_KP_0, 0x52},
      {SDL_SCANCODE_KP_PERIOD, 0x53},
      {SDL_SCANCODE_KP_ENTER, 0xE01C},
      {SDL_SCANCODE_KP_DIVIDE, 0xE035},
      // the grey block
      {SDL_SCANCODE_HOME, 0xE047},
      {SDL_SCANCODE_UP, 0xE048},
      {SDL_SCANCODE_PAGEUP, 0xE049},
      {SDL_SCANCODE_LEFT, 0xE04B},
      {SDL_SCANCODE_RIGHT, 0xE04D},
      {SDL_SCANCODE_END, 0xE04F},
      {SDL_SCANCODE_DOWN, 0xE050},
      {SDL_SCANCODE_PAGEDOWN, 0xE051},
      {SDL_SCANCODE_INSERT, 0xE052},
      {SDL_SCANCODE_DELETE, 0xE053},
      // modifiers
      {SDL_SCANCODE_LSHIFT, 0x2A},
      {SDL_SCANCODE_RSHIFT, 0x36},
      {SDL_SCANCODE_LCTRL, 0x1D},
      {SDL_SCANCODE_RCTRL, 0xE01D},
      {SDL_SCANCODE_LALT, 0x38},
      {SDL_SCANCODE_RALT, 0xE038},
      // keys without a code here
      {SDL_SCANCODE_PAUSE, 0},
      {SDL_SCANCODE_AUDIONEXT, 0},
      {SDL_SCANCODE_UNKNOWN, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(machine::sdl_scancode_to_set1(c.sdl), c.set1) << "SDL scancode " << c.sdl;
}

TEST(SdlBackendHelpers, SixBitColoursAndIntegerScale) {
  EXPECT_EQ(machine::dac_to_8bit(0), 0);
  EXPECT_EQ(machine::dac_to_8bit(63), 255);
  // A plain shift by two would give 128 here and only 252 for 63. Scaling to the full range gives
  // 32 * 255 / 63 = 129.5, rounded to 130.
  EXPECT_EQ(machine::dac_to_8bit(32), 130);
  struct Case {
    int w, h, scale;
  };
  // The scale is the largest whole number at which the 360 x 240 screen fits both ways. For 1280 x
  // 984 the width allows 3 and the height 4, so 3 wins; 719 is one pixel short of 2. At 300 x 200
  // not even 1 fits, yet the scale never drops to 0.
  const Case cases[] = {
      {1920, 1040, 4}, {1280, 984, 3}, {720, 480, 2}, {719, 480, 1}, {300, 200, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(machine::integer_scale_for(c.w, c.h), c.scale) << c.w << "x" << c.h;
}

SDL_Event key_event(Uint32 type, SDL_Scancode code) {
  // Zeroing the whole event first keeps the fields not set here from holding random values.
  SDL_Event e{};
  e.type = type;
  e.key.keysym.scancode = code;
  return e;
}

SDL_Event wheel_event(int y, Uint32 direction) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = y;
  e.wheel.direction = direction;
  return e;
}

// The host's event becomes the machine's input in one step: a key with the very bytes the
// keyboard controller sends.
TEST(SdlEvents, KeysCarryTheirSetOneBytesAndTheWheelItsSteps) {
  struct Case {
    const char* what;
    SDL_Event e;
    std::vector<uint8_t> bytes;
    bool down;
    uint8_t index;
  };
  // A release sets bit 7 of the last byte, so A goes from 0x1E to 0x9E, while the index stays the
  // same for press and release. A prefixed key has 0x80 added to its index: grey Up is 0x48 + 0x80
  // = 0xC8. The release byte of keypad 8 is also 0xC8, but its index is 0x48.
  const Case keys[] = {
      {"A down", key_event(SDL_KEYDOWN, SDL_SCANCODE_A), {0x1E}, true, 0x1E},
      {"A up", key_event(SDL_KEYUP, SDL_SCANCODE_A), {0x9E}, false, 0x1E},
      {"grey Up down", key_event(SDL_KEYDOWN, SDL_SCANCODE_UP), {0xE0, 0x48}, true, 0xC8},
      {"grey Up up", key_event(SDL_KEYUP, SDL_SCANCODE_UP), {0xE0, 0xC8}, false, 0xC8},
      {"pad 8 up", key_event(SDL_KEYUP, SDL_SCANCODE_KP_8), {0xC8}, false, 0x48},
      {"right Ctrl down", key_event(SDL_KEYDOWN, SDL_SCANCODE_RCTRL), {0xE0, 0x1D}, true, 0x9D},
  };
  for (const Case& c : keys) {
    machine::Input in{};
    // ASSERT stops the test here, because the checks below read fields that are only meaningful
    // after a successful conversion.
    ASSERT_TRUE(machine::sdl_event_to_input(c.e, &in)) << c.what;
    EXPECT_EQ(in.kind, machine::Input::kKey) << c.what;
    EXPECT_EQ(std::vector<uint8_t>(in.bytes, in.bytes + in.count), c.bytes) << c.what;
    EXPECT_EQ(in.down, c.down) << c.what;
    EXPECT_EQ(in.index, c.index) << c.what << ": the grey key and its keypad twin are two keys";
  }
  struct Wheel {
    int y;
    Uint32 direction;
    int steps;
  };
  // A flipped direction means the host has already reversed the sign, so 3 has to come back as -3.
  for (const Wheel& w : {Wheel{2, SDL_MOUSEWHEEL_NORMAL, 2}, Wheel{-1, SDL_MOUSEWHEEL_NORMAL, -1},
                         Wheel{3, SDL_MOUSEWHEEL_FLIPPED, -3}}) {
    machine::Input in{};
    ASSERT_TRUE(machine::sdl_event_to_input(wheel_event(w.y, w.direction), &in));
    EXPECT_EQ(in.kind, machine::Input::kWheel);
    EXPECT_EQ(in.x, w.steps) << "away from the user is positive, whatever the host's setting";
  }
  machine::Input in{};
  // An event with no vertical steps gives no input at all, rather than a wheel input of 0.
  EXPECT_FALSE(machine::sdl_event_to_input(wheel_event(0, SDL_MOUSEWHEEL_NORMAL), &in))
      << "sideways only";
  // Pause has no set-1 code, so there are no bytes to send and the event is refused.
  EXPECT_FALSE(machine::sdl_event_to_input(key_event(SDL_KEYDOWN, SDL_SCANCODE_PAUSE), &in));
  SDL_Event window{};
  window.type = SDL_WINDOWEVENT;
  EXPECT_FALSE(machine::sdl_event_to_input(window, &in));
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  // Closing the window is passed on as an input of its own kind, unlike the general window event
  // above.
  ASSERT_TRUE(machine::sdl_event_to_input(quit, &in));
  EXPECT_EQ(in.kind, machine::Input::kClose);
}

}  // namespace
#endif
