// The document's changes: each undone and redone byte for byte with the marks it leaves, and, in
// debug builds, the check that finds a change made beside the document's notes when its step
// closes.
#include <cstring>
#include <utility>
#include <vector>

#include "document.h"
#include "editor_fixture.h"
#include "history.h"

using namespace editor_test;

namespace {

using Bytes = std::vector<uint8_t>;

// The set and the palette as bytes.
Bytes state() {
  Bytes b = set_bytes();
  b.insert(b.end(), pal, pal + 768);
  return b;
}

QOR_PICTURE* picture(int w, int h, int seed) {
  return make_picture(w, h, [seed](int c, int r) { return (c * 3 + r * 5 + seed) & 0xFF; })
      .release();
}

class Document : public ::testing::Test {
 protected:
  void SetUp() override {
    history_free();
    history_set_limits(HISTORY_BUDGET, 0);
    pictures.destroy();
    if (pal == nullptr) pal = create_ptr(800, static_cast<uint8_t*>(nullptr));
    for (int i = 0; i < 768; ++i) pal[i] = static_cast<uint8_t>(i % 64);
    start_mem_ = farcoreleft();
    for (int i = 0; i < 3; ++i) pictures.pics[i] = picture(10 + i, 8, i);
    pictures.num_pics = 3;
    current_pic = 1;
    history_mark_clean();
    redraw = redraw_all = FALSE;
    doc_take_canvas_mark();
  }
  void TearDown() override {
    history_set_check_handler(nullptr);
    history_free();
    history_set_limits(HISTORY_BUDGET, HISTORY_HEAP_RESERVE);
    pictures.destroy();
  }
  long start_mem_ = 0;
};

struct Change {
  const char* label;
  void (*change)();
  unsigned marks;  // what the change leaves for the loop to redraw
};

QOR_PICTURE* cur() { return pictures.pics[1]; }

const Change changes[] = {
    {"insert", [] { doc_insert(1, 4, 5); }, DOC_CANVAS | DOC_STATUS},
    {"insert_pixels",
     [] {
       const uint8_t px[6] = {1, 2, 3, 4, 5, 6};
       doc_insert(3, 3, 2, px);
     },
     DOC_CANVAS | DOC_STATUS},
    {"take_out", [] { doc_take_out(0); }, DOC_CANVAS | DOC_STATUS},
    {"take_out_all", [] { doc_take_out_all(); }, DOC_CANVAS | DOC_STATUS},
    {"replace_set",
     [] {
       QORPIC_ARRAY other;
       other.pics[0] = picture(6, 6, 9);
       other.num_pics = 1;
       doc_replace_set(other);
     },
     DOC_CANVAS | DOC_STATUS | DOC_SCREEN},
    {"append",
     [] {
       QORPIC_ARRAY read;
       read.num_pics = 3;
       read.pics[3] = picture(5, 5, 7);
       read.pics[4] = picture(2, 9, 8);
       read.num_pics = 5;
       doc_append(read, 3);
     },
     DOC_SCREEN},
    {"put_over", [] { doc_put(1, picture(7, 3, 4)); }, DOC_SCREEN},
    {"put_after", [] { doc_put(3, picture(7, 3, 4)); }, DOC_SCREEN},
    {"rows",
     [] {
       uint8_t* d = doc_rows(cur(), 2, 4);
       std::memset(d + 2 * 11, 200, 3 * 11);
     },
     DOC_CANVAS},
    {"pixels",
     [] {
       for (int x = 0; x < 11; x += 2) doc_pixel(cur(), x, x % 8, 250);
     },
     0},
    {"reshape",
     [] { doc_reshape(cur(), 3, 2, create_ptr(7, static_cast<unsigned char*>(nullptr))); },
     DOC_CANVAS | DOC_STATUS},
    {"offsets", [] { doc_set_offsets(cur(), -4, 9); }, DOC_CANVAS | DOC_STATUS},
    // The offsets' records around a picture record of the same picture, in one step.
    {"offsets_and_reshape",
     [] {
       doc_set_offsets(cur(), 1, 2);
       doc_set_offsets(cur(), 3, 4);
       doc_reshape(cur(), 3, 2, create_ptr(7, static_cast<unsigned char*>(nullptr)));
       doc_set_offsets(cur(), -5, 6);
       doc_set_offsets(pictures.pics[2], 7, -8);
     },
     DOC_CANVAS | DOC_STATUS},
    {"null_bytes", [] { doc_set_null_bytes(pictures.pics[2], 77); }, 0},
    {"palette",
     [] {
       uint8_t p[768];
       std::memcpy(p, pal, 768);
       p[40] ^= 7;
       doc_set_palette(p);
     },
     DOC_STATUS},
};

class EveryChange : public Document, public ::testing::WithParamInterface<Change> {};

// One change as a step, its marks, and two rounds of undo and redo, each state byte for byte.
void change_and_undo(const Change& c) {
  const Bytes before = state();
  {
    HISTORY_STEP step;
    c.change();
  }
  const Bytes after = state();
  ASSERT_NE(before, after);
  EXPECT_EQ(doc_take_canvas_mark() == TRUE, (c.marks & DOC_CANVAS) != 0);
  EXPECT_EQ(redraw == TRUE, (c.marks & DOC_STATUS) != 0);
  EXPECT_EQ(redraw_all == TRUE, (c.marks & DOC_SCREEN) != 0);
  ASSERT_EQ(history_undo_count(), 1);
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(history_undo());
    EXPECT_EQ(state(), before);
    ASSERT_TRUE(history_redo());
    EXPECT_EQ(state(), after);
  }
}

