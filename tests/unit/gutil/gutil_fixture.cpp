/*
 * Builds a scripted machine around each GUTIL test and takes it down again. Setting up goes from a
 * private directory and log, through the video mode, font and mouse, to the keyboard and timer
 * handlers, with tasks enabled last. The library keeps its windows, buttons and tile indices in
 * globals, so taking down has to clear the pointers lent to them before the pictures and font are
 * freed. Helpers lend small pictures and read back files and screen rows.
 */
#include "gutil_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dos.h"
#include "fileutil.h"
#include "genutil.h"
#include "gui.h"
#include "gutil.h"
#include "keybrd.h"
#include "keybrda.h"
#include "xlib.h"

namespace {

constexpr int kFontHeight = 7;
// Slots far from anything a resource table would use.
constexpr int kCorner = 240, kHoriz = 241, kVert = 242, kMiddle = 243, kButtonTile = 244,
              kUpArrow = 250, kDownArrow = 251, kThumb = 252;

// The caller owns the block, and TearDown frees it with far_free. It takes 4 + 256 * 8 = 2052
// bytes.
unsigned char* make_font() {
  // First code 0, proportional, all 256 glyphs: H row bytes and one advance byte each.
  const unsigned size = 4 + 256 * (kFontHeight + 1);
  unsigned char* f = create_ptr(size, static_cast<unsigned char*>(nullptr));
  f[0] = 0;
  f[2] = kFontHeight;
  f[3] = 0;
  for (int c = 0; c < 256; ++c) {
    unsigned char* g = f + 4 + c * (kFontHeight + 1);
    const int w = test_glyph_width(static_cast<unsigned char>(c));
    const bool blank = c == ' ' || c == '\n';
    // Sets the low w - 1 bits: a width of 5 gives 15, four solid columns and one blank, so
    // neighbouring glyphs stay apart and pixel counts can be worked out from widths.
    for (int r = 0; r < kFontHeight; ++r)
      g[r] = blank ? 0 : static_cast<unsigned char>((1 << (w - 1)) - 1);
    g[kFontHeight] = static_cast<unsigned char>(w);
  }
  return f;
}

}  // namespace

int test_glyph_width(unsigned char c) {
  switch (c) {
    case 'i':
    case 'l':
    case '.':
    case '\'': return 2;
    case ' ':
    case '\n': return 3;
    case 'M':
    case 'W': return 7;
    default: return (c >= '0' && c <= '9') ? 4 : 5;
  }
}

void GutilTest::SetUp() {
  char buf[4096];
  start_dir_ = getcwd(buf, sizeof buf) ? buf : "/";
  char tmpl[] = "/tmp/gutil_test_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  dir_ = tmpl;
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  // The log without open_log_file, which would register one more exit handler per test.
  log_file = std::fopen("gutil.log", "w");
  log_file_open = to_boolean(log_file != nullptr);

  x_set_mode(3, 360);
  x_set_doublebuffer(240);
  x_text_init();
  font_ = make_font();
  x_register_userfont(font_);
  x_set_font(2);
  x_mouse_init();
  setvect(9, KeyBoard);
  ClearKeys();
  clear_press();
  clear_release();
  // No task left by an earlier test may run, so the list is emptied before the timer is hooked,
  // and do_tasks is raised last.
  num_tasks = 0;
  setvect(0x1C, Timer);
  do_tasks = TRUE;
  // Double clicks are measured from the last click; start well after machine time 0.
  sb.wait(1000);
}

