// KEYBRD: installing the keyboard handler and asking for key states. State queries return at
// once and consume nothing, except get_esc_state and get_enter_state, which wait for the key's
// release so that one stroke acts once.
#pragma once

#include "boolean.h"
#include "dos.h"
#include "keybrda.h"

extern isr_t Old_KeyBoard_Isr;

void install_keyboard();  // also registers delete_keyboard as an exit handler
void delete_keyboard();

boolean check_press(int key);
boolean check_release(int key);  // consumes the release
void clear_press();
void clear_release();
int getch();      // waits for a code with a character and returns the character
boolean kbhit();  // takes one code; TRUE if it has a character

boolean get_esc_state();
boolean get_enter_state();  // main or keypad Enter
// For line editors that take one typed code a pass and pause after each character: Enter (Esc)
// acts when its code comes out of the key buffer (`typed`, what this pass's GetKey returned), so a
// stroke is neither lost in a pause nor taken before the characters typed ahead of it. It then
// waits for the key's release and drops what was buffered meanwhile (its repeats), so one stroke
// acts once and its release does not reach the next dialog.
boolean get_enter_stroke(int typed);
boolean get_esc_stroke(int typed);
boolean get_home_state();
boolean get_end_state();
boolean get_pgup_state();
boolean get_pgdn_state();
boolean get_up_state();
boolean get_down_state();
boolean get_left_state();
boolean get_right_state();
boolean get_del_state();
boolean get_alt_state();
boolean get_ctrl_state();
boolean get_shift_state();
boolean get_alt_key(int key);
boolean get_ctrl_key(int key);
boolean get_shift_key(int key);
