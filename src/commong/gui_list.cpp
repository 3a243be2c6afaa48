// The scroll bar and the list box.
#include <cstdint>
#include <cstring>

#include "dos.h"
#include "gui.h"
#include "gutil.h"
#include "pic.h"
#include "xlib.h"

namespace {

// Runs a scroll bar and a list box that keep each other in step, the bar's value being the index
// of the selected item. The bar feeds each event to its two arrows and thumb, then reads their
// states to turn a drag, a held arrow or a trough press into a new value. The list asks the bar
// first, then looks at the wheel and at clicks on its rows. Adding items keeps the bar's maximum
// at the last index. Walks over the items share one cursor in the underlying list, so they must
// not be nested.
const int REPEAT_MS = 150;
const int TROUGH_COLOR = 89;
const int EDGE_COLOR = 2;
// BIOS ticks come about 18.2 times a second, so 10 ticks are a little over half a second.
const uint32_t DOUBLE_CLICK_TICKS = 10;

int page_count(boolean hid_page) { return hid_page ? 2 : 1; }
unsigned page_at(int i) { return i == 0 ? VisiblePageOffs : HiddenPageOffs; }

PIC_TYPE* labelled_pic(int index) {
  if (index < 0 || index >= MAX_MISC_PICS) return nullptr;
  return misc_pics.pics[index];
}

// An item too wide for the room before the scroll bar is cut, and three of the font's dots (it
// has no ellipsis) stand for the rest.
void print_item(int x, int y, int room, int color, const char* item) {
  if (x_strlen(item) <= room) {
    x_printf(x, y, VisiblePageOffs, color, "%s", item);
    return;
  }
  const char* const kMore = "...";
  const int more = x_strlen(kMore);
  int w = 0;
  int n = 0;
  while (item[n] != '\0' && w + x_get_char_width(item[n]) + more <= room)
    w += x_get_char_width(item[n++]);
  x_printf(x, y, VisiblePageOffs, color, "%.*s%s", n, item, kMore);
}

}  // namespace

BAR_TYPE::BAR_TYPE()
    : enabled(TRUE),
      visible(TRUE),
      x(1),
      y(1),
      height(50),
      width(8),
      value(0),
      min_value(0),
      max_value(0),
      big_change(1) {
  // Comes last because the layout reads x, y and height.
  init();
}

BAR_TYPE::BAR_TYPE(const int x1, const int y1, const int h, const int c)
    : enabled(TRUE),
      visible(TRUE),
      x(x1),
      y(y1),
      height(h),
      width(8),
      value(0),
      min_value(0),
      max_value(0),
      big_change(c) {
  init();
}

// Lays out the bar only when all three pictures are there; otherwise nothing changes and laid_out
// stays as it was. It can be called again after a move, as LIST_TYPE::init does. With y 10, height
// 100, arrows 12 high and any thumb, the arrows land at 11 and 97 and the thumb at 25.
void BAR_TYPE::init() {
  if (Up_Arrow_Index < 0 || Down_Arrow_Index < 0 || Middle_Index < 0) return;
  PIC_TYPE* up = labelled_pic(Up_Arrow_Index);
  PIC_TYPE* down = labelled_pic(Down_Arrow_Index);
  PIC_TYPE* thumb = labelled_pic(Middle_Index);
  if (!up || !down || !thumb) return;
  up_arrow.pic = up;
  down_arrow.pic = down;
  middle.pic = thumb;
  BUTTON_TYPE* parts[3] = {&up_arrow, &down_arrow, &middle};
  for (BUTTON_TYPE* b : parts) {
    b->tile = FALSE;
    b->x = x + 1;
    b->width = b->pic->width;
    b->height = b->pic->height;
  }
  up_arrow.y = y + 1;
  down_arrow.y = y + height - down->height - 1;
  middle.y = y + up->height + 3;
  // One pixel is added on each side for the edge lines.
  width = up_arrow.width + 2;
}

bool BAR_TYPE::laid_out() const { return up_arrow.pic && down_arrow.pic && middle.pic; }

