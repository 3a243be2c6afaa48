// A headless backend for tests: virtual machine time, a timeline of scheduled input, and a look
// at the pages. Attach it, schedule what a person would do, then call the code under test; its
// polling plays the timeline.
//
//   machine::ScriptBackend sb;          // attaches itself; detaches when it goes
//   sb.wait(100).click(40, 50).type("abc").key(machine::key::kEnter);
//   run_dialog();                        // polls; input arrives at its machine times
//   EXPECT_EQ(sb.pixel(40, 50), 15);
//
// The timeline and everything else the backend keeps are its own: they are not counted against
// the far heap, so a test's memory report shows only the program.
//
// Time only moves when the program waits (delay) or polls without finding anything to do, so
// runs are fast and repeatable. A program still polling kTimeoutMs after the last scheduled
// entry is stopped: the timeout handler is called (by default it throws ScriptTimeout, which a
// test sees as an exception from the code under test).
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "machine.h"

namespace machine {

// Set-1 codes of the keys that tests and scenarios name (0xE0-prefixed keys above 0xFF).
namespace key {
constexpr uint16_t kEsc = 0x01, kBackspace = 0x0E, kTab = 0x0F, kEnter = 0x1C, kLeftCtrl = 0x1D,
                   kLeftShift = 0x2A, kRightShift = 0x36, kLeftAlt = 0x38, kSpace = 0x39,
                   kF1 = 0x3B, kF10 = 0x44, kF11 = 0x57, kF12 = 0x58, kPadHome = 0x47,
                   kPadUp = 0x48, kPadPgUp = 0x49, kPadLeft = 0x4B, kPadRight = 0x4D,
                   kPadEnd = 0x4F, kPadDown = 0x50, kPadPgDn = 0x51, kPadIns = 0x52, kPadDel = 0x53,
                   kPadEnter = 0xE01C, kRightCtrl = 0xE01D, kPadSlash = 0xE035, kRightAlt = 0xE038,
                   kHome = 0xE047, kUp = 0xE048, kPgUp = 0xE049, kLeft = 0xE04B, kRight = 0xE04D,
                   kEnd = 0xE04F, kDown = 0xE050, kPgDn = 0xE051, kIns = 0xE052, kDel = 0xE053;
}  // namespace key

// The key that types c on a US keyboard: its set-1 code and whether Shift is needed; false if no
// key types it.
bool key_for_char(char c, uint16_t* code, bool* shift);
// A key by name ("esc", "enter", "f1", "up", "pgdn", "a", "1", "grey home", ...); false if unknown.
bool key_by_name(const std::string& name, uint16_t* code);

struct ScriptTimeout : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class ScriptBackend : public Backend {
 public:
  static constexpr uint32_t kTimeoutMs = 10000;
  static constexpr uint32_t kClickHoldMs = 50;  // press to release of click and key
  static constexpr uint32_t kStepMs = 100;      // what a person leaves after a stroke

  // Attaches itself unless told not to; the destructor attaches the headless default again.
  explicit ScriptBackend(bool attach_now = true);
  ~ScriptBackend() override;
  ScriptBackend(const ScriptBackend&) = delete;
  ScriptBackend& operator=(const ScriptBackend&) = delete;

  // ---- The timeline. Each call schedules at the cursor, then moves the cursor on. ----
  uint32_t cursor() const { return cursor_; }
  ScriptBackend& at(uint32_t ms);    // the cursor to an absolute machine time
  ScriptBackend& wait(uint32_t ms);  // the cursor on by ms
  ScriptBackend& move(int x, int y);
  ScriptBackend& press(int button = 0);  // 0 left, 1 right, 2 middle; at the pointer
  ScriptBackend& release(int button = 0);
  // move, press, release kClickHoldMs later, then kStepMs of rest
  ScriptBackend& click(int x, int y, int button = 0);
  // press at (x0, y0), move in steps of about 4 pixels, release at (x1, y1)
  ScriptBackend& drag(int x0, int y0, int x1, int y1, int button = 0);
  ScriptBackend& key_down(uint16_t set1_code);
  ScriptBackend& key_up(uint16_t set1_code);
  ScriptBackend& key(uint16_t set1_code);                          // a stroke, then kStepMs of rest
  ScriptBackend& key_with(uint16_t modifier, uint16_t set1_code);  // e.g. key::kLeftAlt, 0x20
  ScriptBackend& type(const std::string& text);                    // each character's strokes
  ScriptBackend& close_box();                                      // the window's close request
  ScriptBackend& wheel(
      int steps);  // wheel notches at the pointer (+ away from the user), then kStepMs
  // Runs fn when the machine reaches the cursor (before later input): checks during a run.
  template <typename Fn>
  ScriptBackend& call(Fn&& fn) {
    HeapExempt exempt;  // the kept copy is the script's, like the rest of its timeline
    return schedule_call(std::function<void()>(std::forward<Fn>(fn)));
  }

