// Undo and redo, the paint stroke as one step, the Undo/Redo keys, and the window title with the
// unsaved mark.
#include <cstdio>
#include <cstring>

#include "history.h"
#include "keys.h"
#include "qorpicg.h"
#include "qorputil.h"
#include "tools.h"
#include "xlib.h"

#if __has_include("host.h")
#include "host.h"
#define QORPICG_HAS_HOST 1
#endif

namespace {

boolean stroke_open = FALSE;
char title_file[81] = "";

// Shows what a step changed: the picture it names (the current picture followed the step), the
// status, and the palette, which the display takes from the palette block.
void show_changes() {
  if (pal != nullptr) x_put_pal_raw(pal, 256, 0);
  draw_picture(current_picture());
  redraw = TRUE;
}

}  // namespace

void button_undo() {
  end_stroke();
  if (history_undo()) show_changes();
}

void button_redo() {
  end_stroke();
  if (history_redo()) show_changes();
}

void begin_stroke() {
  if (stroke_open) return;
  stroke_open = TRUE;
  history_begin();
}

void end_stroke() {
  if (!stroke_open) return;
  stroke_open = FALSE;
  history_end();
}

boolean stroke_active() { return stroke_open; }

// Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z are rows of the table of keys (keys.cpp), which the loop's
// typed key reaches through tool_turn.
void edit_keys(int code) { run_typed_key(code); }

void set_title_file(const char* name) {
  std::snprintf(title_file, sizeof title_file, "%s", name != nullptr ? name : "");
}

const char* title_file_name() { return title_file; }

// "QorPicG" before any file, "QorPicG - NAME" for the file loaded or saved last, and " *" after
// it while the pictures or the palette have unsaved changes.
// Then the picture pixel under the pointer and its colour, while it is over the canvas.
void compose_title(char* out, size_t size) {
  if (title_file[0] == '\0')
    std::snprintf(out, size, "QorPicG%s", pointer_title_text());
  else
    std::snprintf(out, size, "QorPicG - %s%s%s", title_file, pictures_dirty() ? " *" : "",
                  pointer_title_text());
}

void update_title() {
  static char shown[128] = "";
  char title[128];
  compose_title(title, sizeof title);
  if (std::strcmp(title, shown) == 0) return;
  std::strcpy(shown, title);
#ifdef QORPICG_HAS_HOST
  host::set_title(title);
#endif
}
