// The palette editor: the rules of its operations, PALETTE_EDIT (the editing as one undo step),
// and the window that shows and drives it.
#include "palette_editor.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "document.h"
#include "gui.h"
#include "gutil.h"
#include "history.h"
#include "host.h"
#include "keybrd.h"
#include "keybrda.h"
#include "palette_marks.h"
#include "qorpicg.h"
#include "qorputil.h"
#include "xlib.h"

// ---- Entries and their order ------------------------------------------------------------

int colour_lightness(const uint8_t* rgb) { return 299 * rgb[0] + 587 * rgb[1] + 114 * rgb[2]; }

// The hue in tenths of a degree, 0 to below 3600, or -1 for a grey, which has no hue; a sort by
// hue therefore puts the greys before the colours.
int colour_hue(const uint8_t* rgb) {
  const int r = rgb[0], g = rgb[1], b = rgb[2];
  const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
  if (hi == lo) return -1;
  const int d = hi - lo;
  // Sixths of the circle, in tenths of a degree: 600 per sixth.
  int h;
  if (hi == r)
    h = 600 * (g - b) / d;
  else if (hi == g)
    h = 1200 + 600 * (b - r) / d;
  else
    h = 2400 + 600 * (r - g) / d;
  // The red case gives a negative angle when blue exceeds green, and a turn is added. For (63, 0,
  // 63) the result is 600 * -63 / 63 = -600, so 3000, which is 300 degrees.
  return h < 0 ? h + 3600 : h;
}

// Counts the pixels of each value over the whole set, not only the current picture. The result is
// indexed by pixel value and is independent of the palette.
void count_usage(uint32_t usage[256]) {
  // Four tables, so that runs of one colour do not wait on the same counter.
  static uint32_t part[4][256];
  // The tables are static and keep the counts of the last call, so they must be cleared here.
  std::memset(part, 0, sizeof part);
  for (int i = 0; i < pictures.num_pics && i < MAX_QOR_PICS; ++i) {
    const QOR_PICTURE* p = pictures.pics[i];
    if (p == nullptr || p->data == nullptr) continue;
    const size_t n = static_cast<size_t>(p->width) * p->height;
    const uint8_t* d = p->data;
    size_t k = 0;
    for (; k + 4 <= n; k += 4) {
      ++part[0][d[k]];
      ++part[1][d[k + 1]];
      ++part[2][d[k + 2]];
      ++part[3][d[k + 3]];
    }
    // The one to three pixels left when the size is not a multiple of four; the first table takes
    // them, and the sum below makes the choice of table irrelevant.
    for (; k < n; ++k) ++part[0][d[k]];
  }
  for (int c = 0; c < 256; ++c) usage[c] = part[0][c] + part[1][c] + part[2][c] + part[3][c];
}

// Fills order[0..n-1] with the entry numbers first..last in sorted sequence; the palette itself is
// not touched. sort_map turns the result into a map. usage is read only for SORT_USAGE, and an
// empty range writes nothing.
void sort_order(const uint8_t* pal, const uint32_t* usage, int first, int last, SORT_KEY key,
                uint8_t* order) {
  const int n = last - first + 1;
  if (n <= 0) return;
  // Indexed by entry number, not by position in order, because the comparison below is handed
  // entry numbers. Only the slots first..last are filled.
  long keys[256];
  for (int k = 0; k < n; ++k) {
    const int e = first + k;
    order[k] = static_cast<uint8_t>(e);
    switch (key) {
      case SORT_LIGHTNESS: keys[e] = colour_lightness(pal + 3 * e); break;
      case SORT_HUE: keys[e] = colour_hue(pal + 3 * e); break;
      // Negated so that the most used entry comes first. The cast comes before the minus, because
      // negating the unsigned count would wrap instead of going below zero.
      case SORT_USAGE: keys[e] = -static_cast<long>(usage[e]); break;
    }
  }
  // Stable, so entries with equal keys keep their palette order. With usages 5, 9, 5 for entries
  // 10, 11, 12 the order is 11, 10, 12.
  std::stable_sort(order, order + n, [&](uint8_t a, uint8_t b) { return keys[a] < keys[b]; });
}

// Fills the entries strictly between first and last by linear interpolation, channel by channel.
// The two ends are read and not written, so fewer than three entries leave nothing to do.
void ramp_entries(uint8_t* pal, int first, int last) {
  const int n = last - first;
  if (n < 2) return;
  for (int c = 0; c < 3; ++c) {
    // Ends above 63 (a palette made elsewhere) keep their bytes; the values between stay 0..63.
    const int v0 = std::min<int>(pal[3 * first + c], 63),
              d = std::min<int>(pal[3 * last + c], 63) - v0;
    // The step is worked out on the magnitude and its sign applied afterwards, so that a falling
    // ramp rounds like a rising one; integer division of a negative number would truncate the
    // other way.
    const int size = d < 0 ? -d : d;
    for (int k = 1; k < n; ++k) {
      // size * k / n rounded to nearest, halves up: both parts are doubled so that half of n can
      // be added exactly. From 10 to 20 over n = 4 the steps are 24/8 = 3, 44/8 = 5 and 64/8 = 8,
      // giving 13, 15, 18.
      const int step = (2 * size * k + n) / (2 * n);
      pal[3 * (first + k) + c] = static_cast<uint8_t>(d < 0 ? v0 - step : v0 + step);
    }
  }
}

// In these maps map[i] is the new number of entry i. The identity is the start for swap_map and
// sort_map, which then change only the entries that move.
void identity_map(uint8_t* map) {
  for (int i = 0; i < 256; ++i) map[i] = static_cast<uint8_t>(i);
}

