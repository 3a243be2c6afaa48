// Marks that the palette editor sets on palette entries, and the colour-cycling preview: state
// that the palette window, the tools, the matcher and the display share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "boolean.h"

// Entries whose pixels no tool writes over, and which Replace Colour never makes.
extern bool colour_protected[256];
// Entries that matching never chooses.
extern bool colour_not_for_matching[256];

// How many entries are protected (the window title shows it while any is).
int protected_count();
// After a change of either mark: the marks are kept for the palette's file name and the title
// shows the count anew.
void palette_marks_changed();
// After a palette was loaded (qorpal_filename names it): its marks, as they were kept, or none.
void palette_marks_load();

// ---- Protected colours: what the tools keep ------------------------------------------------
// The tools' quick way past the guard when nothing is protected.
bool any_protected();
// Whether any of n pixels from p on holds a protected colour.
bool holds_protected(const uint8_t* p, size_t n);
// n pixels from p on take colour c, but for those holding a protected colour.
void guarded_fill(uint8_t* p, size_t n, uint8_t c);
// " - protected N" for the window title while any entry is protected, else "".
void protected_title(char* out, size_t size);

// ---- Where the marks are kept ---------------------------------------------------------------
// The settings file: $XDG_CONFIG_HOME/qorpicg/settings (an absolute XDG_CONFIG_HOME), else
// ~/.config/qorpicg/settings; "" without either. One line per palette with marks:
//   palette protected=0,224-239 not-for-matching=240-255 /the/palette's/absolute/path.pal
// (lists of entries and ranges; a list without entries is left out; lines of other kinds are kept
// as they are).
std::string settings_file();
// The same as palette_marks_load for the palette read from name (the installed copy at start-up).
void palette_marks_load_file(const char* name);
// After the palette was saved as qorpal_filename: its marks are kept for that file too.
void palette_marks_saved();

// The colour-cycling preview: entries first..last rotate in the displayed palette only.
struct COLOUR_CYCLE {
  boolean on = FALSE;
  int first = 0;
  int last = 0;
  int steps_per_second = 10;  // 1 to 30
};
extern COLOUR_CYCLE colour_cycle;
// After a change of colour_cycle: cycling starts, stops or takes the new range and rate. A
// reversed range is put in order and the rate kept to 1..30; the screen's own entries in the
// range stay as they are.
void colour_cycle_changed();
// Once a pass, from a loop that shows the palette (the editor's, the Preview's, the palette
// window's): the range in the display moved on to the step that is due. Cheap when nothing is
// due; does nothing while cycling is off.
void colour_cycle_turn();
// The palette the cycling moves round: pal (null), or a working copy that a window shows in the
// display while it is open. Stopping puts the range of this palette back into the display.
void colour_cycle_source(const uint8_t* palette);