void GutilTest::TearDown() {
  do_tasks = FALSE;
  num_tasks = 0;
  // Windows are erased and their tile pointers dropped while the pictures still exist; pics_ frees
  // them only with the fixture, after the global slots have been cleared below.
  reset_shared();
  for (int slot : lent_slots_) misc_pics.pics[slot] = nullptr;
  Window_Corner_Index = Window_Horiz_Index = Window_Vert_Index = Window_Middle_Index = -1;
  Button_Tile_Index = Up_Arrow_Index = Down_Arrow_Index = Middle_Index = -1;
  for (char*& line : text) line = nullptr;
  x_register_userfont(nullptr);
  x_set_font(1);
  // Null if an ASSERT ended SetUp before the font was made; TearDown runs even then.
  if (font_) far_free(font_);
  if (log_file_open) std::fclose(log_file);
  log_file = nullptr;
  log_file_open = FALSE;
  if (chdir(start_dir_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << start_dir_;
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void GutilTest::reset_shared() {
  ok_button.delete_buttons();
  yes_buttons.delete_buttons();
  for (WINDOW_TYPE* w : {&choice_window, &ok_window, &error_window}) {
    if (w->visible) w->erase();
    w->corner = w->horizontal = w->vertical = w->middle = nullptr;
    w->buttons = nullptr;
  }
  button_init = FALSE;
  window_init = FALSE;
}

void GutilTest::setup_shared(bool tiled_windows) {
  reset_shared();
  // The tile indices have to be set when init_windows runs, so the tiles are lent first.
  if (tiled_windows) lend_window_tiles();
  init_windows(to_boolean(tiled_windows));
  init_buttons(FALSE);
}

PIC_TYPE* GutilTest::make_pic(int w, int h, int colour) {
  auto pic = std::make_unique<PIC_TYPE>();
  pic->width = static_cast<uint16_t>(w);
  pic->height = static_cast<uint16_t>(h);
  // Two header bytes, the width in groups of four pixels and the height, then one byte a pixel: 8
  // x 12 gives 2, 12 and 96 colour bytes. The width must be a multiple of 4.
  pic->data = create_ptr(static_cast<unsigned>(w * h + 3), static_cast<unsigned char*>(nullptr));
  pic->data[0] = static_cast<unsigned char>(w / 4);
  pic->data[1] = static_cast<unsigned char>(h);
  for (int i = 0; i < w * h; ++i) pic->data[2 + i] = static_cast<unsigned char>(colour);
  pics_.push_back(std::move(pic));
  return pics_.back().get();
}

void GutilTest::lend(int slot, PIC_TYPE* pic) {
  misc_pics.pics[slot] = pic;
  lent_slots_.push_back(slot);
}

void GutilTest::lend_window_tiles() {
  lend(kCorner, make_pic(8, 8, 60));
  lend(kHoriz, make_pic(8, 8, 61));
  lend(kVert, make_pic(8, 8, 62));
  lend(kMiddle, make_pic(8, 8, 63));
  Window_Corner_Index = kCorner;
  Window_Horiz_Index = kHoriz;
  Window_Vert_Index = kVert;
  Window_Middle_Index = kMiddle;
}

void GutilTest::lend_button_tile() {
  lend(kButtonTile, make_pic(8, 8, 64));
  Button_Tile_Index = kButtonTile;
}

void GutilTest::lend_bar_pics() {
  lend(kUpArrow, make_pic(8, 8, 40));
  lend(kDownArrow, make_pic(8, 8, 42));
  lend(kThumb, make_pic(8, 12, 44));
  Up_Arrow_Index = kUpArrow;
  Down_Arrow_Index = kDownArrow;
  Middle_Index = kThumb;
}

void GutilTest::write_file(const std::string& name, const std::string& bytes) const {
  std::ofstream(path(name), std::ios::binary) << bytes;
}

std::string GutilTest::read_file_bytes(const std::string& name) const {
  // The log is still open for writing, so buffered text has to be flushed before a second stream
  // can read it. A file that cannot be opened yields an empty string.
  if (name == "gutil.log" && log_file) std::fflush(log_file);
  std::ifstream in(path(name), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string GutilTest::cwd() const {
  char buf[4096];
  return getcwd(buf, sizeof buf) ? buf : "";
}

int GutilTest::count_in_row(int colour, int y, int x0, int x1) const {
  int n = 0;
  for (int x = x0; x <= x1; ++x) n += sb.pixel(x, y) == colour;
  return n;
}

int GutilTest::first_in_row(int colour, int y, int x0, int x1) const {
  for (int x = x0; x <= x1; ++x)
    if (sb.pixel(x, y) == colour) return x;
  return -1;
}
