// The resource table: lines and what they set, slots outside the table, animations.
#include <sys/stat.h>

#include <string>
#include <utility>

#include "dos.h"
#include "pic_fixture.h"

namespace {

// Loads small text resource tables through PIC_ARRAY and compares the result with what each text
// should give: the picture slots, the label indexes, the log and the animation list. Tests hand a
// text to load(), which writes it to disk and reads it back, and expect_slots() then judges the
// whole slot array in one go. Label indexes and the animation list live outside the table and
// outlast it, so tests that run several cases reset what an earlier case could spoil. Stepping the
// animations changes pics but not save, so expect_slots() belongs before the first step.
class PicTable : public PicTest {
 protected:
  void SetUp() override {
    PicTest::SetUp();
    // The three widths differ (4, 8 and 12), so a slot's width alone tells which picture it holds.
    // Keep them distinct when adding pictures.
    write("a.pic", planar(1, 2, [](int, int) { return 1; }));  // 4 wide
    write("b.pic", planar(2, 4, [](int, int) { return 2; }));  // 8 wide
    write("c.pic", planar(3, 2, [](int, int) { return 3; }));  // 12 wide
  }
  // Loads the text as a resource table into `table`.
  void load(PIC_ARRAY& table, const std::string& text) {
    // Each call overwrites the same t.dat, the name that appears in the expected log messages. A
    // failed ASSERT here only leaves load(), so the calling test carries on after it.
    write_text("t.dat", text);
    ASSERT_EQ(table.load_pic_table("t.dat"), TRUE);
  }
};

// Slot contents: width of the picture, -1 for a record without pixels.
using Slots = std::vector<std::pair<int, int>>;
using Labels = std::vector<std::pair<int16_t*, int>>;

// Walks the full array and not just the listed slots, so a picture that lands in a slot nobody
// named fails too. An empty list therefore demands an empty table.
void expect_slots(const PIC_ARRAY& t, const Slots& slots) {
  for (int i = 0; i < MAX_MISC_PICS; ++i) {
    int want = 0;  // 0: no record
    for (const auto& s : slots)
      if (s.first == i) want = s.second;
    const PIC_TYPE* p = t.pics[i];
    // Keeps apart a slot without a record (0) and a record whose pixels could not be loaded (-1).
    // A block naming the absent none.pic gives {2, -1}, while a block whose name has no value
    // gives no record at all.
    const int got = p == nullptr ? 0 : p->data == nullptr ? -1 : p->width;
    EXPECT_EQ(got, want) << "slot " << i;
    // Right after a load both arrays point at the same pictures. Once an animation has stepped,
    // this no longer holds.
    EXPECT_EQ(t.save[i], t.pics[i]) << "slot " << i;
  }
}

TEST_F(PicTable, LinesAndWhatTheyLoadAndLabel) {
  // "label mouse" is 11 characters, so with this tail the line has 131 and is cut at 101. What is
  // left is no known label, so Mouse_Index stays -1, and "name a.pic" on the next line must still
  // be read. The last case is the boundary: "; " plus 99 characters is exactly 101 and must not
  // cost the line after it.
  const std::string long_tail(120, 'x');
  const struct {
    const char* what;
    std::string text;
    Slots slots;
    // Indexes not listed must stay -1. Listing one with -1 only makes plain that the label in the
    // text is not accepted.
    Labels labels;
    // Part of a message that must be in the log; null makes no claim about the log.
    const char* log;
  } cases[] = {
      {"keywords and labels fold case",
       "pic 3\n  NAME a.pic\nLabel ButtonTile\nend\n",
       {{3, 4}},
       {{&Button_Tile_Index, 3}},
       nullptr},
      {"two blanks before the label",
       "pic 4\nlabel  mouse\nend\n",
       {},
       {{&Mouse_Index, 4}},
       nullptr},
      {"a blank after the label", "pic 4\nlabel mouse \nend\n", {}, {{&Mouse_Index, -1}}, nullptr},
      {"unknown label", "pic 4\nname a.pic\nlabel arrow\nend\n", {{4, 4}}, {}, nullptr},
      {"DOS line ends",
       "PIC 5\r\nNAME A.PIC\r\nLABEL MIDDLEBAR\r\nEND\r\n",
       {{5, 4}},
       {{&Middle_Index, 5}},
       nullptr},
      {"any separator",
       "pic:6\nname=b.pic\nlabel\tuparrowbar\nend\n",
       {{6, 8}},
       {{&Up_Arrow_Index, 6}},
       nullptr},
      {"pic line too short", "pic7\nname a.pic\npic 8\nname b.pic\nend\n", {{8, 8}}, {}, nullptr},
      {"a block without end swallows the next block",
       "pic 1\nname a.pic\npic 2\nname b.pic\nend\n",
       {{1, 8}},
       {},
       "Warning: pics[1] entry already allocated - PIC_ARRAY::load_pic(b.pic)"},
      {"comments, indented too",
       "  # pic 9\n; end\n\n\t\npic 9\nname a.pic\nend\n",
       {{9, 4}},
       {},
       nullptr},
      {"end outside a block ends the table", "end\npic 1\nname a.pic\nend\n", {}, {}, nullptr},
      {"the end of the file closes the block", "pic 1\nname a.pic", {{1, 4}}, {}, nullptr},
      {"a missing file leaves an empty record",
       "pic 2\nname none.pic\nlabel winmiddletile\nend\n",
       {{2, -1}},
       {{&Window_Middle_Index, 2}},
       nullptr},
      {"name without a value", "pic 2\nname \nend\n", {}, {}, nullptr},
      {"slot above the table",
       "pic 256\nname a.pic\nlabel mouse\nend\npic 2\nname b.pic\nend\n",
       {{2, 8}},
       {{&Mouse_Index, -1}},
       "Slot 256 outside 0 to 255, block ignored - PIC_ARRAY::load_pic_table(t.dat)"},
      {"negative slot",
       "pic -1\nname a.pic\nend\npic 0\nname c.pic\nend\n",
       {{0, 12}},
       {},
       "Slot -1 outside 0 to 255, block ignored"},
      {"huge slot", "pic 99999999999999999999\nname a.pic\nend\n", {}, {}, "block ignored"},
      {"a long line is cut and its rest skipped",
       "pic 1\nlabel mouse" + long_tail + "\nname a.pic\nend\n",
       {{1, 4}},
       {{&Mouse_Index, -1}},
       "Max string length exceeded, 101 - read_eol()"},
      {"a line of exactly 101 characters keeps the next line",
       "pic 1\n; " + std::string(99, 'x') + "\nname a.pic\nend\n",
       {{1, 4}},
       {},
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Loading a table does not reset the indexes, so a label set by the previous case would
    // otherwise still be there.
    for (int16_t* index : indices()) *index = -1;
    // A fresh log for each case: "block ignored" is expected by several cases in a row, and an old
    // message would satisfy the later ones.
    std::remove("test.log");
    open_log_file("test.log");
    PIC_ARRAY table;
    load(table, c.text);
    expect_slots(table, c.slots);
    for (const auto& l : c.labels) EXPECT_EQ(*l.first, l.second);
    for (int16_t* index : indices()) {
      bool expected = false;
      // Looks for labels that set the wrong index or set one without being asked: whatever the
      // case does not list must be untouched.
      for (const auto& l : c.labels) expected |= l.first == index;
      if (!expected) {
        EXPECT_EQ(*index, -1);
      }
    }
    if (c.log) {
      EXPECT_TRUE(logged(c.log)) << c.log;
    }
  }
}

TEST_F(PicTable, EveryLabelSetsItsIndex) {
  const std::pair<const char*, int16_t*> labels[] = {
      {"buttontile", &Button_Tile_Index},
      {"wincornertile", &Window_Corner_Index},
      {"winhorizontaltile", &Window_Horiz_Index},
      {"winverticaltile", &Window_Vert_Index},
      {"winmiddletile", &Window_Middle_Index},
      {"normalitembutton", &Normal_ItemBut_Index},
      {"selectitembutton", &Select_ItemBut_Index},
      {"uparrowbar", &Up_Arrow_Index},
      {"downarrowbar", &Down_Arrow_Index},
      {"middlebar", &Middle_Index},
      {"mouse", &Mouse_Index},
      {"mouseitem", &MouseItem_Index},
  };
  // The blocks have no name line, so a label takes its block's slot number even when the slot
  // stays empty. Each label gets its own slot, 20 for "buttontile" up to 31 for "mouseitem", so
  // two labels mixed up would show. The 12 in both loops has to follow the number of rows above.
  std::string text;
  for (int i = 0; i < 12; ++i)
    text += "pic " + std::to_string(20 + i) + "\nlabel " + labels[i].first + "\nend\n";
  PIC_ARRAY table;
  load(table, text);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(*labels[i].second, 20 + i) << labels[i].first;
}

TEST_F(PicTable, FieldLinesSetThePictureOnceItIsLoaded) {
  const struct {
    const char* line;
    int16_t PIC_TYPE::*field;
    int value;
  } cases[] = {
      {"x_offset 7", &PIC_TYPE::x_offset, 7},
      {"x_offset", &PIC_TYPE::x_offset, 0},
      {"x_offset abc", &PIC_TYPE::x_offset, 0},
      {"y_offset   -3", &PIC_TYPE::y_offset, -3},
      {"animation_delay 5", &PIC_TYPE::animation_delay, 5},
      {"animation_delay", &PIC_TYPE::animation_delay, 0},
      {"shadow_x_offset 2", &PIC_TYPE::shadow_x_offset, 2},
      {"shadow_y_offset -2", &PIC_TYPE::shadow_y_offset, -2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The same line is tried on either side of "name". Before it the slot has no picture to take
    // the value, so the line has no effect; after it the value is stored. The order of lines
    // within a block therefore matters.
    PIC_ARRAY before, after;
    load(before, std::string("pic 1\n") + c.line + "\nname a.pic\nend\n");
    load(after, std::string("pic 1\nname a.pic\n") + c.line + "\nend\n");
    ASSERT_NE(before.pics[1], nullptr);
    ASSERT_NE(after.pics[1], nullptr);
    EXPECT_EQ(before.pics[1]->*c.field, 0) << "ignored before the picture is loaded";
    EXPECT_EQ(after.pics[1]->*c.field, c.value);
    // The two shadow offset keywords begin with "shadow" but, given a value, must not create a
    // shadow as well.
    EXPECT_EQ(after.pics[1]->shadow, nullptr);
  }
}

TEST_F(PicTable, ShadowLinesMakeTheShadow) {
  // "shadow_x_offset" alone is shorter than its keyword needs and so counts as "shadow".
  for (const char* line : {"shadow", "shadow_x_offset", "shadows please"}) {
    SCOPED_TRACE(line);
    PIC_ARRAY table;
    load(table, std::string("pic 1\nname b.pic\n") + line + "\nend\n");
    ASSERT_NE(table.pics[1], nullptr);
    ASSERT_NE(table.pics[1]->shadow, nullptr);
    EXPECT_EQ(table.pics[1]->shadow[0], 4);
    EXPECT_EQ(table.pics[1]->shadow[1], 2);
  }
}

TEST_F(PicTable, ReloadDeletesThePicturesButKeepsTheLabels) {
  PIC_ARRAY table;
  // Taken before anything is loaded. Getting back to this figure at the end shows that the reload
  // freed the first table's pictures and clear_array() freed the rest.
  const long start = farcoreleft();
  load(table, "pic 1\nname a.pic\nlabel mouse\nend\npic 2\nname b.pic\nend\n");
  load(table, "pic 3\nname c.pic\nend\n");
  expect_slots(table, {{3, 12}});
  // The index still says 1 although slot 1 is now empty, so a label set earlier is no proof that
  // its slot holds a picture.
  EXPECT_EQ(Mouse_Index, 1);
  // A table that cannot be opened leaves the loaded pictures in place.
  EXPECT_EQ(table.load_pic_table("missing.dat"), FALSE);
  expect_slots(table, {{3, 12}});
  table.clear_array();
  EXPECT_EQ(farcoreleft(), start);
}

// A FIFO named in the table (or as the table) is refused at once: opening it would wait for a
// writer and hang the start.
TEST_F(PicTable, AFifoIsRefusedWithoutWaiting) {
  ASSERT_EQ(mkfifo("pipe.pic", 0644), 0);
  ASSERT_EQ(mkfifo("pipe.dat", 0644), 0);
  PIC_ARRAY table;
  load(table, "pic 1\nname pipe.pic\nend\npic 2\nname a.pic\nend\n");
  // The refused picture leaves an empty record, as a missing file does, and the next block still
  // loads.
  expect_slots(table, {{1, -1}, {2, 4}});
  EXPECT_EQ(table.load_pic_table("pipe.dat"), FALSE);
  EXPECT_TRUE(logged("'pipe.dat' is not a regular file"));
  table.clear_array();
}

TEST_F(PicTable, SlotOutsideTheTableIsRefusedByLoadPic) {
  PIC_ARRAY table;
  EXPECT_EQ(table.load_pic("a.pic", 256), FALSE);
  EXPECT_EQ(table.load_pic("a.pic", -1), FALSE);
  EXPECT_TRUE(logged("Slot 256 outside 0 to 255 - PIC_ARRAY::load_pic(a.pic)"));
  // A slot filled outside a table is freed with the table.
  const long start = farcoreleft();
  EXPECT_EQ(table.load_pic("a.pic", 255), TRUE);
  table.clear_array();
  EXPECT_EQ(table.pics[255], nullptr);
  EXPECT_EQ(farcoreleft(), start);
}

// ---- Animations -----------------------------------------------------------------------------

TEST_F(PicTable, NextPicLinksOnlyToASlotThatHoldsAPicture) {
  const struct {
    const char* what;
    const char* text;
    int animations;
    const char* log;
  } cases[] = {
      {"linked", "pic 5\nname a.pic\nnext_pic 7\nend\npic 7\nname b.pic\nend\n", 1, nullptr},
      {"target empty", "pic 5\nname a.pic\nnext_pic 7\nend\n", 0, nullptr},
      {"source empty", "pic 5\nnext_pic 7\nend\npic 7\nname b.pic\nend\n", 0, nullptr},
      {"target outside the table", "pic 5\nname a.pic\nnext_pic 300\nend\n", 0,
       "Slot 300 outside 0 to 255, next_pic ignored"},
      {"negative target", "pic 5\nname a.pic\nnext_pic -2\nend\npic 7\nname b.pic\nend\n", 0,
       "Slot -2 outside 0 to 255, next_pic ignored"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The list holds addresses of slots inside the table, and each case's table is gone at the end
    // of its pass. Hence the clearing both before the load and after the checks.
    clear_animation_list();
    PIC_ARRAY table;
    load(table, c.text);
    // In the linked case slot 5 names slot 7 before the block for 7 has been read, so whether the
    // target holds a picture can only be decided later in the load.
    ASSERT_EQ(num_animations, c.animations);
    if (c.animations) {
      // The entry is the address of the slot, not of the picture, which lets a step change what
      // the slot shows.
      EXPECT_EQ(animation_list[0], &table.pics[5]);
      EXPECT_EQ(table.pics[5]->next, table.pics[7]);
    } else if (table.pics[5]) {
      EXPECT_EQ(table.pics[5]->next, nullptr);
    }
    if (c.log) {
      EXPECT_TRUE(logged(c.log)) << c.log;
    }
    clear_animation_list();
  }
}

TEST_F(PicTable, AnimationMovesOnAtTheDelaysStep) {
  PIC_ARRAY table;
  load(table, "pic 1\nname a.pic\nanimation_delay 3\nnext_pic 2\nend\npic 2\nname b.pic\nend\n");
  // Taken from save, because pics[1] changes as the animation runs.
  PIC_TYPE* a = table.save[1];
  PIC_TYPE* b = table.save[2];
  // With a delay of 3 the first two steps still show a and the third moves on to b. b has no next
  // picture, so the fourth stays there.
  const PIC_TYPE* shown[] = {a, a, b, b};
  for (int step = 0; step < 4; ++step) {
    compute_animations();
    EXPECT_EQ(table.pics[1], shown[step]) << "step " << step + 1;
  }
  EXPECT_EQ(table.save[1], a) << "the loaded picture stays in save";
}

TEST_F(PicTable, ChainBackToItsStartRepeats) {
  PIC_ARRAY table;
  const long start = farcoreleft();
  load(table, "pic 1\nname a.pic\nnext_pic 2\nend\npic 2\nname b.pic\nnext_pic 1\nend\n");
  ASSERT_EQ(num_animations, 2);
  PIC_TYPE* a = table.save[1];
  PIC_TYPE* b = table.save[2];
  for (int step = 0; step < 6; ++step) {
    compute_animations();
    // Without a delay each step moves on. Slot 1 goes from a to b, then back to a, while slot 2
    // does the opposite.
    EXPECT_EQ(table.pics[1], step % 2 ? a : b) << "step " << step + 1;
    EXPECT_EQ(table.pics[2], step % 2 ? b : a) << "step " << step + 1;
  }
  // The pictures are freed once each, whatever the slots show.
  clear_animation_list();
  table.clear_array();
  EXPECT_EQ(farcoreleft(), start);
}

TEST_F(PicTable, ChainWithoutANextStaysOnItsLastPicture) {
  PIC_ARRAY table;
  load(table, "pic 1\nname a.pic\nnext_pic 2\nend\npic 2\nname b.pic\nend\n");
  ASSERT_EQ(num_animations, 1);
  compute_animations();
  EXPECT_EQ(table.pics[1], table.save[2]);
  for (int step = 0; step < 5; ++step) compute_animations();
  EXPECT_EQ(table.pics[1], table.save[2]);
  // A picture with no next one does not count steps, however many are made.
  EXPECT_EQ(table.pics[1]->animation_counter, 0);

  // A second table empties the slots the list still names; stepping passes them by.
  load(table, "pic 9\nname a.pic\nend\n");
  compute_animations();
  EXPECT_EQ(table.pics[1], nullptr);
}

TEST_F(PicTable, AnimationListHoldsAtMost256) {
  PIC_TYPE* slots[MAX_ANIMATIONS + 1] = {};
  // The loop variable is a reference, so &s is the address of the array element itself. The slots
  // are all null, which add_animation() accepts; the 257th is refused and logged.
  for (PIC_TYPE*& s : slots) add_animation(&s);
  EXPECT_EQ(num_animations, MAX_ANIMATIONS);
  EXPECT_EQ(animation_list[MAX_ANIMATIONS - 1], &slots[MAX_ANIMATIONS - 1]);
  EXPECT_TRUE(logged("Maximum number of animations exceeded (256) - add_animation()"));
  clear_animation_list();
  EXPECT_EQ(num_animations, 0);
  EXPECT_EQ(animation_list[0], nullptr);
}

TEST_F(PicTable, CheckMiscIndexStopsAtTheFirstMissingNeededPicture) {
  const struct {
    int16_t* index;
    const char* bug;
  } needed[] = {
      {&Button_Tile_Index, "Button Tile Picture not Loaded"},
      {&Window_Vert_Index, "Window Veritical Picture not Loaded"},
      {&Middle_Index, "Bar Middle Picture not Loaded"},
  };
  // Gives each needed index a slot number and leaves the two cursors at -1. No table is loaded, so
  // the check goes by the indexes alone.
  auto set_all = [] {
    for (int16_t* index : indices()) *index = 1;
    Mouse_Index = MouseItem_Index = -1;
  };
  set_all();
  check_misc_index();  // the two cursors are not needed
  for (const auto& n : needed) {
    // Everything is set again first, so that only the index under test is missing and the message
    // can come from no other.
    set_all();
    *n.index = -1;
    // The check ends the process, so it runs in a child process, where the exit code and the text
    // on stderr are compared.
    EXPECT_EXIT(check_misc_index(), ::testing::ExitedWithCode(1), std::string("BUG: ") + n.bug)
        << n.bug;
  }
}

}  // namespace