// Exchanges the n entries from a with the n from b. The blocks must lie within 0..255 and must not
// overlap, otherwise later writes replace earlier ones and the map is no longer a permutation.
// PALETTE_EDIT::block checks both before calling.
void swap_map(uint8_t* map, int a, int b, int n) {
  identity_map(map);
  for (int k = 0; k < n; ++k) {
    map[a + k] = static_cast<uint8_t>(b + k);
    map[b + k] = static_cast<uint8_t>(a + k);
  }
}

// Inverts order: order[k] says which entry comes k-th, the map says where an entry goes. With
// first = 10 and the order 11, 10, 12 the result is map[11] = 10, map[10] = 11, map[12] = 12.
void sort_map(uint8_t* map, const uint8_t* order, int first, int last) {
  identity_map(map);
  for (int k = 0; k <= last - first; ++k) map[order[k]] = static_cast<uint8_t>(first + k);
}

// map must be a permutation of 0..255: the scratch palette is not initialised, and a destination
// missing from the map would copy back garbage. The scratch is needed because moving in place
// would overwrite colours still to be moved.
void move_entries(uint8_t* pal, const uint8_t* map) {
  uint8_t moved[768];
  for (int i = 0; i < 256; ++i) std::memcpy(moved + 3 * map[i], pal + 3 * i, 3);
  std::memcpy(pal, moved, sizeof moved);
}

// ---- The window's own colours -----------------------------------------------------------

bool colours_readable(const uint8_t* pal, int a, int b) {
  // The lightness weights add up to 1000, so channels of 0..63 give 0..63000 and the limit asks
  // for a third of that range. Black against a grey of 21 differs by exactly 21000 and just
  // passes.
  const int d = colour_lightness(pal + 3 * a) - colour_lightness(pal + 3 * b);
  return (d < 0 ? -d : d) >= 21000;
}

namespace {

// The toolkit's usual window and button colours (gui.h's defaults), and the labels' shadow.
constexpr PALETTE_UI USUAL_UI{87, 80, 106, 226, 83, 93, 89, 224, 86, 92, true};
// The palette entry itself, a fixed number: its colour changes with the palette being edited, so
// the window's colours are checked against it too.
constexpr int SHADOW = 1;

int lightness_of(const uint8_t* pal, int e) { return colour_lightness(pal + 3 * e); }

// The text is readable on its ground, and the shadow under it lies nearer the ground than it.
bool pair_readable(const uint8_t* pal, int ground, int text) {
  if (!colours_readable(pal, ground, text)) return false;
  const int g = lightness_of(pal, ground), t = lightness_of(pal, text),
            s = lightness_of(pal, SHADOW);
  return std::abs(s - g) <= std::abs(s - t);
}

}  // namespace

// Keeps the usual colours while all three ground and text pairs can be read in pal; a single
// failing pair replaces the whole set by two colours, the palette's darkest and lightest entries.
PALETTE_UI palette_ui_colours(const uint8_t* pal) {
  const PALETTE_UI& u = USUAL_UI;
  if (pair_readable(pal, u.ground, u.text) && pair_readable(pal, u.button_ground, u.button_text) &&
      pair_readable(pal, u.title_ground, u.title_text))
    return u;
  // Both searches start at entry 0 and compare strictly, so the lowest numbered entry wins a tie.
  int dark = 0, light = 0;
  for (int e = 1; e < 256; ++e) {
    if (lightness_of(pal, e) < lightness_of(pal, dark)) dark = e;
    if (lightness_of(pal, e) > lightness_of(pal, light)) light = e;
  }
  const int mid = (lightness_of(pal, dark) + lightness_of(pal, light)) / 2;
  // The ground is taken from the side the shadow colour lies on, so that the shadow blends into
  // the ground and not into the text. With extremes 0 and 63000 the middle is 31500, and a shadow
  // of 10000 gives a dark ground with light text.
  const bool dark_ground = lightness_of(pal, SHADOW) <= mid;
  const int g = dark_ground ? dark : light, t = dark_ground ? light : dark;
  return PALETTE_UI{g, t, t, g, t, t, g, t, t, t, false};
}

// ---- The editing --------------------------------------------------------------------------

PALETTE_EDIT::PALETTE_EDIT() {
  // A stroke still under way is ended before the editing opens its own history step, so that the
  // two do not mix.
  end_stroke();
  history_begin();
  open_ = true;
  // What cancel() needs later: the opening palette as a copy, and in moved_ the present number of
  // each opening pixel value, which starts as the identity.
  std::memcpy(opening_, pal, sizeof opening_);
  count_usage(usage_);
  identity_map(moved_);
  std::fill(std::begin(selected_), std::end(selected_), false);
  // The selection starts as the drawing colour, or entry 0 when that is out of range. From here on
  // at least one entry stays selected, so first() <= last() holds for the operations that use
  // them.
  anchor_ = color >= 0 && color < 256 ? color : 0;
  selected_[anchor_] = true;
}

PALETTE_EDIT::~PALETTE_EDIT() {
  // An edit destroyed without ok() or cancel() is undone, so leaving the scope early cannot leave
  // the history step open.
  if (open_) cancel();
}

void PALETTE_EDIT::select(int entry, bool extend) {
  if (entry < 0 || entry > 255) return;
  if (!extend) {
    std::fill(std::begin(selected_), std::end(selected_), false);
    selected_[entry] = true;
    anchor_ = entry;
    return;
  }
  // The range is rebuilt from the anchor, which stays, so it can shrink or turn round: with the
  // anchor at 40, entry 35 selects 35..40 and then entry 50 selects 40..50.
  std::fill(std::begin(selected_), std::end(selected_), false);
  for (int e = std::min(anchor_, entry); e <= std::max(anchor_, entry); ++e) selected_[e] = true;
}

