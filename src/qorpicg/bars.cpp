// The menu bar, the main and the edit button bars, and the loop's own handling of the edit
// buttons that have no command of their own.
#include "gui.h"
#include "history.h"
#include "keybrd.h"
#include "offsets.h"
#include "palette_editor.h"
#include "preview.h"
#include "qorpicg.h"
#include "qorputil.h"
#include "tiled.h"
#include "tools.h"
#include "xlib.h"

namespace {

// A line of a pull-down menu. Rows whose text is "-" carry a null function and stand between
// groups of commands.
struct Entry {
  const char* text;
  WIDGET_FUNC func;
};

const Entry file_entries[] = {
    {"Load Picture", button_loadpic},
    {"Save All", button_savepic},
    {"Save Current", button_save1pic},
    {"-", nullptr},
    {"Load Palette", button_loadpal},
    {"Save Palette", button_savepal},
    {"-", nullptr},
    {"Load PCX", button_loadpcx},
    {"Save PCX", button_savepcx},
    {"-", nullptr},
    {"Merge Picture", button_mergepic},
    {"Merge PCX", button_mergepcx},
    {"-", nullptr},
    {"Exit", button_exit},
};
// Only the first part of the Edit menu; make_bars() appends tool_entries to the same menu
// afterwards.
const Entry edit_entries[] = {
    {"Clear All", button_clearpic}, {"Add Picture", button_addpic},
    {"Del Current", button_delpic}, {"-", nullptr},
    {"Change Size", change_size},   {"-", nullptr},
    {"Undo", button_undo},          {"Redo", button_redo},
};
// The drawing tools and picture operations, after the Edit menu's own entries. The Shift variants
// of Replace Colour and Paste are reached by their keys: with them the list would run off the
// screen.
const Entry tool_entries[] = {
    {"-", nullptr},
    {"Line", button_line},
    {"Rectangle", button_rect},
    {"Filled Rectangle", button_fillrect},
    {"Ellipse", button_ellipse},
    {"Filled Ellipse", button_fillellipse},
    {"Replace Colour", button_replace},
    {"Copy", button_copy},
    {"Cut", button_cut},
    {"Paste", button_paste},
    {"Paste as New Picture", button_pastenew},
    {"Flip Horizontal", button_fliph},
    {"Flip Vertical", button_flipv},
    {"Rotate 90", button_rotate},
    {"Change Offsets", button_offsets},
};
const Entry view_entries[] = {
    {"Zoom 100%", zoom_100},
    {"Zoom 200%", zoom_200},
    {"Zoom 300%", zoom_300},
    {"Zoom 400%", zoom_400},
    {"Zoom 500%", zoom_500},
    {"-", nullptr},
    {"Center", center},
    {"-", nullptr},
    {"Preview", button_preview},
    // The offset editor, on the current picture (its keys are rows of the table of keys).
    {"-", nullptr},
    {"Copy Offsets", offsets_copy},
    {"Paste Offsets", offsets_paste},
    {"Shift Offsets", offsets_shift},
    {"Anchor at Bottom Centre", offsets_bottom_centre},
    {"Anchor at Centre", offsets_centre},
    {"Anchor at Top-Left", offsets_top_left},
    {"-", nullptr},
    {"Tiled", button_tiled},
    // The palette editor.
    {"-", nullptr},
    {"Palette", button_palette},
};
const Entry help_entries[] = {
    {"QorPicG.Txt", help_text},
    {"About QorPicG", help_about},
    {"Program Status", help_status},
};

// N is deduced from the array, so a list can gain or lose rows with no count to keep in step. The
// menu's number is returned so that more entries can be added to it later, as make_bars() does for
// Edit.
template <size_t N>
int add_menu(const char* head, const Entry (&entries)[N]) {
  const int which = menu.add_menu(head, -1, -1);
  for (const Entry& e : entries) menu.add_menu_item(which, e.text, e.func);
  return which;
}

// Holds just what differs between the main buttons; the x, width and height they share are given
// once in make_bars().
struct MainButton {
  int y;
  const char* text;
  WIDGET_FUNC func;
};
// Buttons are 12 high, so steps of 16 leave 4 pixels between neighbours. The steps of 21, from 37
// to 58 and from 106 to 127, leave 9 and set the groups apart.
const MainButton main_bar[] = {
    {5, "Clear All", button_clearpic}, {21, "Add Pic", button_addpic},
    {37, "Del Pic", button_delpic},    {58, "Load", button_loadpic},
    {74, "Save All", button_savepic},  {90, "Load PCX", button_loadpcx},
    {106, "Save PCX", button_savepcx}, {127, "Exit", button_exit},
};

// A null func means that the button's work is done by edit_bar_action(), which picks it by index.
// text1 is a second label, given only for the gap toggle.
struct EditButton {
  int x, y, width, height;
  const char* text;
  const char* text1;
  WIDGET_FUNC func;
};
// The order matters: a row's position is the index that edit_bar_action() tests, through the enum
// below. The five rows with a null func are the five named there.
const EditButton edit_bar[] = {
    {255, 5, 30, 10, "100%", nullptr, zoom_100},
    {255, 19, 30, 10, "200%", nullptr, zoom_200},
    {255, 33, 30, 10, "300%", nullptr, zoom_300},
    {255, 47, 30, 10, "400%", nullptr, zoom_400},
    {255, 61, 30, 10, "500%", nullptr, zoom_500},
    {255, 75, 30, 10, "Cent", nullptr, center},
    {255, 89, 30, 10, "Fill", nullptr, nullptr},
    {255, 103, 30, 10, "Size", nullptr, change_size},
    {255, 117, 30, 10, "Rand", nullptr, nullptr},
    {255, 131, 30, 11, "NoGap", "Gap", nullptr},
    {255, 150, 44, 11, "Next Pic", nullptr, nullptr},
    {305, 150, 44, 11, "Prev Pic", nullptr, nullptr},
};

// Positions in edit_bar counted from 0, to be changed together with it. A row inserted before
// "Fill", for example, would move all five numbers up by one.
enum { FILL_BUTTON = 6, RAND_BUTTON = 8, GAP_BUTTON = 9, NEXT_BUTTON = 10, PREV_BUTTON = 11 };

}  // namespace

