// The machine's internal state, shared by the files of the platform library only. Nothing outside
// src/platform can include this header (its folder is private to the platform library).
#pragma once

#include <cstdint>

#include "dos.h"
#include "machine.h"
#include "xlib.h"

namespace machine {
namespace detail {

constexpr int kPageBytes = kWidth * kHeight;
constexpr unsigned kPlaneBytesPerPage = (kWidth / 4) * kHeight;  // 21600: the planar page size
constexpr int kMouseQueue = 32;
constexpr int kInputQueue = 4096;
constexpr uint32_t kPresentIntervalMs = 16;  // one refresh of a 60 Hz display
constexpr uint32_t kMinHoldMs = 40;          // shortest key or button stroke the program sees
constexpr int kIdlePumps = 16;               // quiet pumps in a row before the host may sleep
constexpr int kSettlePumps = 96;             // the same after input: four turns of a polling loop
constexpr int kTickPumps = 48;               // the same after a tick: two turns

struct MouseEvent {
  uint8_t kind;
  int x, y;
};  // kind 1 press, 2 release

struct MouseQueue {
  MouseEvent ev[kMouseQueue];
  int head, count;
};

struct State {
  Backend* backend;

  alignas(16) uint8_t vram[2][kPageBytes];  // rows of 360 start on multiples of 8
  uint8_t pal[768];
  bool visible_dirty;  // visible page, palette or cursor changed since the last present
  uint32_t writes;     // count of video writes, for idle detection
  uint32_t last_present_ms;
  bool presented_once;
  int text_mode;

  // Mouse
  MouseQueue mq[3];
  int win_x0, win_y0, win_x1, win_y1;
  bool cursor_hidden;
  bool mouse_removed;
  int shown_x, shown_y;  // cursor position at the last present
  int wheel;             // wheel steps not yet read by x_get_mouse_wheel

  // Keyboard
  uint8_t port60;
  bool prefix_pending;     // a raw 0xE0 byte was fed, its key byte not yet
  uint32_t press_ms[256];  // when each key index was last delivered down
  uint32_t button_press_ms[3];

  // Input queue (ring), in the order the host produced it
  Input in[kInputQueue];
  int in_head, in_count;

  // Timer
  uint32_t divisor;  // of the interval timer; 65536 for 18.2 Hz
  uint64_t pit_acc;  // hundredths of timer counts since the last tick
  uint32_t last_time_ms;
  long ticks;
  uint8_t pit_latch;  // 0 none, 1 expecting low byte, 2 expecting high byte
  uint8_t pit_low;

  // Interrupts
  isr_t vectors[256];
  int disabled;
  bool in_pump;
  bool in_isr;

  // Idle detection
  int quiet_pumps;
  bool settling;  // input was handed over since the host last slept
  bool ticked;    // a tick was handed over since the host last slept
  bool busy_run;  // a pump of the current quiet run drew something
  uint32_t writes_at_last_pump;

  // Closing
  bool close_pending;
  bool close_flag;
  void (*close_handler)();

  // BIOS keyboard buffer, filled by the default keyboard handler (for con_getch)
  uint8_t bios_buf[32];
  int bios_head, bios_count;
  bool bios_shift;
};

// The one machine. The drawing calls reach it for every pixel they touch, so the accessors are
// inline; the first use attaches the headless machine.
extern State the_state;
extern bool state_ready;
void init_state();

inline State& st() {
  if (!state_ready) init_state();
  return the_state;
}

inline int page_index(unsigned page_offset) { return page_offset >= kPlaneBytesPerPage ? 1 : 0; }

// The page's linear pixels.
inline uint8_t* page_ptr(unsigned page_offset) { return st().vram[page_index(page_offset)]; }

// Counts a video write, and marks the visible page for a present when the page is the visible one.
inline void mark_write(unsigned page_offset) {
  State& s = st();
  ++s.writes;
  if (page_index(page_offset) == page_index(VisiblePageOffs)) s.visible_dirty = true;
}

void mark_visible_changed();
void reset_video();
void reset_mouse();
void reset_dos();
void reset_text();
// Bytes from p to the end of the far-heap block holding it, or -1 when p is in no block.
long heap_block_extent(const void* p);
void apply_input(const Input& in);
void mouse_moved(int x, int y);
void mouse_button(int button, bool down, int x, int y);
void mouse_wheel(int steps);
void reset_host();     // the window's title and full screen, back to none and windowed
void run_emergency();  // an ending signal came: the program's handler, then the end
// F11 and Alt+Enter switch full screen wherever the program polls, in every dialog alike; true when
// the key was one of those (its press or its release), which the program then never sees.
bool take_host_key(const Input& key);
void pump_no_sleep();      // delivers what is due, never sleeps
uint32_t wait_deadline();  // machine time when something can next change
uint32_t now();
int bios_getkey();  // a character the BIOS keyboard handler kept, or -1
uint32_t next_tick_ms();

}  // namespace detail
}  // namespace machine
