// The table of keys, the view keys' actions, and the two dispatches that read the table.
#include "keys.h"

#include <cstring>

#include "colour_cycle.h"
#include "dos.h"
#include "keybrd.h"
#include "offsets.h"
#include "onion.h"
#include "palette_editor.h"
#include "preview.h"
#include "qorpicg.h"
#include "qorputil.h"
#include "tiled.h"
#include "tools.h"

namespace {

// ---- The view keys: the loop scrolls, pages and shows the status ---------------------------

boolean has_picture() { return to_boolean(current_picture() != nullptr); }
// An arrow typed with Alt moves the picture (the row Alt+arrows) instead of scrolling, also
// while its stroke lasts after Alt was let go first: until an arrow is typed without Alt (a new
// stroke, or the host's repeat of one held on). The arrows are asked again after Alt, since what
// was delivered meanwhile may have let them go.
boolean alt_arrow_stroke = FALSE;
bool is_arrow(int index) {
  return index == 0x48 || index == 0x50 || index == 0x4B || index == 0x4D;
}
boolean scrolls() {
  return to_boolean(has_picture() && !get_alt_state() && !alt_arrow_stroke &&
                    (get_up_state() || get_down_state() || get_left_state() || get_right_state()));
}
boolean has_next() { return to_boolean(current_pic < pictures.num_pics - 1); }
boolean has_previous() { return to_boolean(current_pic > 0); }
boolean alt_d_down() { return get_alt_key(0x20); }

// A held view key acts about ten times a second.
void view_step() { delay(100); }

void shown_again() {
  draw_picture(current_picture());
  view_step();
}

// The comparisons with size - 2 are unsigned, so a picture narrower than 2 pixels is not
// limited. A tiled canvas scrolls round and round instead (tiled_scroll).
void rows_nearer_top() {
  const int step = current_picture()->height / 10 + 1;
  if (!tiled_scroll(0, -step)) {
    START_Y -= step;
    if (START_Y < 0) START_Y = 0;
  }
  shown_again();
}

void rows_nearer_bottom() {
  const QOR_PICTURE* pic = current_picture();
  const int step = pic->height / 10 + 1;
  if (!tiled_scroll(0, step)) {
    START_Y += step;
    if (static_cast<unsigned>(START_Y) > static_cast<unsigned>(pic->height - 2))
      START_Y = pic->height - 2;
  }
  shown_again();
}

void columns_further_right() {
  const QOR_PICTURE* pic = current_picture();
  const int step = pic->width / 10 + 1;
  if (!tiled_scroll(step, 0)) {
    START_X += step;
    if (static_cast<unsigned>(START_X) > static_cast<unsigned>(pic->width - 2))
      START_X = pic->width - 2;
  }
  shown_again();
}

void columns_further_left() {
  const int step = current_picture()->width / 10 + 1;
  if (!tiled_scroll(-step, 0)) {
    START_X -= step;
    if (START_X < 0) START_X = 0;
  }
  shown_again();
}

void top_left() {
  START_X = START_Y = 0;
  shown_again();
}

void bottom_right() {
  const QOR_PICTURE* pic = current_picture();
  START_X = pic->width - 2;
  START_Y = pic->height - 2;
  if (START_X < 0) START_X = 0;
  if (START_Y < 0) START_Y = 0;
  shown_again();
}

void next_picture() {
  current_pic += 1;
  redraw = TRUE;
  shown_again();
}

void previous_picture() {
  current_pic -= 1;
  redraw = TRUE;
  shown_again();
}

// Esc gives up a chosen tool before it asks to leave.
void escape() {
  if (!choose_brush()) ask_exit();
}

}  // namespace

