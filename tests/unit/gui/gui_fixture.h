// Shared set-up of the widget tests: a fresh scripted machine in the 360 x 240 mode with the
// keyboard handler installed, a loop that plays the timeline as the editor's main loop would,
// and small helpers for pages and tile pictures.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pic.h"
#include "script_backend.h"

struct BOX {
  int left, top, right, bottom;  // inclusive; left > right when nothing was found
  bool empty() const { return left > right; }
};

// A person's click on a widget: the pointer arrives, rests, presses and lets go.
void person_click(machine::ScriptBackend& sb, int x, int y);

// "" when two pages are equal, else where they first differ and in how many pixels.
std::string page_diff(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want);

class GuiTest : public ::testing::Test {
 protected:
  machine::ScriptBackend sb;

  void SetUp() override;
  void TearDown() override;

  // Polls the left button once per pass and hands the event to pass(), as a caller's loop
  // does, until the timeline has played and settle_ms more have gone by.
  void run_loop(const std::function<void(int)>& pass, uint32_t settle_ms = 300);

  void click(int x, int y) { person_click(sb, x, y); }

  // Every pixel of both pages a different-looking colour, so restores are checked byte by byte.
  void fill_pattern();
  std::vector<uint8_t> page(unsigned offs) const;
  // The bounding box of the pixels of one colour in a rectangle of the visible page.
  BOX find_color(int color, int x0, int y0, int x1, int y1) const;

  // A tile picture of one colour (w a multiple of 4), with its outer ring in ring_color.
  PIC_TYPE* make_pic(int w, int h, int color, int ring_color);
  // Lends the three scroll-bar pictures to misc_pics (8 x 8 arrows, an 8 x 12 thumb).
  void lend_bar_pics();

 private:
  std::vector<std::unique_ptr<PIC_TYPE>> pics_;
  bool lent_ = false;
};
