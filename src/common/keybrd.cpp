/*
 * Puts KeyBoard on vector 9 and back, and answers questions about keys from what that handler
 * records. Held keys are read from key_press and key_release by key index, after a poll that lets
 * pending keys in; typed characters come out of the ring buffer through GetKey. The stroke
 * functions join both paths: a typed code decides, then the key table tells when the key is up.
 */
#include "keybrd.h"

#include <cstdlib>
#include <cstring>

#include "dos.h"
#include "fileutil.h"

isr_t Old_KeyBoard_Isr = nullptr;

namespace {
constexpr int kKeyboardVector = 9;

// Keys arrive only while the program polls: every query lets the machine deliver what is due.
uint8_t down(int key) {
  dos_poll();
  // An index outside the table reads as a key that is up.
  return (key >= 0 && key < 256) ? key_press[key] : 0;
}

boolean either_down(int a, int b) { return to_boolean(down(a) || down(b)); }
}  // namespace

void install_keyboard() {
  write_log_entry("Replacing Keyboard Interrupt");
  // Saved before setvect, since delete_keyboard has nothing else to restore from. Pair each
  // install with a removal: the save is unconditional.
  Old_KeyBoard_Isr = getvect(kKeyboardVector);
  setvect(kKeyboardVector, KeyBoard);
  clear_release();
  clear_press();
  std::atexit(delete_keyboard);
}

void delete_keyboard() {
  write_log_entry("Replacing Keyboard Interrupt with Original Routine");
  setvect(kKeyboardVector, Old_KeyBoard_Isr);
}

boolean check_press(int key) { return to_boolean(down(key) != 0); }

// Reports a release once. A new press of the key before the query clears the entry, and that
// release goes unreported.
boolean check_release(int key) {
  dos_poll();
  if (key < 0 || key >= 256 || !key_release[key]) return FALSE;
  key_release[key] = 0;
  return TRUE;
}

void clear_press() { std::memset(key_press, 0, sizeof key_press); }
void clear_release() { std::memset(key_release, 0, sizeof key_release); }

// Codes without a character are taken and dropped while waiting.
int getch() {
  for (;;) {
    if (GetKey() != 0) return keylast;
    dos_idle();  // nothing typed yet: the host may sleep until input
  }
}

// Unlike a pure test this removes the code, so a getch after it waits for the next one; the
// character found is in keylast.
boolean kbhit() { return to_boolean(GetKey() != 0); }

boolean get_esc_state() {
  if (!down(0x01)) return FALSE;
  while (key_press[0x01]) dos_idle();
  return TRUE;
}

// 0x9C is the keypad Enter, 0x1C + 128 for its prefix. The wait ends only when both are up.
boolean get_enter_state() {
  if (!either_down(0x1C, 0x9C)) return FALSE;
  while (key_press[0x1C] || key_press[0x9C]) dos_idle();
  return TRUE;
}

boolean get_enter_stroke(int typed) {
  if (typed != 13) return FALSE;
  // The result is ignored: typed has already decided, and a key released by now just means no
  // wait. ClearKeys must follow the wait to catch the repeats buffered during it.
  get_enter_state();
  ClearKeys();
  return TRUE;
}

boolean get_esc_stroke(int typed) {
  if (typed != 27) return FALSE;
  get_esc_state();
  ClearKeys();
  return TRUE;
}

// Each pair is a grey key and its keypad twin, 128 apart: 0x47 + 128 = 0xC7.
boolean get_home_state() { return either_down(0xC7, 0x47); }
boolean get_end_state() { return either_down(0xCF, 0x4F); }
boolean get_pgup_state() { return either_down(0xC9, 0x49); }
boolean get_pgdn_state() { return either_down(0xD1, 0x51); }
boolean get_up_state() { return either_down(0xC8, 0x48); }
boolean get_down_state() { return either_down(0xD0, 0x50); }
boolean get_left_state() { return either_down(0xCB, 0x4B); }
boolean get_right_state() { return either_down(0xCD, 0x4D); }
boolean get_del_state() { return either_down(0xD3, 0x53); }
boolean get_alt_state() { return either_down(0xB8, 0x38); }
boolean get_ctrl_state() { return either_down(0x9D, 0x1D); }
// The two Shift keys have scan codes of their own, so neither index carries the 128.
boolean get_shift_state() { return either_down(0x36, 0x2A); }
boolean get_alt_key(int key) { return to_boolean(get_alt_state() && down(key)); }
boolean get_ctrl_key(int key) { return to_boolean(get_ctrl_state() && down(key)); }
boolean get_shift_key(int key) { return to_boolean(get_shift_state() && down(key)); }
