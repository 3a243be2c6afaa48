// The machine behind xlib.h and dos.h: video memory, palette, mouse, keyboard and timer state,
// driven by a backend (an SDL window, or a scripted run for tests). The program never sees the
// backend; the backend never sees the program.
#pragma once

#include <cstdint>

namespace machine {

constexpr int kWidth = 360;
constexpr int kHeight = 240;

struct MouseState {
  int x, y;
  uint8_t buttons;
};

// What a backend offers the machine.
class Backend {
 public:
  virtual ~Backend() = default;
  // Machine time in milliseconds since start.
  virtual uint32_t now_ms() = 0;
  // Delivers the host's pending input through the machine's feed_* functions.
  virtual void poll_input() = 0;
  // Blocks until host input arrives or machine time reaches deadline_ms (a scripted backend
  // advances its virtual clock instead).
  virtual void wait_until(uint32_t deadline_ms) = 0;
  // Shows a page of 360 x 240 palette indices with the 256 x 3 six-bit palette; the cursor is
  // drawn over it by the backend from the given masked planar bitmap (null: no cursor).
  virtual void present(const uint8_t* page, const uint8_t* palette, const uint8_t* cursor_pbm,
                       int cursor_x, int cursor_y, uint8_t cursor_color,
                       bool cursor_in_own_colors) = 0;
  virtual void text_mode() {}
  virtual void fatal_message(const char* /*title*/, const char* /*text*/) {}
  // A wall clock of the backend's own (local time, milliseconds since 1970); false: the host's.
  virtual bool wall_clock_ms(int64_t* /*ms*/) { return false; }
  // The host window (see host.h): its title, and full screen or not.
  virtual void set_title(const char* /*title*/) {}
  virtual void set_fullscreen(bool /*on*/) {}
};

// Installs the backend (the machine does not own it) and resets the machine's state: video
// memory, palette, mouse, keyboard, timer and interrupt vectors. Null attaches a headless
// machine with a virtual clock and no input (the state before any attach).
void attach(Backend* backend);
Backend* backend();

// One piece of host input, as the machine queues it until the program polls. A key carries the
// set-1 bytes the keyboard controller sends for it (0xE0 first for the grey keys, bit 7 set on a
// release), encoded once, by key_input, where the backend reads the host's key.
struct Input {
  enum Kind : uint8_t { kKey, kMove, kButton, kClose, kWheel } kind;
  bool down;         // key, button
  uint8_t index;     // key: which key (scan code, +0x80 for the prefixed ones); button: 0..2
  uint8_t count;     // key: bytes used, 1 or 2
  uint8_t bytes[2];  // key: the set-1 bytes in the order sent
  int x, y;          // move, button: logical position; wheel: x the steps (+ away from the user)
};

// The input of a key going down or up by its set-1 make code (0xE0-prefixed keys above 0xFF,
// e.g. 0xE048 for the grey Up arrow).
Input key_input(uint16_t set1_code, bool down);

// Input from the backend.
void feed(const Input& in);          // queued as it is; malformed input is dropped
void feed_scancode(uint8_t byte);    // one raw set-1 byte for the keyboard controller
void feed_mouse_move(int x, int y);  // logical 360 x 240 coordinates
void feed_mouse_button(int button, bool down, int x, int y);
void feed_mouse_wheel(int steps);  // notches, positive away from the user
void feed_close_request();         // the window's close box

// Closing the window: the handler runs at the next poll of the program (not nested in itself);
// by default it only records the request, which close_requested() reports (and clears).
void set_close_handler(void (*handler)());
using CLOSE_HANDLER = void (*)();
CLOSE_HANDLER close_handler();  // the one set, or null
bool close_requested();

// feed(key_input(set1_code, down)).
void feed_key(uint16_t set1_code, bool down);

// Called by every input query, flip and delay: delivers due ticks and input, and presents the
// visible page when it changed (at most once per display refresh). idle_hint tells the machine
// the caller found nothing to do, so the host may sleep until the next input or tick.
//
// Idle detection: a pump that delivers nothing (no input, no tick, no close request) is quiet.
// After 16 quiet pumps in a row (or at once with idle_hint) the machine lets the backend sleep:
// until the next tick, due present or held-back release if none of those pumps found the program
// drawing, else for one millisecond (a loop that redraws on every pass). The program's state can
// only change through input and ticks, so a loop that polls and finds nothing answers the next
// input as soon as the backend wakes, within a frame. Under the script backend this sleep is what
// moves the virtual clock on.
//
// After input has been handed over, the first sleep waits for 96 quiet pumps in a row instead:
// four turns of a loop that polls the mouse and a score of keys (the editor's loop makes about
// 23 pumps a turn). A loop may need a pass of its own after input before the next input means
// what the user meant: a button is armed by a pass that finds the pointer over it and no event,
// so that pass must come before a sleep from which the press that follows would wake straight
// into the button check. An idle_hint still sleeps at once, its caller waiting for input and
// nothing else.
//
// After a tick the first sleep waits for 48 quiet pumps (two turns of the editor's loop): what a
// loop does on a tick (the next step of an animation) it may do at any point of its turn, and the
// tick's turn must reach that point before the machine sleeps until the next tick.
//
// A release is handed to the program no sooner than 40 ms after the press of its key or button,
// so that a stroke the host reports in one go (a synthetic click, xdotool's key) is still seen as
// held by code that tests the state. Later input waits behind it, so order is kept.
void pump(bool idle_hint = false);

// Input fed but not yet handed to the program.
bool input_pending();

// Inspection for tests and page dumps.
const uint8_t* page_pixels(unsigned page_offset);
const uint8_t* visible_page();
const uint8_t* palette();
int last_exit_text_mode();  // 1 once x_text_mode ran
long tick_count();          // timer ticks delivered since attach
bool cursor_visible();      // the presenter would draw the mouse cursor now

// Allocations made while one of these lives (tests' and the runner's own bookkeeping) are not
// counted against the far heap, so the program's memory report shows only the program.
class HeapExempt {
 public:
  HeapExempt();
  ~HeapExempt();
  HeapExempt(const HeapExempt&) = delete;
  HeapExempt& operator=(const HeapExempt&) = delete;
};

// The opposite, inside an exempt scope: allocations are counted again while it lives (a runner
// that is itself exempt starts the program under test in one).
class HeapCounted {
 public:
  HeapCounted();
  ~HeapCounted();
  HeapCounted(const HeapCounted&) = delete;
  HeapCounted& operator=(const HeapCounted&) = delete;

 private:
  int saved_;
};

}  // namespace machine
