// The interval timer's rate and the time it has counted.
#include "timer_clock.h"

#include "dos.h"
#include "genutil.h"

namespace {

struct TIMER_STATE {
  int64_t counts_before = 0;  // counted up to ticks_at
  long ticks_at = 0;
  uint32_t divisor = 65536;  // the rate since ticks_at
  unsigned resting = 0;
  bool playing = false;
};
TIMER_STATE timer;

uint32_t counts_a_tick(unsigned divisor) { return divisor == 0 ? 65536u : divisor & 0xFFFFu; }

void change_to(unsigned divisor) {
  const int64_t before = timer_counts();
  const long t0 = timer.ticks_at;
  change_timer(divisor);
  // Ticks the change delivered came at the old rate.
  const long t1 = bios_ticks();
  timer.counts_before = before + static_cast<int64_t>(t1 - t0) * timer.divisor;
  timer.ticks_at = t1;
  timer.divisor = counts_a_tick(divisor);
}

}  // namespace

int64_t timer_counts() {
  const long t = bios_ticks();
  if (t < timer.ticks_at) timer = TIMER_STATE{0, t, 65536, timer.resting, false};  // a new machine
  timer.counts_before += static_cast<int64_t>(t - timer.ticks_at) * timer.divisor;
  timer.ticks_at = t;
  return timer.counts_before;
}

void set_timer_divisor(unsigned divisor) {
  timer.playing = true;
  change_to(divisor);
}

void set_resting_divisor(unsigned divisor) {
  timer.resting = divisor;
  if (!timer.playing) change_to(divisor);
}

void timer_clock_reset() { timer = TIMER_STATE{0, bios_ticks(), 65536, 0, false}; }

void timer_rest() {
  timer.playing = false;
  change_to(timer.resting);
}