// Also in debug builds, where every step's close checks the notes: none of these is reported.
TEST_P(EveryChange, IsOneStepUndoneAndRedoneExactlyWithItsMarks) {
  change_and_undo(GetParam());
  // The set and the history, freed, give back every byte, also of what the change replaced.
  history_free();
  pictures.destroy();
  EXPECT_EQ(farcoreleft(), start_mem_);
}

INSTANTIATE_TEST_SUITE_P(Calls, EveryChange, ::testing::ValuesIn(changes),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(Document, DrawingTheCurrentPictureTakesTheCanvasMark) {
  machine::attach(nullptr);
  x_set_mode(3, 360);
  x_set_doublebuffer(240);
  doc_rows(cur(), 0, 0);
  draw_picture(pictures.pics[0]);  // another picture: the mark stays
  EXPECT_TRUE(doc_take_canvas_mark());
  doc_rows(cur(), 0, 0);
  draw_picture(cur());
  EXPECT_FALSE(doc_take_canvas_mark());
  doc_rows(pictures.pics[2], 0, 0);  // not the current picture: nothing to redraw
  EXPECT_FALSE(doc_take_canvas_mark());
  history_free();
}

#ifndef NDEBUG

int reports = 0;
void count_report(const char*) { ++reports; }

// Changes made beside the document, each inside a step: the step's close reports it.
const Change beside[] = {
    {"pixel_without_a_note", [] { cur()->data[3] ^= 1; }, 0},
    {"row_beside_the_noted_rows",
     [] {
       doc_rows(cur(), 0, 0)[0] ^= 1;
       cur()->data[2 * 11 + 1] ^= 1;
     },
     0},
    {"noted_after_the_change",
     [] {
       cur()->data[5] ^= 1;
       doc_rows(cur(), 0, 7);
     },
     0},
    {"header_word",
     [] {
       doc_rows(cur(), 0, 7);
       cur()->x_offset = 7;
     },
     0},
    {"another_picture",
     [] {
       doc_pixel(cur(), 1, 1, 9);
       pictures.pics[2]->data[0] ^= 1;
     },
     0},
    {"slots_swapped", [] { std::swap(pictures.pics[0], pictures.pics[2]); }, 0},
    {"count", [] { pictures.num_pics = 2; }, 0},
    {"palette",
     [] {
       doc_pixel(cur(), 1, 1, 9);
       pal[0] ^= 1;
     },
     0},
};

class BesideTheNotes : public Document, public ::testing::WithParamInterface<Change> {};

TEST_P(BesideTheNotes, IsReportedWhenTheStepCloses) {
  reports = 0;
  history_set_check_handler(count_report);
  {
    HISTORY_STEP step;
    GetParam().change();
  }
  EXPECT_EQ(reports, 1);
}

INSTANTIATE_TEST_SUITE_P(Changes, BesideTheNotes, ::testing::ValuesIn(beside),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(Document, AChangeBesideTheNotesEndsADebugBuild) {
  EXPECT_DEATH(
      {
        HISTORY_STEP step;
        cur()->data[0] ^= 1;
      },
      "beside its undo notes");
}

#endif

}  // namespace
