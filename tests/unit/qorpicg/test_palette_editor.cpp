// The palette editor: the X forms keep every picture's colours, the plain forms its indices; sorts,
// gradients and values as stated; each visit one undo step given back byte for byte, Cancel none;
// the window's own colours readable whatever the palette; and the window driven as a person would.
#include "palette_editor.h"

#include <algorithm>
#include <functional>

#include "document.h"
#include "editor_fixture.h"
#include "editor_session.h"
#include "gui.h"
#include "host.h"
#include "palette_marks.h"

using namespace editor_test;

namespace {

// The set and the palette as bytes.
Bytes state() {
  Bytes b = set_bytes();
  b.insert(b.end(), pal, pal + 768);
  return b;
}

// Every pixel of the set as the colour it shows.
Bytes colours() {
  Bytes b;
  for (int i = 0; i < pictures.num_pics; ++i) {
    const QOR_PICTURE* p = pictures.pics[i];
    for (int k = 0; k < p->width * p->height; ++k)
      b.insert(b.end(), pal + 3 * p->data[k], pal + 3 * p->data[k] + 3);
  }
  return b;
}

// A point of the window's ground: below the swatches, left of the values' row.
constexpr int WINDOW_PROBE_X = 123, WINDOW_PROBE_Y = 200;

std::vector<uint32_t> counts() {
  std::vector<uint32_t> c(256);
  count_usage(c.data());
  return c;
}

class PaletteEditor : public EditorSession {
 protected:
  void SetUp() override {
    EditorSession::SetUp();
    // Three pictures: one of many entries, one of a few, one of entries 10 to 20 only; 255 and
    // 200 to 210 are used by none.
    put(40, 30, [](int c, int r) { return (c * 7 + r * 13) % 200; });
    put(9, 5, [](int c, int r) { return c < 4 ? 3 : 30 + r; });
    put(16, 16, [](int c, int r) { return 10 + (c + r) % 11; });
    history_free();
    history_mark_clean();
    std::fill(std::begin(colour_protected), std::end(colour_protected), false);
    std::fill(std::begin(colour_not_for_matching), std::end(colour_not_for_matching), false);
  }
  void TearDown() override {
    colour_cycle = COLOUR_CYCLE{};
    EditorSession::TearDown();
  }
  static void put(int w, int h, const Pixel& pixel) {
    pictures.pics[pictures.num_pics] = make_picture(w, h, pixel).release();
    pictures.num_pics += 1;
  }
};

struct EditCase {
  const char* label;
  std::function<void(PALETTE_EDIT&)> run;
  bool keeps_colours;  // the X forms: every pixel shows the colour it showed
  bool keeps_pixels;   // the plain forms: every pixel keeps its index
};

std::vector<EditCase> edit_cases() {
  return {
      {"XSwapOne",
       [](PALETTE_EDIT& e) {
         e.select(3, false);
         e.block(PALETTE_EDIT::X_SWAP, 17);
       },
       true, false},
      {"XSwapBlockCutAtTheEnd",
       [](PALETTE_EDIT& e) {
         e.select(10, false);
         e.select(16, true);
         e.block(PALETTE_EDIT::X_SWAP, 252);
       },
       true, false},
      {"SwapBlock",
       [](PALETTE_EDIT& e) {
         e.select(30, false);
         e.select(33, true);
         e.block(PALETTE_EDIT::SWAP, 100);
       },
       false, true},
      {"XSortLightnessAll",
       [](PALETTE_EDIT& e) {
         e.select(0, false);
         e.select(255, true);
         e.sort(SORT_LIGHTNESS, true);
       },
       true, false},
      {"XSortHueRange",
       [](PALETTE_EDIT& e) {
         e.select(5, false);
         e.select(90, true);
         e.sort(SORT_HUE, true);
       },
       true, false},
      {"XSortUsage",
       [](PALETTE_EDIT& e) {
         e.select(0, false);
         e.select(60, true);
         e.sort(SORT_USAGE, true);
       },
       true, false},
      {"SortHue",
       [](PALETTE_EDIT& e) {
         e.select(40, false);
         e.select(80, true);
         e.sort(SORT_HUE, false);
       },
       false, true},
      {"Ramp",
       [](PALETTE_EDIT& e) {
         e.select(10, false);
         e.select(20, true);
         e.ramp();
       },
       false, true},
      {"XSwapThenXSortThenValues",
       [](PALETTE_EDIT& e) {
         e.select(3, false);
         e.block(PALETTE_EDIT::X_SWAP, 150);
         e.select(0, false);
         e.select(199, true);
         e.sort(SORT_LIGHTNESS, true);
         e.select(7, false);
         e.step_value(0, 8);
         e.block(PALETTE_EDIT::COPY, 220);
       },
       false, false},
  };
}

class EveryEdit : public PaletteEditor, public ::testing::WithParamInterface<size_t> {};

TEST_P(EveryEdit, IsOneStepGivenBackByteForByte) {
  const EditCase c = edit_cases()[GetParam()];
  const Bytes before = state(), seen = colours();
  const Bytes pixels = set_bytes();
  {
    PALETTE_EDIT e;
    c.run(e);
    e.ok();
  }
  const Bytes after = state();
  ASSERT_NE(after, before) << c.label;
  EXPECT_EQ(history_undo_count(), 1) << c.label;
  if (c.keeps_colours) {
    EXPECT_EQ(colours(), seen) << c.label;
  }
  if (c.keeps_pixels) {
    EXPECT_EQ(set_bytes(), pixels) << c.label;
  }
  for (int i = 0; i < 768; ++i) ASSERT_LE(pal[i], 63) << c.label << " byte " << i;
  button_undo();
  EXPECT_EQ(state(), before) << c.label;
  EXPECT_EQ(std::vector<uint8_t>(machine::palette(), machine::palette() + 768),
            std::vector<uint8_t>(pal, pal + 768))
      << c.label << ": the display shows the palette undone";
  button_redo();
  EXPECT_EQ(state(), after) << c.label;
  button_undo();
  EXPECT_EQ(state(), before) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Edits, EveryEdit, ::testing::Range<size_t>(0, edit_cases().size()),
                         [](const auto& info) {
                           return std::string(edit_cases()[info.param].label);
                         });

TEST_F(PaletteEditor, XSwapExchangesTheTwoEntriesCounts) {
  const std::vector<uint32_t> was = counts();
  ASSERT_GT(was[3], 0u);
  ASSERT_GT(was[17], 0u);
  ASSERT_NE(was[3], was[17]);
  color = 3;
  PALETTE_EDIT e;
  EXPECT_EQ(e.anchor(), 3) << "the window opens on the drawing colour";
  e.select(3, false);
  ASSERT_TRUE(e.block(PALETTE_EDIT::X_SWAP, 17));
  std::vector<uint32_t> want = was;
  std::swap(want[3], want[17]);
  EXPECT_EQ(counts(), want);
  EXPECT_EQ(std::vector<uint32_t>(e.usage(), e.usage() + 256), want) << "the window's counts";
  EXPECT_EQ(e.anchor(), 17) << "the selection follows the colour";
  e.ok();
  EXPECT_EQ(color, 17) << "so does the drawing colour";
}

TEST_F(PaletteEditor, SortsAreOrderedAndStable) {
  // Entries 0..15 with repeated lightness: equal keys must keep their order.
  for (int e = 0; e < 16; ++e) {
    pal[3 * e] = static_cast<uint8_t>((e % 4) * 10);
    pal[3 * e + 1] = static_cast<uint8_t>((e % 4) * 10);
    pal[3 * e + 2] = static_cast<uint8_t>(e % 4 == 1 ? 10 : (e % 4) * 10);
  }
  uint8_t order[256];
  uint32_t usage[256] = {};
  sort_order(pal, usage, 0, 15, SORT_LIGHTNESS, order);
  for (int k = 1; k < 16; ++k) {
    EXPECT_LE(colour_lightness(pal + 3 * order[k - 1]), colour_lightness(pal + 3 * order[k]));
    if (colour_lightness(pal + 3 * order[k - 1]) == colour_lightness(pal + 3 * order[k])) {
      EXPECT_LT(order[k - 1], order[k]) << "equal keys keep their order";
    }
  }
  for (int e = 0; e < 256; ++e) usage[e] = static_cast<uint32_t>(e % 3);
  sort_order(pal, usage, 0, 255, SORT_USAGE, order);
  for (int k = 1; k < 256; ++k) {
    EXPECT_GE(usage[order[k - 1]], usage[order[k]]) << "the most used first";
    if (usage[order[k - 1]] == usage[order[k]]) {
      EXPECT_LT(order[k - 1], order[k]);
    }
  }
  sort_order(pal, usage, 16, 255, SORT_HUE, order);
  for (int k = 1; k < 240; ++k)
    EXPECT_LE(colour_hue(pal + 3 * order[k - 1]), colour_hue(pal + 3 * order[k]));

  // Through the editor: the range's lightness does not fall, and X-Sort kept every colour.
  const Bytes seen = colours();
  PALETTE_EDIT e;
  e.select(0, false);
  e.select(255, true);
  e.sort(SORT_LIGHTNESS, true);
  for (int i = 1; i < 256; ++i)
    EXPECT_LE(colour_lightness(pal + 3 * (i - 1)), colour_lightness(pal + 3 * i)) << i;
  EXPECT_EQ(colours(), seen);
  e.ok();
}

TEST(PaletteRamp, IsExactAtBothEndsAndRoundedBetween) {
  struct Case {
    int first, last;
    uint8_t from[3], to[3];
  };
  const Case cases[] = {
      {0, 255, {0, 63, 5}, {63, 0, 5}},   {10, 12, {0, 1, 2}, {63, 62, 61}},
      {20, 27, {3, 40, 63}, {60, 41, 0}}, {100, 102, {0, 0, 0}, {1, 1, 1}},
      {5, 5, {9, 9, 9}, {9, 9, 9}},       {6, 7, {1, 2, 3}, {4, 5, 6}},
  };
  for (const Case& c : cases) {
    uint8_t p[768];
    for (int i = 0; i < 768; ++i) p[i] = static_cast<uint8_t>(i % 61);
    std::copy(c.from, c.from + 3, p + 3 * c.first);
    std::copy(c.to, c.to + 3, p + 3 * c.last);
    uint8_t was[768];
    std::copy(p, p + 768, was);
    ramp_entries(p, c.first, c.last);
    const int n = c.last - c.first;
    for (int e = 0; e < 256; ++e)
      for (int ch = 0; ch < 3; ++ch) {
        const int v = p[3 * e + ch];
        if (e < c.first || e > c.last || n < 2) {
          EXPECT_EQ(v, was[3 * e + ch]) << "outside the range, or too short to ramp";
          continue;
        }
        // Exact: twice the distance from the straight line, in units of 1/n, is at most n.
        const int exact2n = 2 * (c.from[ch] * n + (c.to[ch] - c.from[ch]) * (e - c.first));
        EXPECT_LE(std::abs(2 * n * v - exact2n), n) << c.first << "-" << c.last << " entry " << e;
        EXPECT_LE(v, 63);
      }
    if (n >= 2) {
      EXPECT_TRUE(std::equal(c.from, c.from + 3, p + 3 * c.first));
      EXPECT_TRUE(std::equal(c.to, c.to + 3, p + 3 * c.last));
    }
  }  // An end above 63 (a palette made elsewhere) keeps its byte; the values between are held
     // to 63.
  uint8_t p[768] = {};
  p[3 * 30] = 200;
  ramp_entries(p, 30, 33);
  EXPECT_EQ(p[3 * 30], 200);
  EXPECT_EQ(p[3 * 31], 42);
  EXPECT_EQ(p[3 * 32], 21);
  EXPECT_EQ(p[3 * 33], 0);
}

TEST_F(PaletteEditor, CancelGivesThePaletteAndPixelsBackAndLeavesNoStep) {
  // One step to redo, which Cancel must not drop.
  {
    HISTORY_STEP step;
    doc_pixel(pictures.pics[1], 0, 0, 99);
  }
  button_undo();
  ASSERT_EQ(history_redo_count(), 1);
  const Bytes before = state();
  {
    PALETTE_EDIT e;
    for (int round = 0; round < 5; ++round) {
      e.select(round, false);
      e.block(PALETTE_EDIT::X_SWAP, 40 + round);
      e.select(0, false);
      e.select(120, true);
      e.sort(round % 2 ? SORT_HUE : SORT_USAGE, true);
      e.ramp();
      e.step_value(round % 3, -8);
      e.set_value(2, 63);
      e.block(PALETTE_EDIT::COPY, 200);
    }
    ASSERT_NE(state(), before);
    e.cancel();
  }
  EXPECT_EQ(state(), before);
  EXPECT_EQ(history_undo_count(), 0);
  EXPECT_EQ(history_redo_count(), 1);
  EXPECT_FALSE(pictures_dirty());
  // A visit given up without either (the window closed another way) is a Cancel too.
  {
    PALETTE_EDIT e;
    e.select(3, false);
    e.block(PALETTE_EDIT::X_SWAP, 9);
  }
  EXPECT_EQ(state(), before);
  EXPECT_EQ(history_undo_count(), 0);
}

TEST_F(PaletteEditor, BlocksValuesAndSelections) {
  PALETTE_EDIT e;
  // Exchanges of overlapping blocks are refused, and change nothing.
  e.select(10, false);
  e.select(14, true);
  const Bytes before = state();
  EXPECT_FALSE(e.block(PALETTE_EDIT::X_SWAP, 12));
  EXPECT_FALSE(e.block(PALETTE_EDIT::SWAP, 8));
  EXPECT_EQ(state(), before);
  // Copy: the colours go to the target, cut at 255; the pixels stay.
  uint8_t want[15];
  std::copy(pal + 30, pal + 45, want);
  EXPECT_TRUE(e.block(PALETTE_EDIT::COPY, 253));
  EXPECT_TRUE(std::equal(want, want + 9, pal + 3 * 253));
  EXPECT_EQ(e.first(), 253);
  EXPECT_EQ(e.last(), 255);
  // Values: held to 0..63, Shift's step of 8, on every selected entry.
  e.select(40, false);
  e.select(41, true);
  e.set_value(0, 60);
  e.step_value(0, 8);
  EXPECT_EQ(pal[3 * 40], 63);
  EXPECT_EQ(pal[3 * 41], 63);
  e.step_value(1, -80);
  EXPECT_EQ(pal[3 * 40 + 1], 0);
  // Select Unused: exactly the entries no picture holds.
  ASSERT_TRUE(e.select_unused());
  const std::vector<uint32_t> c = counts();
  for (int i = 0; i < 256; ++i) EXPECT_EQ(e.selected(i), c[i] == 0) << i;
  EXPECT_EQ(e.selected_usage(), 0u);
  e.ok();
  EXPECT_EQ(history_undo_count(), 1);
}

TEST_F(PaletteEditor, MarksAreSetAtOnceAndAreNoStep) {
  PALETTE_EDIT e;
  e.select(224, false);
  e.select(255, true);
  e.toggle_protected();
  e.toggle_not_for_matching();
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(colour_protected[i], i >= 224) << i;
    EXPECT_EQ(colour_not_for_matching[i], i >= 224) << i;
  }
  EXPECT_TRUE(e.all_protected());
  e.select(220, false);
  e.select(230, true);
  e.toggle_protected();  // not all were: all become protected
  EXPECT_TRUE(colour_protected[220]);
  e.toggle_protected();  // all were: none are
  EXPECT_FALSE(colour_protected[225]);
  EXPECT_TRUE(colour_protected[231]);
  e.toggle_cycle();
  EXPECT_TRUE(colour_cycle.on);
  EXPECT_EQ(colour_cycle.first, 220);
  EXPECT_EQ(colour_cycle.last, 230);
  for (int i = 0; i < 40; ++i) e.step_cycle_rate(1);
  EXPECT_EQ(colour_cycle.steps_per_second, 30);
  for (int i = 0; i < 40; ++i) e.step_cycle_rate(-1);
  EXPECT_EQ(colour_cycle.steps_per_second, 1);
  e.ok();
  EXPECT_EQ(history_undo_count(), 0);
}

