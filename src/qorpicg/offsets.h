// The offset editor: the current picture moved against its neighbours by its offsets (Alt+arrow
// keys), its offsets copied and pasted, a range's offsets shifted by one amount, and the presets
// that put the anchor at a point of the picture. Each command is one undoable step.
//
// The commands act on the editor's current picture, which is also its range. A view of its own
// (the Preview) runs them through offsets_view_key on the picture it shows and on its range.
#pragma once

#include <cstdint>

#include "boolean.h"
#include "preview.h"

// An offset held within the 16-bit word a picture keeps it in: beyond the limits it stays at the
// limit, never wrapped.
int16_t clamp_offset(long v);

// The offsets of a picture at (x, y) moved by (dx, dy) screen pixels as it is placed under the
// convention how (with the anchor minus the offsets, moving right takes from x).
void moved_offsets(int16_t* x, int16_t* y, int dx, int dy, PLACEMENT how);

enum OFFSET_PRESET { ANCHOR_BOTTOM_CENTRE, ANCHOR_CENTRE, ANCHOR_TOP_LEFT };
// The offsets that put the anchor at that point of a width x height picture under the convention
// how: bottom centre is (-width / 2, -height) with the anchor plus the offsets, (width / 2,
// height) with the anchor minus them; the top-left corner is (0, 0).
void preset_offsets(OFFSET_PRESET preset, int width, int height, PLACEMENT how, int16_t* x,
                    int16_t* y);

// ---- Commands (the table of keys and the View menu) ---------------------------------------
// The picture moved by (dx, dy) pixels as the Preview places it, under its convention.
void move_offsets(int dx, int dy);
// Alt+arrow keys: the arrow typed (scan_key) moves the picture a pixel, ten with Shift.
void offsets_arrow();
void offsets_copy();   // the picture's offsets to the offset clipboard
void offsets_paste();  // the copied offsets onto the range (nothing before a copy)
void offsets_shift();  // asks dx, then dy, and adds them to the offsets of the range
void offsets_bottom_centre();
void offsets_centre();
void offsets_top_left();

// " - offsets X, Y" of the current picture for the window title; "" without one.
const char* offsets_title_text();

// ---- In a view of its own ------------------------------------------------------------------
// The typed code, when its key is one of the offset editor's (or undo or redo), run on picture
// pic and the range first..last of the set: OFFSETS_KEY_EDIT after an offset command,
// OFFSETS_KEY_HISTORY after undo or redo (which show the step's picture as current_pic). A step
// made here names pic as its picture, so that undo in the editor shows it; current_pic is left as
// it was.
enum OFFSETS_KEY { OFFSETS_KEY_NONE, OFFSETS_KEY_EDIT, OFFSETS_KEY_HISTORY };
OFFSETS_KEY offsets_view_key(int code, int pic, int first, int last);

// For tests: forgets the copied offsets.
void offsets_forget_copy();
