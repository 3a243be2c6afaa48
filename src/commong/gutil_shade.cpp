// GUTIL shade table and graphic helpers: the darkening table the shaded blits read, the
// brightest colour of a palette, planar-to-linear conversion, the screen capture and a one-line
// text editor drawn straight on the screen.
#include <cstdio>
#include <cstring>

#include "dos.h"
#include "fileutil.h"
#include "genutil.h"
#include "gutil.h"
#include "keybrd.h"
#include "keybrda.h"
#include "line_edit.h"
#include "xlib.h"

namespace {

// Relative drop of one component from c to the candidate's cm: (c - cm) / c in single
// precision, or the plain difference where c is 0. Table of the VGA's 6-bit values, so that the
// quadratic search of row 1 does no division; other values are computed on the spot.
struct DropTable {
  float d[64][64];
  DropTable() {
    for (int c = 0; c < 64; ++c)
      for (int cm = 0; cm < 64; ++cm) d[c][cm] = drop_of(c, cm);
  }
  static float drop_of(int c, int cm) {
    return c == 0 ? static_cast<float>(c - cm) : static_cast<float>(c - cm) / static_cast<float>(c);
  }
  float operator()(int c, int cm) const { return (c < 64 && cm < 64) ? d[c][cm] : drop_of(c, cm); }
};

const DropTable& drops() {
  static const DropTable table;
  return table;
}

// The darker colour that keeps k's hue best: the lowest dev + 0.1 * avg, later colours winning
// ties; 0 when no colour is darker.
unsigned char darker_colour(const unsigned char* pal, int k) {
  const DropTable& d = drops();
  const int r = pal[3 * k], g = pal[3 * k + 1], b = pal[3 * k + 2];
  int best = 0;
  double best_score = 1000.0 + 0.1 * 1000.0;
  for (int m = 1; m < 256; ++m) {
    if (m == k) continue;
    const float dr = d(r, pal[3 * m]);
    const float dg = d(g, pal[3 * m + 1]);
    const float db = d(b, pal[3 * m + 2]);
    // The sum of three drops is exact in double; only darker candidates pay for the rest.
    const double sum = static_cast<double>(dr) + dg + db;
    if (!(sum > 0)) continue;
    const float avg = static_cast<float>(sum / 3.0);
    const double er = static_cast<double>(dr) - avg;
    const double eg = static_cast<double>(dg) - avg;
    const double eb = static_cast<double>(db) - avg;
    const float dev = static_cast<float>(er * er + eg * eg + eb * eb);
    const double score = static_cast<double>(dev) + 0.1 * static_cast<double>(avg);
    if (score <= best_score) {
      best = m;
      best_score = score;
    }
  }
  return static_cast<unsigned char>(best);
}

}  // namespace

void create_shadetable(const int num_levels, const unsigned char* pal, unsigned char* shd_table) {
  if (num_levels < 1 || !pal || !shd_table) return;
  for (int k = 0; k < 256; ++k) shd_table[k] = static_cast<unsigned char>(k);
  if (num_levels < 2) return;
  unsigned char* row1 = shd_table + 256;
  // Colour 0 keeps the entry the table had.
  for (int k = 1; k < 256; ++k) row1[k] = darker_colour(pal, k);
  for (int level = 2; level < num_levels; ++level) {
    const unsigned char* prev = shd_table + (level - 1) * 256;
    unsigned char* row = shd_table + level * 256;
    for (int k = 0; k < 256; ++k) row[k] = row1[prev[k]];
  }
}

int find_color(const char* pal) {
  int best = 255;
  int best_avg = 0;
  if (!pal) return best;
  for (int i = 0; i < 255; ++i) {
    const int avg =
        (static_cast<signed char>(pal[3 * i]) + static_cast<signed char>(pal[3 * i + 1]) +
         static_cast<signed char>(pal[3 * i + 2])) /
        3;
    if (avg > best_avg) {
      best_avg = avg;
      best = i;
    }
  }
  return best;
}

char* convert_pbm_to_lbm(char* pbm) {
  if (!pbm) return nullptr;
  const unsigned bw = static_cast<unsigned char>(pbm[0]);
  const unsigned bh = static_cast<unsigned char>(pbm[1]);
  char* block = create_ptr(bw * 4 * bh + 3, static_cast<char*>(nullptr));
  if (x_pbm_to_bm(reinterpret_cast<const uint8_t*>(pbm), reinterpret_cast<uint8_t*>(block)) != 0) {
    write_log_entry("Error Converting PBM to LBM, convert_pbm_to_lbm()");
    far_free(block);
    return pbm;
  }
  far_free(pbm);
  return block;
}

void save_screen(const char* filename) {
  constexpr unsigned kBw = 63;  // 252 pixels in columns of four
  constexpr unsigned kBh = 200;
  constexpr unsigned kData = 4 * kBw * kBh;
  auto* block = static_cast<unsigned char*>(far_malloc(64001));
  if (!block) bug("Could not allocate memory for pointer!", "save_screen() - *save (64000)");
  x_get_pbm(0, 0, kBw, kBh, VisiblePageOffs, block);
  // The old file is replaced only by a complete capture.
  if (FILE* f = open_replace(filename, "wb")) {
    const unsigned char header[2] = {kBw, kBh};
    if (std::fwrite(header, 1, 2, f) == 2 && std::fwrite(block + 2, 1, kData, f) == kData)
      close_replace(f);
    else
      abort_replace(f);
  }
  far_free(block);
}

boolean x_getstring(const int x, const int y, const int length, const int c, char* string) {
  constexpr int kBufChars = 101;
  // The buffer bounds both the limit and the initial text, so the copy back always fits.
  const int limit = length < 0 ? 0 : (length > kBufChars ? kBufChars : length);
  char buf[kBufChars + 1] = {};
  for (int i = 0; string && i < limit && string[i]; ++i) buf[i] = string[i];
  LINE_EDIT edit(buf, static_cast<size_t>(limit));
  const int task = add_task(blinking_cursor, 6);

  bool redraw = true, done = false, cancelled = false;
  boolean drawn_phase = cursor_visible;
  while (!done) {
    if (redraw || cursor_visible != drawn_phase) {
      drawn_phase = cursor_visible;
      edit.draw_boxed(x, y, length, c, drawn_phase);
      redraw = false;
    }
    switch (edit.keys()) {
      case LINE_ENTER: done = true; break;
      case LINE_ESC: done = cancelled = true; break;
      case LINE_ERASED:  // shown before the pause that paces a held Backspace
        edit.draw_boxed(x, y, length, c, drawn_phase);
        delay(100);
        break;
      case LINE_CHANGED: redraw = true; break;
      case LINE_NONE: break;
    }
  }
  if (task >= 0) delete_task(static_cast<unsigned>(task));
  ClearKeys();  // keys struck in the editor stay in it
  if (!cancelled && string) std::strcpy(string, buf);
  return cancelled ? FALSE : TRUE;
}