boolean PALETTE_EDIT::select_unused() {
  int found = -1;
  for (int e = 0; e < 256; ++e)
    if (usage_[e] == 0 && found < 0) found = e;
  // Returns before the selection is touched, so a failed search keeps it and it never becomes
  // empty.
  if (found < 0) return FALSE;
  // This selection can have gaps. Value changes and marks touch the selected entries only, while
  // block, ramp, sort and the cycle work on the whole span from first() to last(), gaps included.
  for (int e = 0; e < 256; ++e) selected_[e] = usage_[e] == 0;
  anchor_ = found;
  return TRUE;
}

int PALETTE_EDIT::first() const {
  for (int e = 0; e < 256; ++e)
    if (selected_[e]) return e;
  return anchor_;
}

int PALETTE_EDIT::last() const {
  for (int e = 255; e >= 0; --e)
    if (selected_[e]) return e;
  return anchor_;
}

int PALETTE_EDIT::selected_count() const {
  return static_cast<int>(std::count(std::begin(selected_), std::end(selected_), true));
}

uint32_t PALETTE_EDIT::selected_usage() const {
  uint32_t n = 0;
  for (int e = 0; e < 256; ++e)
    if (selected_[e]) n += usage_[e];
  return n;
}

// The one way the operations change the palette: they edit a full copy and hand it over here. The
// document takes it first, then the display is loaded from pal, so the change is seen at once.
void PALETTE_EDIT::palette_changed(const uint8_t* palette) {
  doc_set_palette(palette);
  x_put_pal_raw(pal, 256, 0);
}

void PALETTE_EDIT::set_value(int channel, int value) {
  if (!open_ || channel < 0 || channel > 2) return;
  const uint8_t v = static_cast<uint8_t>(std::clamp(value, 0, 63));
  uint8_t p[768];
  std::memcpy(p, pal, sizeof p);
  for (int e = 0; e < 256; ++e)
    if (selected_[e]) p[3 * e + channel] = v;
  palette_changed(p);
}

void PALETTE_EDIT::step_value(int channel, int by) {
  if (!open_ || channel < 0 || channel > 2) return;
  uint8_t p[768];
  std::memcpy(p, pal, sizeof p);
  for (int e = 0; e < 256; ++e)
    if (selected_[e]) {
      // A stored value above 63 (a palette made elsewhere) is held to 63 first.
      const int v = std::min<int>(p[3 * e + channel], 63);
      // Clamped after the addition, so steps stop at the ends: 60 + 8 gives 63. A stored 200
      // stepped by -1 becomes 62.
      p[3 * e + channel] = static_cast<uint8_t>(std::clamp(v + by, 0, 63));
    }
  palette_changed(p);
}

// Moves the palette entries by map. With pixels set, the pictures' pixel values move along and the
// pictures keep their look; without it only the colours move, and the pictures are seen in other
// colours.
void PALETTE_EDIT::permute(const uint8_t* map, bool pixels) {
  uint8_t p[768];
  std::memcpy(p, pal, sizeof p);
  move_entries(p, map);
  palette_changed(p);
  if (!pixels) return;
  doc_remap_pixels(map);
  uint32_t counts[256];
  // The counts belong to pixel values, so they move exactly when the pixels do; after a move of
  // the colours alone they are still right where they are.
  for (int i = 0; i < 256; ++i) counts[map[i]] = usage_[i];
  std::memcpy(usage_, counts, sizeof counts);
  // Chains this move onto the earlier ones. If 5 was swapped with 9 and then 9 with 12, moved_[5]
  // goes 5, 9, 12, which is where those opening pixels are now.
  for (uint8_t& m : moved_) m = map[m];
}

void PALETTE_EDIT::select_block(int from, int n, int anchor) {
  std::fill(std::begin(selected_), std::end(selected_), false);
  for (int k = 0; k < n; ++k) selected_[from + k] = true;
  anchor_ = std::clamp(anchor, from, from + n - 1);
}

boolean PALETTE_EDIT::block(BLOCK_OP op, int target) {
  if (!open_ || target < 0 || target > 255) return FALSE;
  const int from = first();
  // The block is cut at the palette's end: entries 10..20 sent to 250 give n = min(11, 6) = 6, and
  // 250..255 are filled. As target is at most 255, n is at least 1.
  const int n = std::min(last() - from + 1, 256 - target);
  const int anchor = target + anchor_ - from;
  // A block sent to its own place counts as done, with palette and selection unchanged.
  if (target == from) return TRUE;
  if (op == COPY) {
    uint8_t p[768];
    std::memcpy(p, pal, sizeof p);
    // Read from pal and written to the copy, so source and target may overlap, unlike in an
    // exchange.
    std::memmove(p + 3 * target, pal + 3 * from, 3 * static_cast<size_t>(n));
    palette_changed(p);
  } else {
    // Tested with the shortened n, on the half-open ranges from..from+n and target..target+n.
    // Nothing has been changed when this gives FALSE.
    if (target < from + n && from < target + n) return FALSE;
    uint8_t map[256];
    swap_map(map, from, target, n);
    permute(map, op == X_SWAP);
  }
  // The selection follows the block to its target, and the anchor keeps its place within it unless
  // the cut removed that place; then select_block holds it to the last entry.
  select_block(target, n, anchor);
  return TRUE;
}

void PALETTE_EDIT::ramp() {
  if (!open_) return;
  uint8_t p[768];
  std::memcpy(p, pal, sizeof p);
  ramp_entries(p, first(), last());
  palette_changed(p);
}

// Sorts the span in place. The selection stays on the same entry numbers, which now hold the
// sorted colours.
void PALETTE_EDIT::sort(SORT_KEY key, bool pixels) {
  if (!open_) return;
  uint8_t order[256], map[256];
  sort_order(pal, usage_, first(), last(), key, order);
  sort_map(map, order, first(), last());
  permute(map, pixels);
}

