// The Preview mode: its own small loop over the keys and the frame clock, the screen composed in
// memory and put on the hidden page, then shown by a flip. The editor's two pages are kept aside
// while it runs and put back when it ends.
#include "preview.h"

#include <cctype>
#include <cstring>

#include "document.h"
#include "dos.h"
#include "genutil.h"
#include "imgx.h"
#include "keybrd.h"
#include "keybrda.h"
#include "offsets.h"
#include "palette_marks.h"
#include "qorpicg.h"
#include "qorputil.h"
#include "timer_clock.h"
#include "xlib.h"

PIXEL_POS placed_corner(int x_offset, int y_offset, PIXEL_POS anchor, PLACEMENT how) {
  return how == OFFSETS_ADDED ? PIXEL_POS{anchor.x + x_offset, anchor.y + y_offset}
                              : PIXEL_POS{anchor.x - x_offset, anchor.y - y_offset};
}

PLACED place_picture(int width, int height, PIXEL_POS corner, SCREEN_RECT bounds) {
  PLACED p{{corner.x, corner.y, corner.x + width - 1, corner.y + height - 1}, {0, 0}};
  if (p.rect.x0 < bounds.x0) {
    p.from.x = bounds.x0 - p.rect.x0;
    p.rect.x0 = bounds.x0;
  }
  if (p.rect.y0 < bounds.y0) {
    p.from.y = bounds.y0 - p.rect.y0;
    p.rect.y0 = bounds.y0;
  }
  if (p.rect.x1 > bounds.x1) p.rect.x1 = bounds.x1;
  if (p.rect.y1 > bounds.y1) p.rect.y1 = bounds.y1;
  return p;
}

PLACED place_picture(const QOR_PICTURE& pic, PIXEL_POS anchor, PLACEMENT how, SCREEN_RECT bounds) {
  const int w = pic.data != nullptr ? pic.width : 0, h = pic.data != nullptr ? pic.height : 0;
  return place_picture(w, h, placed_corner(pic.x_offset, pic.y_offset, anchor, how), bounds);
}

void compose_preview(uint8_t* screen, const uint8_t* background, const QOR_PICTURE* pic,
                     PIXEL_POS anchor, PLACEMENT how, bool tiled) {
  constexpr int W = PREVIEW_SCREEN.x1 + 1;
  std::memcpy(screen, background, static_cast<size_t>(W) * (PREVIEW_SCREEN.y1 + 1));
  if (pic == nullptr || pic->data == nullptr) return;
  const PIXEL_POS corner = placed_corner(pic->x_offset, pic->y_offset, anchor, how);
  const int n = tiled ? 1 : 0;
  for (int j = -n; j <= n; ++j)
    for (int i = -n; i <= n; ++i) {
      const PIXEL_POS at{corner.x + i * pic->width, corner.y + j * pic->height};
      const PLACED p = place_picture(pic->width, pic->height, at, PREVIEW_SCREEN);
      if (p.empty()) continue;
      for (int y = p.rect.y0; y <= p.rect.y1; ++y) {
        const uint8_t* src =
            pic->data + static_cast<long>(p.from.y + y - p.rect.y0) * pic->width + p.from.x;
        uint8_t* dst = screen + static_cast<long>(y) * W + p.rect.x0;
        for (int k = 0, count = p.rect.width(); k < count; ++k)
          if (src[k] != 0) dst[k] = src[k];
      }
    }
}

PLAY_POS play_step(PLAY_POS p, int first, int last, PLAY_MODE mode) {
  if (last <= first) return PLAY_POS{first, 1, mode == PLAY_ONCE};
  if (p.pic < first || p.pic > last) return PLAY_POS{first, 1, false};
  switch (mode) {
    case PLAY_LOOP: return PLAY_POS{p.pic < last ? p.pic + 1 : first, 1, false};
    case PLAY_ONCE:
      return p.pic < last ? PLAY_POS{p.pic + 1, 1, p.pic + 1 == last} : PLAY_POS{last, 1, true};
    case PLAY_PINGPONG: {
      int dir = p.dir < 0 ? -1 : 1;
      if ((dir > 0 && p.pic >= last) || (dir < 0 && p.pic <= first)) dir = -dir;
      return PLAY_POS{p.pic + dir, dir, false};
    }
  }
  return p;
}

