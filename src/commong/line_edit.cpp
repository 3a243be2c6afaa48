#include "line_edit.h"

#include <cstring>

#include "keybrd.h"
#include "keybrda.h"

namespace {

constexpr unsigned char kBackspaceIndex = 0x0E;

bool is_backspace(unsigned char code) { return (code & 0x7F) == kBackspaceIndex; }

// A hold: the key is down and has been buffered again by the keyboard's repeat.
bool backspace_repeating() {
  return key_press[kBackspaceIndex] != 0 &&
         (KEYREPEAT[kBackspaceIndex] >= 2 || KEYREPEAT[kBackspaceIndex | 0x80] >= 2);
}

void drop_queued_repeats() {
  while (backspace_repeating() && KEYHEAD != KEYTAIL && is_backspace(KEYBUFFER[KEYTAIL])) GetKey();
}

}  // namespace

LINE_EDIT_RESULT line_edit_key(char* text, size_t limit) {
  const int typed = GetKey();
  if (get_enter_stroke(typed)) return LINE_ENTER;
  if (get_esc_stroke(typed)) return LINE_ESC;
  if (text == nullptr) return LINE_NONE;
  const size_t len = std::strlen(text);
  // A Backspace stroke, or a pass while Backspace is held with nothing typed.
  if (is_backspace(scan_key) || (scan_key == 0 && key_press[kBackspaceIndex] != 0)) {
    drop_queued_repeats();
    if (len == 0) return LINE_NONE;
    text[len - 1] = '\0';
    return LINE_ERASED;
  }
  if (typed < 32 || typed > 126 || len >= limit) return LINE_NONE;
  text[len] = static_cast<char>(typed);
  text[len + 1] = '\0';
  return LINE_TYPED;
}
