/*
 * Sets up the scripted machine for widget tests and supplies their helpers. SetUp() brings up the
 * graphics mode, a made-up font, the mouse and the keyboard handler; a test then schedules input
 * on sb and calls run_loop(), which feeds mouse events to the widget until the script has played
 * out. The other functions fill, copy, compare and search pages, or build pictures that the
 * fixture owns and may lend to the global misc_pics.
 */
#include "gui_fixture.h"

#include "dos.h"
#include "genutil.h"
#include "gutil.h"
#include "keybrd.h"
#include "keybrda.h"
#include "xlib.h"

namespace {
const int kBarSlots[3] = {250, 251, 252};

// A fixed 6 x 7 font like the toolkit's small one: each glyph a box with a middle row that
// depends on the character, so different texts draw differently.
const uint8_t* test_font() {
  // Four header bytes, then 96 glyphs of 7 rows from character 32 on. Being static, the array
  // starts as zeros, which leaves the blank empty.
  static uint8_t font[4 + 96 * 7];
  font[0] = 32;
  font[2] = 7;
  font[3] = 6;
  for (int c = 0; c < 96; c++) {
    uint8_t* g = font + 4 + c * 7;
    if (c == 0) continue;  // the blank
    g[0] = g[6] = 0x1F;
    for (int r = 1; r < 6; r++) g[r] = 0x11;
    // For 'A', c is 33 and the row becomes 0x15; for 'B' it is 0x1B. Characters 16 apart look
    // alike.
    g[3] = static_cast<uint8_t>(0x11 | ((c * 5) & 0x0E));
  }
  return font;
}
}  // namespace

void GuiTest::SetUp() {
  x_set_mode(3, 360);
  x_set_doublebuffer(240);
  x_text_init();
  x_register_userfont(test_font());
  x_set_font(2);
  x_mouse_init();
  setvect(9, KeyBoard);
  ClearKeys();
  clear_press();
  clear_release();
}

void GuiTest::TearDown() {
  if (lent_) {
    // The pictures die with the fixture, so the global table must not keep pointers to them.
    for (int slot : kBarSlots) misc_pics.pics[slot] = nullptr;
    Up_Arrow_Index = Down_Arrow_Index = Middle_Index = -1;
  }
}

void GuiTest::run_loop(const std::function<void(int)>& pass, uint32_t settle_ms) {
  // Fixed before the loop starts, so input scheduled during a pass does not extend it.
  const uint32_t end = sb.last_scheduled() + settle_ms;
  while (sb.now_ms() < end) pass(x_get_mouse_event(0));
}

std::string page_diff(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
  if (got.size() != want.size()) return "sizes differ";
  int count = 0;
  std::string first;
  for (size_t i = 0; i < got.size(); i++) {
    if (got[i] == want[i]) continue;
    if (count++ == 0)
      first = "(" + std::to_string(i % 360) + ", " + std::to_string(i / 360) + ") is " +
              std::to_string(got[i]) + ", not " + std::to_string(want[i]);
  }
  return count ? first + "; " + std::to_string(count) + " pixels differ" : "";
}

void person_click(machine::ScriptBackend& sb, int x, int y) {
  sb.move(x, y).wait(100).press().wait(60).release().wait(100);
}

void GuiTest::fill_pattern() {
  for (unsigned offs : {VisiblePageOffs, HiddenPageOffs})
    for (int y = 0; y < 240; y++)
      for (int x = 0; x < 360; x++) x_put_pix(x, y, offs, (x * 7 + y * 13) % 251 + 3);
}

std::vector<uint8_t> GuiTest::page(unsigned offs) const {
  const uint8_t* p = machine::page_pixels(offs);
  return std::vector<uint8_t>(p, p + 360 * 240);
}

BOX GuiTest::find_color(int color, int x0, int y0, int x1, int y1) const {
  // Starts inside out, so that without a match left stays greater than right and empty() is true.
  BOX b{x1 + 1, y1 + 1, x0 - 1, y0 - 1};
  for (int y = y0; y <= y1; y++)
    for (int x = x0; x <= x1; x++)
      if (sb.pixel(x, y) == color) {
        b.left = std::min(b.left, x);
        b.right = std::max(b.right, x);
        b.top = std::min(b.top, y);
        b.bottom = std::max(b.bottom, y);
      }
  return b;
}

PIC_TYPE* GuiTest::make_pic(int w, int h, int color, int ring_color) {
  auto pic = std::make_unique<PIC_TYPE>();
  const int bw = w / 4;
  pic->width = static_cast<uint16_t>(w);
  pic->height = static_cast<uint16_t>(h);
  pic->data = create_ptr(static_cast<unsigned>(w * h + 3), static_cast<unsigned char*>(nullptr));
  pic->data[0] = static_cast<unsigned char>(bw);
  pic->data[1] = static_cast<unsigned char>(h);
  for (int r = 0; r < h; r++)
    for (int c = 0; c < w; c++) {
      const bool ring = r == 0 || c == 0 || r == h - 1 || c == w - 1;
      // Pixels are stored in four planes, one per column modulo 4. In an 8 x 8 picture, column 5
      // of row 1 goes to 2 + 16 + 2 + 1 = 21.
      pic->data[2 + (c & 3) * bw * h + r * bw + (c >> 2)] =
          static_cast<unsigned char>(ring ? ring_color : color);
    }
  // The vector holds pointers, so a picture handed out earlier stays where it is when the vector
  // grows.
  pics_.push_back(std::move(pic));
  return pics_.back().get();
}

void GuiTest::lend_bar_pics() {
  misc_pics.pics[kBarSlots[0]] = make_pic(8, 8, 40, 41);
  misc_pics.pics[kBarSlots[1]] = make_pic(8, 8, 42, 43);
  misc_pics.pics[kBarSlots[2]] = make_pic(8, 12, 44, 45);
  Up_Arrow_Index = kBarSlots[0];
  Down_Arrow_Index = kBarSlots[1];
  Middle_Index = kBarSlots[2];
  lent_ = true;
}
