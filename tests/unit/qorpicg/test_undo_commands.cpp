// Every command that changes the set or the palette, run with its dialogs: one step, undone and
// redone byte for byte, the current picture following it; the unsaved mark, the title, the exit
// question's two texts, the mends of the load and save paths, and recovery at a fatal error.
#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>

#include <functional>

#include "editor_session.h"
#include "history.h"
#include "tools.h"

using namespace editor_test;

namespace {

// Drives the picture editor with scripted keys and clicks, and compares the picture set and the
// palette as flat bytes before a command, after it, after undo and after redo. A test queues its
// input first and then calls the command, whose dialogs consume it. SetUp loads a three-picture
// file through the load dialog, so a test starts with one step in the history and no unsaved
// changes. The tests work on the editor's globals, such as pictures, pal, current_pic and the
// filename buffers.
Bytes bytes_of(const std::string& name) { return editor_test::read_file(name); }

// The set and the palette as bytes: what a save of everything would hold.
Bytes state() {
  // Null slots below add no bytes, so only num_pics and the remaining pictures tell sets with
  // holes apart. current_pic is not part of the state; tests check it separately.
  Bytes b{static_cast<uint8_t>(pictures.num_pics)};
  for (int i = 0; i < pictures.num_pics; ++i) {
    const QOR_PICTURE* p = pictures.pics[i];
    if (p == nullptr) continue;
    for (int v : {int(p->x_offset), int(p->y_offset), int(p->width), int(p->height),
                  int(p->image_size), int(p->null_bytes)})
      b.insert(b.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
    if (p->data != nullptr) b.insert(b.end(), p->data, p->data + p->width * p->height);
  }
  b.insert(b.end(), pal, pal + 768);
  return b;
}

// Builds a PCX of 4 by 2 pixels: the header holds the last column, 3, and the last row, 1. Each
// plane takes 4 bytes a row, hence 8 bytes per plane in the data.
Bytes small_pcx(int bits, int planes) {
  Bytes b(128, 0);
  b[0] = 10, b[1] = 5, b[2] = 1, b[3] = static_cast<uint8_t>(bits), b[8] = 3, b[10] = 1;
  b[65] = static_cast<uint8_t>(planes), b[66] = 4, b[68] = 1;
  // The values stay at 60 or below, because a PCX data byte from 192 up would be read as a run
  // count.
  for (int i = 0; i < 8 * planes; ++i) b.push_back(static_cast<uint8_t>(1 + i % 60));
  b.push_back(12);
  for (int i = 0; i < 768; ++i) b.push_back(static_cast<uint8_t>(pal[i] << 2));  // no question
  return b;
}

class UndoCommands : public EditorSession {
 public:
  void SetUp() override {
    EditorSession::SetUp();
    write_file("three.cif", entry(10, 10, 1) + entry(20, 5, 2) + entry(3, 3, 3));
    write_file("one.img", entry(6, 4, 9, -2, 3, 5));
    write_file("small.pcx", small_pcx(8, 1));
    Bytes grey;
    // Runs from 0 to 767 / 12 = 63; twelve equal bytes make four neighbouring colours of the same
    // grey.
    for (int i = 0; i < 768; ++i) grey.push_back(static_cast<uint8_t>(i / 12));
    write_file("grey.pal", grey);
    std::strcpy(pic_filename, "three.cif");
    // Queued before the call, because button_loadpic returns only once its dialog has been
    // answered.
    accept_dialog();
    button_loadpic();
    ASSERT_EQ(pictures.num_pics, 3);
    ASSERT_FALSE(pictures_dirty());
    // Commands act on the middle picture, so an undo that merely went back to picture 0 would be
    // noticed.
    current_pic = 1;
  }
  // Enter in the next dialog, after it has opened.
  void accept_dialog() { sb->wait(200).key(machine::key::kEnter).wait(200); }
  machine::ScriptBackend& script() { return *sb; }
};

struct CommandCase {
  const char* label;
  std::function<void(UndoCommands&)> run;
  bool load = false;  // a palette load is the new clean point; undoing it leaves unsaved changes
};

void stroke(UndoCommands&) {
  draw_picture(current_picture());
  begin_stroke();
  // Fourteen pixel changes, but one history step, because they lie between begin_stroke and
  // end_stroke.
  for (int x = 6; x < 20; ++x) change_pixel(x, 16, 77, current_picture());
  end_stroke();
}

std::vector<CommandCase> command_cases() {
  return {
      {"Stroke", stroke},
      {"Fill",
       [](UndoCommands& t) {
         t.script().wait(200).click(8, 16).wait(100);
         color = 55;
         edit_bar_action(6);
       }},
      {"Rand",
       [](UndoCommands&) {
         color = 66;
         edit_bar_action(8);
       }},
      {"ChangeSize",
       [](UndoCommands& t) {
         t.script()
             .wait(200)
             .key(machine::key::kBackspace)
             .key(machine::key::kBackspace)
             .type("7\n")
             .wait(200);
         t.script().key(machine::key::kBackspace).type("9\n").wait(200);
         change_size();
       }},
      {"AddPic",
       [](UndoCommands& t) {
         t.accept_dialog();
         t.accept_dialog();
         button_addpic();
       }},
      {"DelPic", [](UndoCommands&) { button_delpic(); }},
      {"ClearAll", [](UndoCommands&) { button_clearpic(); }},
      {"MergeImg",
       [](UndoCommands& t) {
         std::strcpy(pic_filename, "one.img");
         t.accept_dialog();
         button_mergepic();
       }},
      {"MergeCif",
       [](UndoCommands& t) {
         t.accept_dialog();
         button_mergepic();
       }},
      {"MergePcx",
       [](UndoCommands& t) {
         std::strcpy(pcx_filename, "small.pcx");
         t.accept_dialog();
         button_mergepcx();
       }},
      {"LoadPalette",
       [](UndoCommands& t) {
         std::strcpy(qorpal_filename, "grey.pal");
         t.accept_dialog();
         button_loadpal();
       },
       true},
  };
}

// The parameter is an index into command_cases(), not the case itself.
class EveryCommand : public UndoCommands, public ::testing::WithParamInterface<size_t> {};

TEST_P(EveryCommand, IsOneStepUndoneAndRedoneExactly) {
  const CommandCase c = command_cases()[GetParam()];
  const Bytes before = state();
  c.run(*this);
  const Bytes after = state();
  const int shown = current_pic;
  ASSERT_NE(before, after) << c.label;
  EXPECT_EQ(history_undo_count(), 1) << c.label << ": the command (the load left nothing to undo)";
  EXPECT_EQ(pictures_dirty(), !c.load) << c.label;
  current_pic = 0;
  button_undo();
  EXPECT_EQ(state(), before) << c.label;
  EXPECT_EQ(current_pic, 1) << c.label << ": the picture the step changed is shown";
  EXPECT_EQ(pictures_dirty(), c.load) << c.label;
  button_redo();
  EXPECT_EQ(state(), after) << c.label;
  EXPECT_EQ(current_pic, shown) << c.label;
  button_undo();
  EXPECT_EQ(state(), before) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Commands, EveryCommand,
                         ::testing::Range<size_t>(0, command_cases().size()), [](const auto& info) {
                           return std::string(command_cases()[info.param].label);
                         });

TEST_F(UndoCommands, UndoPastASaveGivesTheSavedFileBackAndTheMark) {
  stroke(*this);
  std::strcpy(pic_filename, "saved.cif");
  accept_dialog();
  button_savepic();
  const Bytes saved = bytes_of("saved.cif");
  EXPECT_FALSE(pictures_dirty());
  // The title without the pointer's pixel, which the tools add.
  auto title = [] {
    char t[128];
    compose_title(t, sizeof t);
    return std::string(t, std::strlen(t) - std::strlen(pointer_title_text()));
  };
  EXPECT_EQ(title(), "QorPicG - saved.cif - offsets 0, 0");
  button_undo();  // past the save
  EXPECT_TRUE(pictures_dirty());
  EXPECT_EQ(title(), "QorPicG - saved.cif * - offsets 0, 0");
  button_redo();
  EXPECT_FALSE(pictures_dirty());
  ASSERT_TRUE(pictures.save_cif("again.cif"));
  EXPECT_EQ(bytes_of("again.cif"), saved);
}

TEST_F(UndoCommands, CancelledLoadsLeaveTheSetAsItWas) {
  const Bytes before = state();
  for (void (*command)() : {button_loadpic, button_loadpcx}) {
    sb->wait(200).key(machine::key::kEsc).wait(200);
    command();
    EXPECT_EQ(state(), before);
  }
  EXPECT_EQ(history_undo_count(), 0) << "the first load left nothing to undo";
}

// A Load replaces the set once the file has been read whole and clears the history: there is
// nothing to undo back into. Asked first when the pictures have unsaved changes.
TEST_F(UndoCommands, LoadsClearTheHistoryAndAskFirstWhenThereAreUnsavedChanges) {
  struct Case {
    const char* label;
    void (*command)();
    char* name;
    const char* file;
  };
  for (const Case& c : {Case{"Load Picture", button_loadpic, pic_filename, "one.img"},
                        Case{"Load PCX", button_loadpcx, pcx_filename, "small.pcx"}}) {
    stroke(*this);
    const Bytes painted = state();
    std::strcpy(c.name, c.file);
    sb->wait(200).key(0x2E).wait(200);  // C: Cancel
    c.command();
    EXPECT_EQ(state(), painted) << c.label << ": cancelled at the question";
    EXPECT_EQ(history_undo_count(), 1) << c.label;
    sb->wait(200).key(0x20).wait(200);  // D: Discard
    accept_dialog();
    c.command();
    EXPECT_NE(state(), painted) << c.label;
    EXPECT_EQ(pictures.num_pics, 1) << c.label;
    EXPECT_EQ(history_undo_count(), 0) << c.label;
    EXPECT_EQ(history_redo_count(), 0) << c.label;
    EXPECT_FALSE(pictures_dirty()) << c.label;
    button_undo();
    EXPECT_EQ(pictures.num_pics, 1) << c.label << ": nothing to undo";
    // Back to the three pictures for the next case.
    std::strcpy(pic_filename, "three.cif");
    accept_dialog();
    button_loadpic();
    ASSERT_EQ(pictures.num_pics, 3);
  }
}

// The Save of the question writes the set to its own file, without a dialog, and the Load goes
// on; a save that fails keeps everything.
TEST_F(UndoCommands, TheSaveOfTheQuestionWritesTheSetsOwnFile) {
  stroke(*this);
  ASSERT_TRUE(pictures.save_cif("want.cif"));
  const Bytes painted = state();
  // The own file cannot be written (a folder took its place): the save fails, nothing is lost.
  ASSERT_EQ(std::rename("three.cif", "kept.cif"), 0);
  ASSERT_EQ(mkdir("three.cif", 0777), 0);
  std::strcpy(pic_filename, "one.img");
  set_title_file("three.cif");
  Bytes shown;
  sb->wait(200).key(0x1F).wait(200);  // S: Save
  capture(&shown);
  sb->wait(100).key(machine::key::kEsc).wait(200);
  button_loadpic();
  EXPECT_TRUE(shows_text(shown, "Is a directory", 80));
  EXPECT_EQ(state(), painted);
  EXPECT_TRUE(pictures_dirty());
  ASSERT_EQ(rmdir("three.cif"), 0);
  ASSERT_EQ(std::rename("kept.cif", "three.cif"), 0);
  set_title_file("three.cif");
  std::strcpy(pic_filename, "one.img");
  sb->wait(200).key(0x1F).wait(200);  // S: Save, then the Load's dialog
  accept_dialog();
  button_loadpic();
  EXPECT_EQ(pictures.num_pics, 1) << "one.img loaded";
  EXPECT_EQ(bytes_of("three.cif"), bytes_of("want.cif")) << "the stroke saved into three.cif";
}

// The depth in the message is bits times planes: 8 x 4 = 32, 1 x 1 = 1 and 1 x 4 = 4.
TEST_F(UndoCommands, PcxImagesNeitherOf8NorOf24BitsAreRefusedWithTheReason) {
  struct Case {
    int bits, planes;
    const char* why;
  };
  for (const Case& c : {Case{8, 4, "32-bit image: only 8-bit and 24-bit PCX"},
                        Case{1, 1, "1-bit image: only 8-bit and 24-bit PCX"},
                        Case{1, 4, "4-bit image: only 8-bit and 24-bit PCX"}}) {
    write_file("odd.pcx", small_pcx(c.bits, c.planes));
    std::strcpy(pcx_filename, "odd.pcx");
    const Bytes before = state();
    Bytes shown;
    accept_dialog();
    // Taken while the refusal is on the screen; the Escape queued after it closes the message so
    // that button_mergepcx can return.
    capture(&shown);
    sb->wait(100).key(machine::key::kEsc);
    button_mergepcx();
    EXPECT_TRUE(shows_text(shown, "Could not load PCX File 'odd.pcx'!", 80)) << c.why;
    EXPECT_TRUE(shows_text(shown, c.why, 80)) << c.why;
    EXPECT_EQ(state(), before) << c.why;
  }
}

TEST_F(UndoCommands, TheExitQuestionSaysWhenThereAreUnsavedChanges) {
  for (bool dirty : {false, true}) {
    if (dirty) stroke(*this);
    Bytes shown;
    sb->wait(300);
    capture(&shown);
    sb->wait(100).key(dirty ? 0x2E : 0x31);  // C (Cancel) or N
    done = FALSE;
    ask_exit();
    delay(300);  // the key is let go
    EXPECT_FALSE(done);
    ASSERT_FALSE(shown.empty());
    // The yes/no question, or with unsaved changes the choice of Save, Discard and Cancel.
    EXPECT_EQ(shows_text(shown, "Do you really wish to exit program [Y/N]?", 80), !dirty);
    EXPECT_EQ(shows_text(shown, "Do you really wish to exit program", 80), true);
    EXPECT_EQ(shows_text(shown, "The pictures have unsaved changes.", 80), dirty);
    EXPECT_EQ(shows_text(shown, "Discard", 224), dirty);
  }
  // Discard leaves; Save writes the set's own file first.
  sb->wait(200).key(0x20).wait(200);  // D
  ask_exit();
  EXPECT_TRUE(done);
  done = FALSE;
  sb->wait(200).key(0x1F).wait(200);  // S
  ask_exit();
  EXPECT_TRUE(done);
  EXPECT_FALSE(pictures_dirty());
}

// A fatal error report ends through exit: the unsaved pictures are written first.
TEST_F(UndoCommands, AFatalErrorReportKeepsTheUnsavedPictures) {
  stroke(*this);
  EXPECT_EXIT(
      {
        recovery_arm();
        bug("Could not allocate memory for pointer!", nullptr);
      },
      ::testing::ExitedWithCode(1), "Unsaved pictures written to qorpicg-recovered.cif");
  Bytes want;
  ASSERT_TRUE(pictures.save_cif("want.cif"));
  EXPECT_EQ(bytes_of("qorpicg-recovered.cif"), bytes_of("want.cif"));
  EXPECT_EQ(bytes_of("qorpicg-recovered.pal"), Bytes(pal, pal + 768));
}

}  // namespace

namespace {

// A Load that fails leaves the set, the current picture, the names, the palette and the history
// exactly as they were; the error window says why.
TEST_F(UndoCommands, AFailedLoadLeavesEverythingAsItWas) {
  Bytes cut = entry(10, 10, 3) + entry(10, 10, 4);
  cut.resize(150);
  write_file("cut.cif", cut);
  write_file("short.pal", Bytes(700, 9));
  struct Case {
    void (*command)();
    char* buffer;
    const char* name;
    bool asks;  // the unsaved pictures' question first
  };
  stroke(*this);
  const Bytes before = state();
  const std::string pic_name = pic_filename, pcx_name = pcx_filename, pal_name = qorpal_filename;
  for (const Case& c : {Case{button_loadpic, pic_filename, "cut.cif", true},
                        Case{button_loadpcx, pcx_filename, "missing.pcx", true},
                        Case{button_loadpal, qorpal_filename, "short.pal", false}}) {
    char kept[81];
    std::strcpy(kept, c.buffer);
    std::strcpy(c.buffer, c.name);
    if (c.asks) sb->wait(200).key(0x20).wait(200);  // D: Discard
    accept_dialog();
    sb->wait(300).key(machine::key::kEsc).wait(200);  // the error window
    c.command();
    std::strcpy(c.buffer, kept);  // the test's own preset
    EXPECT_EQ(state(), before) << c.name;
    EXPECT_EQ(current_pic, 1) << c.name;
    EXPECT_EQ(history_undo_count(), 1) << c.name;
    EXPECT_TRUE(pictures_dirty()) << c.name;
    EXPECT_STREQ(title_file_name(), "three.cif") << c.name;
  }
  EXPECT_EQ(pic_filename, pic_name);
  EXPECT_EQ(pcx_filename, pcx_name);
  EXPECT_EQ(qorpal_filename, pal_name);
  button_undo();
  EXPECT_NE(state(), before) << "the stroke can still be undone";
}

// The name a failed Load was given is not kept: Save All then still suggests the set's own file.
TEST_F(UndoCommands, AFailedLoadKeepsTheNameSaveAllSuggests) {
  std::strcpy(pic_filename, "three.cif");
  sb->wait(300).key(machine::key::kBackspace).key(machine::key::kBackspace);
  sb->key(machine::key::kBackspace).type("img\n").wait(300).key(machine::key::kEsc).wait(200);
  button_loadpic();  // three.img does not exist
  EXPECT_STREQ(pic_filename, "three.cif");
}

// The headerless 64,000-byte form, listed in lower case, loads in any case of its name.
TEST_F(UndoCommands, AHeaderlessPictureLoadsUnderItsListedName) {
  Bytes raw(64000);
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i % 251);
  write_file("FULL.IMG", raw);
  std::strcpy(pic_filename, "full.img");
  accept_dialog();
  button_loadpic();
  ASSERT_EQ(pictures.num_pics, 1);
  ASSERT_NE(pictures.pics[0], nullptr);
  EXPECT_EQ(pictures.pics[0]->width, 320);
  EXPECT_EQ(pictures.pics[0]->height, 200);
  EXPECT_EQ(Bytes(pictures.pics[0]->data, pictures.pics[0]->data + 64000), raw);
}

// Saving over a file that is not the set's own asks first; No writes nothing. The set's own file
// and the one just saved to are written without a question, the own file only by a save of the
// whole set.
TEST_F(UndoCommands, SavingOverAnotherFileAsksFirst) {
  const Bytes other = entry(2, 2, 5);
  write_file("other.cif", other);
  struct Step {
    void (*command)();
    const char* name;
    int answer;  // 0 no question, else the key
    bool written;
  };
  for (const Step& s : {Step{button_save1pic, "three.cif", 0x31, false},  // one picture of three
                        Step{button_savepic, "other.cif", 0x31, false},   // N
                        Step{button_savepic, "other.cif", 0x15, true},    // Y
                        Step{button_savepic, "other.cif", 0, true},       // the file saved to last
                        Step{button_savepic, "three.cif", 0x15, true},    // other.cif is the own
                        Step{button_savepic, "three.cif", 0, true}}) {
    write_file(s.name, other);
    std::strcpy(pic_filename, s.name);
    Bytes shown;
    accept_dialog();
    if (s.answer != 0) {
      sb->wait(200);
      capture(&shown);
      sb->wait(100).key(static_cast<uint16_t>(s.answer)).wait(200);
    }
    s.command();
    delay(300);
    if (s.answer != 0) {
      ASSERT_FALSE(shown.empty()) << s.name << ": no question";
      EXPECT_TRUE(shows_text(shown, std::string(s.name) + " exists.", 80)) << s.name;
    }
    EXPECT_EQ(bytes_of(s.name) != other, s.written) << s.name;
  }
}

// The file saved to last and the set's own file are known by their place too: the same file
// under another name (as a file made after one was deleted may get its inode number) is asked
// about.
TEST_F(UndoCommands, AFileMovedAwayIsAskedAbout) {
  std::strcpy(pic_filename, "saved.img");
  accept_dialog();
  button_save1pic();  // one picture of three: the set's own file stays three.cif
  ASSERT_EQ(std::rename("saved.img", "moved.img"), 0);
  ASSERT_EQ(std::rename("three.cif", "renamed.cif"), 0);
  struct Step {
    void (*command)();
    const char* name;
  };
  for (const Step& s : {Step{button_save1pic, "moved.img"}, Step{button_savepic, "renamed.cif"}}) {
    const Bytes before = bytes_of(s.name);
    std::strcpy(pic_filename, s.name);
    Bytes shown;
    accept_dialog();
    sb->wait(200);
    capture(&shown);
    sb->wait(100).key(0x31).wait(200);  // N
    s.command();
    delay(300);
    ASSERT_FALSE(shown.empty()) << s.name << ": no question";
    EXPECT_TRUE(shows_text(shown, std::string(s.name) + " exists.", 80)) << s.name;
    EXPECT_EQ(bytes_of(s.name), before) << s.name;
  }
}

// Clear All and its undo: the status, the title and Save All's suggestion come back with the set.
TEST_F(UndoCommands, UndoingClearAllGivesTheNamesBack) {
  button_clearpic();
  EXPECT_STREQ(pic_filename, "temp.img");
  EXPECT_STREQ(title_file_name(), "temp.img");
  button_undo();
  EXPECT_STREQ(pic_filename, "three.cif");
  EXPECT_STREQ(title_file_name(), "three.cif");
  EXPECT_FALSE(pictures_dirty());
  button_redo();
  EXPECT_STREQ(pic_filename, "temp.img");
  // Saving over three.cif is no longer saving the set's own file.
  EXPECT_NE(file_id_of("three.cif"), title_file_id());
}

// Recovery writes every picture, also one a save would refuse (300 x 218 is 65,400 pixels).
TEST_F(UndoCommands, RecoveryKeepsAPictureASaveWouldRefuse) {
  {
    HISTORY_STEP step;
    history_set();
    QOR_PICTURE* big = insert_picture(pictures.num_pics, 300, 218);
    for (int i = 0; i < 300 * 218; ++i) big->data[i] = static_cast<uint8_t>(i % 7);
  }
  ASSERT_FALSE(pictures.save_cif("refused.cif"));
  EXPECT_EXIT(
      {
        recovery_arm();
        bug("Could not allocate memory for pointer!", nullptr);
      },
      ::testing::ExitedWithCode(1), "Unsaved pictures written to qorpicg-recovered.cif");
  const Bytes got = bytes_of("qorpicg-recovered.cif");
  ASSERT_EQ(got.size(), 3u * 12 + 100 + 100 + 9 + 12 + 65400u);
  EXPECT_EQ(got[got.size() - 65400 - 12 + 10], 65400 & 0xFF) << "the size word";
}

// Where the folder cannot be written, recovery goes to the state folder, named after the folder;
// the next start there offers it once, and Yes loads it as unsaved pictures.
TEST_F(UndoCommands, RecoveryFallsBackToTheStateFolderAndIsOfferedOnce) {
  char state_tmpl[] = "/tmp/qorpicg-state-XXXXXX";
  ASSERT_NE(mkdtemp(state_tmpl), nullptr);
  setenv("XDG_STATE_HOME", state_tmpl, 1);
  stroke(*this);
  ASSERT_TRUE(pictures.save_cif("want.cif"));
  const Bytes want = bytes_of("want.cif");
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  // A folder gone from under the editor cannot take a file, whoever runs it.
  ASSERT_EQ(mkdir("gone", 0755), 0);
  ASSERT_EQ(chdir("gone"), 0);
  ASSERT_EQ(rmdir((std::string(here) + "/gone").c_str()), 0);
  EXPECT_EXIT(
      {
        recovery_arm();
        bug("Could not allocate memory for pointer!", nullptr);
      },
      ::testing::ExitedWithCode(1),
      std::string("Unsaved pictures written to ") + state_tmpl + "/qorpicg/");
  // What the child wrote, found under the folder's name.
  std::string found;
  if (DIR* d = opendir((std::string(state_tmpl) + "/qorpicg").c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".cif") == 0) found = n;
    }
    closedir(d);
  }
  ASSERT_FALSE(found.empty());
  EXPECT_NE(found.find("gone"), std::string::npos) << found;
  EXPECT_EQ(bytes_of(std::string(state_tmpl) + "/qorpicg/" + found), want);
  // The next start in that folder: the offer, Yes, then again: no offer.
  history_mark_clean();
  for (int start = 0; start < 2; ++start) {
    Bytes shown;
    sb->wait(200);
    capture(&shown);
    sb->wait(100).key(0x15).wait(300);  // Y
    recovery_notice();
    // Without a window nothing waits for the capture: it stays empty.
    EXPECT_EQ(!shown.empty() && shows_text(shown, "Load them now [Y/N]?", 80), start == 0) << start;
  }
  EXPECT_EQ(pictures.num_pics, 3);
  EXPECT_TRUE(pictures_dirty()) << "loaded as unsaved pictures";
  ASSERT_TRUE(pictures.save_cif((std::string(here) + "/back.cif").c_str()));
  EXPECT_EQ(bytes_of(std::string(here) + "/back.cif"), want);
  ASSERT_EQ(chdir(here), 0);
  unsetenv("XDG_STATE_HOME");
  nftw(
      state_tmpl, [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); },
      8, FTW_DEPTH | FTW_PHYS);
}

}  // namespace
