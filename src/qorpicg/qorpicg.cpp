// The editor's globals, start-up, event loop and shutdown.
#include "qorpicg.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "colour_cycle.h"
#include "document.h"
#include "dos.h"
#include "fileutil.h"
#include "genutil.h"
#include "gui.h"
#include "gutil.h"
#include "history.h"
#include "host.h"
#include "keybrd.h"
#include "keybrda.h"
#include "keys.h"
#include "onion.h"
#include "palette_marks.h"
#include "pbm.h"
#include "pcx.h"
#include "pic.h"
#include "qorputil.h"
#include "timer_clock.h"
#include "tools.h"
#include "xlib.h"

int BOX_SIZE = 1;
int GAP_SIZE = 0;
int START_X = 0;
int START_Y = 0;

// Built in this order, destroyed in the reverse order; initial_mem is measured after them.
BUTTON_ARRAY main_buttons;
BUTTON_ARRAY edit_buttons;
MENU_TYPE menu(0, 0, 60);
PCX_TYPE pcx;
QORPIC_ARRAY pictures;
long initial_mem = farcoreleft();

uint8_t* pal = nullptr;
uint8_t* font = nullptr;

char qorpal_filename[81] = "qorpicg.pal";
char pic_filename[81] = "temp.img";
char pcx_filename[81] = "temp.pcx";

int pre_color = 0;
int color = 0;
int current_pic = 0;
int file_menu = 0, edit_menu = 0, help_menu = 0, view_menu = 0;

boolean done = FALSE;
boolean redraw = TRUE;
boolean redraw_all = TRUE;

// A picture left in a slot beyond the set (by a failed load) is not part of it: it would be neither
// counted nor saved, so it is not shown or edited either.
QOR_PICTURE* current_picture() {
  if (current_pic < 0 || current_pic >= pictures.num_pics || current_pic >= MAX_QOR_PICS)
    return nullptr;
  return pictures.pics[current_pic];
}

void randomize() { std::srand(static_cast<unsigned>(dos_time_seconds())); }

int random(int n) {
  // The generator of the original runtime gave 15 bits; keep that range whatever RAND_MAX is.
  const long next = std::rand() & 0x7FFF;
  return static_cast<int>(next * n / 32768L);
}

// ---- The loop's redraws --------------------------------------------------------------------

void redraw_screen() {
  // Around the canvas both pages show the same: it is drawn once, on the visible page, and copied
  // to the hidden one, where the picture is then drawn and shown.
  const unsigned page = VisiblePageOffs;
  x_hide_mouse();
  x_rect_fill(0, 0, 359, 239, page, 92);
  x_rect_fill(VIEW::CANVAS.x0, VIEW::CANVAS.y0, VIEW::CANVAS.x1, VIEW::CANVAS.y1, page, 0);
  x_rect_fill(4, 192, 245, 236, page, 0);
  for (int c = 0; c < 256; ++c) {
    const int left = 5 + 6 * (c % 40), top = 193 + 6 * (c / 40);
    x_rect_fill(left, top, left + 4, top + 4, page, c);
  }
  x_show_mouse();
  redraw_all = FALSE;
  redraw = TRUE;
  draw_palette_choice(color, 80);
  main_buttons.draw(FALSE);
  edit_buttons.draw(FALSE);
  menu.draw_heads(FALSE);
  x_hide_mouse();
  x_cp_vid_rect(0, 0, 360, 240, 0, 0, VisiblePageOffs, HiddenPageOffs, 360, 360);
  x_show_mouse();
  draw_picture(current_picture());
  tool_screen_redrawn();
}

void redraw_status() {
  redraw = FALSE;
  draw_palette_choice(pre_color, 0);
  draw_palette_choice(color, 80);
  pre_color = color;
  const QOR_PICTURE* pic = current_picture();
  x_hide_mouse();
  x_rect_fill(247, 190, 359, 239, VisiblePageOffs, 92);
  x_rect_fill(247, 190, 359, 239, HiddenPageOffs, 92);
  x_printf_shadowa(250, 190, 80, "%-10s ", pic_filename);
  x_printf_shadowa(250, 200, 80, "%-10s ", qorpal_filename);
  char pic_line[32];
  std::snprintf(pic_line, sizeof pic_line, "Pic %2d of %2d ", current_pic + 1,
                static_cast<int>(pictures.num_pics));
  x_printf_shadowa(250, 210, 80, "%s", pic_line);
  // The onion skin's mark after it, in the line's room to spare.
  if (onion_status_text()[0] != '\0')
    x_printf_shadowa(250 + x_strlen(pic_line), 210, 80, "%s", onion_status_text());
  x_printf_shadowa(250, 220, 80, "Color=%-3d ", color);
  x_printf_shadowa(250, 230, 80, "%d x %d ", pic != nullptr ? pic->width : 0,
                   pic != nullptr ? pic->height : 0);
  x_show_mouse();
}