namespace {

bool all_marked(const bool* marks, const bool* selected) {
  for (int e = 0; e < 256; ++e)
    if (selected[e] && !marks[e]) return false;
  return true;
}

void toggle_marks(bool* marks, const bool* selected) {
  // A mixed selection is first marked throughout; only when all of it is marked already does the
  // toggle clear it. Marks of entries outside the selection stay as they are.
  const bool on = !all_marked(marks, selected);
  for (int e = 0; e < 256; ++e)
    if (selected[e]) marks[e] = on;
  palette_marks_changed();
}

}  // namespace

void PALETTE_EDIT::toggle_protected() { toggle_marks(colour_protected, selected_); }
void PALETTE_EDIT::toggle_not_for_matching() { toggle_marks(colour_not_for_matching, selected_); }
bool PALETTE_EDIT::all_protected() const { return all_marked(colour_protected, selected_); }
bool PALETTE_EDIT::all_not_for_matching() const {
  return all_marked(colour_not_for_matching, selected_);
}

void PALETTE_EDIT::toggle_cycle() {
  colour_cycle.on = colour_cycle.on ? FALSE : TRUE;
  // The span is taken only when the cycle is turned on; later changes of the selection do not move
  // a running cycle.
  if (colour_cycle.on) {
    colour_cycle.first = first();
    colour_cycle.last = last();
  }
  colour_cycle_changed();
}

void PALETTE_EDIT::step_cycle_rate(int by) {
  const int rate = std::clamp(colour_cycle.steps_per_second + by, 1, 30);
  if (rate == colour_cycle.steps_per_second) return;
  colour_cycle.steps_per_second = rate;
  colour_cycle_changed();
}

void PALETTE_EDIT::ok() {
  if (!open_) return;
  // Closed first, so that the destructor does not cancel what was just accepted and a second call
  // does nothing.
  open_ = false;
  history_end();
  // The drawing colour follows its colour, as the pictures' pixels did.
  if (color >= 0 && color < 256) color = moved_[color];
  x_put_pal_raw(pal, 256, 0);
  doc_mark(DOC_SCREEN);
}

void PALETTE_EDIT::cancel() {
  if (!open_) return;
  open_ = false;
  uint8_t back[256];
  // The inverse of moved_, which is a permutation because it is built only from permutations. If
  // the opening value 5 is now 12, back[12] = 5 returns it in one pass, however many exchanges
  // came before.
  for (int i = 0; i < 256; ++i) back[moved_[i]] = static_cast<uint8_t>(i);
  bool moved = false;
  for (int i = 0; i < 256; ++i) moved = moved || back[i] != i;
  // Skipped when no pixel values are displaced, as after palette-only edits, so the pictures are
  // not touched for nothing.
  if (moved) doc_remap_pixels(back);
  doc_set_palette(opening_);
  history_end();  // nothing is left in it, so it is dropped
  x_put_pal_raw(pal, 256, 0);
  doc_mark(DOC_SCREEN);
}

// ---- The window ---------------------------------------------------------------------------

namespace {

// The window: over the canvas's right part and the bars, so that the canvas's left part stays in
// sight; every part within the 360 x 240 screen.
constexpr SCREEN_RECT WINDOW{120, 4, 357, 235};
// The grid takes x 126 to 269 and leaves a gap before the button column at 274.
constexpr int GRID_X = 126, GRID_Y = 22, CELL = 9;  // 16 x 16 cells: a swatch of 7 in a frame
// The eleven buttons, one every 13 rows from GRID_Y, start at 22 to 152 and end by 162, above the
// value row at 170. One more would run into it.
constexpr int COLUMN_X = 274, COLUMN_W = 78, ROW = 13, BUTTON_H = 11;
constexpr int VALUES_Y = 170, INFO_Y = 185, STATUS_Y = 207, OK_Y = 220;

// The values are the buttons' indices in ops_ and also index the fixed texts in labels(), so a new
// button must be added in the same place in both.
enum OP_BUTTON {
  OP_SWAP,
  OP_XSWAP,
  OP_COPY,
  OP_RAMP,
  OP_KEY,
  OP_SORT,
  OP_XSORT,
  OP_UNUSED,
  OP_PROTECT,
  OP_NOMATCH,
  OP_CYCLE,
  OP_COUNT
};
// The second group: a value button, then - and +, for red, green and blue; the rate's - and +;
// OK and Cancel.
enum VALUE_BUTTON { V_RED = 0, V_RATE_DOWN = 9, V_RATE_UP, V_OK, V_CANCEL };

const char* const CHANNELS[3] = {"Red", "Green", "Blue"};
const char* const KEYS[3] = {"Key: Lightness", "Key: Hue", "Key: Usage"};

// The lighter or darker of two colours, whichever differs more from against.
int contrasting(const uint8_t* p, int against, int a, int b) {
  const int l = colour_lightness(p + 3 * against);
  return std::abs(colour_lightness(p + 3 * a) - l) >= std::abs(colour_lightness(p + 3 * b) - l) ? a
                                                                                                : b;
}

// The shared dialogs drawn in the window's colours while it is open, when the toolkit's usual ones
// are no longer readable; put back as they were afterwards.
class DIALOG_COLOURS {
 public:
  // kept_ copies the look of the dialog window before the body changes it; the destructor writes
  // it back.
  explicit DIALOG_COLOURS(const PALETTE_UI& ui) : on_(!ui.usual), kept_(choice_window) {
    if (!on_) return;
    WINDOW_TYPE& w = choice_window;
    w.corner = w.horizontal = w.vertical = w.middle = nullptr;
    w.bord_color = ui.title_ground, w.text_color = ui.text, w.bg_color = ui.ground;
    w.bord_text_color = ui.title_text, w.high_color = ui.high, w.low_color = ui.low;
    // Limited to two because buttons_ has two slots; the destructor walks the same range, so it
    // restores only looks saved here.
    for (int i = 0; i < yes_buttons.live_count() && i < 2; ++i) {
      BUTTON_TYPE* b = yes_buttons.buttons[i];
      buttons_[i] = BUTTON_LOOK{b->bg_color, b->text_color, b->high_color, b->low_color};
      b->bg_color = ui.button_ground, b->text_color = ui.button_text;
      b->high_color = ui.button_high, b->low_color = ui.button_low;
    }
  }
  ~DIALOG_COLOURS() {
    if (!on_) return;
    WINDOW_TYPE& w = choice_window;
    w.corner = kept_.corner, w.horizontal = kept_.horizontal, w.vertical = kept_.vertical;
    w.middle = kept_.middle;
    w.bord_color = kept_.bord, w.text_color = kept_.text, w.bg_color = kept_.bg;
    w.bord_text_color = kept_.bord_text, w.high_color = kept_.high, w.low_color = kept_.low;
    for (int i = 0; i < yes_buttons.live_count() && i < 2; ++i) {
      BUTTON_TYPE* b = yes_buttons.buttons[i];
      b->bg_color = buttons_[i].bg, b->text_color = buttons_[i].text;
      b->high_color = buttons_[i].high, b->low_color = buttons_[i].low;
    }
  }
  // Not copyable: a second object would restore the shared window a second time, perhaps while the
  // first still needs its colours.
  DIALOG_COLOURS(const DIALOG_COLOURS&) = delete;
  DIALOG_COLOURS& operator=(const DIALOG_COLOURS&) = delete;

