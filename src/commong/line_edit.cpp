/*
 * Edits one line of text in place in a buffer the caller supplies, and draws it. The caller polls
 * keys(), which drains the keyboard buffer through the erase and insert steps, and redraws
 * according to the result. Text, cursor and an all-or-nothing selection are the shared state;
 * drawing leaves them unchanged. The erase, insert and drawing steps rely on keys() and draw()
 * having ruled out a null text.
 */
#include "line_edit.h"

#include <cstring>

#include "keybrd.h"
#include "keybrda.h"
#include "xlib.h"

namespace {

constexpr unsigned char kBackspaceIndex = 0x0E;
// Grey keys and their keypad twins share the low seven bits of the code.
constexpr unsigned char kHome = 0x47, kUp = 0x48, kLeft = 0x4B, kRight = 0x4D, kEnd = 0x4F,
                        kDown = 0x50, kDelete = 0x53;

bool is_backspace(unsigned char code) { return (code & 0x7F) == kBackspaceIndex; }

// A hold: the key is down and has been buffered again by the keyboard's repeat.
bool backspace_repeating() {
  return key_press[kBackspaceIndex] != 0 &&
         (KEYREPEAT[kBackspaceIndex] >= 2 || KEYREPEAT[kBackspaceIndex | 0x80] >= 2);
}

// Discards the repeats a held key has queued, so erasing ends soon after the release; the first
// other key stops it and stays queued.
void drop_queued_repeats() {
  while (backspace_repeating() && KEYHEAD != KEYTAIL && is_backspace(KEYBUFFER[KEYTAIL])) GetKey();
}

int width_of(const char* s, size_t n) {
  int w = 0;
  for (size_t i = 0; i < n && s[i]; ++i) w += x_get_char_width(s[i]);
  return w;
}

}  // namespace

// The buffer needs limit + 1 bytes, since a full text still carries its terminator.
LINE_EDIT::LINE_EDIT(char* text, size_t limit) : text_(text), limit_(limit), cursor_(0) {
  suggest();
}

// An empty or null text is never marked selected.
void LINE_EDIT::suggest() {
  cursor_ = text_ ? std::strlen(text_) : 0;
  selected_ = to_boolean(cursor_ > 0);
}

void LINE_EDIT::drop_selection() { selected_ = FALSE; }

bool LINE_EDIT::erase_before() {
  if (selected_) return erase_at();
  if (cursor_ == 0) return false;
  std::memmove(text_ + cursor_ - 1, text_ + cursor_, std::strlen(text_ + cursor_) + 1);
  --cursor_;
  return true;
}

bool LINE_EDIT::erase_at() {
  if (selected_) {
    text_[0] = '\0';
    cursor_ = 0;
    selected_ = FALSE;
    return true;
  }
  const size_t len = std::strlen(text_);
  if (cursor_ >= len) return false;
  // The count includes the terminator: in "abcd" with the cursor at 1, three bytes move down and
  // leave "acd".
  std::memmove(text_ + cursor_, text_ + cursor_ + 1, len - cursor_);
  return true;
}

// Returns true when a redraw is needed: the text or cursor changed, or a selection was dropped.
bool LINE_EDIT::apply(int typed, unsigned char code) {
  const size_t len = std::strlen(text_);
  const size_t was = cursor_;
  const boolean was_selected = selected_;
  switch (code & 0x7F) {
    case kLeft: cursor_ = selected_ ? 0 : (cursor_ > 0 ? cursor_ - 1 : 0); break;
    case kRight: cursor_ = selected_ ? len : (cursor_ < len ? cursor_ + 1 : len); break;
    case kHome: cursor_ = 0; break;
    case kEnd: cursor_ = len; break;
    // Up and Down leave the cursor alone but still drop the selection below.
    case kUp:
    case kDown: break;
    case kDelete: return erase_at();
    default:
      if (typed < 32 || typed > 126) return false;
      if (selected_) {
        text_[0] = '\0';
        cursor_ = 0;
        selected_ = FALSE;
      } else if (len >= limit_) {
        return false;
      }
      std::memmove(text_ + cursor_ + 1, text_ + cursor_, std::strlen(text_ + cursor_) + 1);
      text_[cursor_++] = static_cast<char>(typed);
      return true;
  }
  drop_selection();
  return cursor_ != was || was_selected;
}

// Enter, Esc and an erasure return at once, leaving later strokes queued for the next call; other
// edits are gathered into one LINE_CHANGED.
LINE_EDIT_RESULT LINE_EDIT::keys() {
  LINE_EDIT_RESULT result = LINE_NONE;
  for (;;) {
    const int typed = GetKey();
    if (get_enter_stroke(typed)) return LINE_ENTER;
    if (get_esc_stroke(typed)) return LINE_ESC;
    if (text_ == nullptr) {
      if (scan_key == 0) return result;
      continue;
    }
    // A Backspace stroke, or a pass while Backspace is held with nothing typed.
    const bool held = scan_key == 0 && result == LINE_NONE && key_press[kBackspaceIndex] != 0;
    if (is_backspace(scan_key) || held) {
      drop_queued_repeats();
      if (erase_before()) return LINE_ERASED;
      if (held) return result;
      continue;
    }
    if (scan_key == 0) return result;  // the buffer is empty
    if (apply(typed, scan_key)) result = LINE_CHANGED;
  }
}

// Starts at the longest tail that fits, or at the cursor if that lies further left. With ten
// 6-pixel characters and room 30 the tail starts at 5; a cursor at 2 moves the start to 2.
size_t LINE_EDIT::first_shown(int room) const {
  const size_t len = std::strlen(text_);
  size_t start = len;
  int used = 0;
  while (start > 0 && used + x_get_char_width(text_[start - 1]) <= room)
    used += x_get_char_width(text_[--start]);
  return cursor_ < start ? cursor_ : start;
}

void LINE_EDIT::draw(int x, int y, unsigned page, int fg, int bg, boolean cursor_on,
                     int room) const {
  if (text_ == nullptr) return;
  const int cursor_w = x_get_char_width('_');
  // Width is set aside so that a cursor after the last character still fits.
  const size_t first = first_shown(room - cursor_w);
  size_t n = 0;
  for (int w = 0; text_[first + n] && w + x_get_char_width(text_[first + n]) <= room; ++n)
    w += x_get_char_width(text_[first + n]);
  const char* shown = text_ + first;
  const int text_w = width_of(shown, n);
  if (selected_ && n > 0) x_rect_fill(x - 1, y - 1, x + text_w - 1, y + 7, page, fg);
  int cx = x;
  for (size_t i = 0; i < n; ++i) cx += x_char_put(shown[i], cx, y, page, selected_ ? bg : fg);
  if (cursor_on && cursor_ >= first && cursor_ - first <= n)
    x_char_put('_', x + width_of(shown, cursor_ - first), y, page, fg);
}

// Allows six pixels per character: length 10 gives draw() a room of 66.
void LINE_EDIT::draw_boxed(int x, int y, int length, int fg, boolean cursor_on) const {
  x_hide_mouse();
  x_rect_fill(x - 2, y - 2, x + 6 * length + 6, y + 8, VisiblePageOffs, 1);
  draw(x, y, VisiblePageOffs, fg, 1, cursor_on, 6 * length + 6);
  x_show_mouse();
}
