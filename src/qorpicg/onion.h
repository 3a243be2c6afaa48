// The onion skin: the previous picture of the set (and, if asked, the next) shown as a ghost on
// the canvas where the current picture has colour 0. Each ghost stands where the game would place
// it beside the current picture: shifted by the difference of the two pictures' offsets, by the
// Preview's convention (preview.h), and darkened through the shade table of the palette in use.
// It is only ever drawn: the pictures never hold it.
//
// The ghost is a function of the current picture's coordinates, made once and kept while the
// pictures it comes from, their offsets, the palette and the mode stay as they are; a redraw
// only lays it under the picture's colour 0, row by row. Any view of the current picture can ask
// for it by picture pixel (a view that repeats the picture takes its coordinates modulo the size).
#pragma once

#include <cstdint>

#include "boolean.h"

class QOR_PICTURE;

enum ONION_MODE { ONION_OFF, ONION_PREVIOUS, ONION_BOTH };

// Shade levels of the two ghosts: the next one deeper, so the two are told apart. A colour that
// has no darker one within its level keeps the darkest it reaches (a ghost is never colour 0).
constexpr int ONION_PREVIOUS_LEVEL = 4;
constexpr int ONION_NEXT_LEVEL = 8;

ONION_MODE onion_mode();
// Sets the mode; the canvas is drawn anew at the next turn and the status shows the mode.
void set_onion_mode(ONION_MODE mode);
// K: the previous picture on and off. Shift+K: the previous and the next on and off.
void button_onion();
void button_onion_both();

// Prepares the ghost for drawing pic in the current slot: pic is the current picture or a tool's
// copy of it (its size and offsets count, its pixels do not). TRUE when any ghost falls on it.
// Cheap while nothing has changed.
bool onion_prepare(const QOR_PICTURE* pic);
// After onion_prepare gave TRUE: the ghost's colours of picture row y (0 <= y < height), one byte
// per column from column 0, 0 where no ghost falls; null when none falls on the row.
const uint8_t* onion_row(int y);
// After onion_prepare gave TRUE: the whole ghost, width x height bytes row by row (the rows that
// onion_row gives null for hold 0).
const uint8_t* onion_pixels();
// The ghost's colour at picture pixel (x, y), 0 for none (also outside the picture).
int onion_pixel(int x, int y);
// count pixels of row y from column x0: src where it is not 0, else the ghost (0 for none), into
// out. Returns out, or src itself when no ghost falls on these pixels.
const uint8_t* onion_compose(int y, int x0, int count, const uint8_t* src, uint8_t* out);

// Whether pic is shown as a ghost now (the previous or the next picture while they are on).
bool onion_shows(const QOR_PICTURE* pic);
// The pictures may have changed (the document's canvas marks): the ghost is made again.
void onion_changed();

// The mark of the status area: "Onion" for the previous, "Onion+" for both, "" when off.
const char* onion_status_text();
