// The undo history on its own: each kind of record undone and redone byte for byte, the redo
// branch, the clean point, the budget, and who owns the pictures a step took out of the set.
#include <cstring>
#include <vector>

#include "editor_fixture.h"
#include "history.h"

using namespace editor_test;

namespace {

using Bytes = std::vector<uint8_t>;

QOR_PICTURE* add(int w, int h, int seed) {
  QOR_PICTURE* p =
      make_picture(w, h, [seed](int c, int r) { return (c * 3 + r * 5 + seed) & 0xFF; }).release();
  pictures.pics[pictures.num_pics++] = p;
  return p;
}

class History : public ::testing::Test {
 protected:
  void SetUp() override {
    history_free();
    history_set_limits(HISTORY_BUDGET, 0);
    pictures.destroy();
    current_pic = 0;
    if (pal == nullptr) pal = create_ptr(800, static_cast<uint8_t*>(nullptr));
    for (int i = 0; i < 768; ++i) pal[i] = static_cast<uint8_t>(i % 64);
    history_mark_clean();
    start_mem_ = farcoreleft();
  }
  void TearDown() override {
    history_free();
    history_set_limits(HISTORY_BUDGET, HISTORY_HEAP_RESERVE);
    pictures.destroy();
  }
  long start_mem_ = 0;
};

// Each step kind, done, undone, redone, undone again: the set is byte for byte as before and
// after, and the picture the step changed becomes the current one.
struct StepCase {
  const char* label;
  void (*change)();
};

void paint_stroke() {
  history_begin();
  for (int x = 0; x < 30; ++x) {
    history_pixel(1, x, x / 3);
    pictures.pics[1]->data[(x / 3) * 40 + x] = 200;
  }
  history_end();
}

// Pixels painted, then their rows filled, then pixels again in one step: each byte goes back to
// what it was before the step.
void pixels_and_rows() {
  HISTORY_STEP step;
  QOR_PICTURE* p = pictures.pics[1];
  for (int x = 0; x < 40; x += 3) {
    history_pixel(1, x, 4);
    p->data[4 * 40 + x] = 111;
  }
  history_rows(1, 3, 5);
  std::memset(p->data + 3 * 40, 112, 3 * 40);
  for (int y = 0; y < 30; ++y) {
    history_pixel(1, 7, y);
    p->data[y * 40 + 7] = 113;
  }
}

void fill_all() {
  history_begin();
  history_rows(1, 0, 29);
  std::memset(pictures.pics[1]->data, 7, 40 * 30);
  history_end();
}

void resize() {
  HISTORY_STEP step;
  history_picture(1);
  QOR_PICTURE* p = pictures.pics[1];
  far_free(p->data);
  p->width = 5, p->height = 3, p->image_size = 15;
  p->data = create_ptr(16, static_cast<unsigned char*>(nullptr));
  p->data[4] = 99;
}

void delete_first() {
  HISTORY_STEP step;
  history_set();
  pictures.pics[0] = pictures.pics[1];
  pictures.pics[1] = pictures.pics[2];
  pictures.pics[2] = nullptr;
  pictures.num_pics = 2;
}

void clear_and_add() {
  HISTORY_STEP step;
  history_set();
  for (auto& slot : pictures.pics) slot = nullptr;
  pictures.num_pics = 0;
  add(8, 8, 3);
}

void paint_stroke_on_zero() {
  HISTORY_STEP step;
  history_rows(0, 2, 2);
  pictures.pics[0]->data[25] ^= 1;
}

void palette() {
  HISTORY_STEP step;
  history_palette();
  pal[5] = 63;
}

class EveryStep : public History, public ::testing::WithParamInterface<StepCase> {};

void check_step(void (*change)()) {
  add(20, 10, 1), add(40, 30, 2), add(3, 3, 4);
  current_pic = 1;
  const Bytes before = set_bytes();
  const Bytes pal_before(pal, pal + 768);
  change();
  const Bytes after = set_bytes();
  const Bytes pal_after(pal, pal + 768);
  ASSERT_TRUE(before != after || pal_before != pal_after);
  ASSERT_EQ(history_undo_count(), 1);
  EXPECT_TRUE(pictures_dirty());
  for (int round = 0; round < 2; ++round) {
    current_pic = 2;
    ASSERT_TRUE(history_undo());
    EXPECT_EQ(set_bytes(), before);
    EXPECT_EQ(Bytes(pal, pal + 768), pal_before);
    EXPECT_EQ(current_pic, 1);
    EXPECT_FALSE(pictures_dirty());
    EXPECT_FALSE(history_undo());
    ASSERT_TRUE(history_redo());
    EXPECT_EQ(set_bytes(), after);
    EXPECT_EQ(Bytes(pal, pal + 768), pal_after);
    EXPECT_FALSE(history_redo());
  }
}

TEST_P(EveryStep, UndoAndRedoGiveBackEachStateExactly) {
  check_step(GetParam().change);
  // Freed with what it kept, the history gives every byte back.
  pictures.destroy();
  history_free();
  EXPECT_EQ(farcoreleft(), start_mem_);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, EveryStep,
    ::testing::Values(StepCase{"stroke", paint_stroke}, StepCase{"fill", fill_all},
                      StepCase{"pixels_and_rows", pixels_and_rows}, StepCase{"resize", resize},
                      StepCase{"delete", delete_first}, StepCase{"clear_and_add", clear_and_add},
                      StepCase{"palette", palette}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(History, AStrokeKeepsOnlyTheChangedPixels) {
  add(320, 200, 1);
  history_begin();
  for (int y = 0; y < 200; ++y) {
    history_pixel(0, 100, y);
    history_pixel(0, 100, y);  // painted twice: the first old value counts
    pictures.pics[0]->data[y * 320 + 100] ^= 0x55;
  }
  history_end();
  // 200 pixels with old and new values: far below one copy of the picture's 64000 bytes.
  EXPECT_LT(history_bytes(), 2500u);
}

TEST_F(History, AStepThatChangedNothingIsDroppedAndKeepsRedo) {
  add(10, 10, 1);
  paint_stroke_on_zero();
  ASSERT_TRUE(history_undo());
  for (auto note : {+[] { history_rows(0, 0, 9); }, +[] { history_picture(0); },
                    +[] { history_set(); }, +[] { history_palette(); }}) {
    history_begin();
    note();
    history_end();
  }
  EXPECT_EQ(history_undo_count(), 0);
  EXPECT_EQ(history_redo_count(), 1);
}

TEST_F(History, ANewStepAfterUndoDropsTheRedoBranchAndWhatItAdded) {
  {
    HISTORY_STEP step;
    history_set();
    add(10, 10, 1);
  }
  {
    HISTORY_STEP step;
    history_set();
    add(12, 12, 2);
  }
  ASSERT_TRUE(history_undo());  // the second picture now belongs to the redo branch
  EXPECT_EQ(pictures.num_pics, 1);
  const long with_branch = farcoreleft();
  palette();
  EXPECT_EQ(history_redo_count(), 0);
  EXPECT_FALSE(history_redo());
  EXPECT_GT(farcoreleft(), with_branch) << "the dropped branch freed its picture";
  EXPECT_EQ(history_undo_count(), 2);
}

TEST_F(History, TheCleanPointIsReachedAgainByUndoOnlyWhileItIsKept) {
  add(10, 10, 1);
  paint_stroke_on_zero();
  history_mark_clean();  // a save
  EXPECT_FALSE(pictures_dirty());
  paint_stroke_on_zero();
  EXPECT_TRUE(pictures_dirty());
  history_undo();
  EXPECT_FALSE(pictures_dirty());
  history_undo();  // past the save
  EXPECT_TRUE(pictures_dirty());
  history_redo();
  EXPECT_FALSE(pictures_dirty());
  // A new change from before the save drops the way back to it.
  history_undo();
  palette();
  history_undo();
  EXPECT_TRUE(pictures_dirty());
}

TEST_F(History, PalettesAndPicturesHaveCleanPointsOfTheirOwn) {
  add(10, 10, 1);
  paint_stroke_on_zero();
  palette();
  history_mark_clean_palette();  // the palette saved, the pictures not
  EXPECT_TRUE(pictures_dirty());
  history_mark_clean_pictures();
  EXPECT_FALSE(pictures_dirty());
  history_undo();  // the palette step
  EXPECT_TRUE(pictures_dirty());
}

TEST_F(History, TheOldestStepsGoBeyondTheBudget) {
  add(100, 100, 1);
  history_set_limits(30000, 0);
  for (int i = 0; i < 20; ++i) {
    HISTORY_STEP step;
    history_rows(0, 0, 99);
    std::memset(pictures.pics[0]->data, i + 1, 10000);  // 20000 bytes kept per step
  }
  EXPECT_EQ(history_undo_count(), 1) << "the newest step always stays";
  EXPECT_LE(history_bytes(), 30000u + 2000u);
  ASSERT_TRUE(history_undo());
  EXPECT_EQ(pictures.pics[0]->data[0], 19);
  EXPECT_FALSE(history_undo());
}

TEST_F(History, AThousandStrokesFitEasily) {
  add(320, 200, 1);
  for (int i = 0; i < 1000; ++i) {
    HISTORY_STEP step;
    for (int k = 0; k < 20; ++k) {
      const int x = (i * 7 + k) % 320, y = (i * 3 + k / 4) % 200;
      history_pixel(0, x, y);
      pictures.pics[0]->data[y * 320 + x] ^= 0xFF;
    }
  }
  EXPECT_EQ(history_undo_count(), 1000);
  EXPECT_LT(history_bytes(), 4u * 1024 * 1024);
}

// A far heap that runs low makes the history give way before the editor's own blocks fail.
TEST_F(History, TheHistoryLeavesTheHeapReserveFree) {
  add(100, 100, 1);
  history_set_limits(HISTORY_BUDGET, farcoreleft() - 50000);
  for (int i = 0; i < 10; ++i) {
    HISTORY_STEP step;
    history_rows(0, 0, 99);
    std::memset(pictures.pics[0]->data, i + 1, 10000);
  }
  EXPECT_LT(history_undo_count(), 10);
  EXPECT_GE(history_undo_count(), 1);
}

// Changes made outside the history are never undone over: the history gives up instead.
TEST_F(History, ASetChangedBehindItsBackEndsTheHistory) {
  add(10, 10, 1);
  {
    HISTORY_STEP step;
    history_set();
    add(5, 5, 2);
  }
  delete pictures.pics[1];  // behind the history's back
  pictures.pics[1] = nullptr;
  pictures.num_pics = 1;
  EXPECT_FALSE(history_undo());
  EXPECT_EQ(history_undo_count(), 0);
  EXPECT_EQ(pictures.num_pics, 1);
}

// Pictures left in slots beyond the set by a failed load are freed, not kept or leaked.
TEST_F(History, PicturesBeyondTheSetAreNotPartOfAStep) {
  add(10, 10, 1);
  pictures.pics[3] = make_picture(4, 4, [](int, int) { return 1; }).release();
  {
    HISTORY_STEP step;
    history_set();
    add(6, 6, 2);
  }
  EXPECT_EQ(pictures.pics[3], nullptr);
  history_undo();
  history_redo();
  EXPECT_EQ(pictures.num_pics, 2);
}

}  // namespace
