#include "keybrda.h"

#include "dos.h"

uint8_t key_press[256];
uint8_t key_release[256];
uint8_t keynumpress;
uint8_t keylast;
uint8_t scan_key;
uint8_t E0FLAG;
uint8_t KEYBUFFER[256];
uint8_t KEYHEAD;
uint8_t KEYTAIL;
uint8_t KEYREPEAT[256];

// Buffer code to character. The upper half (Shift down) holds the shifted characters; the grey
// keys' unshifted codes fall there too and so read like their keypad twins.
const uint8_t TOASCII[256] = {
    /* 00 */ 0,   27,  49,  50,  51,  52,  53,  54,  55,  56,  57,  48,  45,  61,  14, 15,
    /* 10 */ 113, 119, 101, 114, 116, 121, 117, 105, 111, 112, 91,  93,  13,  0,   97, 115,
    /* 20 */ 100, 102, 103, 104, 106, 107, 108, 59,  39,  96,  0,   92,  122, 120, 99, 118,
    /* 30 */ 98,  110, 109, 44,  46,  47,  0,   0,   0,   32,  0,   1,   2,   3,   4,  5,
    /* 40 */ 6,   7,   8,   9,   10,  0,   0,   24,  25,  26,  45,  21,  22,  23,  0,  18,
    /* 50 */ 19,  20,  16,  17,  0,   0,   0,   11,  12,  0,   0,   0,   0,   0,   0,  0,
    /* 60 */ 0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,  0,
    /* 70 */ 0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,  0,
    /* 80 */ 0,   27,  33,  64,  35,  36,  37,  94,  38,  42,  40,  41,  95,  43,  14, 15,
    /* 90 */ 81,  87,  69,  82,  84,  89,  85,  73,  79,  80,  123, 125, 13,  0,   65, 83,
    /* A0 */ 68,  70,  71,  72,  74,  75,  76,  58,  34,  126, 0,   124, 90,  88,  67, 86,
    /* B0 */ 66,  78,  77,  60,  62,  63,  0,   0,   0,   32,  0,   1,   2,   3,   4,  5,
    /* C0 */ 6,   7,   8,   9,   10,  0,   0,   24,  25,  26,  45,  21,  22,  23,  0,  18,
    /* D0 */ 19,  20,  16,  17,  0,   0,   0,   11,  12,  0,   0,   0,   0,   0,   0,  0,
    /* E0 */ 0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,  0,
    /* F0 */ 0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,  0,
};

namespace {
constexpr unsigned kDataPort = 0x60;
constexpr unsigned kPicCommand = 0x20;
constexpr uint8_t kEndOfInterrupt = 0x20;
constexpr uint8_t kEscIndex = 0x01;
constexpr uint8_t kLeftShift = 0x2A;
constexpr uint8_t kRightShift = 0x36;

void key_up(uint8_t index) {
  if (key_press[index]) keynumpress--;  // a release of a key not seen going down counts nothing
  key_press[index] = 0;
  key_release[index] = 1;
  KEYREPEAT[index] = 0;
}

void key_down(uint8_t index) {
  const bool held = key_press[index] != 0;
  if (!held) keynumpress++;
  key_press[index] = 1;
  key_release[index] = 0;
  const uint8_t code =
      static_cast<uint8_t>(index + ((key_press[kLeftShift] || key_press[kRightShift]) ? 128 : 0));
  if (held && index == kEscIndex) return;  // one Esc per stroke, however long held
  if (static_cast<uint8_t>(KEYHEAD + 1) == KEYTAIL) return;  // full: the code is lost
  KEYBUFFER[KEYHEAD] = code;
  KEYHEAD++;
  if (KEYREPEAT[code] < 2) KEYREPEAT[code]++;
}
}  // namespace

void KeyBoard() {
  const uint8_t byte = inportb(kDataPort);
  if (byte >= 0xE0) {
    E0FLAG = 0x80;
  } else {
    const uint8_t index = static_cast<uint8_t>((byte & 0x7F) + E0FLAG);
    E0FLAG = 0;
    if (byte & 0x80)
      key_up(index);
    else
      key_down(index);
  }
  outportb(kPicCommand, kEndOfInterrupt);
}

int GetKey() {
  dos_poll();  // keys arrive only while the program polls
  uint8_t code = 0;
  if (KEYHEAD != KEYTAIL) {
    code = KEYBUFFER[KEYTAIL];
    KEYTAIL++;
  }
  scan_key = code;
  keylast = TOASCII[code];
  return keylast;
}

void ClearKeys() {
  KEYTAIL = KEYHEAD;
  keylast = 0;
  scan_key = 0;
}
