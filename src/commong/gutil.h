// GUTIL: the toolkit's set-up and shared dialog objects, text measures, the modal dialogs, the file
// selection dialog, the text viewer, the shade table and the small graphic helpers around them.
#pragma once

#include "boolean.h"

// The widget and tile classes are only named here, so that gui.h and pic.h may include this header;
// code that touches the objects' members includes gui.h or pic.h itself.
class BUTTON_ARRAY;
class WINDOW_TYPE;
class LIST_TYPE;
class PIC_ARRAY;

// ---- Shared objects (built before main, in this order) ----------------------------------------
extern BUTTON_ARRAY ok_button;     // "Ok": the buttons of ok_window and error_window
extern BUTTON_ARRAY yes_buttons;   // "Yes" (0) and "No" (1): the buttons of choice_window
extern WINDOW_TYPE choice_window;  // yes/no questions and the input dialog
extern WINDOW_TYPE ok_window;      // messages, About and status boxes
extern WINDOW_TYPE error_window;   // error messages (always drawn plain)
extern PIC_ARRAY misc_pics;        // the tile pictures named by the resource table

// The blinking text cursor's phase; flipped by blinking_cursor from the timer tick.
extern volatile boolean cursor_visible;
extern boolean button_init;  // init_buttons has completed
extern boolean window_init;  // init_windows has completed

// Line table of the text viewer: one heap copy per line, null when unused.
constexpr int max_text_lines = 2000;
extern char* text[max_text_lines];

// Formatted dialog texts hold this many characters (plus the terminator); longer ones are cut.
constexpr int dialog_text_length = 100;

// ---- Set-up --------------------------------------------------------------------------------
boolean init_text(unsigned char* font_ptr);  // null: the built-in 8 x 14 font
boolean init_mouse(const int cursor_color, unsigned char* cursor_ptr);
void init_mouse_cursor(unsigned char* cursor_ptr);  // null: logged, nothing changed
void init_windows(const boolean use_pics);
void init_buttons(const boolean use_pics);

// ---- Text measures in the current font, and the rectangle outline ---------------------------
int x_strlen(const char* src);         // sum of all character widths ("\n" included)
int x_window_strlen(const char* src);  // width of the widest "\n"-separated line
int x_window_strhgt(const char* src);  // 10 pixels per line
void x_rect(const int x, const int y, const int x1, const int y1, const unsigned ScrnOffs,
            const int c);  // both corners inclusive

// ---- Modal dialogs ---------------------------------------------------------------------------
// msg is a printf format; the expanded text is cut at dialog_text_length characters.
void do_message_window(const char* title, const char* msg, ...);
void do_error_message(const char* title, const char* msg, ...);
boolean get_choice(const char* msg, const char* title);  // TRUE for yes; note: message first
// The same window with three buttons labelled first, second and third (their first letters are
// their keys too): 0, 1 or 2 for the one chosen; Esc gives 2, the last one (the choice that
// changes nothing).
int get_choice3(const char* msg, const char* title, const char* first, const char* second,
                const char* third);
// Edits string (at most length characters) in place; FALSE and string unchanged on cancel.
boolean do_input_window(const int c, const int length, const char* title, const char* msg,
                        char* string);
void memory_window(const unsigned long init_mem);

// ---- File selection dialog -------------------------------------------------------------------
// Name field and masks hold up to this many characters; filename must hold file_name_length + 1.
constexpr int file_name_length = 80;
// masks: the entries of the mask list, null for none: ";"-separated, or "|"-separated when the text
// has a "|", and then an entry may join masks with ";" ("*.pcx;*.png|*.pcx|*.png"); "*.*" is
// always added last. The first entry is shown first. The name given is a suggestion, selected:
// typing replaces it. TRUE with the chosen bare name in filename (relative to the current
// directory, which the dialog may have changed); FALSE on cancel, filename unchanged.
boolean do_file_list(char* filename, const char* masks, const char* btext, const char* title);
// Fills list from directory path (ending in the directory separator): "../" when there is a
// parent, the subdirectories in upper case with the separator appended, then the files matching
// mask (which may join several with ";") in lower case, sorted.
void get_file_list(LIST_TYPE* list, const char* path, const char* mask);

// ---- Text viewer -----------------------------------------------------------------------------
void display_text_file(const char* filename, const char* title, const int bg_color,
                       const int text_color);

// ---- Shade table, colours, bitmaps, capture --------------------------------------------------
// num_levels rows of 256 bytes: row L maps a colour to the colour it becomes darkened L steps.
// Row 0 is the identity; colour 0's row-1 entry is left as the table had it.
void create_shadetable(const int num_levels, const unsigned char* pal, unsigned char* shd_table);
// The brightest colour of 0..254 by integer average (first on ties); 255 if none is above 0.
int find_color(const char* pal);
inline int find_color(const unsigned char* pal) {
  return find_color(reinterpret_cast<const char*>(pal));
}
// Replaces a planar bitmap by its linear form (p = convert_pbm_to_lbm(p)); on a conversion error
// the input is returned unchanged. Null gives null.
char* convert_pbm_to_lbm(char* pbm);
inline unsigned char* convert_pbm_to_lbm(unsigned char* pbm) {
  return reinterpret_cast<unsigned char*>(convert_pbm_to_lbm(reinterpret_cast<char*>(pbm)));
}
// Writes the visible page's top-left 252 x 200 pixels as a planar bitmap file (50,402 bytes).
void save_screen(const char* filename);
// One-line editor drawn straight on the visible page; TRUE when accepted (string updated).
boolean x_getstring(const int x, const int y, const int length, const int c, char* string);
void blinking_cursor();     // timer task: flips cursor_visible, nothing else
void clear_mouse_events();  // drops pending press/release events of both buttons