// The keys, in the order of the texts. The rows read by their state come first: their order is
// the order in which the loop asks them.
const KEY_ROW key_rows[] = {
    {"Esc", escape,
     "with a drawing tool chosen, back to the brush; otherwise asks \"Do you really wish to exit "
     "program\" (Y / N, Enter, Esc) when the key is released; with unsaved changes it offers "
     "Save, Discard, Cancel; closing the window asks the same",
     get_esc_state},
    {"Down arrow", rows_nearer_top,
     "shows rows further up the picture, a tenth of its height and a pixel a step; a held arrow "
     "key steps ten times a second",
     get_down_state, scrolls},
    {"Up arrow", rows_nearer_bottom, "shows rows further down the picture", get_up_state, scrolls},
    {"Left arrow", columns_further_right,
     "shows columns further right, a tenth of the width and a pixel a step", get_left_state,
     scrolls},
    {"Right arrow", columns_further_left, "shows columns further left", get_right_state, scrolls},
    {"Home", top_left, "back to the picture's top-left corner", get_home_state},
    {"End", bottom_right, "to the picture's bottom-right corner", get_end_state, has_picture},
    {"PgUp", next_picture, "the next picture of the set", get_pgup_state, has_next},
    {"PgDn", previous_picture, "the previous picture of the set", get_pgdn_state, has_previous},
    {"Alt+D", help_status, "the memory status window", alt_d_down},
    {"Ctrl+Z", button_undo,
     "undo: takes back the last change (a whole paint stroke, a fill, a command) and shows its "
     "picture"},
    {"Ctrl+Y", button_redo,
     "redo: does again what was undone; a new change after an undo drops what could have been "
     "redone"},
    {"Ctrl+Shift+Z", button_redo, "redo, as Ctrl+Y"},
    {"Ctrl+S", button_save,
     "Save: the set to its own file (the IMG or CIF file it was loaded from or saved to last) "
     "without a dialog; Save All's dialog when it has none, or when several pictures would not "
     "fit its IMG file"},
    {"Ctrl+Shift+S", button_savepic, "Save All's dialog, to save the set under another name"},
    {"Ctrl+O", button_loadpic, "Load Picture's dialog"},
    {"Ctrl+Q", ask_exit, "the exit question, as Exit"},
    {"+", zoom_in,
     "zoom in one step about the middle of the view, as the zoom buttons; also = and the "
     "keypad's +"},
    {"-", zoom_out, "zoom out one step; also the keypad's -"},
    {"[", brush_smaller,
     "a smaller brush: a square of 1 to 8 picture pixels on the pixel under the pointer (of an "
     "even size the extra row and column above and left of it), for freehand strokes and the "
     "line; the title shows the size"},
    {"]", brush_larger, "a larger brush"},
    {"B", button_brush, "back to the brush from a chosen drawing tool"},
    {"L", button_line,
     "Line: press at one end, drag (the line follows the pointer), release at the other; it stays "
     "chosen for the next line, as every drawing tool below, until Esc, a right click, another "
     "tool or B"},
    {"R", button_rect, "Rectangle: press at one corner, release at the other"},
    {"Shift+R", button_fillrect, "Filled Rectangle"},
    {"E", button_ellipse, "Ellipse inside the box you drag"},
    {"Shift+E", button_fillellipse, "Filled Ellipse"},
    {"X", button_replace,
     "Replace Colour: click on a pixel; every pixel of its colour in the picture becomes the "
     "drawing colour"},
    {"Shift+X", button_replaceall, "the same in every picture of the set (by key only)"},
    {"Ctrl+C", button_copy,
     "Copy: drag over a region (a marching frame shows it) to the clipboard, which lasts across "
     "pictures and loads"},
    {"Ctrl+X", button_cut, "Cut: as Copy, and the region becomes colour 0"},
    {"Ctrl+V", button_paste,
     "Paste: the region follows the pointer; a click puts it there, cut to the picture's edges"},
    {"Ctrl+Shift+V", button_pastemask,
     "the same, colour 0 of the region leaving the picture's pixels as they are (by key only)"},
    {"Ctrl+Shift+N", button_pastenew,
     "Paste as New Picture: the region becomes a new picture after the current one (at most 100 "
     "pictures)"},
    {"H", button_fliph, "Flip Horizontal: mirrors left to right"},
    {"V", button_flipv, "Flip Vertical: mirrors top to bottom"},
    {"T", button_rotate,
     "Rotate 90: a quarter turn clockwise; refused when the turned picture would be over 340 "
     "wide or 220 high"},
    {"O", button_offsets,
     "Change Offsets: asks for the x and then the y offset (-32768 to 32767); text that is not "
     "a number leaves that offset as it was"},
    {"Tab", button_preview,
     "Preview: the picture at 100 % on the whole screen, placed by its offsets, and the set "
     "played (its keys are under PREVIEW); Esc or Tab comes back to the editor as it was"},
    {"F11", nullptr, "full screen on and off, also in dialogs"},
    {"Alt+Enter", nullptr, "the same as F11"},
    // The offset editor (offsets.h): in the editor on the current picture, in the Preview on the
    // picture shown and its range.
    {"Alt+arrows", offsets_arrow,
     "moves the current picture a pixel against its neighbours (with Shift: ten): its offsets "
     "change so that it moves that way as the Preview places it (I switches the convention), "
     "held within -32768 to 32767; in the Preview the picture shown"},
    {"Ctrl+Alt+C", offsets_copy,
     "Copy Offsets: the current picture's offsets (in the Preview the picture shown's), to be "
     "pasted"},
    {"Ctrl+Alt+V", offsets_paste,
     "Paste Offsets: the copied offsets onto the current picture; in the Preview onto the range "
     "once Home or End set it, else onto the picture shown"},
    {"Shift+O", offsets_shift,
     "Shift Offsets: asks for an amount to add to the x and then to the y offset (in the Preview "
     "of each picture of the range, as Ctrl+Alt+V); text that is not a number adds 0"},
    {"Ctrl+Alt+B", offsets_bottom_centre,
     "Anchor at Bottom Centre: offsets -width / 2, -height (in the Preview of each picture of the "
     "range; the signs the other way with the anchor minus the offsets)"},
    {"Ctrl+Alt+M", offsets_centre, "Anchor at Centre: offsets -width / 2, -height / 2"},
    {"Ctrl+Alt+0", offsets_top_left, "Anchor at Top-Left: offsets 0, 0"},
    {"K", button_onion,
     "onion skin: the previous picture of the set shown darkened where the picture has colour 0, "
     "each placed by its offsets as the Preview places them (its I switches the convention for "
     "both); only shown, never part of the picture; \"Onion\" in the status; K again hides it"},
    {"Shift+K", button_onion_both,
     "the same with the next picture too, darker still; where both fall the previous one is "
     "shown; \"Onion+\" in the status"},
    {"W", button_tiled,
     "Tiled: the canvas shows the picture repeated around itself, so its seams are seen, and every "
     "tool draws through the repetition (a line leaving the right edge goes on at the left); the "
     "arrow keys and the wheel scroll round and round; the title says \"Tiled\"; W again for the "
     "plain canvas"},
    {"Shift+W", button_wrapshift,
     "Wrap Shift: the picture's pixels move right and down by half its width and height, wrapping "
     "around, so a seam comes to the middle; a second Shift+W gives the picture back"},
    {"P", button_palette,
     "Palette: the palette editor's window (its keys and buttons are under PALETTE); OK or Enter "
     "keeps its changes as one step of Undo, Cancel or Esc gives the palette and the pictures "
     "back as they were"},
    {"Shift+P", button_colour_cycle,
     "colour cycling on and off: the cycle range moves round in the shown palette only (unless "
     "the palette window set one, the 16 entries of the drawing colour's group); the palette, its "
     "saves and the pictures stay as they are"},
};
const size_t key_row_count = sizeof key_rows / sizeof key_rows[0];