// ---- Start-up, loop, shutdown -----------------------------------------------------------------

namespace {

// Commands and their dialogs run nested in the loop's turn; the window's close box needs to know
// whether the loop itself is polling.
int command_depth = 0;
struct InCommand {
  InCommand() { ++command_depth; }
  ~InCommand() { --command_depth; }
  InCommand(const InCommand&) = delete;
  InCommand& operator=(const InCommand&) = delete;
};

void shut_down();

// The window's close box asks the exit question wherever the program waits. Inside a command's
// dialog the loop cannot end its turn, so a yes ends the program from here, through the same
// shutdown and exit path.
boolean shutting_down = FALSE;

void close_box() {
  if (shutting_down) return;  // the program is already on its way out
  ask_exit();
  if (done && command_depth > 0) {
    shut_down();
    std::exit(0);  // a normal end
  }
}

// The directory the program was started in. A host path may be longer than the 100 characters a
// DOS path had, so the buffer is sized for the host.
char orig_path[4096];
boolean have_orig_path = FALSE;

void shut_down() {
  shutting_down = TRUE;
  recovery_disarm();
  end_stroke();
  x_mouse_remove();
  x_text_mode();
  history_free();
  doc_free();
  free_clipboard();
  if (pal != nullptr) pal = create_ptr(0, pal);
  if (font != nullptr) font = create_ptr(0, font);
  if (have_orig_path) dos_chdir(orig_path);
  std::printf("\nInitial/Final Memory = %ld / %ld bytes\n", initial_mem, farcoreleft());
  std::printf("FarHeapCheck() returns = %d\n\n", farheapcheck());
  std::fflush(stdout);
}

// The left button's event goes to a chosen tool's held drag, then to the bars, the palette strip,
// the canvas (the tool loop's current tool) and the menu bar, and the first that takes it ends
// the step.
void left_button() {
  const int event = x_get_mouse_event(0);
  InCommand in_command;
  if (canvas_drag(event)) return;
  if (MouseButtonStatus != 1) canvas_up();
  if (main_buttons.check(event, TRUE) != -1) return;
  const int edit = edit_buttons.check(event, TRUE);
  if (edit != -1) {
    edit_bar_action(edit);
    return;
  }
  const boolean left_alone = to_boolean(MouseButtonStatus == 1);
  if (left_alone) {
    const int c = find_color_press(MouseX, MouseY, color);
    if (c != -1) {
      color = c;
      redraw = TRUE;
      return;
    }
  }
  if (canvas_down(event, left_alone)) return;
  menu.do_menu(event, TRUE);
}

// A right click picks the colour under it, or with a tool chosen goes back to the brush.
void right_button() {
  if (x_get_mouse_event(1) != 1 || choose_brush()) return;
  const int c = get_pixel(ButtonX, ButtonY);
  if (c != -1) {
    color = c;
    redraw = TRUE;
  }
}

// The view keys, read as states: a held key acts again at every turn (the table of keys,
// keys.cpp, names them in the order they are asked).
void view_keys() {
  InCommand in_command;
  run_held_key();
}

}  // namespace

boolean installed_data_copy(const char* name, const char* why, char* out, size_t size) {
  char here[4096], here_real[4096], there_real[4096];
  if (dos_data_path(name, out, size) != 0) return FALSE;
  // Only a copy in the current folder is put aside; the installed one is what was read otherwise.
  if (dos_resolve(name, here, sizeof here) != 0 || realpath(here, here_real) == nullptr ||
      realpath(out, there_real) == nullptr || std::strcmp(here_real, there_real) == 0)
    return FALSE;
  std::fprintf(stderr, "QorPicG: %s in the current folder %s; the installed copy is used\n", name,
               why);
  write_log_entry("%s in the current folder %s, the installed copy %s is used", name, why, out);
  return TRUE;
}