namespace {

constexpr int SCREEN_W = PREVIEW_SCREEN.x1 + 1, SCREEN_H = PREVIEW_SCREEN.y1 + 1;
constexpr int MARK_COLOR = 80;
// Below the game's 320 x 200 area about the first anchor, where a picture seldom reaches.
constexpr int STATUS_X = 2, STATUS_Y = 229;
constexpr int CHECKER_CELL = 8;

// What the Preview keeps from one visit to the next.
struct PREVIEW_SETTINGS {
  PIXEL_POS anchor{20, 20};
  PLACEMENT how = OFFSETS_ADDED;
  bool checker = false;
  bool cross = true;
  bool tiled = false;
  int rate = PLAY_RATE_DEFAULT;
  PLAY_MODE mode = PLAY_LOOP;
};
PREVIEW_SETTINGS settings;

// The interval timer runs at a multiple of the frame rate while the set plays, so every frame
// falls on a tick of its own (18.2 Hz cannot time 30 frames a second); the editor's resting rate
// (the standard one, or the colour cycling's) comes back when the play stops.
class FRAME_CLOCK {
 public:
  void start(int rate) {
    constexpr long INPUT_HZ = TIMER_INPUT_HZ;
    per_frame_ = 1;
    while (INPUT_HZ / (static_cast<long>(rate) * per_frame_) > 65535) ++per_frame_;
    const long hz = static_cast<long>(rate) * per_frame_;
    set_timer_divisor(static_cast<unsigned>((INPUT_HZ + hz / 2) / hz));
    start_ = bios_ticks();
    running_ = true;
  }
  void stop() {
    if (running_) timer_rest();
    running_ = false;
  }
  // Frames due since the start.
  long due() const { return running_ ? (bios_ticks() - start_) / per_frame_ : 0; }

 private:
  long start_ = 0;
  int per_frame_ = 1;
  bool running_ = false;
};

// Both pages of the editor's screen, put back exactly when the Preview ends.
class SAVED_PAGES {
 public:
  SAVED_PAGES() {
    shown_ = create_ptr(BYTES, shown_);
    hidden_ = create_ptr(BYTES, hidden_);
    x_get_pbm(0, 0, SCREEN_W / 4, SCREEN_H, VisiblePageOffs, shown_);
    x_get_pbm(0, 0, SCREEN_W / 4, SCREEN_H, HiddenPageOffs, hidden_);
  }
  ~SAVED_PAGES() {
    x_put_pbm(0, 0, VisiblePageOffs, shown_);
    x_put_pbm(0, 0, HiddenPageOffs, hidden_);
    shown_ = create_ptr(0, shown_);
    hidden_ = create_ptr(0, hidden_);
  }
  SAVED_PAGES(const SAVED_PAGES&) = delete;
  SAVED_PAGES& operator=(const SAVED_PAGES&) = delete;

 private:
  static constexpr unsigned BYTES = 2 + SCREEN_W * SCREEN_H;
  uint8_t* shown_ = nullptr;
  uint8_t* hidden_ = nullptr;
};

class PREVIEW {
 public:
  PREVIEW() : first_(0), last_(pictures.num_pics > 0 ? pictures.num_pics - 1 : 0) {
    shown_ = current_pic >= 0 && current_pic < pictures.num_pics ? current_pic : 0;
    screen_ = create_ptr(SCREEN_W * SCREEN_H, screen_);
    plain_ = create_ptr(SCREEN_W * SCREEN_H, plain_);
    checker_ = create_ptr(SCREEN_W * SCREEN_H, checker_);
    imgx::MATCHER m(pal);
    const uint8_t light = m.nearest(104, 104, 104), dark = m.nearest(72, 72, 72);
    for (int y = 0; y < SCREEN_H; ++y)
      for (int x = 0; x < SCREEN_W; ++x)
        checker_[y * SCREEN_W + x] = ((x / CHECKER_CELL + y / CHECKER_CELL) % 2) ? dark : light;
  }
  ~PREVIEW() {
    clock_.stop();
    screen_ = create_ptr(0, screen_);
    plain_ = create_ptr(0, plain_);
    checker_ = create_ptr(0, checker_);
  }
  PREVIEW(const PREVIEW&) = delete;
  PREVIEW& operator=(const PREVIEW&) = delete;