namespace {

// Set-1 indexes of the letter and digit keys, by the keyboard's rows, and of the brackets.
int key_index(char c) {
  static const char* const rows[] = {"1234567890", "QWERTYUIOP[]", "ASDFGHJKL", "ZXCVBNM"};
  static const int firsts[] = {0x02, 0x10, 0x1E, 0x2C};
  for (int r = 0; r < 4; ++r)
    if (const char* at = std::strchr(rows[r], c); at != nullptr && c != '\0')
      return firsts[r] + static_cast<int>(at - rows[r]);
  return -1;
}

constexpr int MINUS_KEY = 0x0C, EQUALS_KEY = 0x0D, PAD_MINUS = 0x4A, PAD_PLUS = 0x4E;

}  // namespace

int key_bindings(const char* name, KEY_BINDING* out, int max) {
  int mods = 0;
  static const struct {
    const char* text;
    int mod;
  } prefixes[] = {{"Ctrl+", KEY_CTRL}, {"Shift+", KEY_SHIFT}, {"Alt+", KEY_ALT}};
  for (bool more = true; more;) {
    more = false;
    for (const auto& p : prefixes)
      if (std::strncmp(name, p.text, std::strlen(p.text)) == 0 && (mods & p.mod) == 0) {
        mods |= p.mod;
        name += std::strlen(p.text);
        more = true;
      }
  }
  // "arrows" names the four arrow keys (the grey ones and the keypad's), with Shift and without:
  // what they run takes its step from Shift.
  if (std::strcmp(name, "arrows") == 0) {
    static const int arrows[] = {0x48, 0x50, 0x4B, 0x4D};
    int n = 0;
    for (int shift : {0, KEY_SHIFT})
      for (int a : arrows)
        if (n < max && (shift != 0 || (mods & KEY_SHIFT) == 0))
          out[n++] = KEY_BINDING{a, mods | shift};
    return n;
  }
  // The few keys named by a word.
  static const struct {
    const char* text;
    int index;
  } words[] = {{"Tab", 0x0F}};
  for (const auto& w : words)
    if (std::strcmp(name, w.text) == 0) {
      if (max < 1) return 0;
      out[0] = KEY_BINDING{w.index, mods};
      return 1;
    }
  if (name[0] == '\0' || name[1] != '\0') return 0;
  KEY_BINDING found[3];
  int n = 0;
  if (name[0] == '+' && mods == 0) {
    found[n++] = KEY_BINDING{EQUALS_KEY, KEY_SHIFT};  // the key that types +
    found[n++] = KEY_BINDING{EQUALS_KEY, 0};
    found[n++] = KEY_BINDING{PAD_PLUS, 0};
  } else if (name[0] == '-' && mods == 0) {
    found[n++] = KEY_BINDING{MINUS_KEY, 0};
    found[n++] = KEY_BINDING{PAD_MINUS, 0};
  } else if (key_index(name[0]) >= 0) {
    found[n++] = KEY_BINDING{key_index(name[0]), mods};
  }
  for (int i = 0; i < n && i < max; ++i) out[i] = found[i];
  return n < max ? n : max;
}

