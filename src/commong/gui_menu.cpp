// The menu bar and its drop-down lists.
#include <cstring>

#include "dos.h"
#include "genutil.h"
#include "gui.h"
#include "gutil.h"
#include "keybrd.h"
#include "keybrda.h"
#include "xlib.h"

namespace {

// Runs a menu bar: a head pressed and released opens its list, which is polled for mouse and keys
// until it closes. do_menu drives this, saving the screen under the list, calling run_list,
// restoring the screen and only then calling the chosen entry's function. The bar's selected names
// the pressed or open head, while each list keeps its own selected entry between openings. Heads
// can go to both pages, but an open list is drawn and restored on the visible page only.
const int ENTRY_STEP = 9;
// Key states are read on each pass, so this pause limits a held arrow key to about ten steps a
// second.
const int KEY_PAUSE_MS = 100;

int page_count(boolean hid_page) { return hid_page ? 2 : 1; }
unsigned page_at(int i) { return i == 0 ? VisiblePageOffs : HiddenPageOffs; }

}  // namespace

MENU_ITEM::MENU_ITEM() : function(nullptr), text(nullptr) {}

// Frees the text, so a record that is copied byte by byte must not hold one when the original is
// destroyed.
MENU_ITEM::~MENU_ITEM() {
  far_free(text);
  text = nullptr;
}

// ---------------------------------------------------------------------------------------------

MENU_LIST::MENU_LIST() : title(nullptr), x(1), y(1), height(5), width(80), selected(0) {}

MENU_LIST::~MENU_LIST() {
  // The stored records are byte copies: their texts are freed here, not by a destructor.
  for (MENU_ITEM* item = get_head(); item; item = next()) {
    far_free(item->text);
    item->text = nullptr;
  }
  // The records go only after their texts, which cannot be reached without them.
  menu_items.delete_list();
  far_free(title);
  title = nullptr;
}

unsigned MENU_LIST::count() { return menu_items.count(); }
MENU_ITEM* MENU_LIST::get_head() { return static_cast<MENU_ITEM*>(menu_items.goto_head()); }
MENU_ITEM* MENU_LIST::next() { return static_cast<MENU_ITEM*>(menu_items.next()); }
MENU_ITEM* MENU_LIST::get_current() { return static_cast<MENU_ITEM*>(menu_items.get_current()); }

// Gives null when selected lies past the last entry, which a click on the bottom padding can
// cause. It moves the list's cursor.
MENU_ITEM* MENU_LIST::get_selected() {
  if (selected < 0) return nullptr;
  MENU_ITEM* item = get_head();
  for (int i = 0; item && i < selected; i++) item = next();
  return item;
}

bool MENU_LIST::contains(int px, int py) const {
  return x <= px && px < x + width && y <= py && py < y + height;
}

void MENU_LIST::draw_box(const boolean) {
  const unsigned p = VisiblePageOffs;
  x_hide_mouse();
  x_rect(x, y, x + width - 1, y + height - 1, p, 2);
  x_rect_fill(x + 1, y + 1, x + width - 2, y + height - 2, p, 87);
  // The inner lines form the raised edge, within the outline and over the fill.
  x_line(x + 1, y + 2, x + 1, y + height - 2, 93, p);
  x_line(x + 1, y + height - 2, x + width - 3, y + height - 2, 93, p);
  x_line(x + 2, y + 1, x + width - 2, y + 1, 83, p);
  x_line(x + width - 2, y + 1, x + width - 2, y + height - 3, 83, p);
  x_show_mouse();
}

void MENU_LIST::draw_text(const boolean) {
  const unsigned p = VisiblePageOffs;
  x_hide_mouse();
  // Clearing the inside first removes the previous highlight, since all entries are drawn again.
  x_rect_fill(x + 2, y + 2, x + width - 3, y + height - 3, p, 87);
  int i = 0;
  for (MENU_ITEM* item = get_head(); item; item = next(), i++) {
    // The highlight runs from r - 2 to r + 6, exactly one step of 9 rows: entry 0 covers y + 2 to
    // y + 10. run_list divides by the same grid, so the two must change together.
    const int r = y + 4 + ENTRY_STEP * i;
    if (!item->text) continue;
    // A text starting with a dash becomes a separator line. The test comes before the highlight,
    // so a selected separator shows none.
    if (item->text[0] == '-') {
      x_line(x + 1, r + 3, x + width - 2, r + 3, 93, p);
      x_line(x + 1, r + 4, x + width - 2, r + 4, 83, p);
    } else if (i == selected) {
      x_rect_fill(x + 2, r - 2, x + width - 3, r + 6, p, 107);
      x_printf_shadow(x + 8, r, p, 33, "%s", item->text);
    } else {
      x_printf_shadow(x + 8, r, p, 80, "%s", item->text);
    }
  }
  x_show_mouse();
}

