// The editor's one table of keys: each row a key, what it runs, and its help line. The loop's
// dispatch reads it: the view keys by their state (view_keys), the others by the code typed
// (tool_turn). The key lists of README.md, the help text qorpicg.txt and qorpicg(1) give the rows
// in this order with these help lines, and a test holds them to it. Adding a key is one row.
#pragma once

#include <cstddef>

#include "boolean.h"

struct KEY_ROW {
  // As every text writes it. A typed key's name is also its binding: modifiers ("Ctrl+",
  // "Shift+", "Alt+", held exactly) and a letter, a digit, "[" or "]"; or "+" or "-", which are
  // also the keypad's (and "+" the = key, with or without Shift); or "arrows", the four arrow
  // keys with and without Shift.
  const char* name;
  // What the key runs; null for a key the machine takes before the program (F11, Alt+Enter:
  // host.cpp), listed here for the texts only.
  void (*run)();
  const char* help;
  // A key read by its state instead: whether it is down (asked every turn, so a held key acts
  // again at each), and, if not null, whether it acts now. Of such rows the first that is down
  // and acts is the turn's only one, in the table's order.
  boolean (*down)() = nullptr;
  boolean (*acts)() = nullptr;
};

extern const KEY_ROW key_rows[];
extern const size_t key_row_count;

// The binding a typed key's name gives: the set-1 index of its key and the modifiers. FALSE when
// the name is no typed key (a held one's, the machine's, or one that this reader does not know).
// key_bindings gives every binding of the name (at most max; the count), key_binding the first.
constexpr int KEY_SHIFT = 1, KEY_CTRL = 2, KEY_ALT = 4;
struct KEY_BINDING {
  int index, mods;
};
int key_bindings(const char* name, KEY_BINDING* out, int max);
boolean key_binding(const char* name, int* index, int* mods);

// The first row read by its state that is down and acts: run it. TRUE when one did.
boolean run_held_key();
// The row of a typed code (a buffer code: the key's index, plus 128 with Shift) with the
// modifiers held now, or null; run_typed_key runs it, TRUE when one did.
const KEY_ROW* typed_key_row(int code);
boolean run_typed_key(int code);