TEST(PaletteUi, StaysReadableWhateverTheEntriesTheToolkitUses) {
  uint8_t p[768];
  std::ifstream in(std::string(QORPICG_TEST_DATA_DIR) + "/qorpicg.pal", std::ios::binary);
  in.read(reinterpret_cast<char*>(p), 768);
  ASSERT_EQ(in.gcount(), 768);
  EXPECT_TRUE(palette_ui_colours(p).usual) << "the game palette keeps the toolkit's colours";
  // Each entry the toolkit draws with, made like its neighbour (text like its ground), or the
  // shadow made light.
  for (int e : {80, 87, 89, 224, 106, 226, 1}) {
    uint8_t q[768];
    std::copy(p, p + 768, q);
    const int like = e == 80    ? 87
                     : e == 87  ? 80
                     : e == 89  ? 224
                     : e == 224 ? 89
                     : e == 106 ? 226
                     : e == 226 ? 106
                                : 15;
    std::copy(q + 3 * like, q + 3 * like + 3, q + 3 * e);
    const PALETTE_UI ui = palette_ui_colours(q);
    EXPECT_FALSE(ui.usual) << e;
    EXPECT_TRUE(colours_readable(q, ui.ground, ui.text)) << e;
    EXPECT_TRUE(colours_readable(q, ui.button_ground, ui.button_text)) << e;
    EXPECT_TRUE(colours_readable(q, ui.title_ground, ui.title_text)) << e;
  }
}

