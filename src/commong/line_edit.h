// The line-editing core shared by the toolkit's one-line editors (the file dialog's name field,
// WINDOW_TYPE::input_string, x_getstring): one typed code a pass, taken from the key buffer in the
// order typed, so that no character, Backspace, Enter or Esc is lost however fast it is typed,
// even while the editor pauses after a change. Each editor keeps its own drawing and pauses.
#pragma once

#include <cstddef>

enum LINE_EDIT_RESULT {
  LINE_NONE = 0,    // nothing typed, or a key the editor does not use, or nothing to change
  LINE_TYPED = 1,   // a printable character (32 to 126) was appended
  LINE_ERASED = 2,  // Backspace removed the last character
  LINE_ENTER = 3,   // Enter: accept (its release waited for, the buffer emptied)
  LINE_ESC = 4      // Esc: cancel (likewise)
};

// Takes the next code from the key buffer (GetKey) and applies it to text, which holds at most
// limit characters (and the terminator). Each Backspace stroke removes one character; a pass
// with nothing typed while Backspace is held removes one too, so holding it removes one
// character a pass. While the keyboard repeats a held Backspace, the repeats queued behind the
// one taken are dropped, so that the removing stops soon after the key is let go.
LINE_EDIT_RESULT line_edit_key(char* text, size_t limit);
