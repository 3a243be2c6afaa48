// GUTIL set-up: the shared dialog objects, the text font and mouse, the shared windows and
// buttons, the text measures, the rectangle outline and the two small input helpers.
#include "gutil.h"

#include <initializer_list>

#include "fileutil.h"
#include "gui.h"
#include "pic.h"
#include "xlib.h"

// Built in this order before main, destroyed in the reverse order at exit.
BUTTON_ARRAY ok_button;
BUTTON_ARRAY yes_buttons;
WINDOW_TYPE choice_window;
WINDOW_TYPE ok_window;
WINDOW_TYPE error_window;
PIC_ARRAY misc_pics;

// Volatile because x_getstring registers blinking_cursor as a task that flips this flag while the
// editor's loop keeps reading it.
volatile boolean cursor_visible = TRUE;
boolean button_init = FALSE;
boolean window_init = FALSE;
char* text[max_text_lines] = {};

// The text driver is started only if it is not active yet, so a later call just switches the font.
// FontDriverActive is tested again afterwards, since that flag is how a failed start shows.
boolean init_text(unsigned char* font_ptr) {
  if (!FontDriverActive) x_text_init();
  if (!FontDriverActive) {
    write_log_entry("Failed to init the ModeX text mode!, init_text()");
    return FALSE;
  }
  if (font_ptr) {
    // The font has to be registered before font 2, the user font, is selected; a null font_ptr
    // falls back to the built-in font 1.
    x_register_userfont(font_ptr);
    x_set_font(2);
  } else {
    x_set_font(1);
  }
  return TRUE;
}

// A null pointer is logged and leaves MouseDefPtr as it was.
void init_mouse_cursor(unsigned char* cursor_ptr) {
  if (!cursor_ptr) {
    write_log_entry("NULL cursor pointer passed, init_mouse_cursor()");
    return;
  }
  MouseDefPtr = cursor_ptr;
}

// A null cursor_ptr does not stop the set-up: the mouse still starts, with whatever MouseDefPtr
// already held. FALSE comes back only when MouseInstalled is still zero after x_mouse_init.
boolean init_mouse(const int cursor_color, unsigned char* cursor_ptr) {
  init_mouse_cursor(cursor_ptr);
  x_mouse_init();
  if (!MouseInstalled) {
    write_log_entry("Mouse initialization failed!, init_mouse()");
    return FALSE;
  }
  // Keeps the whole 8 x 8 cursor on the screen.
  x_mouse_window(1, 1, ScrnPhysicalPixelWidth - 9, ScrnPhysicalHeight - 9);
  MouseColor = static_cast<uint8_t>(cursor_color & 0xFF);
  x_show_mouse();
  return TRUE;
}

static void place_window(WINDOW_TYPE& w, int width, int height, BUTTON_ARRAY* group) {
  w.x = -1;
  w.y = -1;
  w.new_size(width, height);
  // Attached after sizing: each dialog moves the buttons into its window before drawing.
  w.buttons = group;
}

// An index out of range, -1 included, gives null just as an empty slot does, so callers need a
// single test.
static PIC_TYPE* misc_pic(int index) {
  return index >= 0 && index < MAX_MISC_PICS ? misc_pics.pics[index] : nullptr;
}

// window_init is set only at the very end, so a call that finds tiles missing can be repeated once
// they are loaded. By then the sizes, button groups and error colours are already in place.
void init_windows(const boolean use_pics) {
  if (window_init) return;
  place_window(choice_window, 200, 100, &yes_buttons);
  place_window(ok_window, 200, 100, &ok_button);
  place_window(error_window, 100, 75, &ok_button);
  error_window.text_color = 80;
  error_window.bg_color = 87;
  error_window.bord_color = 244;
  error_window.bord_text_color = 226;

  if (use_pics) {
    PIC_TYPE* corner = misc_pic(Window_Corner_Index);
    PIC_TYPE* horiz = misc_pic(Window_Horiz_Index);
    PIC_TYPE* vert = misc_pic(Window_Vert_Index);
    PIC_TYPE* middle = misc_pic(Window_Middle_Index);
    // A tiled frame needs all four pictures, so a slot left empty counts as missing too.
    if (!corner || !horiz || !vert || !middle) {
      write_log_entry("Couldn't Initialize the Default Windows, Window tiles not loaded!");
      write_log_entry("   init_windows() - C=%d, H=%d, V=%d, M=%d", Window_Corner_Index,
                      Window_Horiz_Index, Window_Vert_Index, Window_Middle_Index);
      return;
    }
    // Both windows point at the same four pictures held in misc_pics.
    for (WINDOW_TYPE* w : {&choice_window, &ok_window}) {
      w->corner = corner;
      w->horizontal = horiz;
      w->vertical = vert;
      w->middle = middle;
    }
    // error_window keeps its plain frame.
  }
  window_init = TRUE;
}

// The button_init guard keeps a second call from adding the same buttons to the groups again. An
// index of -1 returns with the flag still FALSE, so the call can be repeated.
void init_buttons(const boolean use_pics) {
  if (button_init) return;
  if (use_pics && Button_Tile_Index == -1) {
    write_log_entry("Failed to initialize Buttons, Button_Tile not loaded!,  init_buttons()");
    return;
  }
  PIC_TYPE* pic = use_pics ? misc_pic(Button_Tile_Index) : nullptr;
  const boolean tile = to_boolean(pic != nullptr);
  // On a screen 320 pixels wide half is 160, which puts Ok at x 146, Yes at 120 and No at 180.
  const int half = ScrnPhysicalPixelWidth / 2;
  auto add = [&](BUTTON_ARRAY& group, const char* label, int x) {
    group.new_button(x, 150, 28, 16, label, nullptr, pic, tile, 2, TRUE, nullptr, 89, 224, FALSE);
  };
  add(ok_button, "Ok", half - 14);
  add(yes_buttons, "Yes", half - 40);
  add(yes_buttons, "No", half + 20);
  button_init = TRUE;
}

int x_strlen(const char* src) {
  if (!src) return 0;
  int w = 0;
  for (; *src; ++src) w += x_get_char_width(*src);
  return w;
}

// The width restarts at each newline and widest is raised after each character, so the last line
// needs no newline to count. With 6-pixel characters "ab\nabcd" gives 24.
int x_window_strlen(const char* src) {
  if (!src) return 0;
  int widest = 0;
  int w = 0;
  for (; *src; ++src) {
    if (*src == '\n') {
      w = 0;
      continue;
    }
    w += x_get_char_width(*src);
    if (w > widest) widest = w;
  }
  return widest;
}

// Each line takes 10 pixels: "a\nb" gives 20, an empty string 10 and a null pointer 0.
int x_window_strhgt(const char* src) {
  if (!src) return 0;
  int h = 10;
  for (; *src; ++src)
    if (*src == '\n') h += 10;
  return h;
}

// ScrnOffs comes before the colour here, but x_line takes the colour first.
void x_rect(const int x, const int y, const int x1, const int y1, const unsigned ScrnOffs,
            const int c) {
  x_line(x, y, x, y1, c, ScrnOffs);
  x_line(x1, y, x1, y1, c, ScrnOffs);
  x_line(x, y1, x1, y1, c, ScrnOffs);
  x_line(x, y, x1, y, c, ScrnOffs);
}

void blinking_cursor() { cursor_visible = cursor_visible ? FALSE : TRUE; }

void clear_mouse_events() {
  while (x_get_mouse_event(0) != 0) {
  }
  while (x_get_mouse_event(1) != 0) {
  }
}