// The window as a person uses it: P, a click on an entry, X-Swap, a click on another; the
// swatches show the exchange, the canvas beside the window keeps its look; Enter keeps it as one
// step, and Esc in a second visit gives everything back.
TEST_F(PaletteEditor, TheWindowXSwapsByClicks) {
  current_pic = 2;  // entries 10 to 20
  redraw_all = TRUE;
  redraw_marked();
  const Bytes before = state();
  const int shown = visible(5, 14);  // the canvas's first square
  ASSERT_EQ(shown, 10);
  const uint8_t c10[3] = {pal[30], pal[31], pal[32]}, c200[3] = {pal[600], pal[601], pal[602]};
  // Cells of 9 pixels from (126, 22): entry e at column e % 16, row e / 16.
  auto cell = [](int e) {
    return std::pair<int, int>{126 + 9 * (e % 16) + 4, 22 + 9 * (e / 16) + 4};
  };
  Bytes during;
  sb->wait(300)
      .move(cell(10).first, cell(10).second)
      .wait(100)
      .click(cell(10).first, cell(10).second);
  sb->move(300, 22 + 13 + 5).wait(100).click(300, 22 + 13 + 5);  // X-Swap
  sb->move(cell(200).first, cell(200).second).wait(100).click(cell(200).first, cell(200).second);
  sb->wait(200);
  capture(&during);
  sb->key(machine::key::kEnter).wait(200);
  button_palette();
  // Beside the middle, where an unused entry's cross lies.
  EXPECT_EQ(during[cell(10).second * 360 + cell(10).first - 2], 10) << "the swatch is its entry";
  EXPECT_EQ(during[cell(10).second * 360 + cell(10).first], 80)
      << "entry 10 is used by no pixel now: the cross (in the toolkit's text colour, 80)";
  EXPECT_EQ(during[14 * 360 + 5], 200) << "the canvas beside the window shows the moved pixel";
  EXPECT_TRUE(std::equal(c10, c10 + 3, pal + 600)) << "entry 200 has 10's colour";
  EXPECT_TRUE(std::equal(c200, c200 + 3, pal + 30));
  EXPECT_EQ(at(*pictures.pics[2], 0, 0), 200);
  EXPECT_EQ(history_undo_count(), 1);
  EXPECT_EQ(visible(5, 14), 200) << "the editor's screen drawn anew";

  sb->wait(300)
      .move(cell(50).first, cell(50).second)
      .wait(100)
      .click(cell(50).first, cell(50).second);
  sb->move(300, 22 + 5).wait(100).click(300, 22 + 5);  // Swap
  sb->move(cell(51).first, cell(51).second).wait(100).click(cell(51).first, cell(51).second);
  sb->wait(200).key(machine::key::kEsc).wait(200);
  const Bytes after = state();
  button_palette();
  EXPECT_EQ(state(), after) << "Esc gave back the palette of the second visit";
  EXPECT_EQ(history_undo_count(), 1);
  button_undo();
  EXPECT_EQ(state(), before);
}

