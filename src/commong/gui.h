// The widget toolkit: push buttons and button groups, pop-up windows, the drop-down menu bar,
// the scroll bar and the list box. Every widget polls: the caller hands each `check` the mouse
// event of its loop pass (0 none, 1 press, 2 release, from x_get_mouse_event(0)), also 0, since
// hover and drag are tracked on the passes without an event.
#pragma once

#include <cstdint>

#include "boolean.h"
#include "dbllist.h"
#include "pic.h"

class LIST_TYPE;

// Action of a button or a menu entry.
typedef void (*WIDGET_FUNC)();

// Hover state of a button, kept in its frame colour.
const int BUTTON_HOVER_COLOR = 81;
const int BUTTON_IDLE_COLOR = 2;

// Formatted window texts are built in buffers of this many characters (terminator excluded).
const int WINDOW_TEXT_MAX = 100;

// ---------------------------------------------------------------------------------------------
// Push button: plain look (pic null), picture look (pic, tile FALSE) or tiled look (pic, tile
// TRUE). A second label text1 makes it a two-state button.
class BUTTON_TYPE {
 public:
  int x;  // -1: destroyed; ends a group
  int y;
  int width;
  int height;
  int border_width;
  char* text;   // own copy, or null
  char* text1;  // own copy, or null; set: two-state button
  boolean toggle;
  boolean pressed;
  boolean tile;
  boolean border;
  boolean visible;
  boolean enabled;
  int bg_color;
  int text_color;
  int bord_color;  // 81 while hovered (or held), 2 otherwise
  int high_color;
  int low_color;
  PIC_TYPE* pic;  // borrowed
  WIDGET_FUNC function;

  BUTTON_TYPE();
  BUTTON_TYPE(const int x1, const int y1, const int width1, const int height1, const char* text3,
              const char* text4, PIC_TYPE* pic1, const boolean tile1, const int bord_width,
              const boolean bord, WIDGET_FUNC func, const int bg_color1, const int text_color1,
              const boolean toggle1);
  ~BUTTON_TYPE();
  BUTTON_TYPE(const BUTTON_TYPE&) = delete;
  BUTTON_TYPE& operator=(const BUTTON_TYPE&) = delete;

  // TRUE exactly when this call completed a click (and ran function).
  boolean check(const int event, const boolean hid_page);
  void draw(const boolean hid_page);
  void draw_border(const boolean hid_page);
  // w: -1 automatic (text + 10, or 8), 0 keeps the width, else the new width. No redraw.
  void new_text(const char* string, const int w);

  // True when (px, py) lies on the face.
  bool contains(int px, int py) const;

 private:
  void draw_face(unsigned page);
  void draw_tiled(unsigned page);
  void shade_tiled(const boolean hid_page);
  void draw_plain(unsigned page);
  void draw_label(unsigned page);
};

const int MAX_BUTTONS = 15;

// A group of up to 15 buttons checked against one event and drawn together; owns its buttons.
class BUTTON_ARRAY {
 public:
  BUTTON_TYPE* buttons[MAX_BUTTONS];
  boolean visible;
  boolean enabled;

  BUTTON_ARRAY();
  ~BUTTON_ARRAY();
  BUTTON_ARRAY(const BUTTON_ARRAY&) = delete;
  BUTTON_ARRAY& operator=(const BUTTON_ARRAY&) = delete;

  // Index of the new button, or -1 when all 15 slots are in use.
  int new_button(const int x1, const int y1, const int width1, const int height1, const char* text1,
                 const char* text2, PIC_TYPE* pic1, const boolean tile1, const int bord_width,
                 const boolean bord, WIDGET_FUNC func, const int bg_color1, const int text_color1,
                 const boolean toggle1);
  // Index of the last button that completed a click in this call, or -1.
  int check(const int event, const boolean hid_page);
  void draw(const boolean hid_page);
  void delete_buttons();

  // Number of live buttons: slots up to the first null slot or destroyed button.
  int live_count() const;
};

// ---------------------------------------------------------------------------------------------
// Pop-up window with a plain or tiled frame; saves and restores what it covers.
class WINDOW_TYPE {
 public:
  int x;
  int y;
  int width;
  int height;
  char* title;       // own copy, or null
  uint8_t* bg_save;  // planar bitmap of the covered area while shown, or null
  int bord_color;
  int text_color;
  int bg_color;
  int bord_text_color;
  int high_color;
  int low_color;
  boolean visible;
  int print_y;            // current text row, counted from y
  BUTTON_ARRAY* buttons;  // not owned
  LIST_TYPE* lists[10];   // room for list boxes; unused by the window itself
  PIC_TYPE* corner;       // null: plain frame
  PIC_TYPE* horizontal;
  PIC_TYPE* vertical;
  PIC_TYPE* middle;

  WINDOW_TYPE();
  // x1 -1 centres the window on the screen (and moves its buttons to the bottom edge).
  WINDOW_TYPE(const int x1, const int y1, const int w, const int h, const char* string,
              BUTTON_ARRAY* array);
  ~WINDOW_TYPE();
  WINDOW_TYPE(const WINDOW_TYPE&) = delete;
  WINDOW_TYPE& operator=(const WINDOW_TYPE&) = delete;

  void draw();
  void erase();
  // Formatted text on new lines ("\n" starts another), left-aligned or each line centred.
  // A text longer than WINDOW_TEXT_MAX characters is cut there.
  void printf(const char* ln, ...) __attribute__((format(printf, 2, 3)));
  void printf_cent(const char* ln, ...) __attribute__((format(printf, 2, 3)));
  // Edits string (room for length + 1 bytes) on the current line. button_status receives the
  // group's check result on every pass; m1, ... ended by -1 are the accepting button indices.
  // TRUE when accepted (string then holds the result), FALSE when cancelled (unchanged).
  boolean input_string(const int length, const int color, char* string, int* button_status,
                       const int m1, ...);
  void new_size(const int w, const int h);
  void new_title(const char* str);
  void move_buttons();

