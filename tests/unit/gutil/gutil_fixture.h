// Shared set-up of the GUTIL tests: a scripted machine in the 360 x 240 mode with keyboard and
// timer handlers, a font of known widths, a fresh temporary directory holding the log, and the
// shared dialog objects set up as the editor sets them up.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pic.h"
#include "script_backend.h"

// Advance widths of the test font; every glyph is a solid block one column narrower than its
// advance, the blank and "\n" draw nothing.
int test_glyph_width(unsigned char c);

class GutilTest : public ::testing::Test {
 protected:
  machine::ScriptBackend sb;

  void SetUp() override;
  void TearDown() override;

  // The shared windows and buttons as the editor makes them (plain buttons, windows tiled when
  // tiles were lent), after undoing whatever an earlier test left.
  void setup_shared(bool tiled_windows = false);
  static void reset_shared();

  // Lends tile pictures to misc_pics: the four window tiles, the button tile, or the three
  // scroll-bar pictures (8 x 8 arrows, an 8 x 12 thumb).
  void lend_window_tiles();
  void lend_button_tile();
  void lend_bar_pics();

  // A person's click: the pointer arrives, rests (so the widget lights up), presses, lets go.
  void click(int x, int y) { sb.move(x, y).wait(100).press().wait(60).release().wait(100); }
  // Two presses on the same spot well within the double-click time.
  void double_click(int x, int y) {
    sb.move(x, y).wait(100).press().wait(40).release().wait(60).press().wait(40).release().wait(
        150);
  }

  // Plays what is left of the timeline (a key's release after the dialog it closed), so that
  // the next case starts with nothing held.
  void settle() { sb.run_until(sb.cursor()); }

  std::string dir() const { return dir_; }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  void write_file(const std::string& name, const std::string& bytes) const;
  std::string read_file_bytes(const std::string& name) const;
  std::string log_text() const { return read_file_bytes("gutil.log"); }
  std::string cwd() const;

  // Text pixels (colour) in row y of the visible page between x0 and x1.
  int count_in_row(int colour, int y, int x0, int x1) const;
  int first_in_row(int colour, int y, int x0, int x1) const;  // -1 if none

 private:
  PIC_TYPE* make_pic(int w, int h, int colour);
  void lend(int slot, PIC_TYPE* pic);

  std::string dir_;
  std::string start_dir_;
  unsigned char* font_ = nullptr;
  std::vector<std::unique_ptr<PIC_TYPE>> pics_;
  std::vector<int> lent_slots_;
};