void BAR_TYPE::draw(const boolean hid_page) {
  if (!visible || !laid_out()) return;
  const int uh = up_arrow.height;
  const int uw = up_arrow.width;
  const int dh = down_arrow.height;
  x_hide_mouse();
  for (int i = 0; i < page_count(hid_page); i++) {
    const unsigned p = page_at(i);
    x_rect_fill(x + 1, up_arrow.y + uh + 2, up_arrow.x + uw - 1, y + height - dh - 2, p,
                TROUGH_COLOR);
    x_rect(x, up_arrow.y + uh + 1, up_arrow.x + uw, y + height - dh - 1, p, EDGE_COLOR);
  }
  x_show_mouse();
  // The buttons hide the pointer themselves, and they go on top of the trough just filled.
  middle.draw(hid_page);
  up_arrow.draw(hid_page);
  down_arrow.draw(hid_page);
}

// Turns a value into a thumb position, wipes the old thumb and draws the new one. Without pictures
// only the value is kept.
void BAR_TYPE::update_middle(const int v, const boolean hid_page) {
  if (!laid_out()) {
    value = v;
    return;
  }
  const int ox = middle.x;
  const int oy = middle.y;
  const int uh = up_arrow.height;
  const int dh = down_arrow.height;
  const int th = middle.height;
  const int tw = middle.width;
  const int32_t R = static_cast<int32_t>(max_value) - min_value;
  // D is the travel of the thumb. For y 10, height 100, arrows 12 and thumb 8 it is 66, so value 5
  // of 0 to 10 gives 33 + 10 + 12 + 1 = 56.
  const int32_t D = static_cast<int32_t>(height) - uh - dh - th - 2;
  int32_t top;
  if (R <= 0)
    top = up_arrow.y + uh;
  else
    top = static_cast<int32_t>(static_cast<int64_t>(v) * D / R) + y + uh + 1;
  // These limits keep the thumb and its frame clear of the trough's ends: 25 to 87 in the same
  // example, where value 10 would otherwise give 89.
  const int32_t lowest = y + uh + 3;
  const int32_t highest = y + height - dh - th - 3;
  if (top < lowest) top = lowest;
  if (top > highest) top = highest;
  // The value is stored as given; only the thumb's position is limited.
  value = v;

  x_hide_mouse();
  for (int i = 0; i < page_count(hid_page); i++) {
    const unsigned p = page_at(i);
    // Wipes one row more above and below, because the thumb's frame lies outside its face. That
    // frame also covered the bar's side edges, so both are drawn again.
    x_rect_fill(ox, oy - 1, ox + tw - 1, oy + th, p, TROUGH_COLOR);
    x_line(ox - 1, oy - 1, ox - 1, oy + th, EDGE_COLOR, p);
    x_line(ox + tw, oy - 1, ox + tw, oy + th, EDGE_COLOR, p);
  }
  x_show_mouse();
  middle.y = static_cast<int>(top);
  middle.draw(hid_page);
}

boolean BAR_TYPE::is_pressed(const int which) {
  switch (which) {
    case 1: return up_arrow.pressed;
    case 2: return down_arrow.pressed;
    // A drag is told by the lit frame and a held mouse button, not by pressed. Pulling the pointer
    // off the thumb clears pressed, but the frame stays lit and the drag goes on.
    case 3: return to_boolean(middle.bord_color == BUTTON_HOVER_COLOR && MouseButtonStatus != 0);
    default: return FALSE;
  }
}

void BAR_TYPE::new_max(const int m) {
  max_value = m;
  update_middle(value, FALSE);
}

// The value under the pointer while the thumb is dragged; half a step is added so that the
// pointer picks the nearest value.
int BAR_TYPE::drag_value() const {
  const int32_t R = static_cast<int32_t>(max_value) - min_value;
  // With no range there is nothing to divide by; check then fits the 0 into the limits.
  if (R <= 0) return 0;
  const int32_t T = static_cast<int32_t>(height) - up_arrow.height - down_arrow.height;
  const int32_t D = T - middle.height - 2;
  if (D <= 0) return value;  // no travel: the thumb cannot pick a value
  // For the bar with travel 66 and values 0 to 10, T is 76 and half a step is 38 / 11 = 3. A
  // pointer at 56 gives 56 - 10 - 12 + 3 - 2 = 35, and 350 / 66 picks 5.
  const int32_t pos = static_cast<int32_t>(MouseY) - y - up_arrow.height + (T / 2) / (R + 1) - 2;
  const int64_t v = static_cast<int64_t>(pos) * R / D;
  return static_cast<int>(v);
}

