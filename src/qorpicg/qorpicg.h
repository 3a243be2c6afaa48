// QorPicG, the editor: entry point, event loop, canvas, commands and command bars, and the globals
// they share. The command functions take no arguments and act on these globals; the set, its
// pictures, the palette and pic_filename change only through document.h, which marks what to
// redraw; a view change of the status area sets `redraw`, one of the whole screen `redraw_all`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "boolean.h"
#include "view.h"

class BUTTON_ARRAY;
class MENU_TYPE;
class PCX_TYPE;
class QORPIC_ARRAY;
class QOR_PICTURE;

// Runs the editor from start-up to shutdown; returns the process's exit status after a normal end
// (0). A fatal error report ends the process with status 1 instead.
int qorpicg_main();

// Start-up as qorpicg_main does it, up to the first turn of the loop: log, palette, shade table,
// font, keyboard and timer, screen mode, toolkit, resource table, bars. Benchmarks share it.
void qorpicg_start_up();

// ---- Globals ------------------------------------------------------------------------------
extern int BOX_SIZE;  // side of one picture pixel's square on the canvas, 1 to 5
extern int GAP_SIZE;  // 0 or 1 free screen pixels between two squares
extern int START_X;   // picture column shown at the canvas's left edge
extern int START_Y;   // picture row shown at the canvas's top edge

extern BUTTON_ARRAY main_buttons;
extern BUTTON_ARRAY edit_buttons;
extern MENU_TYPE menu;
extern PCX_TYPE pcx;
extern QORPIC_ARRAY pictures;  // the set: read here, changed through document.h

extern uint8_t* pal;      // current game palette, 768 bytes in a block of 800
extern uint8_t* font;     // the bitmap font read at start-up
extern long initial_mem;  // free far memory when the global objects were built

extern char qorpal_filename[81];
extern char pic_filename[81];
extern char pcx_filename[81];

extern int pre_color;    // colour whose swatch carried the highlight at the last redraw
extern int color;        // current drawing colour
extern int current_pic;  // index of the picture shown and edited
extern int file_menu, edit_menu, help_menu, view_menu;

extern boolean done;        // ends the loop
extern boolean redraw;      // redraw the status area and the colour highlight
extern boolean redraw_all;  // redraw the whole screen

// The picture shown and edited, or null (empty set, or an empty slot after the set).
QOR_PICTURE* current_picture();

// A data file (palette, font, resource table, help text) of the current folder that cannot serve:
// says so on standard error and in the log (why: what is wrong with it) and gives the installed
// copy's path in out. FALSE when there is no other copy to take.
boolean installed_data_copy(const char* name, const char* why, char* out, size_t size);

// ---- Random numbers -----------------------------------------------------------------------
void randomize();   // seeds the generator with the current time in seconds
int random(int n);  // 0 to n - 1: next value (0..32767) * n / 32768 in 32 bits

// ---- Canvas -------------------------------------------------------------------------------
// The screen area in which a press paints or starts a tool, and the wheel and title read pixels
// (VIEW::on_canvas; the view and the canvas's bounds are in view.h).
bool on_canvas(int mx, int my);
void draw_palette_choice(const int c, const int color);
int find_color_press(const int mx, const int my, const int current_color);
int get_pixel(const int mx, const int my);
boolean change_pixel(const int mx, const int my, const int color, QOR_PICTURE* pic);
// The same for picture pixel (c, r), wherever it lies (its square drawn where the canvas shows it).
boolean paint_pixel(const int c, const int r, const int color, QOR_PICTURE* pic);
void draw_picture(QOR_PICTURE* pic);
// Fills the region of the seed's colour in the whole picture (fill_region); the seed is the
// picture pixel under (mx, my), rounded toward the picture left of and above the first square.
void do_flood_fill(int mx, int my, const int color, QOR_PICTURE* pic);
// Scatters width x height / 8 pixels of color over the whole picture (scatter_pixels); the
// caller redraws.
void draw_random(const int color, QOR_PICTURE* pic);

// One turn of the event loop: the redraws asked for, the left button's event to the bars, the
// palette strip, the canvas and the menu bar, a right-button pick, one key code, the view keys.
void loop_turn();

// ---- Screen -------------------------------------------------------------------------------
void redraw_screen();  // the loop's full redraw
void redraw_status();  // the loop's status redraw
// What the flags and the document's marks ask for: the full redraw or the picture, then the
// status (the start of each turn of the loop).
void redraw_marked();

// ---- File commands ------------------------------------------------------------------------
void button_loadpic();
void button_mergepic();
void button_savepic();
void button_save1pic();
// Save (Ctrl+S): Save All to the set's own file (the IMG or CIF file it was loaded from or saved
// to last, one that holds the whole set) without a dialog, or Save All's dialog when it has none.
void button_save();
void button_loadpcx();
void button_mergepcx();
void button_savepcx();
void button_loadpal();
void button_savepal();
void button_exit();

// The exit question of the Exit command, the Esc key and the window's close box.
void ask_exit();

