// The scripted backend: a virtual clock, a timeline of input and calls, and page inspection.
#include "script_backend.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "xlib.h"

namespace machine {

// The default timeout handler throws, so the exception leaves through whatever wait the program
// was in. A handler set with set_timeout_handler may return instead, and the program then keeps
// running.
ScriptBackend::ScriptBackend(bool attach_now) {
  on_timeout_ = [] {
    throw ScriptTimeout("the program was still running after its script had ended");
  };
  if (attach_now) {
    attach(this);
    attached_ = true;
  }
}

// Detaches only while this backend is still the current one, so a backend attached later stays in
// place.
ScriptBackend::~ScriptBackend() {
  if (backend() == this) attach(nullptr);
}

// The search starts at next_, so an entry timed in the past becomes the next to play. Placed among
// the played entries, it would shift them and next_ would point at one already played.
void ScriptBackend::add(Event e) {
  HeapExempt exempt;  // the timeline grows as a test writes it; the program's heap does not
  e.seq = seq_++;
  // Stable: an entry goes after every entry of the same time.
  auto pos = std::upper_bound(events_.begin() + static_cast<long>(next_), events_.end(), e,
                              [](const Event& a, const Event& b) { return a.t < b.t; });
  events_.insert(pos, std::move(e));
}

// The cursor may also go back, since add sorts by time and not by order of calls.
ScriptBackend& ScriptBackend::at(uint32_t ms) {
  cursor_ = ms;
  return *this;
}

ScriptBackend& ScriptBackend::wait(uint32_t ms) {
  cursor_ += ms;
  return *this;
}

void ScriptBackend::schedule_move(uint32_t t, int x, int y) {
  mouse_x_ = x;
  mouse_y_ = y;
  Event e = make(t, Event::kMove);
  e.x = x;
  e.y = y;
  add(std::move(e));
}

// The button takes the position of the move scheduled last in call order, whatever the times of
// the two.
void ScriptBackend::schedule_button(uint32_t t, int button, bool down) {
  Event e = make(t, Event::kButton);
  e.x = mouse_x_;
  e.y = mouse_y_;
  e.code = button;
  e.down = down;
  add(std::move(e));
}

void ScriptBackend::schedule_key(uint32_t t, uint16_t set1_code, bool down) {
  Event e = make(t, Event::kKey);
  e.code = set1_code;
  e.down = down;
  add(std::move(e));
}

ScriptBackend& ScriptBackend::move(int x, int y) {
  schedule_move(cursor_, x, y);
  return *this;
}

ScriptBackend& ScriptBackend::press(int button) {
  schedule_button(cursor_, button, true);
  return *this;
}

ScriptBackend& ScriptBackend::release(int button) {
  schedule_button(cursor_, button, false);
  return *this;
}

// From cursor 0: move at 0, press at 10, release at 60, and the cursor ends at 160.
ScriptBackend& ScriptBackend::click(int x, int y, int button) {
  move(x, y);
  wait(10).press(button);
  wait(kClickHoldMs).release(button);
  return wait(kStepMs);
}

ScriptBackend& ScriptBackend::drag(int x0, int y0, int x1, int y1, int button) {
  move(x0, y0);
  wait(10).press(button);
  // The longer axis sets the step count: from (0, 0) to (40, 8) gives 10 moves, 20 ms apart. The
  // minimum of 1 keeps the division below valid for a drag that goes nowhere, and the last step
  // lands exactly on (x1, y1).
  const int steps = std::max({1, std::abs(x1 - x0) / 4, std::abs(y1 - y0) / 4});
  for (int i = 1; i <= steps; ++i) {
    wait(20).move(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
  }
  wait(kClickHoldMs).release(button);
  return wait(kStepMs);
}

ScriptBackend& ScriptBackend::key_down(uint16_t code) {
  schedule_key(cursor_, code, true);
  return *this;
}

ScriptBackend& ScriptBackend::key_up(uint16_t code) {
  schedule_key(cursor_, code, false);
  return *this;
}

ScriptBackend& ScriptBackend::key(uint16_t code) {
  key_down(code);
  wait(kClickHoldMs).key_up(code);
  return wait(kStepMs);
}

ScriptBackend& ScriptBackend::key_with(uint16_t modifier, uint16_t code) {
  key_down(modifier);
  wait(20).key_down(code);
  wait(kClickHoldMs).key_up(code);
  wait(20).key_up(modifier);
  return wait(kStepMs);
}

ScriptBackend& ScriptBackend::type(const std::string& text) {
  for (char c : text) {
    uint16_t code = 0;
    bool shift = false;
    // A character without a key is skipped and takes no time.
    if (!key_for_char(c, &code, &shift)) continue;
    // Shift encloses the stroke: for a shifted key from 0, Shift goes down at 0, the key is down
    // from 10 to 40, Shift goes up at 50 and the cursor ends at 90.
    if (shift) key_down(key::kLeftShift).wait(10);
    key_down(code);
    wait(30).key_up(code);
    if (shift) wait(10).key_up(key::kLeftShift);
    wait(40);
  }
  return *this;
}

ScriptBackend& ScriptBackend::close_box() {
  add(make(cursor_, Event::kClose));
  return wait(kStepMs);
}

ScriptBackend& ScriptBackend::wheel(int steps) {
  Event e = make(cursor_, Event::kWheel);
  e.code = steps;
  add(std::move(e));
  return wait(kStepMs);
}

// The cursor stays put, so input scheduled next at the same time plays after fn.
ScriptBackend& ScriptBackend::schedule_call(std::function<void()> fn) {
  Event e = make(cursor_, Event::kCall);
  e.fn = std::move(fn);
  add(std::move(e));
  return *this;
}

// Played entries stay in events_ and still count here. The cursor counts too, so a closing wait
// puts off the timeout.
uint32_t ScriptBackend::last_scheduled() const {
  const uint32_t last_event = events_.empty() ? 0 : events_.back().t;
  return std::max(last_event, cursor_);
}

void ScriptBackend::poll_input() {
  // The signed difference also takes overdue entries: t 100 at time 130 gives -30.
  while (next_ < events_.size() && static_cast<int32_t>(events_[next_].t - now_) <= 0) {
    // Taken out first: a call may schedule more.
    Event e = std::move(events_[next_]);
    // Advancing before the dispatch keeps a call that polls again, or throws, from playing its own
    // entry twice.
    ++next_;
    switch (e.kind) {
      case Event::kMove: feed_mouse_move(e.x, e.y); break;
      case Event::kButton: feed_mouse_button(e.code, e.down, e.x, e.y); break;
      case Event::kKey: feed_key(static_cast<uint16_t>(e.code), e.down); break;
      case Event::kClose: feed_close_request(); break;
      case Event::kCall:
        if (e.fn) e.fn();
        break;
      case Event::kWheel: feed_mouse_wheel(e.code); break;
    }
  }
}

void ScriptBackend::check_timeout() {
  if (timed_out_ || !finished()) return;
  // Measured from the end of the script, not as one sum with the timeout: with a long timeout the
  // sum would wrap while the clock is still short of the script's last entry.
  const int32_t past_end = static_cast<int32_t>(now_ - last_scheduled());
  if (past_end <= 0 || static_cast<uint32_t>(past_end) <= timeout_ms_) return;
  // Set before the handler runs, because the handler may throw; it is called at most once.
  timed_out_ = true;
  if (on_timeout_) on_timeout_();
}

// Stops at the next entry if that comes before the deadline, so callers loop and poll in between:
// at time 50, with an entry at 110 and a deadline of 500, the clock goes to 110. An overdue entry
// never turns the clock back.
void ScriptBackend::wait_until(uint32_t deadline_ms) {
  uint32_t t = deadline_ms;
  if (next_ < events_.size() && static_cast<int32_t>(events_[next_].t - t) < 0)
    t = events_[next_].t;
  if (static_cast<int32_t>(t - now_) > 0) now_ = t;
  check_timeout();
}

void ScriptBackend::run_until(uint32_t t) {
  while (static_cast<int32_t>(t - now_) > 0) {
    pump();
    wait_until(t);
  }
  // Plays the entries due exactly at t, which the loop leaves once the clock gets there.
  pump();
}

void ScriptBackend::present(const uint8_t*, const uint8_t*, const uint8_t*, int, int, uint8_t,
                            bool) {
  ++presents_;
}

void ScriptBackend::fatal_message(const char* title, const char* text) {
  HeapExempt exempt;
  fatal_ = std::string(title) + ": " + text;
}

void ScriptBackend::set_title(const char* title) {
  HeapExempt exempt;
  titles_.emplace_back(title);
}

// Moves only with the virtual clock, so dates and times repeat from run to run.
bool ScriptBackend::wall_clock_ms(int64_t* ms) {
  *ms = wall_base_ms_ + now_;
  return true;
}

int ScriptBackend::pixel(int x, int y) const { return pixel(x, y, VisiblePageOffs); }

// Returns the palette index, or -1 outside the page.
int ScriptBackend::pixel(int x, int y, unsigned page) const {
  if (x < 0 || x >= kWidth || y < 0 || y >= kHeight) return -1;
  return page_pixels(page)[y * kWidth + x];
}

bool ScriptBackend::write_ppm(const std::string& path) const {
  HeapExempt exempt;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", kWidth, kHeight);
  const uint8_t* page = visible_page();
  const uint8_t* pal = palette();
  std::vector<uint8_t> row(kWidth * 3);
  bool ok = true;
  for (int y = 0; y < kHeight && ok; ++y) {
    for (int x = 0; x < kWidth; ++x)
      for (int k = 0; k < 3; ++k)
        row[x * 3 + k] = static_cast<uint8_t>(pal[page[y * kWidth + x] * 3 + k] * 255 / 63);
    ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
  }
  // fclose comes first so that the file is closed even after a failed write; its result also
  // counts, as buffered bytes may fail only then.
  return std::fclose(f) == 0 && ok;
}

}  // namespace machine
