// The machine: attaching a backend, taking its input, and the pump that hands input, timer ticks
// and presents to the program whenever it polls.
#include "machine.h"

#include <cstring>

#include "machine_state.h"
#include "xlib.h"

namespace machine {
namespace detail {
namespace {

// Used until a backend is attached: no input, a virtual clock that a wait moves on at once.
class NullBackend final : public Backend {
 public:
  uint32_t now_ms() override { return t_; }
  void poll_input() override {}
  void wait_until(uint32_t deadline_ms) override {
    if (static_cast<int32_t>(deadline_ms - t_) > 0) t_ = deadline_ms;
  }
  void present(const uint8_t*, const uint8_t*, const uint8_t*, int, int, uint8_t, bool) override {}

 private:
  uint32_t t_ = 0;
};

NullBackend& null_backend() {
  static NullBackend b;
  return b;
}

bool before(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }

void push_input(const Input& e) {
  State& s = st();
  if (s.in_count == kInputQueue) return;  // a host flooding us loses its newest input
  s.in[(s.in_head + s.in_count) % kInputQueue] = e;
  ++s.in_count;
}

bool is_release(const Input& e) {
  return (e.kind == Input::kKey || e.kind == Input::kButton) && !e.down;
}

uint32_t release_due(const Input& e) {
  const State& s = st();
  const uint32_t pressed = e.kind == Input::kKey ? s.press_ms[e.index] : s.button_press_ms[e.index];
  return pressed + kMinHoldMs;
}

// Hands queued input to the program in order. A release is held back until its key or button has
// been down for kMinHoldMs, so that a stroke the host reports all at once is still seen as down.
bool deliver_input() {
  State& s = st();
  bool any = false;
  while (s.in_count > 0 && s.disabled == 0) {
    const Input e = s.in[s.in_head];
    if (is_release(e) && before(now(), release_due(e))) break;

    s.in_head = (s.in_head + 1) % kInputQueue;
    --s.in_count;
    apply_input(e);
    any = true;
  }
  return any;
}

void call_isr(int vector) {
  State& s = st();
  const isr_t isr = s.vectors[vector];
  if (isr == nullptr || s.in_isr) return;
  struct InIsr {
    State& s;
    ~InIsr() { s.in_isr = false; }
  } guard{s};
  s.in_isr = true;
  isr();
}

constexpr uint64_t kCountsPer100Ms = 119318;  // hundredths of 1193180 Hz counts per millisecond

bool deliver_ticks() {
  State& s = st();
  const uint32_t t = now();
  const uint32_t elapsed = t - s.last_time_ms;
  if (before(t, s.last_time_ms)) return false;
  s.last_time_ms = t;
  s.pit_acc += static_cast<uint64_t>(elapsed) * kCountsPer100Ms;
  const uint64_t per_tick = static_cast<uint64_t>(s.divisor) * 100;
  bool any = false;
  int called = 0;
  while (s.pit_acc >= per_tick) {
    s.pit_acc -= per_tick;
    ++s.ticks;
    any = true;
    // After a long stall the clock catches up in full, but the handler runs a bounded number of
    // times: it cannot tell the difference.
    if (s.disabled == 0 && called++ < 64) call_isr(0x1C);
  }
  return any;
}

bool cursor_showing() {
  const State& s = st();
  return MouseInstalled != 0 && !s.cursor_hidden && !s.mouse_removed && MouseDefPtr != nullptr &&
         s.text_mode == 0;
}

void present_if_due() {
  State& s = st();
  if (s.text_mode != 0 || !s.visible_dirty) return;
  const uint32_t t = now();
  if (s.presented_once && before(t, s.last_present_ms + kPresentIntervalMs)) return;
  s.visible_dirty = false;
  s.presented_once = true;
  s.last_present_ms = t;
  const bool cursor = cursor_showing();
  s.shown_x = MouseX;
  s.shown_y = MouseY;
  s.backend->present(page_ptr(VisiblePageOffs), s.pal, cursor ? MouseDefPtr : nullptr, MouseX,
                     MouseY, MouseColor, MouseDefPtr != PBMMouseDef);
}

uint32_t next_deadline() {
  const State& s = st();
  uint32_t d = next_tick_ms();
  if (s.visible_dirty && s.text_mode == 0) {
    const uint32_t p = s.presented_once ? s.last_present_ms + kPresentIntervalMs : now();
    if (before(p, d)) d = p;
  }
  if (s.in_count > 0) {
    const Input& e = s.in[s.in_head];
    const uint32_t r = is_release(e) ? release_due(e) : now();
    if (before(r, d)) d = r;
  }
  return d;
}

void run_close_handler() {
  State& s = st();
  static bool running = false;
  if (!s.close_pending || running) return;
  s.close_pending = false;
  if (s.close_handler == nullptr) {
    s.close_flag = true;
    return;
  }
  struct Running {
    ~Running() { running = false; }
  } guard;
  running = true;
  s.close_handler();
  s.close_pending = false;  // requests made while the handler ran were answered by it
}

// One pump; sleeping is allowed when the caller is a polling loop, not a delay with its own clock.
// Clears the pump's flag however the pump is left: a scripted backend's timeout throws.
struct InPump {
  State& s;
  explicit InPump(State& state) : s(state) { s.in_pump = true; }
  ~InPump() { s.in_pump = false; }
  InPump(const InPump&) = delete;
  InPump& operator=(const InPump&) = delete;
};

enum Delivered { kNothing, kTicks, kInput };

// Hands over what is due and says what it was.
Delivered deliver(State& s) {
  InPump guard(s);
  s.backend->poll_input();
  const bool input = deliver_input();
  const bool ticks = deliver_ticks();
  present_if_due();
  if (input || s.close_pending) return kInput;
  return ticks ? kTicks : kNothing;
}

void idle(State& s, bool idle_hint) {
  const bool drew = s.writes != s.writes_at_last_pump;
  s.writes_at_last_pump = s.writes;
  s.busy_run = s.busy_run || drew;
  const int quiet_needed = s.settling ? kSettlePumps : s.ticked ? kTickPumps : kIdlePumps;
  if (!idle_hint && ++s.quiet_pumps < quiet_needed) return;
  // A loop that redraws on every pass only yields a millisecond; one that does nothing can sleep
  // until something can change: input, a tick, a due present or a held release.
  const uint32_t until = s.busy_run ? now() + 1 : next_deadline();
  s.quiet_pumps = 0;
  s.busy_run = false;
  s.settling = false;
  s.ticked = false;
  InPump guard(s);
  s.backend->wait_until(until);
}

void pump_once(bool idle_hint, bool may_sleep) {
  State& s = st();
  if (s.in_pump) return;
  const Delivered d = deliver(s);
  if (d != kNothing) {
    s.quiet_pumps = 0;
    s.busy_run = false;
    s.writes_at_last_pump = s.writes;
    if (d == kInput) s.settling = true;
    if (d == kTicks) s.ticked = true;
  } else if (may_sleep) {
    idle(s, idle_hint);
  }
  run_close_handler();
  run_emergency();
}

}  // namespace

State the_state;
bool state_ready = false;

void init_state() {
  state_ready = true;
  attach(nullptr);
}

uint32_t now() { return st().backend->now_ms(); }

uint32_t next_tick_ms() {
  const State& s = st();
  const uint64_t per_tick = static_cast<uint64_t>(s.divisor) * 100;
  const uint64_t left = per_tick > s.pit_acc ? per_tick - s.pit_acc : 0;
  return s.last_time_ms + static_cast<uint32_t>((left + kCountsPer100Ms - 1) / kCountsPer100Ms);
}

void mark_visible_changed() { st().visible_dirty = true; }

void pump_no_sleep() { pump_once(false, false); }

uint32_t wait_deadline() { return next_deadline(); }

void apply_input(const Input& e) {
  State& s = st();
  switch (e.kind) {
    case Input::kKey:
      if (take_host_key(e)) break;
      if (e.down) s.press_ms[e.index] = now();
      for (int i = 0; i < e.count; ++i) {
        s.port60 = e.bytes[i];
        call_isr(9);
      }
      break;
    case Input::kMove: mouse_moved(e.x, e.y); break;
    case Input::kButton:
      if (e.down) s.button_press_ms[e.index] = now();
      mouse_button(e.index, e.down, e.x, e.y);
      break;
    case Input::kClose: s.close_pending = true; break;
    case Input::kWheel: mouse_wheel(e.x); break;
  }
}

}  // namespace detail

using namespace detail;

void attach(Backend* b) {
  State& s = the_state;
  state_ready = true;
  std::memset(static_cast<void*>(&s), 0, sizeof s);
  s.backend = b != nullptr ? b : &null_backend();
  s.divisor = 65536;
  s.last_time_ms = s.backend->now_ms();
  reset_dos();
  reset_video();
  reset_mouse();
  reset_text();
  reset_host();
}

Backend* backend() { return st().backend; }

Input key_input(uint16_t set1_code, bool down) {
  const bool prefixed = set1_code > 0xFF;
  const uint8_t code = static_cast<uint8_t>(set1_code & 0x7F);
  Input e{};
  e.kind = Input::kKey;
  e.down = down;
  e.index = static_cast<uint8_t>(code | (prefixed ? 0x80 : 0));
  if (prefixed) e.bytes[e.count++] = 0xE0;
  e.bytes[e.count++] = static_cast<uint8_t>(code | (down ? 0 : 0x80));
  return e;
}

void feed(const Input& e) {
  switch (e.kind) {
    case Input::kKey:
      if (e.count < 1 || e.count > 2) return;
      break;
    case Input::kButton:
      if (e.index > 2) return;
      break;
    case Input::kWheel:
      if (e.x == 0) return;
      break;
    case Input::kMove:
    case Input::kClose: break;
    default: return;
  }
  push_input(e);
}

// Raw bytes as a test or a keyboard log gives them: a prefix waits for the byte of its key.
void feed_scancode(uint8_t byte) {
  State& s = st();
  if (byte >= 0xE0) {
    s.prefix_pending = true;
    return;
  }
  const uint16_t code = static_cast<uint16_t>((s.prefix_pending ? 0xE000 : 0) | (byte & 0x7F));
  s.prefix_pending = false;
  feed(key_input(code, (byte & 0x80) == 0));
}

void feed_key(uint16_t set1_code, bool down) { feed(key_input(set1_code, down)); }

void feed_mouse_move(int x, int y) {
  Input e{};
  e.kind = Input::kMove;
  e.x = x;
  e.y = y;
  feed(e);
}

void feed_mouse_button(int button, bool down, int x, int y) {
  if (button < 0 || button > 2) return;
  Input e{};
  e.kind = Input::kButton;
  e.index = static_cast<uint8_t>(button);
  e.down = down;
  e.x = x;
  e.y = y;
  feed(e);
}

void feed_mouse_wheel(int steps) {
  Input e{};
  e.kind = Input::kWheel;
  e.x = steps;
  feed(e);
}

void feed_close_request() {
  Input e{};
  e.kind = Input::kClose;
  feed(e);
}

void set_close_handler(void (*handler)()) { st().close_handler = handler; }
CLOSE_HANDLER close_handler() { return st().close_handler; }

bool close_requested() {
  State& s = st();
  const bool r = s.close_flag;
  s.close_flag = false;
  return r;
}

void pump(bool idle_hint) { pump_once(idle_hint, true); }

bool input_pending() { return st().in_count > 0; }

const uint8_t* page_pixels(unsigned page_offset) { return page_ptr(page_offset); }
const uint8_t* visible_page() { return page_ptr(VisiblePageOffs); }
const uint8_t* palette() { return st().pal; }
int last_exit_text_mode() { return st().text_mode; }
long tick_count() { return st().ticks; }

bool cursor_visible() { return cursor_showing(); }

}  // namespace machine