// What Merge Picture, Merge PCX and Load Palette do once their dialog has given a name: load the
// file named in pic_filename, pcx_filename or qorpal_filename, or show the command's error window.
// TRUE when the file was loaded.
boolean merge_pic_named();
boolean merge_pcx_named();
boolean load_pal_named();
// What Load Picture and Load PCX do once their dialog has given a name: the file is read whole
// before it replaces the set (a failure leaves the set, the names, the palette and the history as
// they were), and the undo history is then cleared. clean FALSE loads it as unsaved work (a
// recovered set).
boolean load_pic_named(boolean clean);
// The same for the file at path, named name in the status, the title and Save All.
boolean load_pic_file(const char* path, const char* name, boolean clean);
boolean load_pcx_named();
// Before the set is replaced: with unsaved pictures asks Save, Discard or Cancel (title is the
// window's); TRUE to go on (saved, or given up as asked).
boolean may_drop_pictures(const char* title);
// Before a save writes name: a file that exists and is not the set's own (nor the one saved to
// last) asks "NAME exists. Replace it"; so does the set's own file when the save holds only one
// picture of several (whole FALSE). TRUE to write.
boolean may_write_over(const char* name, const char* title, boolean whole);

// ---- A file named on the command line ------------------------------------------------------
// qorpicg [FILE]: reads the options and the file's name. Returns -1 when the editor is to run,
// otherwise the exit status after the help, the version or a usage error was printed (1 for a
// FILE that is neither a file nor a folder: "not a regular file"). A file
// makes the program change to its folder now (so the log, the dialogs and saves are there); a
// folder is only changed to.
int qorpicg_command_line(int argc, char** argv);
// After start-up: loads that file as the File command for its kind would (pictures, PCX or PNG
// images, palettes), its error window included; nothing without one.
void open_start_file();

// ---- Picture list, size, view and help commands -------------------------------------------
void button_clearpic();
void button_addpic();
void button_delpic();
void change_size();
boolean get_picture_size(QOR_PICTURE* picture);
boolean change_picture_size(QOR_PICTURE* picture);
void zoom_100();
void zoom_200();
void zoom_300();
void zoom_400();
void zoom_500();
// One zoom step in or out (the + and - keys), about the middle of the view as the zoom commands.
void zoom_in();
void zoom_out();
// Every zoom's one rule: the zoom becomes box (1 to 5) with picture pixel pixel under screen point
// point, as far as the view held for the picture (VIEW::held) allows; the canvas is drawn again.
void zoom_about(int box, PIXEL_POS pixel, PIXEL_POS point);
void center();
void help_about();
void help_status();
void help_text();

// Inserts a new picture of zeros at slot at (0 to num_pics; the later ones move up one) and counts
// it in the set. The caller has checked the picture limit and recorded the set change.
QOR_PICTURE* insert_picture(int at, uint16_t width, uint16_t height);

// ---- Undo, redo and the window title ------------------------------------------------------
void button_undo();
void button_redo();
void begin_stroke();  // a paint stroke is one undoable step, from press to release
void end_stroke();
boolean stroke_active();
void edit_keys(int code);  // the typed key's row of the table of keys (keys.h), as tool_key
// The file the whole set was loaded from or saved to last: its name in the title, and its
// identity on the disk, so that saving over it again needs no question (own FALSE: a name only,
// for a set that was read from no file).
void set_title_file(const char* name, boolean own = TRUE);
const char* title_file_name();

// A file by its identity on the disk (names differ in case and folder parts; a save replaces the
// file, so the identity is taken again after each one). known is false for no file.
// A file by its identity and its place (a hash of its resolved full path): once a file is
// deleted its inode number may go to any new file, also one in another folder.
struct FILE_ID {
  unsigned long long dev = 0, ino = 0, place = 0;
  bool known = false;
  bool operator==(const FILE_ID& o) const {
    return known == o.known && (!known || (dev == o.dev && ino == o.ino && place == o.place));
  }
  bool operator!=(const FILE_ID& o) const { return !(*this == o); }
};
FILE_ID file_id_of(const char* name);  // the existing file a name leads to, or none
FILE_ID title_file_id();

// The names around the set: the name Save All suggests, the one in the title and the set's own
// file. An undo step that changed them gives them back.
struct SET_NAMES {
  char pic[81] = "";
  char title[81] = "";
  FILE_ID own;
  bool operator==(const SET_NAMES& o) const;
  bool operator!=(const SET_NAMES& o) const { return !(*this == o); }
};
SET_NAMES current_set_names();
// What a step changed from `from` to `to` is set to its `to` side; what it left alone stays as
// later commands made it (the title a save gave).
void restore_set_names(const SET_NAMES& from, const SET_NAMES& to);
// The host window's title; extend compose_title for more detail.
void compose_title(char* out, size_t size);
void update_title();  // sets the title when it changed

// ---- Recovery of unsaved work -------------------------------------------------------------
// With unsaved changes, writes the set to qorpicg-recovered.cif and the palette to
// qorpicg-recovered.pal (through the safe replace) and says so on stderr and in the log; once,
// and only between recovery_arm (start-up) and recovery_disarm (the normal shutdown). Armed, it
// runs on SIGTERM, SIGINT and SIGHUP and at any other end through exit (the display lost, a
// fatal error report).
void recover_pictures(const char* reason);
void recovery_arm();
void recovery_disarm();
void recovery_notice();  // at start: a message window if a recovered file is in the folder
// The user's folder of the editor's kind: $XDG_VARIABLE/qorpicg for an absolute value, else
// ~/UNDER_HOME/qorpicg; "" without either.
std::string user_folder(const char* xdg_variable, const char* under_home);
// Makes the folder and those above it (only the user's own are made: mode 0700); false when a
// part is not a folder or cannot be made.
bool make_user_folders(const std::string& path);

// ---- Command bars -------------------------------------------------------------------------
void make_bars();  // fills the menu bar and the two button bars
void edit_bar_action(
    int index);          // the loop's own handling of Fill, Rand, the gap switch, Next/Prev
void do_fill_command();  // Fill: the tool loop with the flood fill (tool_loop.cpp)
void next_pic();
void prev_pic();