namespace {

// A font that holds the glyphs of the printable characters its header promises, at least one of
// them with a width: anything less shows a screen without text.
bool font_whole(const uint8_t* f, long size) {
  if (f == nullptr || size < 4 || f[2] == 0) return false;
  const long h = f[2], fixed = f[3];
  bool some_width = fixed != 0;
  for (int c = ' '; c <= '~'; ++c) {
    const long g = static_cast<uint8_t>(c - f[0]);
    const long offset = fixed == 0 ? 4 + g * (h + 1) : 4 + g * h;
    if (offset + h + (fixed == 0 ? 1 : 0) > size) return false;
    if (fixed == 0 && f[offset + h] != 0) some_width = true;
  }
  return some_width;
}

void start_palette() {
  char installed[4096];
  if (load_qorpal(qorpal_filename, pal)) {
    palette_marks_load();
    return;
  }
  if (installed_data_copy(qorpal_filename, "cannot be read whole", installed, sizeof installed) &&
      load_qorpal(installed, pal))
    palette_marks_load_file(installed);
}

void start_font() {
  static const char kFont[] = "smalthin.fnt";
  char installed[4096];
  if (load_font(kFont, &font) && font_whole(font, get_filesize(kFont))) return;
  if (installed_data_copy(kFont, "is damaged", installed, sizeof installed) &&
      load_font(installed, &font) && font_whole(font, get_filesize(installed)))
    return;
  // The kit's own font rather than none.
  if (font != nullptr) font = create_ptr(0, font);
}

// The tile pictures the toolkit cannot go without, all loaded.
bool table_usable() {
  for (int16_t index : {Button_Tile_Index, Window_Corner_Index, Window_Horiz_Index,
                        Window_Vert_Index, Window_Middle_Index, Normal_ItemBut_Index,
                        Select_ItemBut_Index, Up_Arrow_Index, Down_Arrow_Index, Middle_Index})
    if (index < 0 || index >= MAX_MISC_PICS || misc_pics.pics[index] == nullptr ||
        misc_pics.pics[index]->data == nullptr)
      return false;
  return true;
}

// The resource table and its tile pictures; a table or a tile of the current folder that does
// not give them all is put aside for the installed table, read in its own folder so that its
// tiles are the installed ones too.
void start_table() {
  static const char kTable[] = "qorpicg.dat";
  char installed[4096];
  if (misc_pics.load_pic_table(kTable) && table_usable()) return;
  char here[4096], here_real[4096], there_real[4096];
  if (!installed_data_copy(kTable, "or a picture it names is damaged", installed,
                           sizeof installed)) {
    // The installed table itself, with a tile of the current folder taken before its own.
    if (dos_data_path(kTable, installed, sizeof installed) != 0 || dos_getcwd(here, sizeof here) ||
        realpath(here, here_real) == nullptr || realpath(installed, there_real) == nullptr)
      return;
    char* end = std::strrchr(there_real, '/');
    if (end == nullptr || (*end = '\0', std::strcmp(here_real, there_real) == 0)) return;
    std::fprintf(stderr,
                 "QorPicG: a tile picture of the current folder is damaged; the installed ones "
                 "are used\n");
    write_log_entry(
        "A tile picture of the current folder is damaged, the installed ones in %s "
        "are used",
        there_real);
  }
  char* slash = std::strrchr(installed, '/');
  if (slash == nullptr || dos_getcwd(here, sizeof here) != 0) return;
  *slash = '\0';
  if (dos_chdir(installed) != 0) return;
  misc_pics.load_pic_table(kTable);
  dos_chdir(here);
}

}  // namespace

void qorpicg_start_up() {
  open_log_file("qorpicg.log");
  randomize();
  have_orig_path = to_boolean(dos_getcwd(orig_path, sizeof orig_path) == 0);
  pal = create_ptr(800, pal);
  start_palette();
  create_shadetable(19, pal, shade_table);
  start_font();
  install_keyboard();
  set_timer_int(Timer);
  timer_clock_reset();
  x_set_mode(3, 360);
  x_put_pal_raw(pal, 256, 0);
  x_set_doublebuffer(240);
  VIEW::set_clip();
  init_text(font);
  init_mouse(15, PBMMouseDef);
  init_windows(TRUE);
  init_buttons(FALSE);
  start_table();
  if (Mouse_Index >= 0 && Mouse_Index < MAX_MISC_PICS && misc_pics.pics[Mouse_Index] != nullptr)
    init_mouse_cursor(misc_pics.pics[Mouse_Index]->data);
  make_bars();
  host::set_close_handler(close_box);
  do_tasks = TRUE;
  recovery_arm();
}

void redraw_marked() {
  // The document's canvas mark: drawn here unless the full redraw draws the picture anyway.
  const boolean canvas = doc_take_canvas_mark();
  if (redraw_all)
    redraw_screen();
  else if (canvas)
    draw_picture(current_picture());
  if (redraw) redraw_status();
}

void loop_turn() {
  colour_cycle_editor_turn();
  redraw_marked();
  left_button();
  right_button();
  GetKey();
  {
    InCommand in_command;
    tool_turn(scan_key);
  }
  view_keys();
  update_title();
}

int qorpicg_main() {
  qorpicg_start_up();
  {
    InCommand in_command;
    open_start_file();
    recovery_notice();
  }
  while (!done) loop_turn();
  shut_down();
  return 0;
}