// ---------------------------------------------------------------------------------------------

void MENU_TYPE::set_defaults() {
  num_menus = 0;
  bg_color = 87;
  text_color = 80;
  bord_color = 2;
  bg_high_color = 105;
  selected = -1;
  // Uses x, y and width, which the constructors must have set before.
  for (int i = 0; i < MAX_MENUS; i++) {
    menus[i].x = x + i * width;
    menus[i].y = y;
  }
}

MENU_TYPE::MENU_TYPE() : x(1), y(1), width(50), height(12) { set_defaults(); }

MENU_TYPE::MENU_TYPE(const int x1, const int y1, const int w) : x(x1), y(y1), width(w), height(12) {
  set_defaults();
}

int MENU_TYPE::add_menu(const char* text, const int x1, const int y1) {
  // The last of the ten slots is never handed out.
  if (num_menus >= MAX_MENUS - 1) return -1;
  const int n = num_menus;
  MENU_LIST& L = menus[n];
  L.x = (x1 == -1) ? x + n * width : x1;
  // The automatic place is directly below the bar: y 1 with height 12 gives 13.
  L.y = (y1 == -1) ? y + height : y1;
  if (text) L.title = create_ptr(text, L.title);
  num_menus++;
  return n;
}

void MENU_TYPE::add_menu_item(const int which, const char* text, WIDGET_FUNC func) {
  if (which < 0 || which >= MAX_MENUS) return;
  MENU_LIST& L = menus[which];
  // The list keeps a byte copy of this record, which is destroyed on return. Its text therefore
  // stays null and is set on the stored copy only; otherwise both would refer to the same memory.
  MENU_ITEM record;
  record.function = func;
  MENU_ITEM* stored = static_cast<MENU_ITEM*>(L.menu_items.add_tail(&record, sizeof record));
  if (text) {
    stored->text = create_ptr(text, nullptr);
    // The entries are drawn 8 pixels in, with a shadow, inside a frame of 3: a long entry
    // must widen the list by all of that, or its end runs over the frame.
    const int w = x_strlen(text) + 12;
    // The list only grows: a text 80 pixels wide needs 92 and widens the initial 80.
    if (L.width < w) L.width = w;
  }
  // An entry without text takes up a row as well.
  L.height += ENTRY_STEP;
}

// The result can lie outside the existing heads, so callers compare it with num_menus. With x 1
// and width 50, pixel 120 gives 119 / 50 = 2.
int MENU_TYPE::head_at(int px) const {
  if (width <= 0) return -1;
  return (px - x) / width;
}

boolean MENU_TYPE::check(const int event, const boolean hid_page) {
  const bool on_bar = y <= ButtonY && ButtonY < y + height;
  if (event == 1 && on_bar) {
    // Only remembers the head; the click counts when the release falls on the same one. A press
    // beyond the last head is stored too, and the release then clears it.
    selected = head_at(ButtonX);
    if (selected < num_menus) draw_heads(hid_page);
    return FALSE;
  }
  if (event == 2 && on_bar) {
    if (head_at(ButtonX) == selected && selected >= 0 && selected < num_menus) {
      // selected is kept, so the head stays highlighted and do_menu knows which list to open.
      draw_heads(hid_page);
      return TRUE;
    }
    selected = -1;
    draw_heads(hid_page);
    return FALSE;
  }
  // Letting go outside the bar cancels a pressed head.
  if (event == 2 && selected != -1) {
    selected = -1;
    draw_heads(hid_page);
  }
  return FALSE;
}

void MENU_TYPE::draw_head(int i, unsigned page) {
  const int mx = menus[i].x;
  x_rect_fill(mx, y, mx + width - 1, y + height - 1, page,
              i == selected ? bg_high_color : bg_color);
  if (menus[i].title) x_printf_shadow(mx + 3, y + 3, page, text_color, "%s", menus[i].title);
  x_printf_shadow(mx + width - 10, y + 3, page, text_color, "{");
  x_line(mx, y + height - 1, mx + width - 1, y + height - 1, 93, page);
  x_line(mx, y, mx, y + height - 1, 93, page);
  x_line(mx + 1, y, mx + width - 2, y, 83, page);
  x_line(mx + width - 1, y, mx + width - 1, y + height - 1, 83, page);
}

