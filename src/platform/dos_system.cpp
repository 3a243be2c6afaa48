// DOS and BIOS services of the stand-in PC: interrupt vectors, I/O ports, the timer, delays, the
// date and time, and the default handlers that the BIOS would have installed.
#include <sys/time.h>

#include <ctime>

#include "dos.h"
#include "machine_state.h"

using namespace machine::detail;

namespace {

// The BIOS keyboard handler: keeps typed characters for con_getch while no program handler is
// installed on vector 9.
void bios_keyboard() {
  State& s = st();
  static const char lower[] =
      "\0\0331234567890-=\b\tqwertyuiop[]\r\0asdfghjkl;'`\0\\zxcvbnm,./\0*\0 ";
  static const char upper[] =
      "\0\033!@#$%^&*()_+\b\tQWERTYUIOP{}\r\0ASDFGHJKL:\"~\0|ZXCVBNM<>?\0*\0 ";
  const uint8_t b = s.port60;
  const uint8_t code = b & 0x7F;
  if (code == 0x2A || code == 0x36) {
    s.bios_shift = (b & 0x80) == 0;
    return;
  }
  if ((b & 0x80) != 0 || code >= sizeof lower - 1) return;
  const char c = s.bios_shift ? upper[code] : lower[code];
  if (c == 0 || s.bios_count == static_cast<int>(sizeof s.bios_buf)) return;
  s.bios_buf[(s.bios_head + s.bios_count) % sizeof s.bios_buf] = static_cast<uint8_t>(c);
  ++s.bios_count;
}

void bios_user_tick() {}

}  // namespace

namespace machine {
namespace detail {

void reset_dos() {
  State& s = st();
  for (isr_t& v : s.vectors) v = nullptr;
  s.vectors[9] = bios_keyboard;
  s.vectors[0x1C] = bios_user_tick;
}

int bios_getkey() {
  State& s = st();
  if (s.bios_count == 0) return -1;
  const int c = s.bios_buf[s.bios_head];
  s.bios_head = (s.bios_head + 1) % static_cast<int>(sizeof s.bios_buf);
  --s.bios_count;
  return c;
}

}  // namespace detail
}  // namespace machine

isr_t getvect(int vector) { return st().vectors[vector & 0xFF]; }

void setvect(int vector, isr_t handler) { st().vectors[vector & 0xFF] = handler; }

uint8_t inportb(unsigned port) {
  State& s = st();
  switch (port) {
    case 0x60: return s.port60;
    case 0x3DA: {  // input status: let retrace waits see the retrace come and go
      static uint8_t phase = 0;
      phase ^= 0x09;
      return phase;
    }
    default: return 0;
  }
}

void outportb(unsigned port, uint8_t value) {
  State& s = st();
  switch (port) {
    case 0x43:  // channel 0, low byte then high byte: the tick's divisor follows on port 0x40
      if ((value >> 6) == 0 && ((value >> 4) & 3) == 3) s.pit_latch = 1;
      break;
    case 0x40:
      if (s.pit_latch == 1) {
        s.pit_low = value;
        s.pit_latch = 2;
      } else if (s.pit_latch == 2) {
        pump_no_sleep();
        const uint32_t d = s.pit_low | (static_cast<uint32_t>(value) << 8);
        s.divisor = d == 0 ? 65536 : d;
        s.pit_acc = 0;
        s.pit_latch = 1;
      }
      break;
    default:  // the interrupt controller's acknowledge and everything else need no answer
      break;
  }
}

void disable() { ++st().disabled; }

void enable() {
  State& s = st();
  if (s.disabled > 0) --s.disabled;
}

void delay(unsigned milliseconds) {
  State& s = st();
  const uint32_t deadline = now() + milliseconds;
  pump_no_sleep();
  while (static_cast<int32_t>(deadline - now()) > 0) {
    uint32_t until = wait_deadline();
    if (static_cast<int32_t>(until - deadline) > 0) until = deadline;
    s.backend->wait_until(until);
    pump_no_sleep();
  }
}

void dos_poll() { machine::pump(); }

void dos_idle() { machine::pump(true); }

long bios_ticks() {
  machine::pump();
  return st().ticks;
}

namespace {

// Wall clock in milliseconds since 1970, as local time.
int64_t wall_ms() {
  int64_t t = 0;
  if (st().backend->wall_clock_ms(&t)) return t;
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  std::tm lt;
  const time_t secs = tv.tv_sec;
  localtime_r(&secs, &lt);
  return (static_cast<int64_t>(tv.tv_sec) + lt.tm_gmtoff) * 1000 + tv.tv_usec / 1000;
}

std::tm broken_down(int64_t ms) {
  const time_t secs = static_cast<time_t>(ms / 1000);
  std::tm t;
  gmtime_r(&secs, &t);
  return t;
}

}  // namespace

void dos_gettime(dos_time_t* t) {
  if (t == nullptr) return;
  const int64_t ms = wall_ms();
  const std::tm b = broken_down(ms);
  t->hour = static_cast<uint8_t>(b.tm_hour);
  t->minute = static_cast<uint8_t>(b.tm_min);
  t->second = static_cast<uint8_t>(b.tm_sec);
  t->hsecond = static_cast<uint8_t>(ms % 1000 / 10);
}

void dos_getdate(dos_date_t* d) {
  if (d == nullptr) return;
  const std::tm b = broken_down(wall_ms());
  d->year = b.tm_year + 1900;
  d->month = static_cast<uint8_t>(b.tm_mon + 1);
  d->day = static_cast<uint8_t>(b.tm_mday);
}

long dos_time_seconds() { return static_cast<long>(wall_ms() / 1000); }