boolean key_binding(const char* name, int* index, int* mods) {
  KEY_BINDING b{0, 0};
  *mods = 0;
  if (key_bindings(name, &b, 1) == 0) return FALSE;
  *index = b.index;
  *mods = b.mods;
  return TRUE;
}

boolean run_held_key() {
  for (const KEY_ROW& k : key_rows)
    if (k.down != nullptr && k.down() && (k.acts == nullptr || k.acts())) {
      k.run();
      return TRUE;
    }
  return FALSE;
}

const KEY_ROW* typed_key_row(int code) {
  if (code == 0) return nullptr;
  const int index = code & 0x7F;
  // A grey arrow's index has bit 7, which a code's Shift bit folds away (its code reads like its
  // keypad twin's with Shift the other way): an arrow's Shift is the key's state.
  const bool shift = is_arrow(index) ? get_shift_state() != FALSE : (code & 0x80) != 0;
  const int mods =
      (shift ? KEY_SHIFT : 0) | (get_ctrl_state() ? KEY_CTRL : 0) | (get_alt_state() ? KEY_ALT : 0);
  for (const KEY_ROW& k : key_rows) {
    if (k.down != nullptr || k.run == nullptr) continue;
    KEY_BINDING b[8];
    const int n = key_bindings(k.name, b, 8);
    for (int i = 0; i < n; ++i)
      if (b[i].index == index && b[i].mods == mods) return &k;
  }
  return nullptr;
}

boolean run_typed_key(int code) {
  if (code != 0 && is_arrow(code & 0x7F)) alt_arrow_stroke = get_alt_state();
  const KEY_ROW* k = typed_key_row(code);
  if (k == nullptr) return FALSE;
  k->run();
  return TRUE;
}
