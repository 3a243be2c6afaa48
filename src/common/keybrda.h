// KEYBRDA: the keyboard interrupt handler, its key states and its ring buffer of key codes.
// A key index is the scan code (low seven bits) of a key, plus 128 for a key announced with the
// 0xE0 prefix (grey cursor block, right Ctrl and Alt, keypad Enter and slash). A buffer code is
// the key index plus 128 while a Shift key is down, modulo 256.
#pragma once

#include <cstdint>

// Written by the handler only, except where noted; all start at zero.
extern uint8_t key_press[256];    // 1 while the key is down (the program may clear entries)
extern uint8_t key_release[256];  // 1 once released; cleared by a press or by check_release
extern uint8_t keynumpress;       // number of keys down
extern uint8_t keylast;           // character of the code taken by the latest GetKey (program)
extern uint8_t scan_key;          // code taken by the latest GetKey (program)
extern uint8_t E0FLAG;            // 0x80 after a prefix byte
// Ring buffer: empty when KEYHEAD == KEYTAIL, full (255 codes) when KEYHEAD + 1 == KEYTAIL.
extern uint8_t KEYBUFFER[256];
extern uint8_t KEYHEAD;             // next free slot; moved by the handler only
extern uint8_t KEYTAIL;             // oldest code; moved by GetKey and ClearKeys only
extern uint8_t KEYREPEAT[256];      // per buffer code: times buffered while held, up to 2
extern const uint8_t TOASCII[256];  // buffer code to character, 0 for none

// The handler on vector 9: reads one byte from port 0x60 and acknowledges the interrupt.
// Repeats of a held Esc key are not buffered, so one stroke of Esc acts once.
void KeyBoard();
int GetKey();      // takes the oldest code: its character, 0 if empty or without one
void ClearKeys();  // empties the buffer; keylast and scan_key 0