// A press above the thumb's top steps down, any other steps up. Value 3 with a page of 5 would
// become -2 and is held at the minimum.
int BAR_TYPE::page_value() const {
  long v = (MouseY < middle.y) ? static_cast<long>(value) - big_change
                               : static_cast<long>(value) + big_change;
  if (v < min_value) v = min_value;
  if (v > max_value) v = max_value;
  return static_cast<int>(v);
}

int BAR_TYPE::check(const int event, const boolean hid_page) {
  if (!enabled || !visible || !laid_out()) return -1;
  // All three parts must see the event before the tests below, which read the states it leaves
  // behind.
  up_arrow.check(event, hid_page);
  down_arrow.check(event, hid_page);
  middle.check(event, hid_page);

  // The drag comes first and returns even without a change, so a press on the thumb never counts
  // as a trough press.
  if (is_pressed(3)) {
    int v = drag_value();
    const int R = max_value - min_value;
    if (v < min_value)
      v = min_value;
    else if (v > max_value && R != 0)
      v = max_value;
    if (v == value) return -1;
    update_middle(v, hid_page);
    return value;
  }
  // A held arrow steps once on each pass; the delay sets the pace and the range test stops it at
  // the end.
  if (up_arrow.pressed && min_value < value && value <= max_value) {
    update_middle(value - 1, hid_page);
    delay(REPEAT_MS);
    return value;
  }
  if (down_arrow.pressed && min_value <= value && value < max_value) {
    update_middle(value + 1, hid_page);
    delay(REPEAT_MS);
    return value;
  }
  // An arrow already at its end falls through to here too, but the clamped page step then equals
  // the present value and nothing happens.
  if (event == 1 && x < ButtonX && ButtonX < x + up_arrow.width && y < ButtonY &&
      ButtonY < y + height) {
    const int v = page_value();
    if (v == value) return -1;
    update_middle(v, hid_page);
    delay(REPEAT_MS);
    return value;
  }
  return -1;
}

// ---------------------------------------------------------------------------------------------

LIST_TYPE::LIST_TYPE()
    : x(1),
      y(1),
      width(50),
      height(70),
      item_height(12),
      start(-1),
      selected(-1),
      dbl_select(-1),
      dbl_click(0),
      text_color(80),
      bg_color(0),
      sel_text_color(0),
      sel_bg_color(82),
      bord_color(107),
      double_click_time(0),
      enabled(TRUE),
      visible(TRUE) {}

LIST_TYPE::~LIST_TYPE() { delete_list(); }

void LIST_TYPE::init(const int x1, const int y1, const int w, const int h, const int ih) {
  x = x1;
  y = y1;
  width = w;
  height = h;
  item_height = ih;
  bar.x = x1 + w;
  bar.y = y1;
  bar.height = h;
  // A trough press moves by the number of whole rows: height 70 with items of 12 gives 5.
  bar.big_change = ih > 0 ? h / ih : 1;
  bar.init();
}

// A partly fitting row is not counted, and an item height of zero or less gives no rows instead of
// a division by zero.
int LIST_TYPE::rows() const { return item_height > 0 ? height / item_height : 0; }

// Runs after each insertion. A start below zero marks an empty list, whose first item becomes both
// top row and selection.
void LIST_TYPE::after_add() {
  if (start < 0) {
    start = 0;
    selected = 0;
    bar.value = 0;
  }
  bar.max_value = static_cast<int>(list.count()) - 1;
}

void LIST_TYPE::add(const char* string) {
  if (!string) return;
  // The terminator is stored along, so a body can be used directly as a string.
  list.add_tail(string, strlen(string) + 1);
  after_add();
}

void LIST_TYPE::add_head(const char* string) {
  if (!string) return;
  list.add_head(string, strlen(string) + 1);
  after_add();
}

void LIST_TYPE::add_sort(const char* string) {
  if (!string) return;
  // Before the first item that does not compare lower; a null cursor appends.
  for (char* item = get_head(); item && strcmp(item, string) < 0; item = next()) {
  }
  // Inserts at the cursor the loop left behind, so nothing may move it in between. Adding b to a
  // and c stops at c; the result is sorted only if the list was before.
  list.add_current(string, strlen(string) + 1);
  after_add();
}