void make_bars() {
  file_menu = add_menu("File", file_entries);
  edit_menu = add_menu("Edit", edit_entries);
  // Needs the number stored in edit_menu by the line before. The list opens with a "-" row, which
  // falls between Redo and Line.
  for (const Entry& e : tool_entries) menu.add_menu_item(edit_menu, e.text, e.func);
  view_menu = add_menu("View", view_entries);
  help_menu = add_menu("Help", help_entries);
  for (const MainButton& b : main_bar)
    main_buttons.new_button(295, b.y, 60, 12, b.text, nullptr, nullptr, FALSE, 2, TRUE, b.func, 89,
                            224, FALSE);
  // Added in array order, which the enum's numbers rely on.
  for (const EditButton& b : edit_bar)
    edit_buttons.new_button(b.x, b.y, b.width, b.height, b.text, b.text1, nullptr, FALSE, 1, TRUE,
                            b.func, 89, 224, FALSE);
}

// Stops at the last picture instead of wrapping round: with 3 pictures and current_pic at 2, the
// test 2 < 2 fails and nothing is redrawn.
void next_pic() {
  if (current_pic < pictures.num_pics - 1) {
    current_pic += 1;
    draw_picture(current_picture());
    redraw = TRUE;
  }
}

// The counterpart of next_pic(): at picture 0 it does nothing, so the index never goes below zero
// here.
void prev_pic() {
  if (current_pic >= 1) {
    current_pic -= 1;
    draw_picture(current_picture());
    redraw = TRUE;
  }
}

// Handles the edit buttons that have a null func in edit_bar; an index of any other button falls
// to the default and does nothing.
void edit_bar_action(int index) {
  switch (index) {
    case FILL_BUTTON: do_fill_command(); break;
    case RAND_BUTTON: {
      // The braces give step a scope of its own within the switch, and it lives until
      // draw_random() has returned.
      HISTORY_STEP step;
      draw_random(color, current_picture());  // marks the canvas
      break;
    }
    case GAP_BUTTON:
      // Flips between 0 and 1; any nonzero gap goes back to 0. The picture is then drawn again
      // with the new value set.
      GAP_SIZE = GAP_SIZE == 0 ? 1 : 0;
      draw_picture(current_picture());
      break;
    case NEXT_BUTTON: next_pic(); break;
    case PREV_BUTTON: prev_pic(); break;
    default: break;  // the button's own command has run
  }
}
