// Undo and redo, the paint stroke as one step, the Undo/Redo keys, and the window title with the
// unsaved mark.
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "document.h"
#include "dos.h"

#include "history.h"
#include "keys.h"
#include "offsets.h"
#include "palette_marks.h"
#include "qorpicg.h"
#include "qorputil.h"
#include "tiled.h"
#include "tools.h"
#include "xlib.h"

#if __has_include("host.h")
#include "host.h"
#define QORPICG_HAS_HOST 1
#endif

namespace {

boolean stroke_open = FALSE;
char title_file[81] = "";
FILE_ID title_id;

// Shows what a step changed: the picture it names (the current picture followed the step), the
// status, and the palette, which the display takes from the palette block.
void show_changes() {
  if (pal != nullptr) x_put_pal_raw(pal, 256, 0);
  doc_mark(DOC_CANVAS | DOC_STATUS);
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

void set_title_file(const char* name, boolean own) {
  std::snprintf(title_file, sizeof title_file, "%s", name != nullptr ? name : "");
  title_id = own ? file_id_of(title_file) : FILE_ID();
}

const char* title_file_name() { return title_file; }

FILE_ID title_file_id() { return title_id; }

FILE_ID file_id_of(const char* name) {
  FILE_ID id;
  char host[4096];
  struct stat st;
  if (name == nullptr || name[0] == '\0' || dos_resolve(name, host, sizeof host) != 0 ||
      stat(host, &st) != 0)
    return id;
  id.dev = static_cast<unsigned long long>(st.st_dev);
  id.ino = static_cast<unsigned long long>(st.st_ino);
  char full[PATH_MAX];
  if (realpath(host, full) == nullptr) return FILE_ID();
  unsigned long long h = 14695981039346656037ULL;  // FNV-1a
  for (const char* c = full; *c != '\0'; ++c)
    h = (h ^ static_cast<unsigned char>(*c)) * 1099511628211ULL;
  id.place = h;
  id.known = true;
  return id;
}

bool SET_NAMES::operator==(const SET_NAMES& o) const {
  return std::strcmp(pic, o.pic) == 0 && std::strcmp(title, o.title) == 0 && own == o.own;
}

SET_NAMES current_set_names() {
  SET_NAMES n;
  std::snprintf(n.pic, sizeof n.pic, "%s", pic_filename);
  std::snprintf(n.title, sizeof n.title, "%s", title_file);
  n.own = title_id;
  return n;
}

void restore_set_names(const SET_NAMES& from, const SET_NAMES& to) {
  if (std::strcmp(from.pic, to.pic) != 0) std::snprintf(pic_filename, sizeof to.pic, "%s", to.pic);
  if (std::strcmp(from.title, to.title) != 0 || from.own != to.own) {
    std::snprintf(title_file, sizeof title_file, "%s", to.title);
    title_id = to.own;
  }
  doc_mark(DOC_STATUS);
}

// "QorPicG" before any file, "QorPicG - NAME" for the file loaded or saved last, and " *" after
// it while the pictures or the palette have unsaved changes. Then the current picture's offsets,
// how many palette entries are protected (while any is), the tool chosen (and the brush's size),
// and the picture pixel under the pointer and its colour, while it is over the canvas.
void compose_title(char* out, size_t size) {
  char marks[24], tool[48];
  protected_title(marks, sizeof marks);
  tool_title(tool, sizeof tool);
  const char* offsets = offsets_title_text();
  if (title_file[0] == '\0')
    std::snprintf(out, size, "QorPicG%s%s%s%s%s", tiled_title(), offsets, marks, tool,
                  pointer_title_text());
  else
    std::snprintf(out, size, "QorPicG - %s%s%s%s%s%s%s", title_file, pictures_dirty() ? " *" : "",
                  tiled_title(), offsets, marks, tool, pointer_title_text());
}

void update_title() {
#ifdef QORPICG_HAS_HOST
  char title[256];
  compose_title(title, sizeof title);
  // Sent when it changes; the host holds the title it shows (a new machine shows none yet).
  if (std::strcmp(title, host::title()) != 0) host::set_title(title);
#endif
}
