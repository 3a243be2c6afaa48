// The colour-cycling preview: the steps in virtual time at every kind of rate, the key on the
// canvas and its notes, the screen's own entries kept still, and the palette, its file and the
// pictures left as they are; the display given back exactly when it stops.
#include <string>
#include <vector>

#include "colour_cycle.h"
#include "editor_fixture.h"
#include "editor_session.h"
#include "gui.h"
#include "palette_editor.h"
#include "palette_marks.h"
#include "preview.h"

using namespace editor_test;

namespace {

constexpr uint16_t KEY_P = 0x19;

Bytes shown_palette() {
  Bytes b(768);
  x_get_pal_raw(b.data(), 256, 0);
  return b;
}

Bytes held_palette() { return Bytes(pal, pal + 768); }

// The display's entries first..last as the cycling should show src after step steps.
Bytes cycled(const Bytes& src, int first, int last, long step) {
  bool keep[256];
  ui_colours(keep);
  Bytes out(3 * (last - first + 1));
  cycle_range(src.data(), first, last, step, keep, out.data());
  return out;
}

Bytes shown_range(int first, int last) {
  const Bytes all = shown_palette();
  return Bytes(all.begin() + 3 * first, all.begin() + 3 * (last + 1));
}

// Whether shown is the range first..last of src after some step of its cycle.
bool a_step_of(const Bytes& shown, const Bytes& src, int first, int last) {
  for (long k = 0; k <= last - first; ++k)
    if (shown == cycled(src, first, last, k)) return true;
  return false;
}

TEST(CycleRange, MovesEachColourOneEntryUpAStepAndKeepsTheMarkedOnes) {
  struct Case {
    const char* what;
    int first, last;
    long step;
    std::vector<int> kept;
    std::vector<int> from;  // the source entry each entry of the range shows
  };
  const Case cases[] = {
      {"one step", 10, 13, 1, {}, {13, 10, 11, 12}},
      {"three steps", 10, 13, 3, {}, {11, 12, 13, 10}},
      {"round once", 10, 13, 4, {}, {10, 11, 12, 13}},
      {"many rounds", 10, 13, 4001, {}, {13, 10, 11, 12}},
      {"kept entries stay, their colours move on", 0, 5, 1, {0, 2}, {0, 0, 2, 2, 3, 4}},
      {"one entry", 7, 7, 5, {}, {7}},
  };
  Bytes src(768);
  for (int e = 0; e < 256; ++e) src[3 * e] = src[3 * e + 1] = src[3 * e + 2] = uint8_t(e);
  for (const Case& c : cases) {
    bool keep[256] = {};
    for (int e : c.kept) keep[e] = true;
    Bytes out(3 * c.from.size());
    cycle_range(src.data(), c.first, c.last, c.step, keep, out.data());
    std::vector<int> from;
    for (size_t i = 0; i < c.from.size(); ++i) from.push_back(out[3 * i]);
    EXPECT_EQ(from, c.from) << c.what;
  }
}

class Cycling : public EditorSession {
 protected:
  void SetUp() override {
    EditorSession::SetUp();
    colour_cycle = COLOUR_CYCLE{};
    colour_cycle_source(nullptr);
  }
  void TearDown() override {
    colour_cycle.on = FALSE;
    colour_cycle_changed();
    colour_cycle = COLOUR_CYCLE{};
    EditorSession::TearDown();
  }
  // The editor's loop until machine time t.
  void run_until(uint32_t t) {
    sb->at(t).call([] {});
    while (sb->now_ms() < t) loop_turn();
  }
  void press_shift_p() {
    sb->wait(100).key_with(machine::key::kLeftShift, KEY_P).wait(100);
    run_until(sb->cursor());
  }
  void set_cycle(int first, int last, int rate) {
    colour_cycle.first = first;
    colour_cycle.last = last;
    colour_cycle.steps_per_second = rate;
    colour_cycle.on = TRUE;
    colour_cycle_changed();
  }
  // A palette whose entries all differ, held and shown.
  static void distinct_palette() {
    for (int e = 0; e < 256; ++e) {
      pal[3 * e] = uint8_t(e % 64);
      pal[3 * e + 1] = uint8_t(e / 64 * 16);
      pal[3 * e + 2] = uint8_t((e * 7) % 64);
    }
    x_put_pal_raw(pal, 256, 0);
  }
};

// Step k of a rate shows within one tick after k x 1000 / rate ms from the start, every step in
// turn, whether the timer keeps its standard tick (rates to 18) or runs at the rate (19 to 30);
// the standard tick comes back when the cycling stops.
TEST_F(Cycling, StepsFallWithinOneTickOfTheirTimeAtEveryRate) {
  distinct_palette();
  const Bytes src = held_palette();
  for (int rate : {1, 7, 10, 18, 19, 30}) {
    const uint32_t t0 = sb->now_ms();
    set_cycle(100, 115, rate);
    const double tick_ms = rate >= 19 ? 1000.0 / rate : 65536 * 1000.0 / 1193180;
    Bytes last = shown_range(100, 115);
    ASSERT_EQ(last, cycled(src, 100, 115, 0));
    long k = 0;
    const uint32_t end = t0 + (rate < 5 ? 3000 : 2000);
    sb->at(end).call([] {});
    const long ticks0 = machine::tick_count();
    // A change seen after a turn happened during it: after the time seen before the turn.
    uint32_t before = sb->now_ms();
    while (sb->now_ms() < end) {
      loop_turn();
      const Bytes now = shown_range(100, 115);
      const uint32_t at = sb->now_ms();
      if (now != last) {
        ++k;
        ASSERT_EQ(now, cycled(src, 100, 115, k)) << "rate " << rate << ": a step left out";
        const double due = t0 + k * 1000.0 / rate;
        EXPECT_GE(at, due - 0.5) << "rate " << rate << " step " << k << " early";
        EXPECT_LT(before, due + tick_ms) << "rate " << rate << " step " << k << " late";
        last = now;
      }
      before = at;
    }
    EXPECT_GE(k, static_cast<long>((end - t0 - tick_ms - 1) * rate / 1000)) << "rate " << rate;
    EXPECT_LE(k, static_cast<long>((end - t0) * rate / 1000)) << "rate " << rate;
    const double seconds = (end - t0) / 1000.0;
    EXPECT_NEAR((machine::tick_count() - ticks0) / seconds, rate >= 19 ? rate : 18.2, 1.0);
    colour_cycle.on = FALSE;
    colour_cycle_changed();
    EXPECT_EQ(shown_palette(), held_palette()) << "rate " << rate;
    const long ticks1 = machine::tick_count();
    run_until(sb->now_ms() + 1000);
    EXPECT_NEAR(machine::tick_count() - ticks1, 18, 1) << "the standard tick after rate " << rate;
  }
}

TEST_F(Cycling, ShiftPTakesTheDrawingColoursGroupAndSaysWhatItDid) {
  struct Case {
    const char* what;
    int colour;             // the drawing colour
    int first, last, rate;  // set before Shift+P (0, 0: none)
    const char* note;
    int moving_entry;  // an entry that shows another colour a step on, or -1
  };
  const Case cases[] = {
      {"no range: the group of 16", 117, 0, 0, 10, "Cycling 112-127 at 10/s", 113},
      {"the group with the screen's entries", 5, 0, 0, 10, "Cycling 0-15, 4 kept", 3},
      {"the key's own range follows the colour", 60, 0, 15, 10, "Cycling 48-63 at 10/s", 49},
      {"a range set before", 0, 200, 210, 30, "Cycling 200-210 at 30/s", 201},
      {"reversed and too fast", 0, 210, 200, 99, "Cycling 200-210 at 30/s", 201},
      {"a long range", 0, 100, 255, 1, "Cycling 100-255, 6 kept", 100},
      {"only the screen's entries", 85, 0, 0, 10, "No change in 80-95", -1},
      {"one entry", 0, 50, 50, 10, "No change in 50-50", -1},
  };
  for (const Case& c : cases) {
    colour_cycle = COLOUR_CYCLE{};
    colour_cycle.first = c.first;
    colour_cycle.last = c.last;
    colour_cycle.steps_per_second = c.rate;
    color = c.colour;
    const Bytes before = held_palette();
    press_shift_p();
    ASSERT_NE(colour_cycle_note(), nullptr) << c.what;
    EXPECT_STREQ(colour_cycle_note(), c.note) << c.what;
    EXPECT_LE(x_strlen(colour_cycle_note()) + 1, VIEW::PROMPT.width()) << c.what;
    EXPECT_TRUE(shows_text(screen(), c.note, 80)) << c.what;
    EXPECT_TRUE(colour_cycle.on) << c.what;
    EXPECT_LE(colour_cycle.first, colour_cycle.last) << c.what;
    EXPECT_LE(colour_cycle.steps_per_second, CYCLE_RATE_MAX) << c.what;
    run_until(sb->now_ms() + 1100);  // a step at least, even at one a second
    const Bytes shown = shown_palette();
    bool keep[256];
    ui_colours(keep);
    for (int e = 0; e < 256; ++e) {
      if (!keep[e] && e >= colour_cycle.first && e <= colour_cycle.last) continue;
      EXPECT_EQ(Bytes(shown.begin() + 3 * e, shown.begin() + 3 * e + 3),
                Bytes(before.begin() + 3 * e, before.begin() + 3 * e + 3))
          << c.what << ": entry " << e << " stays";
    }
    if (c.moving_entry >= 0)
      EXPECT_NE(Bytes(shown.begin() + 3 * c.moving_entry, shown.begin() + 3 * c.moving_entry + 3),
                Bytes(before.begin() + 3 * c.moving_entry, before.begin() + 3 * c.moving_entry + 3))
          << c.what;
    else
      EXPECT_EQ(shown, before) << c.what;
    EXPECT_EQ(held_palette(), before) << c.what;
    press_shift_p();
    EXPECT_FALSE(colour_cycle.on) << c.what;
    EXPECT_STREQ(colour_cycle_note(), "Cycling off") << c.what;
    EXPECT_EQ(shown_palette(), before) << c.what << ": the display given back exactly";
    run_until(sb->now_ms() + 3100);
    EXPECT_EQ(colour_cycle_note(), nullptr) << c.what;
    for (int y = VIEW::PROMPT.y0; y <= VIEW::PROMPT.y1; ++y)
      for (int x = VIEW::PROMPT.x0; x <= VIEW::PROMPT.x1; ++x)
        ASSERT_EQ(visible(x, y), 92) << c.what << ": the prompt line given back";
  }
}

// A chosen tool's prompt comes back when the note has been read.
TEST_F(Cycling, TheNoteGivesTheLineBackToAChosenToolsPrompt) {
  sb->wait(100).key(0x26).wait(100);  // L: the line tool and its prompt
  run_until(sb->cursor());
  const Bytes with_prompt = screen();
  color = 117;
  press_shift_p();
  run_until(sb->now_ms() + 3100);
  const Bytes now = screen();
  for (int y = VIEW::PROMPT.y0; y <= VIEW::PROMPT.y1; ++y)
    for (int x = VIEW::PROMPT.x0; x <= VIEW::PROMPT.x1; ++x)
      ASSERT_EQ(now[y * 360 + x], with_prompt[y * 360 + x]) << x << ", " << y;
}

// Pictures and the palette keep their bytes however long it cycles; a palette loaded, undone or
// shown from a working copy cycles on from its own colours; stopping gives back the display.
TEST_F(Cycling, ThePaletteAndThePicturesKeepTheirBytesAndReloadsCycleOn) {
  pictures.pics[0] =
      make_picture(40, 30, [](int c, int r) { return 112 + (c + r) % 16; }).release();
  pictures.num_pics = 1;
  redraw_all = TRUE;
  const Bytes set = set_bytes(), palette = held_palette();
  color = 112;
  press_shift_p();
  run_until(sb->now_ms() + 2000);
  EXPECT_EQ(set_bytes(), set);
  EXPECT_EQ(held_palette(), palette);
  EXPECT_EQ(visible(5, 14), 112) << "the canvas keeps its indices";

  // Load Palette while it cycles: the new palette moves round.
  Bytes other(768);
  for (int i = 0; i < 768; ++i) other[i] = uint8_t((i * 5) % 64);
  write_file("other.pal", other);
  std::strcpy(qorpal_filename, "other.pal");
  ASSERT_TRUE(load_pal_named());
  EXPECT_EQ(held_palette(), other);
  loop_turn();
  const Bytes after_load = shown_range(112, 127);
  EXPECT_TRUE(a_step_of(after_load, other, 112, 127)) << "the loaded palette cycles";
  EXPECT_EQ(shown_range(128, 255), Bytes(other.begin() + 3 * 128, other.end()));

  // Undo gives back the first palette, which cycles on.
  button_undo();
  loop_turn();
  EXPECT_EQ(held_palette(), palette);
  EXPECT_TRUE(a_step_of(shown_range(112, 127), palette, 112, 127))
      << "the palette undone to cycles";

  // A window's working copy cycles in place of the palette while it is shown.
  Bytes copy = palette;
  for (int e = 112; e <= 127; ++e) copy[3 * e] = uint8_t(e - 100);
  x_put_pal_raw(copy.data(), 256, 0);
  colour_cycle_source(copy.data());
  EXPECT_TRUE(a_step_of(shown_range(112, 127), copy, 112, 127)) << "the working copy cycles";
  colour_cycle.on = FALSE;
  colour_cycle_changed();
  EXPECT_EQ(shown_range(112, 127), Bytes(copy.begin() + 3 * 112, copy.begin() + 3 * 128));
  colour_cycle_source(nullptr);
  x_put_pal_raw(pal, 256, 0);

  press_shift_p();
  run_until(sb->now_ms() + 500);
  press_shift_p();
  EXPECT_EQ(shown_palette(), held_palette());
  EXPECT_EQ(set_bytes(), set);
}

// The Preview shows the cycling too, and a play there hands the timer back to the cycling's rate.
TEST_F(Cycling, ThePreviewCyclesAndItsPlayGivesTheTimerBack) {
  pictures.pics[0] = make_picture(20, 10, [](int, int) { return 140; }).release();
  pictures.num_pics = 1;
  distinct_palette();
  const Bytes src = held_palette();
  set_cycle(136, 143, 25);
  std::vector<Bytes> seen;
  long ticks_played = 0, ticks_after = 0;
  for (uint32_t t : {300u, 500u, 700u})
    sb->at(sb->now_ms() + t).call([&] { seen.push_back(shown_range(136, 143)); });
  sb->wait(100).key(machine::key::kSpace);  // play at 10 frames a second: 20 ticks a second
  sb->wait(1000).call([&] { ticks_played = machine::tick_count(); });
  sb->wait(1000).call([&] { ticks_played = machine::tick_count() - ticks_played; });
  sb->key(machine::key::kSpace);
  sb->wait(100).call([&] { ticks_after = machine::tick_count(); });
  sb->wait(1000).call([&] { ticks_after = machine::tick_count() - ticks_after; });
  sb->key(machine::key::kEsc);
  button_preview();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_NE(seen[0], seen[1]);
  EXPECT_NE(seen[1], seen[2]);
  for (const Bytes& b : seen) EXPECT_TRUE(a_step_of(b, src, 136, 143));
  EXPECT_NEAR(ticks_played, 20, 1) << "the play's own rate";
  EXPECT_NEAR(ticks_after, 25, 1) << "the cycling's rate again after the play";
}

// The palette window's own loop moves the cycle on: a range it cycles is seen on its swatches.
TEST_F(Cycling, ThePaletteWindowCyclesWhileItIsOpen) {
  pictures.pics[0] = make_picture(20, 10, [](int, int) { return 140; }).release();
  pictures.num_pics = 1;
  distinct_palette();
  const Bytes src = held_palette();
  set_cycle(136, 143, 25);
  std::vector<Bytes> seen;
  for (uint32_t t : {300u, 500u})
    sb->at(sb->now_ms() + t).call([&] { seen.push_back(shown_range(136, 143)); });
  sb->wait(200).key(machine::key::kEsc);
  button_palette();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NE(seen[0], seen[1]);
  for (const Bytes& b : seen) EXPECT_TRUE(a_step_of(b, src, 136, 143));
  EXPECT_EQ(held_palette(), src) << "the held palette never moves";
}

// Every pixel the editor's screen, its menus and its dialogs draw lies in an entry that the
// cycling keeps still, so none of them changes while a range cycles.
TEST_F(Cycling, TheScreenMenusAndDialogsDrawOnlyWithKeptEntries) {
  bool keep[256];
  ui_colours(keep);
  const auto only_kept = [&](const Bytes& page, const char* what) {
    int off = 0, first = -1;
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 360; ++x) {
        const bool strip = x >= 4 && x <= 245 && y >= 192 && y <= 236;
        if (!strip && !keep[page[y * 360 + x]]) {
          if (first < 0) first = y * 360 + x;
          ++off;
        }
      }
    EXPECT_EQ(off, 0) << what << ": first at (" << first % 360 << ", " << first / 360
                      << ") in colour " << (first >= 0 ? page[first] : 0);
  };
  loop_turn();
  only_kept(screen(), "the editor's screen");

  Bytes shown;
  sb->move(20, 5).wait(100).press().wait(300);  // the File menu held open
  capture(&shown);
  sb->move(200, 100).wait(100).release().wait(300);
  run_until(sb->cursor());
  only_kept(shown, "the File menu");

  sb->move(270, 10).wait(300);  // a button under the pointer
  run_until(sb->cursor());
  only_kept(screen(), "a lit button");

  const struct {
    const char* what;
    void (*open)();
  } dialogs[] = {
      {"a message", [] { do_message_window("Title", "Some text"); }},
      {"an error", [] { do_error_message("File Error", "Some text"); }},
      {"a question", [] { get_choice("A question", "Title"); }},
      {"the file dialog", button_loadpal},
  };
  for (const auto& d : dialogs) {
    shown.clear();
    sb->wait(400);
    capture(&shown);
    sb->wait(100).key(machine::key::kEsc).wait(200);
    d.open();
    ASSERT_FALSE(shown.empty()) << d.what;
    only_kept(shown, d.what);
  }
}

}  // namespace