  // A tiled frame needs all four tile pictures; otherwise the plain frame is drawn.
  bool tiled() const;

 private:
  void save_background();
  void draw_plain_frame();
  void draw_tiled_frame();
  void draw_tile_row(PIC_TYPE* pic, int row, int start, int step);
  void draw_lines(const char* buffer, boolean centred);
  int line_start(const char* line, boolean centred) const;
};

// ---------------------------------------------------------------------------------------------
// Drop-down menus.
class MENU_ITEM {
 public:
  WIDGET_FUNC function;
  char* text;  // own copy, or null

  MENU_ITEM();
  ~MENU_ITEM();
};

class MENU_LIST {
 public:
  DBLLIST menu_items;  // bodies are MENU_ITEM records; each stored record owns its text
  char* title;         // own copy of the head's text, or null
  int x;
  int y;
  int height;  // 5 plus 9 per entry
  int width;
  int selected;  // highlighted entry, kept between openings

  MENU_LIST();
  ~MENU_LIST();
  MENU_LIST(const MENU_LIST&) = delete;
  MENU_LIST& operator=(const MENU_LIST&) = delete;

  void draw_box(const boolean hid_page);
  void draw_text(const boolean hid_page);
  MENU_ITEM* get_selected();
  unsigned count();
  MENU_ITEM* get_head();
  MENU_ITEM* next();
  MENU_ITEM* get_current();

  // True when (px, py) lies in the drop-down box.
  bool contains(int px, int py) const;
};

const int MAX_MENUS = 10;

class MENU_TYPE {
 public:
  MENU_LIST menus[MAX_MENUS];
  int num_menus;
  int x;
  int y;
  int width;  // of every head
  int height;
  int bg_color;
  int text_color;
  int bord_color;
  int bg_high_color;
  int selected;  // pressed or open head, -1 for none

  MENU_TYPE();
  MENU_TYPE(const int x1, const int y1, const int w);

  // Index of the new head, or -1 (at most nine heads). x1, y1 -1: automatic place.
  int add_menu(const char* text, const int x1, const int y1);
  void add_menu_item(const int which, const char* text, WIDGET_FUNC func);
  // TRUE when a head was clicked (press and release on it).
  boolean check(const int event, const boolean hid_page);
  // check, and when a head was clicked, runs its list until it closes; TRUE when an entry was
  // chosen (its function, if any, has run).
  boolean do_menu(int event, const boolean hid_page);
  void draw_heads(const boolean hid_page);

 private:
  void set_defaults();
  int head_at(int px) const;
  void draw_head(int i, unsigned page);
  // Runs the open list L; TRUE when an entry was chosen.
  boolean run_list(MENU_LIST& L, const boolean hid_page);
};

// ---------------------------------------------------------------------------------------------
// Vertical scroll bar holding value in min_value..max_value.
class BAR_TYPE {
 public:
  BUTTON_TYPE up_arrow;
  BUTTON_TYPE down_arrow;
  BUTTON_TYPE middle;  // the thumb
  boolean enabled;
  boolean visible;
  int x;
  int y;
  int height;
  int width;
  int value;
  int min_value;
  int max_value;
  int big_change;  // page step of a press on the trough

  BAR_TYPE();
  BAR_TYPE(const int x1, const int y1, const int h, const int c);
  BAR_TYPE(const BAR_TYPE&) = delete;
  BAR_TYPE& operator=(const BAR_TYPE&) = delete;

  void init();
  // The new value when this call changed it, else -1.
  int check(const int event, const boolean hid_page);
  void draw(const boolean hid_page);
  void update_middle(const int v, const boolean hid_page);
  // 1 up arrow held, 2 down arrow held, 3 thumb being dragged.
  boolean is_pressed(const int which);
  void new_max(const int m);

  // False while the arrow and thumb pictures are missing.
  bool laid_out() const;

 private:
  int drag_value() const;
  int page_value() const;
};

// List box: rows of texts with one selected row and a scroll bar at the right, whose value is
// the selected index.
class LIST_TYPE {
 public:
  int x;
  int y;
  int width;
  int height;
  int item_height;
  int start;     // item in the top row; -1 while empty
  int selected;  // -1 for none
  int dbl_select;
  int dbl_click;
  int text_color;
  int bg_color;
  int sel_text_color;
  int sel_bg_color;
  int bord_color;
  unsigned long double_click_time;  // BIOS tick count at the last click on an item
  boolean enabled;
  boolean visible;
  BAR_TYPE bar;
  DBLLIST list;  // bodies are the item texts with their terminators

  LIST_TYPE();
  ~LIST_TYPE();
  LIST_TYPE(const LIST_TYPE&) = delete;
  LIST_TYPE& operator=(const LIST_TYPE&) = delete;

  void init(const int x1, const int y1, const int w, const int h, const int ih);
  void add(const char* string);
  void add_head(const char* string);
  void add_sort(const char* string);
  void delete_list();
  void draw();
  void draw_items();
  // 0 nothing, 1 double click on the selected item, 2 selection changed or clicked.
  int check(const int event);
  char* get_selected();
  unsigned count();
  char* get_head();
  char* next();
  char* get_current();

 private:
  int rows() const;
  void after_add();
  char* item_at(int index);
};