TEST_F(PaletteEditor, SavedPaletteIsTheBytesLoadedAndStaysInRange) {
  Bytes odd;
  for (int i = 0; i < 768; ++i) odd.push_back(static_cast<uint8_t>((i * 37) % 64));
  write_file("odd.pal", odd);
  std::strcpy(qorpal_filename, "odd.pal");
  ASSERT_TRUE(load_pal_named());
  ASSERT_TRUE(save_qorpal("same.pal", pal));
  EXPECT_EQ(editor_test::read_file("same.pal"), odd) << "load then save changes no byte";
  {
    PALETTE_EDIT e;
    e.select(0, false);
    e.select(255, true);
    e.sort(SORT_HUE, true);
    e.step_value(1, 8);
    e.ramp();
    e.ok();
  }
  ASSERT_TRUE(save_qorpal("edited.pal", pal));
  const Bytes edited = editor_test::read_file("edited.pal");
  ASSERT_EQ(edited.size(), 768u);
  for (uint8_t v : edited) EXPECT_LE(v, 63);
  EXPECT_EQ(edited, Bytes(pal, pal + 768));
}

}  // namespace

namespace {

Bytes at_close;
int closes = 0;
void record_close() {
  at_close = state();
  ++closes;
}

}  // namespace

// The window's close box while the window is open: the visit is given up first, so the editor's
// exit question (and its Save) never sees pixels remapped for a palette not yet kept; the
// editor's own handler then runs once, and is in place again.
TEST_F(PaletteEditor, TheCloseBoxGivesTheVisitUpBeforeTheEditorAnswersIt) {
  host::set_close_handler(record_close);
  closes = 0;
  const Bytes before = state();
  auto cell = [](int e) {
    return std::pair<int, int>{126 + 9 * (e % 16) + 4, 22 + 9 * (e / 16) + 4};
  };
  sb->wait(300).move(cell(3).first, cell(3).second).wait(100).click(cell(3).first, cell(3).second);
  sb->move(300, 40).wait(100).click(300, 40);  // X-Swap
  sb->move(cell(90).first, cell(90).second).wait(100).click(cell(90).first, cell(90).second);
  sb->wait(200).close_box().wait(300);
  button_palette();
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(at_close, before) << "the exit question saw the set and palette of the opening";
  EXPECT_EQ(state(), before);
  EXPECT_EQ(history_undo_count(), 0);
  EXPECT_EQ(host::close_handler(), &record_close);
  host::set_close_handler(nullptr);
}

