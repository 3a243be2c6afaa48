// The offset editor: a move shifts the picture as the Preview places it under either convention,
// held at the limits; the presets; each command one step, undone and redone byte for byte and
// keeping the two words rather than the pixels; the Preview's range; the keys through the machine
// (an arrow with Alt moves the picture and does not scroll); the offsets in the window title.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "editor_fixture.h"
#include "editor_session.h"
#include "host.h"
#include "offsets.h"
#include "preview.h"

using namespace editor_test;
namespace key = machine::key;

namespace {

constexpr uint16_t K_I = 0x17, K_O = 0x18, K_C = 0x2E, K_V = 0x2F, K_B = 0x30, K_M = 0x32,
                   K_0 = 0x0B, K_Z = 0x2C, K_Y = 0x15;

TEST(OffsetMoves, MoveThePictureThatWayAsPlacedAndStopAtTheLimits) {
  struct Case {
    int x, y, dx, dy;
    PLACEMENT how;
    int want_x, want_y;
  };
  const Case cases[] = {
      {0, 0, 1, 0, OFFSETS_ADDED, 1, 0},
      {0, 0, 1, 0, OFFSETS_TAKEN, -1, 0},
      {-7, 12, -10, 10, OFFSETS_ADDED, -17, 22},
      {-7, 12, -10, 10, OFFSETS_TAKEN, 3, 2},
      {32767, 0, 1, 0, OFFSETS_ADDED, 32767, 0},
      {32760, -32760, 10, -10, OFFSETS_ADDED, 32767, -32768},
      {-32768, 32767, 10, -10, OFFSETS_TAKEN, -32768, 32767},
      {32767, -32768, -1, 1, OFFSETS_ADDED, 32766, -32767},
  };
  const PIXEL_POS anchor{20, 20};
  for (const Case& c : cases) {
    int16_t x = static_cast<int16_t>(c.x), y = static_cast<int16_t>(c.y);
    moved_offsets(&x, &y, c.dx, c.dy, c.how);
    EXPECT_EQ(std::make_pair(int(x), int(y)), std::make_pair(c.want_x, c.want_y))
        << c.x << "," << c.y << " by " << c.dx << "," << c.dy << " how " << c.how;
    // Within the limits the placed corner goes the way of the move.
    if (x == c.x + (c.how == OFFSETS_ADDED ? c.dx : -c.dx)) {
      const PIXEL_POS a = placed_corner(c.x, c.y, anchor, c.how);
      const PIXEL_POS b = placed_corner(x, y, anchor, c.how);
      EXPECT_EQ(b.x - a.x, c.dx);
      EXPECT_EQ(b.y - a.y, c.dy);
    }
  }
}

TEST(OffsetMoves, PresetsPutTheAnchorOnThePoint) {
  struct Case {
    OFFSET_PRESET preset;
    int w, h;
    PLACEMENT how;
    int want_x, want_y;
  };
  const Case cases[] = {
      {ANCHOR_BOTTOM_CENTRE, 20, 10, OFFSETS_ADDED, -10, -10},
      {ANCHOR_BOTTOM_CENTRE, 15, 7, OFFSETS_ADDED, -7, -7},
      {ANCHOR_BOTTOM_CENTRE, 15, 7, OFFSETS_TAKEN, 7, 7},
      {ANCHOR_CENTRE, 201, 99, OFFSETS_ADDED, -100, -49},
      {ANCHOR_CENTRE, 201, 99, OFFSETS_TAKEN, 100, 49},
      {ANCHOR_TOP_LEFT, 201, 99, OFFSETS_ADDED, 0, 0},
      {ANCHOR_TOP_LEFT, 201, 99, OFFSETS_TAKEN, 0, 0},
      {ANCHOR_BOTTOM_CENTRE, 65535, 65535, OFFSETS_ADDED, -32767, -32768},  // held at the limit
      {ANCHOR_BOTTOM_CENTRE, 65535, 65535, OFFSETS_TAKEN, 32767, 32767},
  };
  for (const Case& c : cases) {
    int16_t x = 1, y = 1;
    preset_offsets(c.preset, c.w, c.h, c.how, &x, &y);
    EXPECT_EQ(std::make_pair(int(x), int(y)), std::make_pair(c.want_x, c.want_y))
        << c.preset << " " << c.w << "x" << c.h << " how " << c.how;
    // The anchor lands on the point: bottom centre is (w / 2, h) of the picture.
    if (c.h < 32768) {
      const PIXEL_POS corner = placed_corner(x, y, PIXEL_POS{0, 0}, c.how);
      const int px = c.preset == ANCHOR_TOP_LEFT ? 0 : c.w / 2;
      const int py = c.preset == ANCHOR_BOTTOM_CENTRE ? c.h
                     : c.preset == ANCHOR_CENTRE      ? c.h / 2
                                                      : 0;
      EXPECT_EQ(corner.x + px, 0);
      EXPECT_EQ(corner.y + py, 0);
    }
  }
}

// The set and the palette as bytes.
Bytes state() {
  Bytes b = set_bytes();
  b.insert(b.end(), pal, pal + 768);
  return b;
}

std::pair<int, int> offsets_of(int i) {
  return {pictures.pics[i]->x_offset, pictures.pics[i]->y_offset};
}

// The title without the pointer's pixel, which the loop adds wherever the pointer last rested
// (also in a test run before).
std::string title_now() {
  char t[256];
  compose_title(t, sizeof t);
  const std::string title = t, pointer = pointer_title_text();
  const bool ends = title.size() >= pointer.size() &&
                    title.compare(title.size() - pointer.size(), pointer.size(), pointer) == 0;
  return ends ? title.substr(0, title.size() - pointer.size()) : title;
}

// A set of four pictures, the second one large enough that a copy of its pixels would show in
// the history's bytes: 20 x 10 at (3, -4), 201 x 99 at (0, 0), 9 x 30 at (-100, 250), 40 x 50 at
// the limits (32767, -32768).
class Offsets : public EditorSession {
 public:
  void SetUp() override {
    EditorSession::SetUp();
    offsets_forget_copy();
    write_file("set.cif", entry(20, 10, 1, 3, -4) + entry(201, 99, 2) + entry(9, 30, 3, -100, 250) +
                              entry(40, 50, 4, 32767, -32768));
    std::strcpy(pic_filename, "set.cif");
    sb->wait(200).key(key::kEnter).wait(200);
    button_loadpic();
    ASSERT_EQ(pictures.num_pics, 4);
    current_pic = 1;
    if (preview_placement() != OFFSETS_ADDED) switch_convention();
  }
  void TearDown() override {
    if (preview_placement() != OFFSETS_ADDED) switch_convention();
    EditorSession::TearDown();
  }
  // The Preview's key I, then back to the editor.
  void switch_convention() {
    sb->wait(100).key(K_I).key(key::kEsc).wait(100);
    button_preview();
  }
  void ctrl_alt(uint16_t code) {
    sb->key_down(key::kLeftCtrl).key_down(key::kLeftAlt).wait(20).key(code);
    sb->key_up(key::kLeftAlt).key_up(key::kLeftCtrl).wait(100);
  }
  void ctrl(uint16_t code) { sb->key_with(key::kLeftCtrl, code).wait(100); }
  void loop() {
    sb->wait(200).call([] {});
    while (!sb->finished()) loop_turn();
    for (int i = 0; i < 3; ++i) loop_turn();
  }
  // The two dialogs of Shift Offsets: their texts typed over the suggestion, Esc for null.
  void answer(const char* dx, const char* dy) {
    for (const char* a : {dx, dy}) {
      sb->wait(200);
      if (a == nullptr) {
        sb->key(key::kEsc).wait(200);
        return;
      }
      sb->type(std::string(a) + "\n").wait(200);
    }
  }
};

struct OffsetCase {
  const char* label;
  std::function<void(Offsets&)> run;
  int pic;  // the picture changed
  std::pair<int, int> want;
};

std::vector<OffsetCase> offset_cases() {
  return {
      {"AltRight", [](Offsets&) { move_offsets(1, 0); }, 1, {1, 0}},
      {"ShiftAltUp", [](Offsets&) { move_offsets(0, -10); }, 1, {0, -10}},
      {"AltLeftTaken",
       [](Offsets& t) {
         t.switch_convention();
         move_offsets(-1, 0);
       },
       1,
       {1, 0}},
      {"Paste",
       [](Offsets&) {
         current_pic = 2;
         offsets_copy();
         current_pic = 1;
         offsets_paste();
       },
       1,
       {-100, 250}},
      {"Shift",
       [](Offsets& t) {
         t.answer("5", "-7");
         offsets_shift();
       },
       1,
       {5, -7}},
      {"ShiftNotANumber",
       [](Offsets& t) {
         t.answer("five", "12");
         offsets_shift();
       },
       1,
       {0, 12}},
      {"BottomCentre", [](Offsets&) { offsets_bottom_centre(); }, 1, {-100, -99}},
      {"Centre", [](Offsets&) { offsets_centre(); }, 1, {-100, -49}},
      {"TopLeft",
       [](Offsets&) {
         current_pic = 0;
         offsets_top_left();
       },
       0,
       {0, 0}},
  };
}

class EveryOffsetCommand : public Offsets, public ::testing::WithParamInterface<size_t> {};

TEST_P(EveryOffsetCommand, IsOneSmallStepUndoneAndRedoneExactly) {
  const OffsetCase c = offset_cases()[GetParam()];
  const Bytes before = state();
  std::vector<std::pair<int, int>> others;
  for (int i = 0; i < 4; ++i) others.push_back(offsets_of(i));
  c.run(*this);
  const Bytes after = state();
  EXPECT_EQ(offsets_of(c.pic), c.want);
  for (int i = 0; i < 4; ++i)
    if (i != c.pic) {
      EXPECT_EQ(offsets_of(i), others[i]) << "picture " << i;
    }
  EXPECT_EQ(history_undo_count(), 1);
  EXPECT_LT(history_bytes(), 1000u) << "the step keeps the offsets, not the 201 x 99 pixels";
  EXPECT_TRUE(pictures_dirty());
  current_pic = 3;
  button_undo();
  EXPECT_EQ(state(), before);
  EXPECT_EQ(current_pic, c.pic) << "undo shows the picture it changed";
  EXPECT_FALSE(pictures_dirty());
  current_pic = 3;
  button_redo();
  EXPECT_EQ(state(), after);
  EXPECT_EQ(current_pic, c.pic);
  button_undo();
  EXPECT_EQ(state(), before);
}

INSTANTIATE_TEST_SUITE_P(Commands, EveryOffsetCommand,
                         ::testing::Range<size_t>(0, offset_cases().size()), [](const auto& info) {
                           return std::string(offset_cases()[info.param].label);
                         });

// What changes nothing makes no step: a move at the limit, a paste before any copy, a cancelled
// or empty shift, a preset the picture has, any command on an empty set.
TEST_F(Offsets, WhatChangesNothingMakesNoStep) {
  const Bytes before = state();
  current_pic = 3;
  move_offsets(1, -1);  // at (32767, -32768)
  move_offsets(10, -10);
  offsets_paste();
  answer(nullptr, nullptr);
  offsets_shift();
  answer("4", nullptr);
  offsets_shift();
  answer("0", "0");
  offsets_shift();
  answer("40000", "-99999");  // beyond the limits: held there, which the picture is at
  offsets_shift();
  current_pic = 1;
  offsets_top_left();
  EXPECT_EQ(state(), before);
  EXPECT_EQ(history_undo_count(), 0);
  // A shift past the limit stops there.
  current_pic = 2;
  answer("-40000", "99999");
  offsets_shift();
  EXPECT_EQ(offsets_of(2), std::make_pair(-32768, 32767));
  button_undo();
  EXPECT_EQ(state(), before);
  button_clearpic();
  ASSERT_EQ(pictures.num_pics, 0);
  const int steps = history_undo_count();
  move_offsets(1, 0);
  offsets_copy();
  offsets_paste();
  offsets_shift();  // no dialog without a picture
  offsets_bottom_centre();
  EXPECT_EQ(history_undo_count(), steps);
  EXPECT_EQ(title_now().find("offsets"), std::string::npos) << title_now();
}

// Alt with an arrow key, grey or the keypad's, moves the picture (Shift: ten) and leaves the view
// where it was; the arrow alone still scrolls. Copy, paste and the presets by their keys.
TEST_F(Offsets, TheKeysReachTheCommandsThroughTheMachine) {
  current_pic = 1;
  BOX_SIZE = 2;  // the picture wider and higher than the canvas: the arrows scroll
  draw_picture(current_picture());
  struct Case {
    uint16_t shift, code;
    std::pair<int, int> want;
  };
  const Case cases[] = {
      {0, key::kRight, {1, 0}},
      {0, key::kPadRight, {2, 0}},
      {0, key::kUp, {2, -1}},
      {key::kLeftShift, key::kDown, {2, 9}},
      {key::kLeftShift, key::kPadLeft, {-8, 9}},
      {key::kRightShift, key::kLeft, {-18, 9}},
  };
  START_X = 20;
  START_Y = 20;
  int steps = 0;
  for (const Case& c : cases) {
    if (c.shift != 0) sb->key_down(c.shift);
    sb->key_down(key::kLeftAlt).wait(20).key(c.code).key_up(key::kLeftAlt);
    if (c.shift != 0) sb->key_up(c.shift);
    loop();
    EXPECT_EQ(offsets_of(1), c.want) << c.code << " shift " << c.shift;
    EXPECT_EQ(history_undo_count(), ++steps);
    EXPECT_EQ(std::make_pair(START_X, START_Y), std::make_pair(20, 20)) << "no scroll";
  }
  // Alt let go before the arrow: that stroke does not scroll either.
  sb->key_down(key::kLeftAlt).wait(20).key_down(key::kRight).wait(60).key_up(key::kLeftAlt);
  sb->wait(400).key_up(key::kRight);
  loop();
  EXPECT_EQ(offsets_of(1), std::make_pair(-17, 9));
  EXPECT_EQ(std::make_pair(START_X, START_Y), std::make_pair(20, 20)) << "no scroll";
  ++steps;
  sb->key(key::kRight);
  loop();
  EXPECT_EQ(START_X, 0) << "the arrow alone scrolls";
  EXPECT_EQ(offsets_of(1), std::make_pair(-17, 9));
  ctrl_alt(K_B);
  loop();
  EXPECT_EQ(offsets_of(1), std::make_pair(-100, -99));
  ctrl_alt(K_M);
  loop();
  EXPECT_EQ(offsets_of(1), std::make_pair(-100, -49));
  ctrl_alt(K_C);
  sb->key(key::kPgDn);  // to picture 0
  ctrl_alt(K_V);
  loop();
  EXPECT_EQ(current_pic, 0);
  EXPECT_EQ(offsets_of(0), std::make_pair(-100, -49));
  ctrl_alt(K_0);
  loop();
  EXPECT_EQ(offsets_of(0), std::make_pair(0, 0));
  sb->key_with(key::kLeftShift, K_O);
  answer("3", "4");
  loop();
  EXPECT_EQ(offsets_of(0), std::make_pair(3, 4));
  EXPECT_EQ(history_undo_count(), steps + 5);
}

// In the Preview the keys act on the picture shown, the range commands on the range once Home
// or End set it; the editor's current picture stays, and undo (also in the Preview) shows the
// picture a step changed.
TEST_F(Offsets, InThePreviewTheyActOnThePictureShownAndTheRange) {
  current_pic = 1;
  const Bytes before = state();
  sb->wait(200);
  ctrl_alt(K_C);        // (0, 0) of picture 1, shown first
  sb->key(key::kPgDn);  // picture 0
  sb->key_down(key::kLeftAlt).wait(20).key(key::kRight).key_up(key::kLeftAlt).wait(100);
  ctrl_alt(K_V);                        // no range set: picture 0 alone
  sb->key(key::kPgUp).key(key::kPgUp);  // picture 2
  sb->key(key::kHome);                  // the range 2..4
  sb->key(key::kPgUp).key(key::kEnd);   // 2..3
  sb->key(key::kPgDn);                  // picture 2 shown
  ctrl_alt(K_B);                        // both of the range
  sb->key_with(key::kLeftShift, K_O);
  answer("10", "-1");
  sb->key(key::kEsc).wait(200);
  button_preview();
  EXPECT_EQ(current_pic, 1) << "Esc: the editor as it was";
  EXPECT_EQ(offsets_of(0), std::make_pair(0, 0)) << "moved to (4, -4), then the paste";
  EXPECT_EQ(offsets_of(1), std::make_pair(0, 0));
  EXPECT_EQ(offsets_of(2), std::make_pair(-4 + 10, -30 - 1));
  EXPECT_EQ(offsets_of(3), std::make_pair(-20 + 10, -50 - 1));
  EXPECT_EQ(history_undo_count(), 4);
  button_undo();  // the shift
  EXPECT_EQ(current_pic, 2) << "the picture shown when the step was made";
  EXPECT_EQ(offsets_of(3), std::make_pair(-20, -50));
  // Undo and redo in the Preview: the picture shown follows.
  current_pic = 1;
  ctrl(K_Z);
  ctrl(K_Z);
  ctrl(K_Z);
  ctrl(K_Y);
  sb->key(key::kEnter).wait(200);  // back, editing the picture shown
  button_preview();
  EXPECT_EQ(current_pic, 0);
  EXPECT_EQ(offsets_of(0), std::make_pair(4, -4)) << "the move redone, the paste not";
  button_undo();
  EXPECT_EQ(state(), before);
}

TEST_F(Offsets, TheTitleShowsTheCurrentPicturesOffsets) {
  current_pic = 0;
  EXPECT_EQ(title_now(), "QorPicG - set.cif - offsets 3, -4");
  move_offsets(-5, 1);
  EXPECT_EQ(title_now(), "QorPicG - set.cif * - offsets -2, -3");
  current_pic = 3;
  EXPECT_EQ(title_now(), "QorPicG - set.cif * - offsets 32767, -32768");
  button_undo();
  EXPECT_EQ(title_now(), "QorPicG - set.cif - offsets 3, -4");
  // The loop sets it: after a key, through the host.
  sb->key_down(key::kLeftAlt).wait(20).key(key::kDown).key_up(key::kLeftAlt);
  loop();
  EXPECT_EQ(std::string(host::title()).rfind("QorPicG - set.cif * - offsets 3, -3", 0), 0u)
      << host::title();
}

}  // namespace