 private:
  struct WINDOW_LOOK {
    explicit WINDOW_LOOK(const WINDOW_TYPE& w)
        : bord(w.bord_color),
          text(w.text_color),
          bg(w.bg_color),
          bord_text(w.bord_text_color),
          high(w.high_color),
          low(w.low_color),
          corner(w.corner),
          horizontal(w.horizontal),
          vertical(w.vertical),
          middle(w.middle) {}
    int bord, text, bg, bord_text, high, low;
    PIC_TYPE *corner, *horizontal, *vertical, *middle;
  };
  struct BUTTON_LOOK {
    int bg, text, high, low;
  };
  bool on_;
  WINDOW_LOOK kept_;
  BUTTON_LOOK buttons_[2] = {};
};

class PALETTE_WINDOW {
 public:
  explicit PALETTE_WINDOW(PALETTE_EDIT& edit) : edit_(edit) {
    window_.x = WINDOW.x0;
    window_.y = WINDOW.y0;
    window_.width = WINDOW.width();
    window_.height = WINDOW.height();
    // Created in the order of OP_BUTTON, since run() takes the index that check() returns as the
    // operation. Texts and colours here are placeholders: draw() sets both before the buttons are
    // drawn.
    for (int i = 0; i < OP_COUNT; ++i)
      ops_.new_button(COLUMN_X, GRID_Y + ROW * i, COLUMN_W, BUTTON_H, "", nullptr, nullptr, FALSE,
                      1, TRUE, nullptr, 89, 224, FALSE);
    // Three buttons per channel in the order value, minus, plus, taking indices 0 to 8; the rate,
    // OK and Cancel buttons then get 9 to 12, as VALUE_BUTTON expects. value_button() relies on
    // this layout.
    for (int c = 0; c < 3; ++c) {
      const int x = GRID_X + 48 * c;
      values_.new_button(x, VALUES_Y, 22, BUTTON_H, "", nullptr, nullptr, FALSE, 1, TRUE, nullptr,
                         89, 224, FALSE);
      values_.new_button(x + 24, VALUES_Y, 10, BUTTON_H, "-", nullptr, nullptr, FALSE, 1, TRUE,
                         nullptr, 89, 224, FALSE);
      values_.new_button(x + 36, VALUES_Y, 10, BUTTON_H, "+", nullptr, nullptr, FALSE, 1, TRUE,
                         nullptr, 89, 224, FALSE);
    }
    values_.new_button(COLUMN_X, VALUES_Y, 12, BUTTON_H, "-", nullptr, nullptr, FALSE, 1, TRUE,
                       nullptr, 89, 224, FALSE);
    values_.new_button(COLUMN_X + COLUMN_W - 12, VALUES_Y, 12, BUTTON_H, "+", nullptr, nullptr,
                       FALSE, 1, TRUE, nullptr, 89, 224, FALSE);
    values_.new_button(WINDOW.x1 - 112, OK_Y, 50, 12, "OK", nullptr, nullptr, FALSE, 1, TRUE,
                       nullptr, 89, 224, FALSE);
    values_.new_button(WINDOW.x1 - 56, OK_Y, 50, 12, "Cancel", nullptr, nullptr, FALSE, 1, TRUE,
                       nullptr, 89, 224, FALSE);
    identity_map(shown_);
    say("Click an entry; Shift+click a range");
  }
  PALETTE_WINDOW(const PALETTE_WINDOW&) = delete;
  PALETTE_WINDOW& operator=(const PALETTE_WINDOW&) = delete;

  void run() {
    draw();
    // Ends once ok() or cancel() has closed the edit, which a button, a key or the close box can
    // do.
    while (edit_.open()) {
      colour_cycle_turn();  // a cycle the window started is seen on its swatches at once
      const int event = x_get_mouse_event(0);
      if (x_get_mouse_event(1) == 1 && pending_ >= 0) {  // a right click gives up the target
        pending_ = -1;
        say("%s", "");
        draw();
      }
      const int op = ops_.check(event, FALSE);
      const int value = values_.check(event, FALSE);
      if (op >= 0) op_button(op);
      if (value >= 0) value_button(value);
      // A click goes to the grid only when neither button group took it.
      if (event == 1 && op < 0 && value < 0) grid_click(ButtonX, ButtonY);
      // Asked again because a button of this pass may have closed the edit.
      if (edit_.open()) keys();
    }
    window_.erase();
  }

