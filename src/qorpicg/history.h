// The undo history of the editor's picture set and palette. Every command and tool that changes
// them opens a step, says what it is about to change, changes it, and closes the step; undo and
// redo then move between the states the steps left.
//
// A step keeps deltas, never copies of the set: the rows it noted are diffed at the close and only
// the changed runs are kept, old and new; a set change keeps the picture objects it removed (and,
// once undone, those it added), moved out of the set, not copied. Pictures are named by their slot
// in `pictures.pics` at the time of the step; undo and redo run in order, so the slots agree.
//
// While a step is open after history_set(), a command takes pictures out of the set by nulling
// their slots (never by deleting them): the history owns what the step removed. Pictures left in
// slots beyond `num_pics` (by a failed load) are not part of the set and are freed by the step.
#pragma once

#include <cstddef>
#include <cstdint>

#include "boolean.h"

class QOR_PICTURE;

void history_begin();                        // opens one undoable step (nested begins join it)
void history_rows(int pic, int y0, int y1);  // rows y0..y1 of picture pic are about to change
                                             // (its size and header unchanged); cheap when the
                                             // rows were already noted in this step
void history_pixel(int pic, int x, int y);   // one pixel is about to change (a stroke's); kept
                                             // alone, so that a long stroke keeps little
void history_picture(int pic);               // picture pic's size, header words or block are
                                             // about to change (or it is about to be replaced)
void history_offsets(int pic, int16_t x, int16_t y);  // picture pic's offsets are about to become
                                                      // x, y (the two words kept, not a copy)
void history_set();                                   // pictures are about to be added, removed,
                                                      // reordered or replaced (also num_pics)
void history_palette();                               // the palette is about to change
void history_end();                // closes the step; one that changed nothing is dropped
boolean history_undo();            // FALSE: nothing to undo
boolean history_redo();            // FALSE: nothing to redo
boolean pictures_dirty();          // the set or palette differs from the clean point
boolean history_pictures_dirty();  // the same for the set alone
boolean history_palette_dirty();   // and for the palette alone
boolean history_changing();        // a step is open that has noted changes
void history_mark_clean();         // after a load or a save
// The same for one side: the pictures (a load or save of the whole set) or the palette.
void history_mark_clean_pictures();
void history_mark_clean_palette();

// Every pixel of every picture of the set is about to become map[pixel], map being a permutation
// of the 256 entries: the step keeps the map alone (undo takes the pixels back through its
// inverse), so remapping a whole set costs no copy of it. Remaps in a row join into one.
void history_remap(const uint8_t* map);

// FALSE: nothing is noted (a benchmark measures the editor without its history this way).
extern boolean history_recording;

// Debug builds (without NDEBUG) check at the close of every step that the set and the palette
// changed only where the step's notes say: the step undone on the set must give back the checksum
// taken when it opened. A change beside the notes calls the handler with what is wrong; by default
// it says so on standard error and aborts. Release builds check nothing.
using HISTORY_CHECK_HANDLER = void (*)(const char* what);
void history_set_check_handler(HISTORY_CHECK_HANDLER handler);  // null: the default

// Frees every step and what it owns (at shutdown, so that the memory report balances).
void history_free();

// What undo and redo may keep: bytes of all steps together (oldest steps are dropped beyond it),
// and the far heap kept free for the editor's own blocks (a full set of pictures), so that the
// history never starves a load. Tests set smaller limits.
constexpr size_t HISTORY_BUDGET = 64u * 1024u * 1024u;
constexpr long HISTORY_HEAP_RESERVE = 7L * 1024L * 1024L;
void history_set_limits(size_t budget, long heap_reserve);

// For tests and the status: steps that can be undone and redone, and the bytes they hold.
int history_undo_count();
int history_redo_count();
size_t history_bytes();

// Exchanges two picture objects' header words and pixel blocks (the objects stay where they are,
// so records that name them keep naming them).
void swap_pictures(QOR_PICTURE* a, QOR_PICTURE* b);

// Every pixel of the block becomes map[pixel].
void remap_pixels(uint8_t* pixels, size_t count, const uint8_t* map);

// The slot of a picture of the set, or -1 (a picture the set does not hold is not recorded).
int picture_slot(const void* pic);

// Opens a step for the lifetime of the object (a command's whole body).
class HISTORY_STEP {
 public:
  HISTORY_STEP() { history_begin(); }
  ~HISTORY_STEP() { history_end(); }
  HISTORY_STEP(const HISTORY_STEP&) = delete;
  HISTORY_STEP& operator=(const HISTORY_STEP&) = delete;
};