  // Until Esc or Tab; Enter leaves too, with the picture shown made the current one.
  void run() {
    draw();
    for (;;) {
      x_get_mouse_event(0);  // clicks meant for the Preview do not reach the editor after it
      x_get_mouse_event(1);
      GetKey();
      const int code = scan_key, ch = keylast;
      if (get_esc_stroke(ch) || (code & 0x7F) == 0x0F) break;
      if (get_enter_stroke(ch)) {
        if (shown_ < pictures.num_pics) current_pic = shown_;
        edit_shown_ = true;
        break;
      }
      bool changed = code != 0 && key(code, ch);
      if (playing_) changed = advance() || changed;
      colour_cycle_turn();
      if (changed)
        draw();
      else if (code == 0)
        dos_idle();  // nothing to do until the next key or tick
    }
    ClearKeys();
  }
  bool edit_shown() const { return edit_shown_; }

 private:
  QOR_PICTURE* picture() const {
    return shown_ >= 0 && shown_ < pictures.num_pics && shown_ < MAX_QOR_PICS
               ? pictures.pics[shown_]
               : nullptr;
  }

  void play(bool on) {
    playing_ = on;
    if (!on) {
      clock_.stop();
      return;
    }
    if (shown_ < first_ || shown_ > last_ || (settings.mode == PLAY_ONCE && shown_ == last_))
      shown_ = first_;
    pos_ = PLAY_POS{shown_, 1, false};
    restart();
  }
  // The clock counts from the frame shown now (after a change of rate, too).
  void restart() {
    frames_ = 0;
    clock_.start(settings.rate);
  }

  // Moves on by the frames that fell due; TRUE when another is shown.
  bool advance() {
    const long due = clock_.due();
    if (due <= frames_) return false;
    // After a stall the play keeps to its time rather than to every frame.
    long steps = due - frames_;
    const long n = last_ - first_ + 1;
    long cycle = settings.mode == PLAY_PINGPONG ? 2 * (n - 1) : n;
    if (cycle < 1) cycle = 1;
    if (steps > cycle) steps = steps % cycle + cycle;
    frames_ = due;
    for (; steps > 0 && playing_; --steps) {
      pos_ = play_step(pos_, first_, last_, settings.mode);
      if (pos_.ended) play(false);
    }
    shown_ = pos_.pic;
    return true;
  }

  void step_to(int pic) {
    if (pic < 0 || pic >= pictures.num_pics) return;
    play(false);
    shown_ = pic;
  }

  // One typed key; TRUE when the screen changes.
  bool key(int code, int ch) {
    if (offset_key(code)) return true;
    const int step = get_shift_state() ? 10 : 1;
    PIXEL_POS& a = settings.anchor;
    switch (code & 0x7F) {
      case 0x48: a.y -= step; return true;
      case 0x50: a.y += step; return true;
      case 0x4B: a.x -= step; return true;
      case 0x4D: a.x += step; return true;
      case 0x49: step_to(shown_ + 1); return true;
      case 0x51: step_to(shown_ - 1); return true;
      case 0x47:
        first_ = shown_;
        if (last_ < first_) last_ = first_;
        range_set_ = true;
        return true;
      case 0x4F:
        last_ = shown_;
        if (first_ > last_) first_ = last_;
        range_set_ = true;
        return true;
      case 0x4E: return faster(1);  // the keypad's plus
      default: break;
    }
    switch (std::toupper(ch)) {
      case ' ': play(!playing_ && pictures.num_pics > 0); return true;
      case '+':
      case '=': return faster(1);
      case '-': return faster(-1);
      case 'L': settings.mode = static_cast<PLAY_MODE>((settings.mode + 1) % 3); return true;
      case 'C': settings.checker = !settings.checker; return true;
      case 'I':
        settings.how = settings.how == OFFSETS_ADDED ? OFFSETS_TAKEN : OFFSETS_ADDED;
        return true;
      case 'X': settings.cross = !settings.cross; return true;
      case 'W': settings.tiled = !settings.tiled; return true;
      default: return false;
    }
  }

