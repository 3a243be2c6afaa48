// The colour-cycling preview beside its shared state (palette_marks.h): the key on the canvas,
// the editor loop's turn, and the plain functions the preview is built of.
#pragma once

#include <cstdint>

// Shift+P on the canvas: cycling on or off. Unless the palette window has set a range (one other
// than 0 to 0, as at start, or than the one the key took last), it takes the group of 16 entries
// that holds the drawing colour. Says what it did in the prompt line.
void button_colour_cycle();

// The editor loop's turn: colour_cycle_turn, and the prompt line given back once a note has been
// read.
void colour_cycle_editor_turn();

constexpr int CYCLE_RATE_MIN = 1, CYCLE_RATE_MAX = 30;

// Entries first..last of src (768 bytes) as the display shows them after step steps, into out
// (3 bytes an entry, from first): each step moves every colour one entry up, the last one's to
// the first. Entries marked in keep show their own colour and are left out of the moving.
void cycle_range(const uint8_t* src, int first, int last, long step, const bool* keep,
                 uint8_t* out);

// The entries the editor's own screen draws with: its frames, bars, texts, marks and the
// toolkit's tile pictures and cursor. They never move, so that the screen stays readable.
void ui_colours(bool out[256]);

// The note the key left in the prompt line, while it shows; null otherwise.
const char* colour_cycle_note();