void MENU_TYPE::draw_heads(const boolean hid_page) {
  x_hide_mouse();
  for (int i = 0; i < num_menus; i++)
    for (int k = 0; k < page_count(hid_page); k++) draw_head(i, page_at(k));
  x_show_mouse();
}

boolean MENU_TYPE::run_list(MENU_LIST& L, const boolean hid_page) {
  L.draw_box(hid_page);
  // p is the entry that a release will choose. At first it is the one kept from the last opening,
  // so a release on it chooses without a new press.
  int p = L.selected;
  bool draw = true;
  bool open = true;
  boolean chosen = FALSE;
  while (open) {
    if (draw) {
      L.draw_text(hid_page);
      draw = false;
    }
    const int event = x_get_mouse_event(0);
    if (event == 1 || event == 2) {
      // A press or release outside the box closes the list without a choice.
      if (!L.contains(ButtonX, ButtonY)) {
        open = false;
      } else {
        const int e = (ButtonY - L.y - 2) / ENTRY_STEP;
        // Set before the test, so the choice is the entry under the pointer even if the keys moved
        // the highlight. A press on entry 2 makes p 2, and the release there chooses it; a release
        // on another entry only moves the highlight.
        L.selected = e;
        if (event == 2 && e == p) {
          open = false;
          chosen = TRUE;
        } else {
          p = e;
          draw = true;
        }
      }
    }
    // The keys are read on every pass, also on one where the mouse closed the list.
    GetKey();
    const int n = static_cast<int>(L.count());
    // Escape overrides a choice the mouse made in this same pass, and Enter overrides a mouse
    // close.
    if (get_esc_state()) {
      delay(KEY_PAUSE_MS);
      open = false;
      chosen = FALSE;
    } else if (get_enter_state()) {
      delay(KEY_PAUSE_MS);
      open = false;
      chosen = TRUE;
    } else if (get_up_state() && n > 0) {
      // Wraps around: with 4 entries, up from 0 goes to 3. The index past the last entry also
      // leads back to 3.
      L.selected = (L.selected <= 0 || L.selected > n) ? n - 1 : L.selected - 1;
      draw = true;
      delay(KEY_PAUSE_MS);
    } else if (get_down_state() && n > 0) {
      L.selected = (L.selected >= n - 1 || L.selected < 0) ? 0 : L.selected + 1;
      draw = true;
      delay(KEY_PAUSE_MS);
    }
  }
  return chosen;
}

boolean MENU_TYPE::do_menu(int event, const boolean hid_page) {
  if (!check(event, hid_page) || selected < 0) return FALSE;
  MENU_LIST& L = menus[selected];

  // The width is rounded up to whole groups of 4 pixels, one byte in each of the four planes: 81
  // pixels need 21.
  const unsigned bw = (L.width + 3) / 4;
  const unsigned rows = L.height > 0 ? L.height : 0;
  uint8_t* saved = nullptr;
  if (bw > 0 && rows > 0) {
    // Two header bytes and four planes: 80 pixels by 23 rows take 2 + 4 * 20 * 23 = 1842 bytes.
    saved = create_ptr(2 + 4 * bw * rows, saved);
    // The pointer must be hidden, or it would be saved with the background and put back later as a
    // stray image.
    x_hide_mouse();
    x_get_pbm(L.x, L.y, bw, rows, VisiblePageOffs, saved);
    x_show_mouse();
  }

  const boolean chosen = run_list(L, hid_page);

  if (saved) {
    x_hide_mouse();
    x_put_pbm(L.x, L.y, VisiblePageOffs, saved);
    x_show_mouse();
    far_free(saved);
  }
  MENU_ITEM* item = L.get_selected();
  // The bar is back at rest and the screen restored before the function runs, so whatever it draws
  // is not overwritten by this call.
  selected = -1;
  draw_heads(hid_page);
  // The item is null when the choice fell past the last entry, and a separator or plain entry may
  // have no function.
  if (chosen && item && item->function) item->function();
  return chosen;
}