  // The offset editor's keys: on the picture shown, and on the range once Home or End set it.
  bool offset_key(int code) {
    const bool range = range_set_ && pictures.num_pics > 0;
    switch (offsets_view_key(code, shown_, range ? first_ : shown_, range ? last_ : shown_)) {
      case OFFSETS_KEY_NONE: return false;
      case OFFSETS_KEY_HISTORY:
        // Undo and redo show the step's picture; the set may have changed under the range.
        step_to(current_pic);
        keep_in_set();
        break;
      case OFFSETS_KEY_EDIT: break;
    }
    x_hide_mouse();  // Shift Offsets' input window showed the pointer
    update_title();
    return true;
  }
  void keep_in_set() {
    const int n = pictures.num_pics;
    auto held = [n](int i) { return n <= 0 ? 0 : i < 0 ? 0 : i >= n ? n - 1 : i; };
    shown_ = held(shown_);
    first_ = held(first_);
    last_ = held(last_);
    if (first_ > last_) first_ = last_;
  }

  bool faster(int by) {
    const int rate = settings.rate + by;
    if (rate < PLAY_RATE_MIN || rate > PLAY_RATE_MAX) return false;
    settings.rate = rate;
    if (playing_) restart();
    return true;
  }

  void draw() {
    const QOR_PICTURE* pic = picture();
    compose_preview(screen_, settings.checker ? checker_ : plain_, pic, settings.anchor,
                    settings.how, settings.tiled);
    const unsigned page = HiddenPageOffs;
    x_put_rows(0, 0, page, screen_, SCREEN_W, SCREEN_W, SCREEN_H);
    if (settings.cross) {
      const PIXEL_POS a = settings.anchor;
      x_line(a.x - 3, a.y, a.x + 3, a.y, MARK_COLOR, page);
      x_line(a.x, a.y - 3, a.x, a.y + 3, MARK_COLOR, page);
    }
    status(pic, page);
    x_page_flip(0, 0);
  }

  void status(const QOR_PICTURE* pic, unsigned page) const {
    static const char* const modes[] = {"loop", "ping-pong", "once"};
    char range[32] = "";
    if (range_set_) std::snprintf(range, sizeof range, "  range %d-%d", first_ + 1, last_ + 1);
    x_printf_shadow(STATUS_X, STATUS_Y, page, MARK_COLOR,
                    "Pic %d of %d  %d x %d  offsets %d, %d  anchor %s offsets  %d fps %s%s%s%s",
                    shown_ + 1, static_cast<int>(pictures.num_pics), pic ? pic->width : 0,
                    pic ? pic->height : 0, pic ? pic->x_offset : 0, pic ? pic->y_offset : 0,
                    settings.how == OFFSETS_ADDED ? "+" : "-", settings.rate, modes[settings.mode],
                    settings.tiled ? " tiled" : "", range, playing_ ? "  >" : "");
  }

  int first_, last_, shown_ = 0;
  bool playing_ = false, edit_shown_ = false, range_set_ = false;
  PLAY_POS pos_{0, 1, false};
  long frames_ = 0;
  FRAME_CLOCK clock_;
  uint8_t* screen_ = nullptr;
  uint8_t* plain_ = nullptr;
  uint8_t* checker_ = nullptr;
};

}  // namespace

PLACEMENT preview_placement() { return settings.how; }

void button_preview() {
  x_hide_mouse();
  const PLACEMENT how = settings.how;
  bool edit_shown = false;
  {
    SAVED_PAGES saved;
    PREVIEW preview;
    preview.run();
    edit_shown = preview.edit_shown();
  }
  x_show_mouse();
  if (edit_shown) {
    draw_picture(current_picture());
    redraw = TRUE;
  } else if (settings.how != how) {
    doc_mark(DOC_CANVAS);  // the onion skin places by the convention too
  }
}