 private:
  // ---- Input ----
  void grid_click(int x, int y) {
    if (x < GRID_X || y < GRID_Y || x >= GRID_X + 16 * CELL || y >= GRID_Y + 16 * CELL) return;
    // Row times 16 plus column, by whole cells: a click at (150, 45) is in row 23 / 9 = 2 and
    // column 24 / 9 = 2, so entry 34.
    const int entry = (y - GRID_Y) / CELL * 16 + (x - GRID_X) / CELL;
    if (pending_ >= 0) {
      const auto op = static_cast<PALETTE_EDIT::BLOCK_OP>(pending_);
      // Cleared before the operation is tried, so a refused overlap ends the wait for a target
      // too.
      pending_ = -1;
      if (edit_.block(op, entry))
        say("%s", "");
      else
        say("The two blocks overlap");
      // A plain Swap asks for the remap as well, but it leaves moved() unchanged, so the map in
      // remap_canvas() comes out as the identity.
      changed(op != PALETTE_EDIT::COPY);
      return;
    }
    edit_.select(entry, get_shift_state() == TRUE);
    say("%s", "");
    changed(false);
  }

  void keys() {
    GetKey();
    const int code = scan_key, ch = keylast;
    if (code == 0) return;
    // Esc works in two stages: it first gives up a waiting target, and only without one does it
    // cancel the whole edit.
    if (get_esc_stroke(ch)) {
      if (pending_ >= 0) {
        pending_ = -1;
        say("%s", "");
        draw();
      } else {
        edit_.cancel();
      }
      return;
    }
    if (get_enter_stroke(ch)) {
      edit_.ok();
      return;
    }
    int by = 0;
    // Left and right move by one entry, up and down by a grid row of 16. The top bit is masked off
    // before the comparison.
    switch (code & 0x7F) {
      case 0x4B: by = -1; break;
      case 0x4D: by = 1; break;
      case 0x48: by = -16; break;
      case 0x50: by = 16; break;
      default: return;
    }
    const int a = edit_.anchor();
    if (get_shift_state()) {
      // The range's far end moves; the anchor stays.
      const int end = edit_.first() == a ? edit_.last() : edit_.first();
      if (end + by >= 0 && end + by <= 255) edit_.select(end + by, true);
    } else if (a + by >= 0 && a + by <= 255) {
      // A step past the palette's ends is ignored and does not wrap: Up from entry 3 would be -13,
      // so the selection stays.
      edit_.select(a + by, false);
    }
    say("%s", "");
    changed(false);
  }

  void op_button(int op) {
    // The waiting operation is remembered and then cleared, so pressing another operation button
    // gives it up.
    const int was = pending_;
    pending_ = -1;
    switch (op) {
      case OP_SWAP:
      case OP_XSWAP:
      case OP_COPY: {
        const int n = edit_.last() - edit_.first() + 1;
        // A second press of the same button takes the first one back. This compares a waiting
        // BLOCK_OP with an OP_BUTTON, so the two enums must number swap, pixel swap and copy
        // alike.
        if (was == op) {
          say("%s", "");
          break;
        }
        pending_ = op == OP_SWAP    ? PALETTE_EDIT::SWAP
                   : op == OP_XSWAP ? PALETTE_EDIT::X_SWAP
                                    : PALETTE_EDIT::COPY;
        say("%s %d-%d: click the entry it goes to (Esc: back)",
            op == OP_SWAP    ? "Swap"
            : op == OP_XSWAP ? "X-Swap"
                             : "Copy",
            edit_.first(), edit_.first() + n - 1);
        break;
      }
      case OP_RAMP:
        if (edit_.last() - edit_.first() < 2) {
          say("Ramp: select three entries or more");
        } else {
          edit_.ramp();
          say("Ramp %d-%d", edit_.first(), edit_.last());
        }
        break;
      case OP_KEY: key_ = static_cast<SORT_KEY>((key_ + 1) % 3); break;
      case OP_SORT:
      case OP_XSORT:
        edit_.sort(key_, op == OP_XSORT);
        // KEYS[key_] + 5 skips the "Key: " of the button's text and leaves the bare name, such as
        // "Hue".
        say("%s %d-%d by %s", op == OP_XSORT ? "X-Sort" : "Sort", edit_.first(), edit_.last(),
            KEYS[key_] + 5);
        changed(op == OP_XSORT);
        // Returns here because the redraw has been done with its own flag; the call at the end
        // would only draw again.
        return;
      case OP_UNUSED:
        if (!edit_.select_unused())
          say("Every entry is used");
        else
          say("%d unused entries selected", edit_.selected_count());
        break;
      case OP_PROTECT:
        edit_.toggle_protected();
        update_title();  // it counts the protected entries
        break;
      case OP_NOMATCH: edit_.toggle_not_for_matching(); break;
      case OP_CYCLE: edit_.toggle_cycle(); break;
      default: break;
    }
    changed(false);
  }

  void value_button(int b) {
    if (b == V_OK) {
      edit_.ok();
      return;
    }
    if (b == V_CANCEL) {
      edit_.cancel();
      return;
    }
    pending_ = -1;
    if (b == V_RATE_DOWN || b == V_RATE_UP) {
      edit_.step_cycle_rate(b == V_RATE_UP ? 1 : -1);
    } else {
      // The index splits by three: button 5 is channel 1, green, and which = 2, its plus button.
      // Shift makes the step 8 instead of 1.
      const int channel = b / 3, which = b % 3;
      if (which == 0)
        type_value(channel);
      else
        edit_.step_value(channel, (which == 1 ? -1 : 1) * (get_shift_state() ? 8 : 1));
    }
    changed(false);
  }

