// The mouse driver: live position and buttons, a queue of presses and releases per button, the
// pointer's limits, and the cursor that the presenter draws over the visible page.
#include <algorithm>

#include "machine_state.h"
#include "xlib.h"

using machine::kHeight;
using machine::kWidth;
using namespace machine::detail;

// In this file the position changes only in reset_mouse and set_position, and the latter keeps it
// inside the pointer window.
volatile int MouseX = 0, MouseY = 0;
volatile uint8_t MouseButtonStatus = 0;
int ButtonX = 0, ButtonY = 0;
uint8_t MouseInstalled = 0;
uint8_t MouseColor = 15;

// The built-in arrow, 8 x 8 (two columns of four), as planes of 1 (cursor) and 0 (transparent):
//   #.......  ##......  ###.....  ####....  #####...  ###.....  #.##....  ...##...
uint8_t PBMMouseDef[2 + 64] = {
    2, 8, 1, 0, 1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 0, 1,  // plane 0
    0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0,        // plane 1
    0, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 0,        // plane 2
    0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 1, 0,        // plane 3
};
uint8_t* MouseDefPtr = PBMMouseDef;

namespace machine {
namespace detail {

// Leaves the driver uninstalled and the cursor hidden, so both x_mouse_init and x_show_mouse must
// run before a cursor appears.
void reset_mouse() {
  State& s = st();
  MouseX = kWidth / 2;
  MouseY = kHeight / 2;
  MouseButtonStatus = 0;
  ButtonX = ButtonY = 0;
  MouseInstalled = 0;
  MouseColor = 15;
  MouseDefPtr = PBMMouseDef;
  s.win_x0 = 0;
  s.win_y0 = 0;
  s.win_x1 = kWidth - 1;
  s.win_y1 = kHeight - 1;
  s.cursor_hidden = true;
  s.mouse_removed = false;
  for (MouseQueue& q : s.mq) q.head = q.count = 0;
}

namespace {

bool cursor_drawn() {
  const State& s = st();
  return MouseInstalled != 0 && !s.cursor_hidden && !s.mouse_removed;
}

// Every move ends here. The limits must be ordered, low before high, as std::clamp requires;
// x_mouse_window sorts them. An unchanged position returns early and causes no redraw.
void set_position(int x, int y) {
  const State& s = st();
  x = std::clamp(x, s.win_x0, s.win_x1);
  y = std::clamp(y, s.win_y0, s.win_y1);
  if (x == MouseX && y == MouseY) return;
  MouseX = x;
  MouseY = y;
  if (cursor_drawn()) mark_visible_changed();
}

}  // namespace

void mouse_moved(int x, int y) { set_position(x, y); }

// The position is set first, so the queued event carries the clamped coordinates.
// MouseButtonStatus follows the button even while the driver is not installed; only the queue is
// skipped. The button is used unchecked as shift and index, so it must be valid for s.mq.
void mouse_button(int button, bool down, int x, int y) {
  State& s = st();
  set_position(x, y);
  const uint8_t bit = static_cast<uint8_t>(1 << button);
  MouseButtonStatus =
      static_cast<uint8_t>(down ? (MouseButtonStatus | bit) : (MouseButtonStatus & ~bit));
  if (MouseInstalled == 0 || s.mouse_removed) return;
  MouseQueue& q = s.mq[button];
  if (q.count == kMouseQueue) {  // keep the newest events; the oldest are long stale
    q.head = (q.head + 1) % kMouseQueue;
    --q.count;
  }
  // Kind 1 is a press and 2 a release, leaving 0 to mean no event. The slot wraps: with head at
  // kMouseQueue - 1 and count 1, the event goes into slot 0.
  q.ev[(q.head + q.count) % kMouseQueue] =
      MouseEvent{static_cast<uint8_t>(down ? 1 : 2), MouseX, MouseY};
  ++q.count;
}

void mouse_wheel(int steps) {
  State& s = st();
  if (MouseInstalled == 0 || s.mouse_removed) return;
  // Saturates: a host spinning a free wheel for hours must not wrap the count round.
  const long sum = static_cast<long>(s.wheel) + steps;
  // For example, 32760 plus 20 steps stays at 32767.
  s.wheel = static_cast<int>(std::clamp(sum, -32768L, 32767L));
}

}  // namespace detail
}  // namespace machine

int x_mouse_init() {
  State& s = st();
  MouseInstalled = 1;
  s.mouse_removed = false;
  for (MouseQueue& q : s.mq) q.head = q.count = 0;
  s.wheel = 0;
  return MouseInstalled;
}

// Corners may come in either order and are inclusive: x0 = 400 and x1 = -5 give the limits 0 and
// 359.
void x_mouse_window(int x0, int y0, int x1, int y1) {
  State& s = st();
  s.win_x0 = std::clamp(std::min(x0, x1), 0, kWidth - 1);
  s.win_x1 = std::clamp(std::max(x0, x1), 0, kWidth - 1);
  s.win_y0 = std::clamp(std::min(y0, y1), 0, kHeight - 1);
  s.win_y1 = std::clamp(std::max(y0, y1), 0, kHeight - 1);
  // Pulls a pointer now outside the new limits back in.
  set_position(MouseX, MouseY);
}

void x_mouse_remove() {
  State& s = st();
  // Must precede setting mouse_removed, after which cursor_drawn is false and the erasing redraw
  // would be lost.
  if (cursor_drawn()) mark_visible_changed();
  s.mouse_removed = true;
  for (MouseQueue& q : s.mq) q.head = q.count = 0;
  s.wheel = 0;
}

// Hiding is a flag, not a count: one show undoes any number of hides.
void x_show_mouse() {
  State& s = st();
  if (!s.cursor_hidden) return;
  s.cursor_hidden = false;
  if (cursor_drawn()) mark_visible_changed();
}

void x_hide_mouse() {
  State& s = st();
  if (s.cursor_hidden) return;
  // Asked while the flag still says shown; x_show_mouse asks after clearing it.
  if (cursor_drawn()) mark_visible_changed();
  s.cursor_hidden = true;
}

void x_position_mouse(int x, int y) { set_position(x, y); }

// Takes the oldest event of one button. ButtonX and ButtonY keep their former values when 0 is
// returned.
int x_get_mouse_event(int button) {
  machine::pump();
  State& s = st();
  if (button < 0 || button > 2 || MouseInstalled == 0 || s.mouse_removed) return 0;
  MouseQueue& q = s.mq[button];
  if (q.count == 0) return 0;
  const MouseEvent e = q.ev[q.head];
  q.head = (q.head + 1) % kMouseQueue;
  --q.count;
  ButtonX = e.x;
  ButtonY = e.y;
  return e.kind;
}

// Returns the steps gathered since the last call; reading clears them, even when 0 is reported
// because the driver is off.
int x_get_mouse_wheel() {
  machine::pump();
  State& s = st();
  const int steps = s.wheel;
  s.wheel = 0;
  return MouseInstalled == 0 || s.mouse_removed ? 0 : steps;
}
