// The Edit menu's picture operations (flips, quarter turn, offsets, paste as a new picture).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "document.h"
#include "genutil.h"
#include "gui.h"
#include "gutil.h"
#include "history.h"
#include "keys.h"
#include "palette_marks.h"
#include "qorpicg.h"
#include "qorputil.h"
#include "tools.h"

namespace {

bool has_pixels(const QOR_PICTURE* pic) { return pic != nullptr && pic->data != nullptr; }

// Runs op on the current picture as one step whose rows (or, whole, the picture) it changes.
void whole_rows_step(void (*op)(QOR_PICTURE*)) {
  QOR_PICTURE* pic = current_picture();
  if (!has_pixels(pic)) return;
  HISTORY_STEP step;
  doc_rows(pic, 0, pic->height - 1);
  op(pic);
}

// An offset typed in the dialog: FALSE (refused, the offset stays) unless the text is a whole
// number; beyond -32768..32767 it is held at the limit, as a size is held at its limit.
boolean parse_offset(const char* text, int* value) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (end == text) return FALSE;
  while (*end == ' ') ++end;
  if (*end != '\0') return FALSE;
  if (errno == ERANGE || v < -32768) v = v < 0 ? -32768 : 32767;
  if (v > 32767) v = 32767;
  *value = static_cast<int>(v);
  return TRUE;
}

}  // namespace

boolean ask_offset(const char* title, const char* msg, int preset, int* value) {
  char buffer[20];
  std::snprintf(buffer, sizeof buffer, "%d", preset);
  if (!do_input_window(80, 6, title, msg, buffer)) return FALSE;
  if (!parse_offset(buffer, value)) *value = preset;
  return TRUE;
}

void button_fliph() { whole_rows_step(flip_horizontal); }
void button_flipv() { whole_rows_step(flip_vertical); }

void button_rotate() {
  QOR_PICTURE* pic = current_picture();
  if (!has_pixels(pic)) return;
  if (pic->height > MAX_QOR_WIDTH || pic->width > MAX_QOR_HEIGHT) {
    do_error_message("Rotate Picture", "Warning: Can't Rotate %d x %d Picture, Maximum %d x %d!",
                     pic->width, pic->height, MAX_QOR_WIDTH, MAX_QOR_HEIGHT);
    return;
  }
  // A turn moves every pixel: protected ones could not stay where they are.
  if (holds_protected(pic->data, static_cast<size_t>(pic->width) * pic->height)) {
    do_error_message("Rotate Picture", "Warning: Can't Rotate, Picture Holds Protected Colours!");
    return;
  }
  HISTORY_STEP step;
  doc_reshape(pic, pic->height, pic->width, turned_pixels(pic));
}

void button_offsets() {
  QOR_PICTURE* pic = current_picture();
  if (pic == nullptr) return;
  int x = pic->x_offset, y = pic->y_offset;
  if (!ask_offset("X Offset", "Enter X Offset for Image", pic->x_offset, &x)) return;
  if (!ask_offset("Y Offset", "Enter Y Offset for Image", pic->y_offset, &y)) return;
  if (x == pic->x_offset && y == pic->y_offset) return;
  HISTORY_STEP step;
  doc_set_offsets(pic, static_cast<int16_t>(x), static_cast<int16_t>(y));
}

void button_pastenew() {
  if (clipboard.data == nullptr) return;
  if (pictures.num_pics >= MAX_QOR_PICS) {
    do_error_message("Too Many Pictures", "Warning: Can't Add Picture, Maximum %d Exceed!",
                     MAX_QOR_PICS);
    return;
  }
  const int n = pictures.num_pics;
  const int at = current_pic >= 0 && current_pic < n ? current_pic + 1 : n;
  {
    HISTORY_STEP step;
    doc_insert(at, static_cast<uint16_t>(clipboard.width), static_cast<uint16_t>(clipboard.height),
               clipboard.data);
    current_pic = at;  // before the step closes: undo and redo show the picture it made
  }
  START_X = START_Y = 0;
}

boolean tool_key(int code) { return run_typed_key(code); }