void LIST_TYPE::delete_list() {
  list.delete_list();
  // The -1 values return the list to its empty state, which after_add recognises by start.
  bar.value = -1;
  bar.max_value = -1;
  selected = -1;
  start = -1;
}

void LIST_TYPE::draw() {
  if (!visible) return;
  x_hide_mouse();
  // Fills the whole area including a one pixel margin; the bar and rows drawn next leave the
  // margin as the frame.
  x_rect_fill(x - 1, y - 1, x + width + bar.width, y + height, VisiblePageOffs, bord_color);
  x_show_mouse();
  bar.draw(FALSE);
  draw_items();
}

void LIST_TYPE::draw_items() {
  if (!visible) return;
  const int n = rows();
  x_hide_mouse();
  x_rect_fill(x, y, x + width - 1, y + height - 1, VisiblePageOffs, bg_color);
  char* item = start >= 0 ? item_at(start) : nullptr;
  for (int i = 0; i < n && item; i++, item = next()) {
    const int r = y + i * item_height;
    int color = text_color;
    if (selected >= 0 && start + i == selected) {
      x_rect_fill(x, r, x + width - 1, r + item_height - 2, VisiblePageOffs, sel_bg_color);
      color = sel_text_color;
    }
    // The advance of the last character ends in a blank column, which may fall on the frame.
    print_item(x + 1, r + 1, width, color, item);
  }
  x_show_mouse();
}

int LIST_TYPE::check(const int event) {
  if (!enabled || !visible) return 0;
  const int n = rows();
  const int items = static_cast<int>(list.count());
  const int v = bar.check(event, FALSE);
  if (v != -1) {
    // The visible rows follow the selection, which comes to the middle row.
    selected = v;
    // With 5 rows from 0, selecting item 7 sets start to 7 - 2 = 5. Near the top the result can be
    // negative, which the limits below correct.
    if (selected >= start + n || selected < start) start = selected - n / 2;
    if (start > items - 1)
      start = items - 1;
    else if (start < 0)
      start = 0;
    draw_items();
    delay(REPEAT_MS);
    return 2;
  }
  // The wheel over the list scrolls its rows, three a notch; the selection stays.
  if (x < MouseX && MouseX < x + width && y < MouseY && MouseY < y + height && items > n) {
    const int wheel = x_get_mouse_wheel();
    if (wheel != 0) {
      const int to = start - 3 * wheel;
      // The last rows stay filled: 20 items in 5 rows let start reach 15 at most.
      start = to < 0 ? 0 : to > items - n ? items - n : to;
      draw_items();
    }
  }
  if (event == 1 && x < ButtonX && ButtonX < x + width && y < ButtonY && ButtonY < y + height &&
      item_height > 0) {
    const int i = (MouseY - y) / item_height + start;
    // A click below the last item selects nothing.
    if (i < start || i >= items) return 0;
    const uint32_t now = static_cast<uint32_t>(bios_ticks());
    if (i != selected) {
      double_click_time = now;
      selected = i;
      // Moves the thumb as well, so the bar's value keeps matching the selection.
      bar.update_middle(selected, FALSE);
      draw_items();
      return 2;
    }
    // The unsigned difference turns huge if the tick count has dropped back since the last click,
    // so that click counts as a single one.
    if (static_cast<uint32_t>(now - static_cast<uint32_t>(double_click_time)) <= DOUBLE_CLICK_TICKS)
      return 1;
    // A second click that came too late starts a new double-click period.
    double_click_time = now;
    return 2;
  }
  return 0;
}

char* LIST_TYPE::item_at(int index) {
  if (index < 0) return nullptr;
  char* item = get_head();
  for (int i = 0; item && i < index; i++) item = next();
  return item;
}

// Walks from the head and so moves the shared cursor; calling it inside a get_head and next loop
// would upset that loop.
char* LIST_TYPE::get_selected() { return selected < 0 ? nullptr : item_at(selected); }
unsigned LIST_TYPE::count() { return list.count(); }
char* LIST_TYPE::get_head() { return static_cast<char*>(list.goto_head()); }
char* LIST_TYPE::next() { return static_cast<char*>(list.next()); }
char* LIST_TYPE::get_current() { return static_cast<char*>(list.get_current()); }
