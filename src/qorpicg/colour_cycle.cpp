// The colour-cycling preview: a range of entries moves round in the displayed palette only, at
// the rate the timer counts, while the palette the editor holds, saves and undoes stays as it is.
#include "colour_cycle.h"

#include <cstdio>
#include <cstring>

#include "gutil.h"
#include "palette_marks.h"
#include "pic.h"
#include "qorpicg.h"
#include "timer_clock.h"
#include "tools.h"
#include "xlib.h"

COLOUR_CYCLE colour_cycle;

namespace {

// Where the toolkit and the editor's screen draw with fixed entries: the canvas and the window
// outlines (0), shadows and edges (1, 2), the default cursor (15), the highlighted menu entry
// (33), the interface ramp of frames, faces, texts and marks (80 to 95), the heads, title bars and
// menu highlight (105 to 107), the buttons' and titles' texts (224, 226) and the error window's
// border (244).
const uint8_t FIXED_UI[] = {0,  1,  2,  15, 33, 80, 81, 82,  83,  84,  85,  86,  87, 88,
                            89, 90, 91, 92, 93, 94, 95, 105, 106, 107, 224, 226, 244};

constexpr int64_t NOTE_COUNTS = 3 * TIMER_INPUT_HZ;  // a note stays three seconds

struct CYCLE_RUN {
  bool running = false;
  int first = 0, last = 0;
  int64_t period = 1;  // timer counts a step
  int64_t start = 0;
  bool keep[256] = {};
};
CYCLE_RUN run;
const uint8_t* source = nullptr;  // null: pal

char note[64] = "";
int64_t note_until = 0;

const uint8_t* source_palette() { return source != nullptr ? source : pal; }

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// The display's range as it should be now; loads only the entries that differ from it.
void show_step(long step) {
  const uint8_t* src = source_palette();
  if (src == nullptr) return;
  const int n = run.last - run.first + 1;
  uint8_t want[768], have[768];
  cycle_range(src, run.first, run.last, step, run.keep, want);
  x_get_pal_raw(have, n, run.first);
  for (int i = 0; i < n;) {
    if (std::memcmp(want + 3 * i, have + 3 * i, 3) == 0) {
      ++i;
      continue;
    }
    int j = i + 1;
    while (j < n && std::memcmp(want + 3 * j, have + 3 * j, 3) != 0) ++j;
    x_put_pal_raw(want + 3 * i, j - i, run.first + i);
    i = j;
  }
}

void stop_run() {
  if (!run.running) return;
  show_step(0);  // the range exactly as the palette holds it
  run.running = false;
  set_resting_divisor(0);
}

// Entries of the range that move: those not kept.
int moving_entries(int first, int last, const bool* keep) {
  int n = 0;
  for (int e = first; e <= last; ++e) n += keep[e] ? 0 : 1;
  return n;
}

void show_note(const char* format, int a = 0, int b = 0, int c = 0) {
  std::snprintf(note, sizeof note, format, a, b, c);
  note_until = timer_counts() + NOTE_COUNTS;
  show_prompt_line(note);
}

}  // namespace

void cycle_range(const uint8_t* src, int first, int last, long step, const bool* keep,
                 uint8_t* out) {
  const int n = last - first + 1;
  if (n <= 0) return;
  const int k = static_cast<int>(step % n);
  for (int i = 0; i < n; ++i) {
    const int e = first + i;
    const int from = keep != nullptr && keep[e] ? e : first + (i - k + n) % n;
    std::memcpy(out + 3 * i, src + 3 * from, 3);
  }
}

void ui_colours(bool out[256]) {
  std::memset(out, 0, 256 * sizeof out[0]);
  for (uint8_t e : FIXED_UI) out[e] = true;
  out[MouseColor] = true;
  // The tile pictures of the resource table, the cursor among them, in their own colours.
  for (int i = 0; i < MAX_MISC_PICS; ++i)
    for (const PIC_TYPE* p : {misc_pics.pics[i], misc_pics.save[i]}) {
      if (p == nullptr || p->data == nullptr) continue;
      const long n = 4L * p->data[0] * p->data[1];
      for (long j = 0; j < n; ++j) out[p->data[2 + j]] = true;
    }
}

void colour_cycle_changed() {
  COLOUR_CYCLE& c = colour_cycle;
  c.first = clamp(c.first, 0, 255);
  c.last = clamp(c.last, 0, 255);
  if (c.last < c.first) {
    const int t = c.first;
    c.first = c.last;
    c.last = t;
  }
  c.steps_per_second = clamp(c.steps_per_second, CYCLE_RATE_MIN, CYCLE_RATE_MAX);
  stop_run();
  if (!c.on) return;
  bool keep[256];
  ui_colours(keep);
  if (moving_entries(c.first, c.last, keep) == 0 || c.last == c.first) return;  // nothing moves
  run.first = c.first;
  run.last = c.last;
  std::memcpy(run.keep, keep, sizeof keep);
  run.period = (TIMER_INPUT_HZ + c.steps_per_second / 2) / c.steps_per_second;
  // Faster than the standard tick the timer runs at the rate itself; either way it starts its
  // tick now, so that every step falls within one tick after its time.
  set_resting_divisor(run.period <= 0xFFFF ? static_cast<unsigned>(run.period) : 0);
  run.start = timer_counts();
  run.running = true;
}

void colour_cycle_turn() {
  if (!run.running) return;
  const int64_t now = timer_counts();
  if (now < run.start) run.start = now;
  show_step(static_cast<long>((now - run.start) / run.period % (run.last - run.first + 1)));
}

void colour_cycle_source(const uint8_t* palette) {
  source = palette;
  colour_cycle_turn();
}

void colour_cycle_editor_turn() {
  colour_cycle_turn();
  if (note[0] != '\0' && timer_counts() >= note_until) {
    note[0] = '\0';
    show_prompt_line(nullptr);
  }
}

void button_colour_cycle() {
  COLOUR_CYCLE& c = colour_cycle;
  // A range the palette window set stays; otherwise the group of the drawing colour of now.
  static int key_first = 0, key_last = 0;
  const bool none = (c.first == 0 && c.last == 0) || (c.first == key_first && c.last == key_last);
  if (!c.on && none) {
    c.first = key_first = color & ~15;
    c.last = key_last = c.first + 15;
  }
  c.on = c.on ? FALSE : TRUE;
  colour_cycle_changed();
  if (!c.on) {
    show_note("Cycling off");
    return;
  }
  bool keep[256];
  ui_colours(keep);
  const int kept = (c.last - c.first + 1) - moving_entries(c.first, c.last, keep);
  if (!run.running)
    show_note("No change in %d-%d", c.first, c.last);
  else if (kept > 0)
    show_note("Cycling %d-%d, %d kept", c.first, c.last, kept);
  else
    show_note("Cycling %d-%d at %d/s", c.first, c.last, c.steps_per_second);
}

const char* colour_cycle_note() { return note[0] != '\0' ? note : nullptr; }
