// The editor's screen, toolkit and bars on the script backend, in a fresh temporary working
// directory, for driving commands and their dialogs as a person would.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dos.h"
#include "editor_fixture.h"
#include "fileutil.h"
#include "genutil.h"
#include "gui.h"
#include "gutil.h"
#include "history.h"
#include "keybrd.h"
#include "palette_marks.h"
#include "qorpicg.h"
#include "qorputil.h"
#include "script_backend.h"
#include "timer_clock.h"
#include "tools.h"
#include "xlib.h"

namespace editor_test {

using Bytes = std::vector<uint8_t>;

inline void write_file(const std::string& name, const Bytes& bytes) {
  std::ofstream(name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

inline Bytes read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One IMG or CIF entry: the six header words, then the pixels.
inline Bytes entry(int w, int h, uint8_t fill, int xo = 0, int yo = 0, int null_bytes = 0,
                   int size = -1) {
  if (size < 0) size = w * h;
  Bytes b;
  for (int word : {xo, yo, w, h, null_bytes, size}) {
    b.push_back(static_cast<uint8_t>(word & 0xFF));
    b.push_back(static_cast<uint8_t>((word >> 8) & 0xFF));
  }
  b.insert(b.end(), static_cast<size_t>(w * h), fill);
  return b;
}

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class EditorSession : public ::testing::Test {
 protected:
  void SetUp() override {
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    start_dir_ = buf;
    char tmpl[] = "/tmp/qorpicg-editor-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    // The settings file of the test's own folder, whatever the person running the tests keeps.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    kept_config_ = config != nullptr ? std::make_unique<std::string>(config) : nullptr;
    setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
    dos_clear_data_dirs();
    dos_add_data_dir(QORPICG_TEST_DATA_DIR);
    for (const char* mask : {"qorpicg.pal", "smalthin.fnt", "qorpicg.dat", "qorpicg.txt", "*.pic"})
      dos_add_data_mask(mask);

    sb = std::make_unique<machine::ScriptBackend>();
    x_set_mode(3, 360);
    x_set_doublebuffer(240);
    x_set_cliprect(1, 13, 61, 188);
    if (pal == nullptr) pal = create_ptr(800, static_cast<uint8_t*>(nullptr));
    load_qorpal("qorpicg.pal", pal);
    x_put_pal_raw(pal, 256, 0);
    install_keyboard();
    if (font == nullptr) load_font("smalthin.fnt", &font);
    init_text(font);
    init_mouse(15, PBMMouseDef);
    init_windows(FALSE);
    init_buttons(FALSE);
    static bool bars = false;
    if (!bars) make_bars();
    bars = true;

    history_free();
    history_mark_clean();
    free_clipboard();  // it lasts across loads, so across tests too
    // A cycle or a play a test left running keeps the timer at its rate, and its window's palette.
    timer_clock_reset();
    // Marks a test set (or a settings file it loaded) would guard the next test's pixels.
    for (int e = 0; e < 256; ++e) colour_protected[e] = colour_not_for_matching[e] = false;
    colour_cycle = COLOUR_CYCLE{};
    colour_cycle_changed();
    colour_cycle_source(nullptr);
    set_title_file("");
    pictures.destroy();
    current_pic = 0;
    color = pre_color = 0;
    BOX_SIZE = 1;
    GAP_SIZE = START_X = START_Y = 0;
    choose_brush();  // a tool chosen by the test before stays chosen otherwise
    brush_size = 1;
    std::strcpy(pic_filename, "temp.img");
    std::strcpy(pcx_filename, "temp.pcx");
    std::strcpy(qorpal_filename, "qorpicg.pal");
    done = FALSE;
    redraw_all = TRUE;
    redraw_screen();
    redraw_status();
  }

  void TearDown() override {
    history_free();
    pictures.destroy();
    // Nor for a plain test after this one.
    for (int e = 0; e < 256; ++e) colour_protected[e] = colour_not_for_matching[e] = false;
    sb.reset();
    if (kept_config_)
      setenv("XDG_CONFIG_HOME", kept_config_->c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    ASSERT_EQ(chdir(start_dir_.c_str()), 0);
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }

  // The visible page as it is now (no cursor).
  static Bytes screen() {
    return Bytes(machine::visible_page(), machine::visible_page() + 360 * 240);
  }

  // Captures the screen while a dialog is up, at the script's cursor.
  void capture(Bytes* into) {
    sb->call([into] { *into = screen(); });
  }

  // Plays the script and a few turns more; what is scheduled next starts from then.
  void run() {
    while (!sb->finished()) loop_turn();
    for (int i = 0; i < 3; ++i) loop_turn();
    sb->at(sb->now_ms());
  }
  // A picture built in the test, after the set's last one.
  QOR_PICTURE* add_picture(int w, int h, const Pixel& pixel) {
    auto* pic = make_picture(w, h, pixel).release();
    pictures.pics[pictures.num_pics++] = pic;
    redraw_all = TRUE;
    return pic;
  }
  static Bytes pixels(const QOR_PICTURE& p) { return Bytes(p.data, p.data + p.width * p.height); }
  // A screen point inside the square of picture pixel (c, r) in the current view.
  // (At zoom 1 the first column and row lie on the canvas's edge, where no press starts a tool.)
  static int sx(int c) { return 5 + (c - START_X) * (BOX_SIZE + GAP_SIZE) + BOX_SIZE / 2; }
  static int sy(int r) { return 14 + (r - START_Y) * (BOX_SIZE + GAP_SIZE) + BOX_SIZE / 2; }
  void drag(int c0, int r0, int c1, int r1) { sb->drag(sx(c0), sy(r0), sx(c1), sy(r1)).wait(200); }
  void ctrl_key(uint16_t code) { sb->key_with(machine::key::kLeftCtrl, code); }

  std::unique_ptr<machine::ScriptBackend> sb;
  std::string dir_;

 private:
  std::string start_dir_;
  std::unique_ptr<std::string> kept_config_;
};

// The session with pictures on the canvas, driven by keys and drags as a person would.
class CanvasSession : public EditorSession {
 protected:
  void shift_key(uint16_t code) { sb->key_with(machine::key::kLeftShift, code); }
  void ctrl_shift_key(uint16_t code) {
    sb->key_down(machine::key::kLeftCtrl)
        .key_down(machine::key::kLeftShift)
        .wait(20)
        .key(code)
        .key_up(machine::key::kLeftShift);
    sb->key_up(machine::key::kLeftCtrl).wait(100);
  }
};

// The texts of a menu's entries, in their order ("-" for a line).
inline std::vector<std::string> menu_texts(const MENU_LIST& list) {
  MENU_LIST& walked = const_cast<MENU_LIST&>(list);  // the list's cursor moves
  std::vector<std::string> texts;
  for (MENU_ITEM* item = walked.get_head(); item; item = walked.next())
    texts.push_back(item->text ? item->text : "");
  return texts;
}

// Whether the page shows text in colour c exactly as the current font draws it, anywhere.
inline bool shows_text(const Bytes& page, const std::string& text, int c) {
  // Draw the text on a cleared strip of the hidden page to learn its pixels.
  x_rect_fill(0, 0, 359, 20, HiddenPageOffs, 0);
  x_printf(0, 2, HiddenPageOffs, 255, "%s", text.c_str());
  std::vector<std::pair<int, int>> mask;
  int w = 0, h = 0;
  for (int y = 0; y <= 20; ++y)
    for (int x = 0; x < 360; ++x)
      if (x_get_pix(x, y, HiddenPageOffs) == 255) {
        mask.emplace_back(x, y);
        w = std::max(w, x + 1);
        h = std::max(h, y + 1);
      }
  if (mask.empty()) return false;
  for (int y0 = -2; y0 + h <= 240; ++y0)
    for (int x0 = 0; x0 + w <= 360; ++x0) {
      bool all = true;
      for (const auto& m : mask) {
        const int x = x0 + m.first, y = y0 + m.second;
        if (y < 0 || page[y * 360 + x] != c) {
          all = false;
          break;
        }
      }
      if (all) return true;
    }
  return false;
}

}  // namespace editor_test
