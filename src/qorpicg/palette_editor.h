// The palette editor (key P, View > Palette): a window over the right part of the screen with the
// 256 entries as swatches, the values of the selected entry, its usage in the set, the exchanges
// and reorderings of entries (with or without the pixels following them), gradients, and the
// marks of palette_marks.h. Everything it changes is one undo step, opened with the window: OK
// closes it, Cancel gives the palette and the pixels back and leaves no step.
//
// PALETTE_EDIT is the editing without the window, so tests and benchmarks drive it directly; the
// plain functions before it are the rules it applies.
#pragma once

#include <cstdint>

#include "boolean.h"

// ---- Entries and their order ------------------------------------------------------------

// The perceived lightness of a colour of three 6-bit values: 299 R + 587 G + 114 B (0 to 63,000).
int colour_lightness(const uint8_t* rgb);
// Its hue in tenths of a degree (0 to 3599), or -1 for a grey (which has none).
int colour_hue(const uint8_t* rgb);

enum SORT_KEY { SORT_LIGHTNESS, SORT_HUE, SORT_USAGE };

// The pixels of the set (pictures 0 to num_pics - 1) that hold each entry.
void count_usage(uint32_t usage[256]);

// The entries first..last in the order of key, stable (entries of equal keys keep their order):
// order[k] is the entry that goes to first + k. Lightness and hue rise (greys before the hues),
// usage falls (the most used first).
void sort_order(const uint8_t* pal, const uint32_t* usage, int first, int last, SORT_KEY key,
                uint8_t* order);

// A straight gradient of red, green and blue from entry first to entry last, each value rounded
// to the nearest whole one (halves away from the first entry's value); both ends keep theirs.
void ramp_entries(uint8_t* pal, int first, int last);

// Maps of entries: map[i] is where entry i goes (and, when the pixels follow, what a pixel of i
// becomes).
void identity_map(uint8_t* map);
// Blocks a..a+n-1 and b..b+n-1 exchanged (they must not overlap).
void swap_map(uint8_t* map, int a, int b, int n);
// The entries of order (from sort_order) to first, first + 1, ...
void sort_map(uint8_t* map, const uint8_t* order, int first, int last);
// The palette's entries moved as map says: entry i's colour to entry map[i] (map a permutation).
void move_entries(uint8_t* pal, const uint8_t* map);

// ---- The window's own colours -----------------------------------------------------------

// The colours the window draws its frame, texts and buttons in. The toolkit's usual ones while
// they stay readable on each other in the palette being edited; else the palette's darkest and
// lightest entries, so that no edit leaves the window unreadable (the ground the one that the
// labels' shadow, entry 1, lies nearer to).
struct PALETTE_UI {
  int ground, text, title_ground, title_text, high, low, button_ground, button_text, button_high,
      button_low;
  bool usual;  // the toolkit's usual colours
};
PALETTE_UI palette_ui_colours(const uint8_t* pal);
// Two entries whose lightness differs by at least a third of the range.
bool colours_readable(const uint8_t* pal, int a, int b);

// ---- The editing --------------------------------------------------------------------------

// One visit of the palette editor. Built, it opens the undo step and counts the set's usage;
// every change goes into the palette in use (and is shown: the display palette is loaded) and,
// for the X forms, into the pictures. ok() keeps them all as the one step; cancel() (also the
// destructor's, when neither ran) gives back the palette and the pixels of the opening.
//
// The selection is a set of entries; the span is from its lowest to its highest entry, which the
// block operations, the gradient, the sorts and the cycle range take. The anchor is the entry
// clicked last, whose values are shown.
class PALETTE_EDIT {
 public:
  PALETTE_EDIT();
  ~PALETTE_EDIT();
  PALETTE_EDIT(const PALETTE_EDIT&) = delete;
  PALETTE_EDIT& operator=(const PALETTE_EDIT&) = delete;

  // A click: the entry alone, or with extend the range from the anchor to it.
  void select(int entry, bool extend);
  // Every entry no pixel of the set holds; FALSE (and nothing changed) when there is none.
  boolean select_unused();
  int anchor() const { return anchor_; }
  int first() const;
  int last() const;
  bool selected(int entry) const { return entry >= 0 && entry < 256 && selected_[entry]; }
  int selected_count() const;

  // Red, green or blue (channel 0, 1, 2) of every selected entry set to value, or moved by by;
  // the result is held to 0..63.
  void set_value(int channel, int value);
  void step_value(int channel, int by);

  // The span exchanged with the block as long from target (Swap; X-Swap also maps every pixel
  // of the set, so the pictures look the same), or its colours copied there (Copy). A block that
  // would pass entry 255 is cut there. FALSE when refused: the two blocks overlap (exchanges).
  // The selection follows the colours to the target.
  enum BLOCK_OP { SWAP, X_SWAP, COPY };
  boolean block(BLOCK_OP op, int target);
  // A gradient over the span (ramp_entries).
  void ramp();
  // The span sorted by key: the entries only (Sort), or the pixels too (X-Sort).
  void sort(SORT_KEY key, bool pixels);

  // The marks of palette_marks.h for the selected entries: each toggle sets them all on, or off
  // when all are on already. They take effect at once and are no part of the undo step.
  void toggle_protected();
  void toggle_not_for_matching();
  bool all_protected() const;
  bool all_not_for_matching() const;
  // Cycling of the span on or off; the rate (1 to 30 steps a second) moved by by.
  void toggle_cycle();
  void step_cycle_rate(int by);

  // OK: the step closed, and the drawing colour where its colour went. Cancel: everything back.
  void ok();
  void cancel();
  bool open() const { return open_; }

  const uint32_t* usage() const { return usage_; }
  // Where the pixels of each entry of the opening are now (the X forms' maps, one after another).
  const uint8_t* moved() const { return moved_; }
  // The pixels holding any selected entry.
  uint32_t selected_usage() const;

 private:
  void permute(const uint8_t* map, bool pixels);
  void palette_changed(const uint8_t* palette);
  void select_block(int from, int n, int anchor);

  uint8_t opening_[768];
  uint32_t usage_[256];
  uint8_t moved_[256];  // where each entry's pixels of the opening are now
  bool selected_[256];
  int anchor_ = 0;
  bool open_ = false;
};

// Key P and View > Palette: the window, until OK (Enter) or Cancel (Esc).
void button_palette();