  void type_value(int channel) {
    char text[8];
    // The field starts with the anchor's value, but the number typed is given to all selected
    // entries.
    std::snprintf(text, sizeof text, "%d", pal[3 * edit_.anchor() + channel]);
    char msg[48];  // long enough that the input window holds its two buttons
    std::snprintf(msg, sizeof msg, "%s of the selected entries (0 to 63):", CHANNELS[channel]);
    boolean typed;
    {
      // The block ends the borrowed dialog colours as soon as the input window returns, before its
      // answer is looked at.
      DIALOG_COLOURS colours(ui_);
      typed = do_input_window(contrasting(pal, 1, ui_.text, ui_.ground), 2, CHANNELS[channel], msg,
                              text);
    }
    if (!typed) return;
    int v = 0;
    // Empty text is not a number. One character other than a digit clears the flag for good, so
    // the value built up beside it is then not used.
    bool number = text[0] != '\0';
    for (const char* s = text; *s != '\0'; ++s) {
      number = number && *s >= '0' && *s <= '9';
      v = v * 10 + (*s - '0');
    }
    if (!number || v > 63)
      say("%s takes a number from 0 to 63", CHANNELS[channel]);
    else
      edit_.set_value(channel, v);
  }

  // ---- Output ----
  void say(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    // Only stores the text, cut to the buffer; texts() shows it at the next draw(). So a message
    // has to be set before the call to changed() or draw() that is to show it.
    va_list args;
    va_start(args, format);
    std::vsnprintf(status_, sizeof status_, format, args);
    va_end(args);
  }

  // After a change: the window drawn anew; an exchange or sort that moved the pixels moves the
  // canvas's pixels beside the window too, so the pictures there keep their look.
  void changed(bool pixels_moved) {
    if (pixels_moved) remap_canvas();
    draw();
  }

  void remap_canvas() {
    // The map of the last change: where each pixel value of the screen's canvas goes now.
    uint8_t step[256];
    // The screen shows shown_[i] for the opening value i and should now show moved()[i]. If 5 was
    // shown as 9 and has moved on to 12, step[9] = 12. Both maps are permutations, so all 256
    // slots get a value.
    for (int i = 0; i < 256; ++i) step[shown_[i]] = edit_.moved()[i];
    // The pointer is taken off first, since the loop reads pixels back from the visible page and
    // would remap the pointer's own pixels as if they were picture.
    x_hide_mouse();
    const SCREEN_RECT c = VIEW::CANVAS;
    for (int y = c.y0; y <= c.y1; ++y)
      for (int x = c.x0; x <= c.x1 && x < WINDOW.x0; ++x)
        x_put_pix(x, y, VisiblePageOffs, step[x_get_pix(x, y, VisiblePageOffs)]);
    x_show_mouse();
    // Brought up to date after the pixels: without this the next remap would apply the present
    // move a second time.
    for (int i = 0; i < 256; ++i) shown_[i] = edit_.moved()[i];
  }
  void draw() {
    // Chosen anew at each draw, because the edit just made may have changed the very colours the
    // window is drawn in.
    ui_ = palette_ui_colours(pal);
    window_.bg_color = ui_.ground;
    window_.bord_color = ui_.title_ground;
    window_.high_color = ui_.high;
    window_.low_color = ui_.low;
    window_.draw();
    x_hide_mouse();
    const unsigned page = VisiblePageOffs;
    x_printf(WINDOW.x0 + (WINDOW.width() - x_strlen("Palette")) / 2, WINDOW.y0 + 7, page,
             ui_.title_text, "Palette");
    for (int e = 0; e < 256; ++e) draw_cell(e);
    texts();
    x_show_mouse();
    // Texts and colours are set on the buttons before the two draw calls below, which show them.
    labels();
    for (BUTTON_ARRAY* group : {&ops_, &values_})
      for (int i = 0; i < group->live_count(); ++i) {
        BUTTON_TYPE* b = group->buttons[i];
        b->bg_color = ui_.button_ground;
        b->text_color = ui_.button_text;
        b->high_color = ui_.button_high;
        b->low_color = ui_.button_low;
      }
    ops_.draw(FALSE);
    values_.draw(FALSE);
  }

  void draw_cell(int e) {
    const unsigned page = VisiblePageOffs;
    // Entry 34 is column 2, row 2, so its cell starts at (144, 40) and its swatch covers 145 to
    // 151 across. The outer pixel is the frame, in the text colour when selected and in the ground
    // colour otherwise.
    const int cx = GRID_X + (e % 16) * CELL, cy = GRID_Y + (e / 16) * CELL;
    x_rect(cx, cy, cx + CELL - 1, cy + CELL - 1, page, edit_.selected(e) ? ui_.text : ui_.ground);
    const int sx = cx + 1, sy = cy + 1, s = CELL - 2;
    x_rect_fill(sx, sy, sx + s - 1, sy + s - 1, page, e);
    // The marks lie on the swatch itself, so their colour is picked per entry to stand out from
    // it.
    const int mark = contrasting(pal, e, ui_.text, ui_.ground);
    if (edit_.usage()[e] == 0) {  // unused: a small cross in the middle
      const int mx = sx + s / 2, my = sy + s / 2;
      for (int d = -1; d <= 1; ++d) {
        x_put_pix(mx + d, my + d, page, mark);
        x_put_pix(mx + d, my - d, page, mark);
      }
    }
    if (colour_protected[e]) {  // protected: the top-left corner
      x_line(sx, sy, sx + 2, sy, mark, page);
      x_line(sx, sy, sx, sy + 2, mark, page);
    }
    if (colour_not_for_matching[e]) {  // not for matching: the bottom-right corner
      x_line(sx + s - 3, sy + s - 1, sx + s - 1, sy + s - 1, mark, page);
      x_line(sx + s - 1, sy + s - 3, sx + s - 1, sy + s - 1, mark, page);
    }
  }