// With the toolkit's usual colours made unreadable (text like its ground), the window and its
// input window draw in the palette's darkest and lightest entries; the shared window gets its
// own colours back afterwards, and a typed value is taken.
TEST_F(PaletteEditor, AnUnreadablePaletteGivesTheWindowAndItsInputWindowReadableColours) {
  std::copy(pal + 3 * 87, pal + 3 * 87 + 3, pal + 3 * 80);
  x_put_pal_raw(pal, 256, 0);
  const PALETTE_UI ui = palette_ui_colours(pal);
  ASSERT_FALSE(ui.usual);
  color = 5;
  int dialog_ground = -1, window_ground = -1;
  sb->wait(300).move(137, 175).wait(100).click(137, 175);  // the red value: asks for it
  sb->wait(300).call([&] {
    window_ground = x_get_pix(WINDOW_PROBE_X, WINDOW_PROBE_Y, VisiblePageOffs);
    dialog_ground =
        x_get_pix(choice_window.x + 3, choice_window.y + choice_window.height - 4, VisiblePageOffs);
  });
  sb->type("17\n").wait(300).key(machine::key::kEnter).wait(200);
  button_palette();
  EXPECT_EQ(window_ground, ui.ground);
  EXPECT_EQ(dialog_ground, ui.ground);
  EXPECT_EQ(pal[3 * 5], 17);
  EXPECT_EQ(choice_window.bg_color, 87);
  EXPECT_EQ(choice_window.text_color, 80);
  EXPECT_EQ(yes_buttons.buttons[0]->bg_color, 89);
}

// The keys: an arrow moves the selection, Shift+arrow grows it from the anchor; the Protected
// toggle marks the range at once, and Esc (which gives the palette back) keeps the marks.
TEST_F(PaletteEditor, ArrowsSelectAndMarksOutliveCancel) {
  color = 5;
  sb->wait(300).key(machine::key::kRight);  // 6
  sb->key_with(machine::key::kLeftShift, machine::key::kRight);
  sb->key_with(machine::key::kLeftShift, machine::key::kRight);          // 6..8
  sb->key_with(machine::key::kLeftShift, machine::key::kDown);           // 6..24
  sb->key_with(machine::key::kLeftShift, machine::key::kUp);             // 6..8 again
  sb->move(300, 22 + 13 * 8 + 5).wait(100).click(300, 22 + 13 * 8 + 5);  // Protected
  sb->wait(200).key(machine::key::kEsc).wait(200);
  button_palette();
  for (int e = 0; e < 256; ++e) EXPECT_EQ(colour_protected[e], e >= 6 && e <= 8) << e;
  EXPECT_EQ(history_undo_count(), 0);
}
