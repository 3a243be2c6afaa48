// The editor's palette: a grey ramp, fifteen hue ramps, and among them the interface colours at
// the fixed indices the toolkit draws with.
#include <cmath>

#include "mkdata.h"

namespace {

struct Rgb {
  double r, g, b;
};

Rgb mix(Rgb a, Rgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

void set(Bytes& pal, int i, Rgb c) {
  auto clamp = [](double v) {
    const long n = std::lround(v);
    return static_cast<uint8_t>(n < 0 ? 0 : n > 63 ? 63 : n);
  };
  pal[3 * i] = clamp(c.r);
  pal[3 * i + 1] = clamp(c.g);
  pal[3 * i + 2] = clamp(c.b);
}

// A ramp of 16 from a pale tint through the full colour (at full_at of the way) to a deep shade,
// so that every colour has darker ones of the same hue for the shade table.
struct Ramp {
  Rgb pale, full, deep;
  double full_at = 0.4;
};

void ramp(Bytes& pal, int first, const Ramp& r) {
  const double full_at = r.full_at;
  for (int i = 0; i < 16; i++) {
    const double t = i / 15.0;
    set(pal, first + i,
        t <= full_at ? mix(r.pale, r.full, t / full_at)
                     : mix(r.full, r.deep, (t - full_at) / (1 - full_at)));
  }
}

}  // namespace

Bytes make_palette() {
  Bytes pal(768, 0);
  // 0 black (the canvas), 1 and 2 near-black (shadows, frames), 15 white (the cursor).
  for (int i = 0; i < 16; i++) set(pal, i, {63.0 * i / 15, 63.0 * i / 15, 63.0 * i / 15});

  const Ramp hues[] = {
      {{63, 52, 40}, {63, 36, 4}, {14, 6, 0}},       // 16 orange
      {{63, 63, 46}, {62, 54, 6}, {14, 11, 0}},      // 32 yellow; 33 highlighted menu text
      {{52, 63, 40}, {36, 56, 6}, {6, 12, 0}},       // 48 lime
      {{42, 63, 44}, {10, 48, 14}, {0, 10, 2}},      // 64 green
      {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},             // 80 the interface (below)
      {{44, 50, 63}, {10, 18, 56}, {1, 2, 12}},      // 96 blue; 105 106 107 heads, title, menu
      {{40, 63, 58}, {4, 46, 42}, {0, 9, 8}},        // 112 teal
      {{44, 58, 63}, {8, 38, 60}, {0, 6, 14}},       // 128 sky
      {{52, 46, 63}, {28, 12, 54}, {5, 1, 12}},      // 144 violet
      {{63, 44, 63}, {48, 8, 48}, {10, 0, 10}},      // 160 magenta
      {{63, 48, 54}, {58, 18, 34}, {12, 2, 6}},      // 176 rose
      {{63, 54, 44}, {44, 28, 14}, {10, 5, 2}},      // 192 brown
      {{58, 56, 52}, {36, 34, 30}, {6, 6, 5}},       // 208 stone
      {{63, 62, 56}, {54, 46, 26}, {12, 9, 4}},      // 224 sand; 224 button text, 226 title text
      {{63, 44, 42}, {50, 6, 5}, {10, 0, 0}, 0.25},  // 240 red; 244 error title bar
  };
  for (int k = 0; k < 15; k++)
    if (k != 4) ramp(pal, 16 + 16 * k, hues[k]);

  // The interface: a slate ramp from the text colour down to the darkest edge.
  const Rgb slate[16] = {
      {60, 60, 63},  // 80 text and marks
      {52, 56, 63},  // 81 hover frame
      {46, 50, 58},  // 82 list selection (black text on it)
      {40, 43, 50},  // 83 light bevel of windows and menus
      {36, 39, 46},  // 84
      {33, 36, 42},  // 85
      {30, 33, 39},  // 86 light bevel of buttons
      {24, 26, 32},  // 87 window and menu face
      {22, 24, 30},  // 88
      {20, 22, 27},  // 89 button face
      {18, 20, 25},  // 90
      {15, 17, 21},  // 91
      {12, 13, 17},  // 92 background, dark bevel
      {7, 8, 11},    // 93 darker edge
      {4, 5, 7},     // 94
      {2, 2, 4},     // 95
  };
  for (int i = 0; i < 16; i++) set(pal, 80 + i, slate[i]);
  return pal;
}
