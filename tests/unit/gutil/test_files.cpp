// The file list and the file selection dialog on a temporary directory tree, driven as a person
// would: masks, subdirectories and the parent entry, typing, wildcards, double clicks, long names.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dos.h"
#include "gui.h"
#include "gutil.h"
#include "gutil_fixture.h"
#include "xlib.h"

namespace {

using machine::key::kEnd;
using machine::key::kEnter;
using machine::key::kEsc;
// Builds a small directory tree for each test and checks the file list directly, then the whole
// selection dialog through clicks and keys queued before it is called. The dialog works in the
// process's current directory and changes it, so the fixture enters the tree first and tests that
// wander off go back before the next case. Clicks are aimed at list rows, which makes the order of
// entries part of what is tested: the parent entry, then directories, then files. The tree mixes
// upper and lower case on purpose, as listed names differ in case from those on disk.
constexpr uint16_t kBackspace = 0x0E;

// Dialog layout at 360 x 240: file list rows from y 102, 9 high, left column 97; mask list rows
// from y 142 at x 182; accept button (220, 75), Cancel (220, 100).
int file_row_y(int row) { return 102 + 9 * row + 4; }
// The 4 aims at the middle of a 9 pixel row; row 1 is clicked at 142 + 9 + 4 = 155.
int mask_row_y(int row) { return 142 + 9 * row + 4; }
constexpr int kFileX = 110, kMaskX = 200;

std::vector<std::string> items(LIST_TYPE& list) {
  std::vector<std::string> v;
  // The list keeps its own position for next(), so this walk moves it; the names are copied out on
  // the way.
  for (char* s = list.get_head(); s; s = list.next()) v.push_back(s);
  return v;
}

class FileDialogTest : public GutilTest {
 protected:
  void SetUp() override {
    GutilTest::SetUp();
    setup_shared();
    lend_bar_pics();
    work_ = dir() + "/work";
    // .hidden is there to be left out: the lists expected below do not contain it.
    for (const char* d : {"work", "work/SUB", "work/Maps", "work/.hidden"})
      ASSERT_EQ(mkdir(path(d).c_str(), 0755), 0);
    for (const char* f : {"work/WALL.IMG", "work/sky.img", "work/a.cif", "work/TEXTURE.001",
                          "work/pic.pcx", "work/notes.txt", "work/SUB/inner.img"})
      write_file(f, "x");
    // Entered last, because the dialog starts from the current directory and finds its files
    // there.
    ASSERT_EQ(chdir(work_.c_str()), 0);
  }
  // Runs the dialog on the timeline scheduled so far.
  boolean run(char* name, const char* masks = "*.img;*.cif;texture.*") {
    // Blocks until the dialog closes, so the strokes and clicks that close it must already be
    // queued.
    boolean r = FALSE;
    EXPECT_NO_THROW(r = do_file_list(name, masks, "Load", "Load Pic"));
    return r;
  }
  std::string work_;
};

TEST_F(FileDialogTest, ListShowsParentDirectoriesThenMatchingFiles) {
  const struct {
    const char* mask;
    std::vector<std::string> expected;
  } cases[] = {
      // Directories in the reverse of the search's order, then the files, lower case, sorted.
      {"*.img", {"../", "SUB/", "MAPS/", "sky.img", "wall.img"}},
      {"*.cif", {"../", "SUB/", "MAPS/", "a.cif"}},
      {"texture.*", {"../", "SUB/", "MAPS/", "texture.001"}},
      {"*.xyz", {"../", "SUB/", "MAPS/"}},
      {"sub\\*.IMG", {"../", "SUB/", "MAPS/", "inner.img"}},  // a typed mask may name a folder
      // Masks joined with ";": a file matching any is listed, once.
      {"*.img;*.cif;texture.*",
       {"../", "SUB/", "MAPS/", "a.cif", "sky.img", "texture.001", "wall.img"}},
      {"*.img;w*.*", {"../", "SUB/", "MAPS/", "sky.img", "wall.img"}},
      {"*.cif;sub/*.img;sub/i*.*", {"../", "SUB/", "MAPS/", "a.cif", "inner.img"}},
      {"*.xyz;", {"../", "SUB/", "MAPS/"}},
  };
  // One list serves all cases, so each call must replace the earlier entries, not add to them.
  LIST_TYPE list;
  list.init(10, 10, 65, 82, 9);
  for (const auto& c : cases) {
    get_file_list(&list, (work_ + "/").c_str(), c.mask);
    EXPECT_EQ(items(list), c.expected) << c.mask;
    EXPECT_EQ(list.selected, 0);
  }
  get_file_list(&list, "/", "*.no-such-mask");
  // Makes sure there is a head to compare, since the root's other contents depend on the machine.
  ASSERT_GT(list.count(), 0u);
  EXPECT_STRNE(list.get_head(), "../") << "the root has no parent entry";
}

TEST_F(FileDialogTest, OnlyNamesTheFieldCanHoldAreListed) {
  // The two sides of the limit of 80: 76 + 4 characters just fit and one more does not. For
  // directories the added "/" counts, so 79 fits and 80 does not.
  const std::string file80 = std::string(76, 'f') + ".img", file81 = "g" + file80;
  const std::string dir79(79, 'd'), dir80(80, 'e');
  write_file("work/SUB/" + file80, "x");
  write_file("work/SUB/" + file81, "x");
  ASSERT_EQ(mkdir(path("work/SUB/" + dir79).c_str(), 0755), 0);
  ASSERT_EQ(mkdir(path("work/SUB/" + dir80).c_str(), 0755), 0);
  LIST_TYPE list;
  list.init(10, 10, 65, 82, 9);
  get_file_list(&list, (work_ + "/SUB/").c_str(), "*.img");
  // Directories are listed in upper case, so the expected entry is too; the file name stays in
  // lower case.
  std::string upper79 = dir79;
  for (char& ch : upper79) ch = 'D';
  EXPECT_EQ(items(list), (std::vector<std::string>{"../", upper79 + "/", file80, "inner.img"}));
}

// Rows 0 to 2 hold "../", "SUB/" and "MAPS/", so files start at row 3; under "*.img" row 4 is
// "wall.img". The masks take a row each with "*.*" behind them, so three masks put it in row 3.
// Once a "|" is present, ";" no longer separates rows: in the last case "*.pcx;*.cif" is row 0,
// "*.pcx" row 1 and "*.*" row 2.
TEST_F(FileDialogTest, MasksChooseWhatTheListShows) {
  const struct {
    const char* what;
    const char* masks;
    int mask_row;  // double-clicked first, -1 for none
    int file_row;  // then double-clicked
    const char* expected;
    bool single_click = false;  // on the mask
  } cases[] = {
      {"first mask shown first", "*.img;*.cif;texture.*", -1, 4, "wall.img"},
      {"second mask", "*.img;*.cif;texture.*", 1, 3, "a.cif"},
      {"piece after the last ';'", "*.img;*.cif;texture.*", 2, 3, "texture.001"},
      {"\"*.*\" is added last", "*.img;*.cif;texture.*", 3, 3, "a.cif"},
      {"a single mask", "*.pcx", -1, 3, "pic.pcx"},
      {"a single mask and \"*.*\"", "*.pcx", 1, 4, "gutil.log"},
      {"no masks at all", nullptr, -1, 3, "a.cif"},
      {"one click on a mask applies it", "*.img;*.cif;texture.*", 1, 3, "a.cif", true},
      {"one click on \"*.*\"", "*.pcx", 1, 4, "gutil.log", true},
      // With "|" the entries are split there, and an entry may join masks with ";".
      {"an entry of joined masks first", "*.img;*.cif;texture.*|*.img|*.cif|texture.*", -1, 5,
       "texture.001"},
      {"the entries after it", "*.img;*.cif;texture.*|*.img|*.cif|texture.*", 2, 3, "a.cif", true},
      {"joined masks and \"*.*\"", "*.pcx;*.cif|*.pcx", 2, 4, "gutil.log", true},
  };
  // The log lives in the test's own directory; "*.*" lists a copy of it here.
  write_file("work/gutil.log", "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    settle();
    sb.wait(300);
    if (c.mask_row >= 0 && c.single_click) click(kMaskX, mask_row_y(c.mask_row));
    if (c.mask_row >= 0 && !c.single_click) double_click(kMaskX, mask_row_y(c.mask_row));
    // The double click on a file both chooses it and closes the dialog, so it comes after the mask
    // has been applied.
    double_click(kFileX, file_row_y(c.file_row));
    char name[file_name_length + 1] = "start.img";
    EXPECT_TRUE(run(name, c.masks));
    EXPECT_STREQ(name, c.expected);
  }
  // The lower-case names the list shows open the upper-case files.
  FILE* f = dos_fopen("wall.img", "rb");
  // The file on disk is WALL.IMG, so opening it depends on dos_fopen matching names without regard
  // to case.
  EXPECT_NE(f, nullptr);
  if (f) std::fclose(f);
}

// Enter on a name with wildcards filters the list instead of accepting the name. The second case
// then picks row 1 of the mask list and still gets "*.cif", so the typed mask was not added there.
TEST_F(FileDialogTest, TypedWildcardBecomesTheMaskAndKeepsTheDialogOpen) {
  const struct {
    const char* what;
    std::function<void()> then;
    const char* expected;
  } cases[] = {
      {"pick from the new list",
       [&] {
         // A single click only selects the file, and Enter accepts it.
         click(kFileX, file_row_y(3));
         sb.key(kEnter);
       },
       "pic.pcx"},
      {"mask list unchanged",
       [&] {
         double_click(kMaskX, mask_row_y(1));
         double_click(kFileX, file_row_y(3));
       },
       "a.cif"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    settle();
    sb.wait(300).type("*.pcx").wait(200).key(kEnter).wait(200);
    c.then();
    char name[file_name_length + 1] = "";
    EXPECT_TRUE(run(name));
    EXPECT_STREQ(name, c.expected);
  }
}

TEST_F(FileDialogTest, DirectoryChangesLastAndNamesComeBackBare) {
  auto clear_name = [&] {
    // Strikes Backspace once for each character of the initial name, leaving an empty field to
    // type in.
    for (size_t i = 0; i < std::strlen("start.img"); ++i) sb.key(kBackspace);
  };
  const struct {
    const char* what;
    std::function<void()> act;
    boolean accepted;
    const char* name;  // what the caller's buffer holds afterwards
    std::string cwd;   // below the test directory
  } cases[] = {
      {"parent entry, then Esc",
       [&] {
         double_click(kFileX, file_row_y(0));
         sb.key(kEsc);
       },
       FALSE, "start.img", ""},
      {"into a listed directory and pick there",
       [&] {
         // The second double click hits the same row in a new list: inside SUB row 0 is "../" and
         // row 1 is "inner.img".
         double_click(kFileX, file_row_y(1));
         double_click(kFileX, file_row_y(1));
       },
       TRUE, "inner.img", "/work/SUB"},
      {"upper-case listing enters a mixed-case directory, then Cancel",
       [&] {
         double_click(kFileX, file_row_y(2));
         click(240, 107);
       },
       FALSE, "start.img", "/work/Maps"},
      {"typed directory name",
       [&] {
         clear_name();
         sb.type("sub/").wait(200).key(kEnter).wait(200).key(kEsc);
       },
       FALSE, "start.img", "/work/SUB"},
      {"a directory that cannot be entered leaves the name without its separator",
       [&] {
         clear_name();
         // The first Enter fails to enter the directory and drops the "/", the second accepts what
         // is left as a plain file name.
         sb.type("nowhere/").wait(200).key(kEnter).wait(200).key(kEnter);
       },
       TRUE, "nowhere", "/work"},
      {"a click right after a double click chooses what it hits",
       [&] {
         double_click(kFileX, file_row_y(1));
         click(kFileX, file_row_y(0));
         sb.wait(600).key(kEsc);
       },
       FALSE, "start.img", "/work"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    settle();
    // The case before may have left the process in another directory, even after a cancel.
    ASSERT_EQ(chdir(work_.c_str()), 0);
    sb.wait(300);
    c.act();
    char name[file_name_length + 1] = "start.img";
    EXPECT_EQ(run(name), c.accepted);
    EXPECT_STREQ(name, c.name);
    // The directory is compared for cancelled dialogs too: leaving with Esc gives back the old
    // name but not the old directory.
    EXPECT_EQ(cwd(), dir() + c.cwd);
  }
}

// Enter struck quickly after the last character lands in the pause that follows it, or is held
// while typed characters still wait in the key buffer: it acts once, after those characters.
TEST_F(FileDialogTest, EnterStruckRightAfterTypingActsOnceAfterTheTypedCharacters) {
  // Held for just 40 ms, so it can be down and up again within the editor's pause after a
  // character.
  auto quick_enter = [&] { sb.key_down(kEnter).wait(40).key_up(kEnter).wait(300); };
  const struct {
    const char* what;
    std::function<void()> act;
    boolean accepted;
    const char* name;
    std::string cwd;
  } cases[] = {
      {"accepts the typed name",
       [&] {
         // The last letter is struck by hand, not through type(), so that Enter follows 10 ms
         // after it.
         sb.type("sky.im").key_down(0x22).wait(10).key_up(0x22);
         quick_enter();
       },
       TRUE, "sky.img", "/work"},
      {"a held Enter enters the directory typed ahead of it, and is not taken again",
       [&] { sb.type("sub/").key_down(kEnter).wait(400).key_up(kEnter).wait(300).key(kEsc); },
       FALSE, "start.img", "/work/SUB"},
  };
  // In the held case Enter stays down for 400 ms, long enough for the dialog to be back in its
  // loop inside SUB; the final Esc must find it still open there.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    settle();
    ASSERT_EQ(chdir(work_.c_str()), 0);
    sb.wait(300);
    for (size_t i = 0; i < std::strlen("start.img"); ++i) sb.key(kBackspace);
    c.act();
    char name[file_name_length + 1] = "start.img";
    EXPECT_EQ(run(name), c.accepted);
    EXPECT_STREQ(name, c.name);
    EXPECT_EQ(cwd(), dir() + c.cwd);
  }
}

TEST_F(FileDialogTest, NameFieldHoldsEightyCharacters) {
  // One below the limit, exactly at it, and ten above it.
  const std::string y79(79, 'y'), y80(80, 'y'), x90(90, 'x');
  const struct {
    const char* what;
    std::string initial;
    std::function<void()> keys;
    std::string expected;
  } cases[] = {
      {"typed name", "", [&] { sb.type("new.img"); }, "new.img"},
      {"Backspace", "old.img",
       [&] { sb.key(kEnd).key(kBackspace).key(kBackspace).key(kBackspace).type("cif"); },
       "old.cif"},
      {"Backspace on an empty name", "", [&] { sb.key(kBackspace).type("a"); }, "a"},
      {"a longer caller name is cut", x90, [] {}, x90.substr(0, 80)},
      {"typing stops at 80", y79, [&] { sb.key(kEnd).type("zz"); }, y79 + "z"},
      {"nothing beyond 80", y80, [&] { sb.key(kEnd).type("z"); }, y80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    settle();
    // A value of -1 that survives shows that the callback did not run.
    int beyond_field = -1, in_field = -1;
    sb.wait(300);
    c.keys();
    sb.wait(300).call([&] {
      // The name is printed in text colour 80 in the band (97, 82)-(182, 92).
      beyond_field = in_field = 0;
      // Rows 84 to 90 lie inside the band, clear of its edges, and are counted both within the
      // field and to the right of it.
      for (int y = 84; y < 91; ++y) {
        beyond_field += count_in_row(80, y, 183, 359);
        in_field += count_in_row(80, y, 97, 182);
      }
    });
    sb.key(kEnter);
    char name[file_name_length + 1] = {};
    // copy() writes no terminator; the zeroed array provides it.
    c.initial.copy(name, file_name_length);
    // Such a name would not fit the usual buffer, so a vector sized to the text is used and the
    // dialog's own cut to 80 is what gets tested.
    if (c.initial.size() > size_t(file_name_length)) {
      // A caller with a larger buffer: the dialog reads at most 80 characters of it.
      std::vector<char> big(c.initial.begin(), c.initial.end());
      big.push_back('\0');
      EXPECT_TRUE(run(big.data()));
      EXPECT_EQ(std::string(big.data()), c.expected);
    } else {
      EXPECT_TRUE(run(name));
      EXPECT_EQ(std::string(name), c.expected);
    }
    EXPECT_EQ(beyond_field, 0) << "the name stays within its field";
    // Without this, a name that was not drawn at all would pass the check above.
    EXPECT_GT(in_field, 0);
  }
}

TEST_F(FileDialogTest, DeepDirectoryShowsTheEndOfItsPathWithinTheWindow) {
  std::string deep = work_;
  for (int i = 0; i < 12; ++i) {
    deep += "/level_" + std::to_string(i);
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  }
  // Twelve levels add 10 * 8 + 2 * 9 = 98 characters to the work directory's path; the test needs
  // more than 101 to mean anything.
  ASSERT_GT(deep.size(), 101u);
  // write_file takes names below the test directory, so that prefix and its "/" are cut off.
  write_file(deep.substr(dir().size() + 1) + "/deep.img", "x");
  ASSERT_EQ(chdir(deep.c_str()), 0);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 360; ++x) x_put_pix(x, y, VisiblePageOffs, (x * 3 + y * 5) % 200 + 3);
  const std::vector<uint8_t> before(machine::visible_page(), machine::visible_page() + 360 * 240);

  int path_pixels = -1, beyond = -1;
  sb.wait(300).call([&] {
    // The directory line: window low colour 93 in rows 72 to 79, left of the accept button.
    path_pixels = beyond = 0;
    // Split at column 218, just left of the accept button at x 220: ink must appear before it and
    // none from there to 269.
    for (int y = 72; y < 80; ++y) {
      path_pixels += count_in_row(93, y, 96, 217);
      beyond += count_in_row(93, y, 218, 269);
    }
  });
  // The deepest directory has no subdirectories, so the file follows "../" directly in row 1.
  double_click(kFileX, file_row_y(1));
  char name[file_name_length + 1] = "";
  EXPECT_TRUE(run(name));
  EXPECT_STREQ(name, "deep.img");
  EXPECT_GT(path_pixels, 0);
  EXPECT_EQ(beyond, 0);
  const std::vector<uint8_t> after(machine::visible_page(), machine::visible_page() + 360 * 240);
  // Compares the whole page, so a path drawn outside the window and left there would also be
  // caught.
  EXPECT_TRUE(after == before) << "the screen under the dialog is restored";
}

}  // namespace