  void text_line(int y, const char* format, ...) __attribute__((format(printf, 3, 4))) {
    char line[96];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // The full line is cleared first, so that a shorter text leaves no rest of a longer one behind
    // it.
    x_rect_fill(GRID_X, y, WINDOW.x1 - 6, y + 8, VisiblePageOffs, ui_.ground);
    x_printf(GRID_X, y, VisiblePageOffs, ui_.text, "%s", line);
  }

  void texts() {
    const int a = edit_.anchor();
    const int n = edit_.selected_count();
    text_line(INFO_Y, "Entry %d: %d, %d, %d  used by %lu pixels", a, pal[3 * a], pal[3 * a + 1],
              pal[3 * a + 2], static_cast<unsigned long>(edit_.usage()[a]));
    // One line serves two uses: a selection of several entries takes it, and the cycle's range
    // shows only when a single entry is selected.
    if (n > 1)
      text_line(INFO_Y + 10, "%d selected (%d-%d): %lu pixels", n, edit_.first(), edit_.last(),
                static_cast<unsigned long>(edit_.selected_usage()));
    else if (colour_cycle.on)
      text_line(INFO_Y + 10, "Cycling %d-%d", colour_cycle.first, colour_cycle.last);
    else
      text_line(INFO_Y + 10, "%s", "");
    text_line(STATUS_Y, "%s", status_);
    // The rate between its - and + buttons.
    x_rect_fill(COLUMN_X + 13, VALUES_Y, COLUMN_X + COLUMN_W - 14, VALUES_Y + BUTTON_H - 1,
                VisiblePageOffs, ui_.ground);
    char rate[16];
    std::snprintf(rate, sizeof rate, "%d/s", colour_cycle.steps_per_second);
    x_printf(COLUMN_X + (COLUMN_W - x_strlen(rate)) / 2, VALUES_Y + 2, VisiblePageOffs, ui_.text,
             "%s", rate);
  }

  void label(BUTTON_ARRAY& group, int i, const char* text) {
    BUTTON_TYPE* b = group.buttons[i];
    // A button's text is replaced only when it differs, as labels() runs at every draw and most
    // texts stay the same.
    if (b->text == nullptr || std::strcmp(b->text, text) != 0) b->new_text(text, 0);
  }

  void labels() {
    static const char* const fixed[] = {"Swap", "X-Swap", "Copy",   "Ramp",
                                        "",     "Sort",   "X-Sort", "Select Unused"};
    // The texts are indexed by OP_BUTTON. The empty one holds OP_KEY's place, and the two loops go
    // round it because its text depends on key_.
    for (int i = 0; i < OP_KEY; ++i) label(ops_, i, fixed[i]);
    label(ops_, OP_KEY, KEYS[key_]);
    for (int i = OP_SORT; i <= OP_UNUSED; ++i) label(ops_, i, fixed[i]);
    label(ops_, OP_PROTECT, edit_.all_protected() ? "Protected: yes" : "Protected: no");
    label(ops_, OP_NOMATCH, edit_.all_not_for_matching() ? "No match: yes" : "No match: no");
    label(ops_, OP_CYCLE, colour_cycle.on ? "Cycle: on" : "Cycle: off");
    for (int c = 0; c < 3; ++c) {
      char v[8];
      std::snprintf(v, sizeof v, "%c %d", "RGB"[c], pal[3 * edit_.anchor() + c]);
      label(values_, 3 * c, v);
    }
  }

  // Held by reference, so the edit must outlive the window; button_palette's inner block sees to
  // that.
  PALETTE_EDIT& edit_;
  WINDOW_TYPE window_;
  BUTTON_ARRAY ops_, values_;
  PALETTE_UI ui_{};
  SORT_KEY key_ = SORT_LIGHTNESS;
  // The BLOCK_OP waiting for its target entry, or -1 when none is.
  int pending_ = -1;
  char status_[80] = "";
  uint8_t shown_[256];  // what the canvas beside the window shows for each pixel of the opening
};

}  // namespace

namespace {

// The window's close box while the window is open: the visit is given up first, so that the exit
// question (and its Save) sees the set and the palette as they were, never pixels remapped for a
// palette not yet kept; the editor's own answer to the close box runs once the window is gone.
PALETTE_EDIT* visit = nullptr;
bool close_asked = false;

void close_during_visit() {
  close_asked = true;
  // cancel() closes the edit, which ends the loop in run(); the flag tells button_palette to pass
  // the request on afterwards.
  if (visit != nullptr) visit->cancel();
}

}  // namespace

void button_palette() {
  // The handler in place before is kept, to be put back after the visit and to answer a close
  // request made during it.
  const host::CLOSE_HANDLER kept = host::close_handler();
  close_asked = false;
  {
    PALETTE_EDIT edit;
    visit = &edit;
    host::set_close_handler(close_during_visit);
    {
      PALETTE_WINDOW window(edit);
      window.run();
    }
    // Cleared while the edit still exists, so the handler cannot reach a destroyed one; a request
    // from then on only sets the flag.
    visit = nullptr;
  }
  host::set_close_handler(kept);
  // Keys and clicks left over from the window are dropped so that the editor does not take them
  // for its own.
  ClearKeys();
  clear_mouse_events();
  redraw_all = TRUE;
  redraw_marked();
  // Comes last, with the old handler back in place, the edit undone and the screen redrawn.
  if (close_asked && kept != nullptr) kept();
}
