// The document: the picture set `pictures`, the palette `pal` and the name of the set
// (`pic_filename`). Only this module and the undo history change them. Each call below notes what
// it is about to change in the open undo step (or a step of its own), makes the change, and marks
// what the screen must show anew; commands group calls into one step with HISTORY_STEP.
//
// Pictures are named by pointer (a picture the set does not hold is changed but not recorded, as
// the canvas's own tests do) or, for the set's arrangement, by slot.
#pragma once

#include <cstdint>

#include "boolean.h"

class QOR_PICTURE;
class QORPIC_ARRAY;

// ---- What must be redrawn -------------------------------------------------------------------
// DOC_STATUS and DOC_SCREEN set the loop's `redraw` and `redraw_all`; DOC_CANVAS asks for the
// current picture to be drawn at the next turn, unless it is drawn before (draw_picture of the
// current picture takes the mark).
enum DOC_MARK : unsigned { DOC_CANVAS = 1, DOC_STATUS = 2, DOC_SCREEN = 4 };
void doc_mark(unsigned marks);
// TRUE once: the canvas was marked and not drawn since (the loop's turn draws it then).
boolean doc_take_canvas_mark();
void doc_canvas_drawn();

// ---- The set ------------------------------------------------------------------------------
// A new picture of width x height, zeros or a copy of pixels, at slot at (0 to num_pics; the later
// ones move up one), counted in the set. The caller has checked the picture limit.
QOR_PICTURE* doc_insert(int at, uint16_t width, uint16_t height, const uint8_t* pixels = nullptr);
// Takes the picture at slot at out of the set (the later ones move down one).
void doc_take_out(int at);
// Takes every picture out of the set.
void doc_take_out_all();
// The set becomes the pictures counted in from, which gives them up.
void doc_replace_set(QORPIC_ARRAY& from);
// The pictures of from in slots first..num_pics-1 join the set at the same slots (from was
// counted from the set's own count on, as a reader appends); from gives them up. The number joined.
int doc_append(QORPIC_ARRAY& from, int first);
// pic (owned, given up by the caller) takes slot at: it replaces the picture there, or joins the
// set after its last picture when at is the set's count.
void doc_put(int at, QOR_PICTURE* pic);

// At shutdown, after the history (which owns what its steps took out): frees every picture.
void doc_free();

// ---- A picture ----------------------------------------------------------------------------
// Rows y0..y1 of pic are about to be written by the caller (size and header unchanged); the
// pixels, to write them.
uint8_t* doc_rows(QOR_PICTURE* pic, int y0, int y1);
// One pixel of a stroke; the stroke draws its own square, so nothing is marked.
void doc_pixel(QOR_PICTURE* pic, int x, int y, uint8_t colour);
// pic takes a new size and the block (owned, at least width * height + 1 bytes) as its pixels;
// image_size becomes width * height. Header words other than the size stay.
void doc_reshape(QOR_PICTURE* pic, uint16_t width, uint16_t height, unsigned char* block);
void doc_set_offsets(QOR_PICTURE* pic, int16_t x, int16_t y);
void doc_set_null_bytes(QOR_PICTURE* pic, uint16_t value);

// ---- The palette and the name -------------------------------------------------------------
// The 768 bytes of palette become the palette in use (not yet shown: the caller loads the display
// where the screen is to change colour).
void doc_set_palette(const uint8_t* palette);
// Every pixel of every picture of the set becomes map[pixel]. A permutation of the 256 entries
// (an exchange or reordering of entries whose colours move with them) is kept in the step as the
// map alone; any other map notes the rows.
void doc_remap_pixels(const uint8_t* map);
// The name Save All suggests and the status shows.
void doc_set_pic_filename(const char* name);
