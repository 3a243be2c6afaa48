// The line-editing core shared by the toolkit's one-line editors (the file dialog's name field,
// WINDOW_TYPE::input_string, x_getstring): the text, a cursor, and a suggestion that stays
// selected until the first key. Each pass takes every code waiting in the key buffer, in the
// order typed, so that a burst of typing shows at once and no character, Backspace, Enter or Esc
// is lost, even while the editor pauses after a Backspace. Each editor keeps its own layout.
#pragma once

#include <cstddef>

#include "boolean.h"

enum LINE_EDIT_RESULT {
  LINE_NONE = 0,     // nothing typed, or keys the editor does not use, or nothing to change
  LINE_CHANGED = 1,  // the text, the cursor or the selection changed
  LINE_ERASED = 2,   // Backspace removed something: the editor pauses, so a held key is paced
  LINE_ENTER = 3,    // Enter: accept (its release waited for, the buffer emptied)
  LINE_ESC = 4       // Esc: cancel (likewise)
};

class LINE_EDIT {
 public:
  // text is a buffer of limit + 1 characters that the editor changes in place. A text that is
  // there already is a suggestion (see suggest).
  LINE_EDIT(char* text, size_t limit);

  // The program has put a text into the field (a name picked from a list, say): it is selected
  // whole, with the cursor at its end. The first character typed replaces it, Backspace or Delete
  // empties it, an arrow key or Home/End drops the selection and moves the cursor.
  void suggest();

  // Takes the codes waiting in the key buffer and applies them: printable characters (32 to
  // 126) go in at the cursor while the text is shorter than limit; Left, Right, Home and End
  // move the cursor, Up and Down only drop the selection; Backspace removes the character before
  // the cursor, Delete the one under it. It stops after a Backspace that removed something (the
  // caller pauses) and at Enter or Esc. A pass that finds nothing typed while Backspace is held
  // removes one character too, so a held Backspace removes one a pass; the repeats the keyboard
  // queued behind it meanwhile are dropped, so that the removing stops soon after the key is let
  // go.
  LINE_EDIT_RESULT keys();

  const char* text() const { return text_; }
  size_t cursor() const { return cursor_; }
  boolean selected() const { return selected_; }

  // Draws the text with its left edge at (x, y) in colour fg on a band of colour bg (which the
  // caller has cleared), selected text inverted (bg on fg), and with cursor_on an underscore
  // under the character at the cursor (after the text at its end). At most room pixels are used:
  // a longer text shows the part around the cursor, its end where it can.
  void draw(int x, int y, unsigned page, int fg, int bg, boolean cursor_on, int room) const;
  // The input windows' field: the text at (x, y) in a box of colour 1 with room for length
  // characters of up to 6 pixels, on the visible page.
  void draw_boxed(int x, int y, int length, int fg, boolean cursor_on) const;

 private:
  bool apply(int typed, unsigned char code);
  bool erase_before();
  bool erase_at();
  void drop_selection();
  size_t first_shown(int room) const;

  char* text_;
  size_t limit_;
  size_t cursor_;
  boolean selected_;
};