  // Raw scheduling at absolute times (the cursor does not move).
  void schedule_move(uint32_t t, int x, int y);
  void schedule_button(uint32_t t, int button, bool down);
  void schedule_key(uint32_t t, uint16_t set1_code, bool down);

  // ---- Progress ----
  bool finished() const { return next_ == events_.size(); }  // everything has been played
  uint32_t last_scheduled() const;
  // Advances machine time to t, playing what falls due, as a program waiting would.
  void run_until(uint32_t t);
  void set_timeout_handler(std::function<void()> handler) { on_timeout_ = std::move(handler); }
  void set_timeout(uint32_t ms_after_script) { timeout_ms_ = ms_after_script; }
  void set_wall_clock(int64_t local_ms_since_1970) { wall_base_ms_ = local_ms_since_1970; }

  // ---- Looking ----
  int pixel(int x, int y) const;  // the visible page (no cursor)
  int pixel(int x, int y, unsigned page) const;
  int presents() const { return presents_; }
  bool write_ppm(const std::string& path) const;  // the visible page through the palette
  bool text_mode_seen() const { return text_mode_; }
  const std::string& fatal_text() const { return fatal_; }
  // Every window title the program set, oldest first, and whether it asked for full screen.
  const std::vector<std::string>& titles() const { return titles_; }
  bool fullscreen_seen() const { return fullscreen_; }

  // ---- Backend ----
  uint32_t now_ms() override { return now_; }
  void poll_input() override;
  void wait_until(uint32_t deadline_ms) override;
  void present(const uint8_t* page, const uint8_t* palette, const uint8_t* cursor_pbm, int cursor_x,
               int cursor_y, uint8_t cursor_color, bool cursor_in_own_colors) override;
  void text_mode() override { text_mode_ = true; }
  void fatal_message(const char* title, const char* text) override;
  bool wall_clock_ms(int64_t* ms) override;
  void set_title(const char* title) override;
  void set_fullscreen(bool on) override { fullscreen_ = on; }

 private:
  struct Event {
    enum Kind { kMove, kButton, kKey, kClose, kCall, kWheel };
    uint32_t t = 0;
    uint64_t seq = 0;
    Kind kind = kMove;
    int x = 0, y = 0;
    int code = 0;  // key: set-1 code; button: 0..2; wheel: steps
    bool down = false;
    std::function<void()> fn;
  };
  static Event make(uint32_t t, Event::Kind kind) {
    Event e;
    e.t = t;
    e.kind = kind;
    return e;
  }
  void add(Event e);
  ScriptBackend& schedule_call(std::function<void()> fn);
  void check_timeout();

  std::vector<Event> events_;  // in time order, stable
  size_t next_ = 0;
  uint64_t seq_ = 0;
  uint32_t now_ = 0;
  uint32_t cursor_ = 0;
  int mouse_x_ = kWidth / 2, mouse_y_ = kHeight / 2;
  int presents_ = 0;
  bool text_mode_ = false;
  bool attached_ = false;
  bool timed_out_ = false;
  uint32_t timeout_ms_ = kTimeoutMs;
  int64_t wall_base_ms_ = 1735732800000LL;  // 2025-01-01 12:00:00
  std::string fatal_;
  std::vector<std::string> titles_;
  bool fullscreen_ = false;
  std::function<void()> on_timeout_;
};

}  // namespace machine
