// Protected colours as a person meets them: every tool, fill, Rand, paste, cut, flip and replace
// leaves the pixels of a protected entry as they are (on the canvas too), Replace Colour never
// makes a protected colour, the title counts the protected entries, and the marks are kept per
// palette file in the settings file, which may be missing, damaged, huge or unwritable.
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string>

#include "editor_session.h"
#include "host.h"
#include "palette_marks.h"

using namespace editor_test;
namespace key = machine::key;

namespace {

constexpr uint16_t K_B = 0x30, K_C = 0x2E, K_E = 0x12, K_H = 0x23, K_L = 0x26, K_R = 0x13,
                   K_T = 0x14, K_V = 0x2F, K_W = 0x11, K_X = 0x2D, K_Z = 0x2C;
constexpr int kProtected = 7;

void clear_marks() {
  for (int i = 0; i < 256; ++i) colour_protected[i] = colour_not_for_matching[i] = false;
}

// Colours 1 to 4, with the protected colour on every fifth diagonal.
int pattern(int c, int r) { return (c + 2 * r) % 5 == 0 ? kProtected : 1 + (c * 7 + r * 3) % 4; }

class Protected : public CanvasSession {
 public:
  void SetUp() override {
    CanvasSession::SetUp();
    clear_marks();
    palette_marks_load();  // a palette without marks, and a failure not yet said
  }
  void TearDown() override {
    clear_marks();
    CanvasSession::TearDown();
  }

  using CanvasSession::ctrl_key;
  using CanvasSession::ctrl_shift_key;
  using CanvasSession::drag;
  using CanvasSession::shift_key;
  void click(int c, int r) { sb->move(sx(c), sy(r)).wait(100).click(sx(c), sy(r)).wait(200); }
  void edit_button(int y) { sb->move(270, y).wait(100).click(270, y).wait(200); }
  machine::ScriptBackend& script() { return *sb; }
  const std::string& dir() const { return dir_; }
};

Bytes pixels(const QOR_PICTURE& p) { return Bytes(p.data, p.data + p.width * p.height); }

long count_of(const QOR_PICTURE& p, int c) {
  long n = 0;
  for (uint8_t v : pixels(p)) n += v == c;
  return n;
}

struct ToolCase {
  const char* what;
  void (*act)(Protected&);
  bool changes;  // whether the tool changes other pixels here
};

class EveryTool : public Protected, public ::testing::WithParamInterface<ToolCase> {};

// Each tool over pixels of a protected colour: they keep it, the count stays, the rest of the
// tool's work is done, and undo gives the picture back byte for byte.
TEST_P(EveryTool, LeavesProtectedPixelsAsTheyAre) {
  const ToolCase t = GetParam();
  QOR_PICTURE* pic = add_picture(30, 20, pattern);
  add_picture(12, 12, [](int, int) { return 5; });  // the clipboard's source, without colour 7
  BOX_SIZE = 3;
  color = 9;
  loop_turn();
  sb->key(key::kPgUp);  // the next picture
  ctrl_key(K_C);
  drag(0, 0, 9, 9);
  sb->key(K_B);
  sb->key(key::kPgDn);
  run();
  ASSERT_EQ(current_pic, 0);
  colour_protected[kProtected] = true;
  const Bytes before = pixels(*pic);
  const long kept = count_of(*pic, kProtected);
  t.act(*this);
  run();
  const Bytes after = pixels(*pic);
  for (size_t i = 0; i < before.size(); ++i)
    if (before[i] == kProtected) {
      ASSERT_EQ(after[i], kProtected) << t.what << " at " << i;
    }
  EXPECT_EQ(count_of(*pic, kProtected), kept) << t.what;
  EXPECT_EQ(after != before, t.changes) << t.what;
  ctrl_key(K_Z);
  run();
  EXPECT_EQ(pixels(*pic), before) << t.what << ": undone";
}

INSTANTIATE_TEST_SUITE_P(
    OverProtectedColours, EveryTool,
    ::testing::Values(ToolCase{"brush", [](Protected& t) { t.drag(0, 4, 29, 14); }, true},
                      ToolCase{"brush of 3",
                               [](Protected& t) {
                                 brush_size = 3;
                                 t.drag(1, 1, 28, 18);
                               },
                               true},
                      ToolCase{"line",
                               [](Protected& t) {
                                 t.script().key(K_L);
                                 t.drag(0, 0, 29, 19);
                               },
                               true},
                      ToolCase{"rectangle",
                               [](Protected& t) {
                                 t.script().key(K_R);
                                 t.drag(1, 1, 27, 17);
                               },
                               true},
                      ToolCase{"filled rectangle",
                               [](Protected& t) {
                                 t.shift_key(K_R);
                                 t.drag(0, 0, 29, 19);
                               },
                               true},
                      ToolCase{"ellipse",
                               [](Protected& t) {
                                 t.script().key(K_E);
                                 t.drag(0, 0, 29, 19);
                               },
                               true},
                      ToolCase{"filled ellipse",
                               [](Protected& t) {
                                 t.shift_key(K_E);
                                 t.drag(2, 2, 26, 17);
                               },
                               true},
                      ToolCase{"fill from a protected pixel",
                               [](Protected& t) {
                                 t.edit_button(94);
                                 t.click(5, 0);  // colour 7
                               },
                               false},
                      ToolCase{"fill beside protected pixels",
                               [](Protected& t) {
                                 t.edit_button(94);
                                 t.click(1, 0);
                               },
                               true},
                      ToolCase{"Rand", [](Protected& t) { t.edit_button(122); }, true},
                      ToolCase{"paste",
                               [](Protected& t) {
                                 t.ctrl_key(K_V);
                                 t.click(3, 3);
                               },
                               true},
                      ToolCase{"paste transparent",
                               [](Protected& t) {
                                 t.ctrl_shift_key(K_V);
                                 t.click(15, 8);
                               },
                               true},
                      ToolCase{"cut",
                               [](Protected& t) {
                                 t.ctrl_key(K_X);
                                 t.drag(2, 2, 20, 15);
                               },
                               true},
                      ToolCase{"flip horizontal", [](Protected& t) { t.script().key(K_H); }, true},
                      ToolCase{"flip vertical", [](Protected& t) { t.script().key(K_V); }, true},
                      ToolCase{"replace colour",
                               [](Protected& t) {
                                 t.script().key(K_X);
                                 t.click(1, 0);
                               },
                               true},
                      ToolCase{"replace in all",
                               [](Protected& t) {
                                 t.shift_key(K_X);
                                 t.click(1, 0);
                               },
                               true}),
    [](const ::testing::TestParamInfo<ToolCase>& info) {
      std::string name;
      for (const char* p = info.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      return name;
    });

// The previews show the change as it will be made: protected squares stay on the canvas.
TEST_F(Protected, PreviewsShowProtectedPixelsUnchanged) {
  QOR_PICTURE* pic = add_picture(30, 20, pattern);
  BOX_SIZE = 3;
  color = 9;
  loop_turn();
  colour_protected[kProtected] = true;
  Bytes shown;
  sb->key_with(key::kLeftShift, K_R);  // a filled rectangle over the whole picture
  sb->move(sx(0), sy(0)).wait(100).press().wait(100).move(sx(29), sy(19)).wait(300);
  capture(&shown);
  sb->release().wait(200);
  run();
  for (int r = 0; r < 20; ++r)
    for (int c = 0; c < 30; ++c)
      ASSERT_EQ(shown[sy(r) * 360 + sx(c)], pattern(c, r) == kProtected ? kProtected : 9)
          << c << ", " << r;
  EXPECT_EQ(at(*pic, 5, 0), kProtected);
}

// Drawing with a protected colour onto other pixels stays allowed.
TEST_F(Protected, DrawingWithAProtectedColourIsAllowed) {
  QOR_PICTURE* pic = add_picture(30, 20, pattern);
  BOX_SIZE = 3;
  color = kProtected;
  colour_protected[kProtected] = true;
  loop_turn();
  const long before = count_of(*pic, kProtected);
  sb->key(K_L);
  drag(0, 1, 29, 1);
  run();
  for (int c = 0; c < 30; ++c) EXPECT_EQ(at(*pic, c, 1), kProtected) << c;
  EXPECT_GT(count_of(*pic, kProtected), before);
}

// A flip exchanges a pixel with its mirror only when neither is protected; a turn or a Wrap Shift,
// which could not keep protected pixels where they are, is refused and says so.
TEST_F(Protected, FlipsKeepProtectedPixelsInPlaceAndATurnOrWrapShiftIsRefused) {
  QOR_PICTURE* pic = add_picture(7, 3, [](int c, int r) { return 10 * r + c + 20; });
  loop_turn();
  colour_protected[21] = colour_protected[40] = true;  // (1, 0) and (0, 2)
  const Bytes before = pixels(*pic);
  sb->key(K_H);
  run();
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 7; ++c) {
      const int was = 10 * r + c + 20, mirror = 10 * r + (6 - c) + 20;
      const bool stays = colour_protected[was] || colour_protected[mirror];
      EXPECT_EQ(at(*pic, c, r), stays ? was : mirror) << c << ", " << r;
    }
  sb->key(K_H);
  sb->key(K_V);
  sb->key(K_V);
  run();
  EXPECT_EQ(pixels(*pic), before) << "each flip undoes itself";
  Bytes shown;
  sb->key(K_T).wait(300);
  capture(&shown);
  sb->key(key::kEsc).wait(300);
  run();
  EXPECT_TRUE(shows_text(shown, "Warning: Can't Rotate, Picture Holds Protected Colours!", 80));
  EXPECT_EQ(pic->width, 7);
  EXPECT_EQ(pixels(*pic), before);
  // Wrap Shift moves every pixel too.
  shift_key(K_W);
  sb->wait(300);
  capture(&shown);
  sb->key(key::kEsc).wait(300);
  run();
  EXPECT_TRUE(shows_text(shown, "Warning: Can't Wrap Shift, Picture Holds Protected Colours!", 80));
  EXPECT_EQ(pixels(*pic), before);
  clear_marks();
  sb->key(K_T);
  run();
  EXPECT_EQ(pic->width, 3) << "without protected pixels the turn is made";
}

// Replace Colour refuses both ways: a protected colour is not replaced, and no colour becomes a
// protected one; the window says which colour.
TEST_F(Protected, ReplaceColourNeverTakesOrMakesAProtectedColour) {
  QOR_PICTURE* a = add_picture(10, 10, [](int c, int) { return c < 5 ? 3 : kProtected; });
  QOR_PICTURE* b = add_picture(6, 6, [](int, int) { return 3; });
  BOX_SIZE = 2;
  loop_turn();
  colour_protected[kProtected] = colour_protected[200] = true;
  const Bytes before = set_bytes();
  struct Attempt {
    int drawing, column;
    bool all;
    int refused;
  };
  for (const Attempt& t : {Attempt{9, 7, false, kProtected}, Attempt{9, 7, true, kProtected},
                           Attempt{200, 1, false, 200}, Attempt{200, 1, true, 200}}) {
    color = t.drawing;
    if (t.all)
      shift_key(K_X);
    else
      sb->key(K_X);
    click(t.column, 3);
    Bytes shown;
    sb->wait(200);
    capture(&shown);
    sb->key(key::kEsc).wait(300);
    run();
    const std::string text =
        "Warning: Colour " + std::to_string(t.refused) + " Is Protected, Nothing Replaced!";
    EXPECT_TRUE(shows_text(shown, text, 80)) << text;
    EXPECT_EQ(set_bytes(), before) << t.drawing << " " << t.column;
  }
  color = 9;
  shift_key(K_X);
  click(1, 3);
  run();
  EXPECT_EQ(at(*a, 1, 1), 9) << "an allowed replace is made";
  EXPECT_EQ(at(*b, 1, 1), 9);
  EXPECT_EQ(at(*a, 8, 1), kProtected);
}

// The title counts the protected entries, beside the file's name, the offsets and the tool.
TEST_F(Protected, TheTitleShowsHowManyEntriesAreProtected) {
  loop_turn();
  update_title();
  EXPECT_STREQ(host::title(), "QorPicG");
  colour_protected[0] = colour_protected[224] = colour_protected[255] = true;
  update_title();
  EXPECT_STREQ(host::title(), "QorPicG - protected 3");
  QOR_PICTURE* pic = add_picture(10, 10, pattern);
  pic->x_offset = 3;
  pic->y_offset = -2;
  set_title_file("WALL.CIF");
  sb->key(K_L);
  run();
  update_title();
  EXPECT_STREQ(host::title(), "QorPicG - WALL.CIF - offsets 3, -2 - protected 3 - Line");
  clear_marks();
  palette_marks_changed();
  EXPECT_STREQ(host::title(), "QorPicG - WALL.CIF - offsets 3, -2 - Line");
}

// ---- The settings file ----------------------------------------------------------------------

std::string text_of(const std::string& name) {
  const Bytes b = read_file(name);
  return std::string(b.begin(), b.end());
}

void write_text(const std::string& name, const std::string& text) {
  write_file(name, Bytes(text.begin(), text.end()));
}

// A palette file of this test's folder, its absolute path.
std::string palette_file(const std::string& dir, const char* name) {
  write_file(name, Bytes(768, 21));
  return dir + "/" + name;
}

std::string marked(const bool marks[256]) {
  std::string s;
  for (int i = 0; i < 256; ++i)
    if (marks[i]) s += std::to_string(i) + " ";
  return s;
}

TEST_F(Protected, TheMarksComeBackWithTheirPaletteAndOtherLinesAreKept) {
  const std::string game = palette_file(dir(), "GAME.PAL");
  palette_file(dir(), "other.pal");
  const std::string file = dir() + "/config/qorpicg/settings";
  EXPECT_EQ(settings_file(), file);
  std::strcpy(qorpal_filename, "game.pal");  // the name as typed, resolved as a load opens it
  ASSERT_TRUE(load_pal_named());
  EXPECT_EQ(protected_count(), 0) << "no settings file yet";
  colour_protected[0] = true;
  for (int i = 224; i <= 239; ++i) colour_protected[i] = true;
  for (int i = 240; i <= 255; ++i) colour_not_for_matching[i] = true;
  colour_not_for_matching[3] = true;
  palette_marks_changed();
  const std::string line = "palette protected=0,224-239 not-for-matching=3,240-255 " + game;
  EXPECT_NE(text_of(file).find(line + "\n"), std::string::npos) << text_of(file);
  struct stat st;
  ASSERT_EQ(stat((dir() + "/config/qorpicg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "the folder is the user's own";

  // A line of another kind, added by hand, stays through a rewrite.
  write_text(file, "# mine\nwindow scale=3\n" + text_of(file));
  std::strcpy(qorpal_filename, "other.pal");
  ASSERT_TRUE(load_pal_named());
  EXPECT_EQ(marked(colour_protected), "") << "a palette without a line has no marks";
  EXPECT_EQ(marked(colour_not_for_matching), "");
  colour_protected[5] = true;
  palette_marks_changed();
  std::strcpy(qorpal_filename, "GAME.PAL");
  ASSERT_TRUE(load_pal_named());
  EXPECT_EQ(protected_count(), 17);
  EXPECT_TRUE(colour_protected[0] && colour_protected[239] && !colour_protected[240]);
  EXPECT_EQ(marked(colour_not_for_matching),
            "3 240 241 242 243 244 245 246 247 248 249 250 "
            "251 252 253 254 255 ");
  const std::string text = text_of(file);
  EXPECT_EQ(text.find("# mine\nwindow scale=3\n"), 0u) << text;
  EXPECT_NE(text.find("palette protected=5 " + dir() + "/other.pal\n"), std::string::npos);

  // No marks left: the palette's line goes, the others stay.
  clear_marks();
  palette_marks_changed();
  EXPECT_EQ(text_of(file).find(game), std::string::npos) << text_of(file);
  EXPECT_NE(text_of(file).find("other.pal"), std::string::npos);

  // A palette in a folder whose name has blanks, and a settings file linked from elsewhere (a
  // folder of dotfiles), which stays a link and is written where it lies.
  ASSERT_EQ(system("mkdir -p 'my pals' elsewhere"), 0);
  palette_file(dir(), "my pals/Blue Sky.pal");
  ASSERT_EQ(std::rename(file.c_str(), (dir() + "/elsewhere/settings").c_str()), 0);
  ASSERT_EQ(symlink((dir() + "/elsewhere/settings").c_str(), file.c_str()), 0);
  std::strcpy(qorpal_filename, "my pals/blue sky.pal");
  ASSERT_TRUE(load_pal_named());
  colour_protected[77] = true;
  palette_marks_changed();
  struct stat lst;
  ASSERT_EQ(lstat(file.c_str(), &lst), 0);
  EXPECT_TRUE(S_ISLNK(lst.st_mode));
  EXPECT_NE(text_of(dir() + "/elsewhere/settings")
                .find("palette protected=77 " + dir() + "/my pals/Blue Sky.pal\n"),
            std::string::npos);
  clear_marks();
  ASSERT_TRUE(load_pal_named());
  EXPECT_EQ(marked(colour_protected), "77 ");
  std::strcpy(qorpal_filename, "game.pal");
  ASSERT_TRUE(load_pal_named());

  // Saved under another name, the palette's marks are kept for that file too.
  colour_protected[9] = true;
  palette_marks_changed();
  std::strcpy(qorpal_filename, "copy.pal");
  sb->wait(300).key(key::kEnter).wait(300);
  button_savepal();
  run();
  clear_marks();
  ASSERT_TRUE(load_pal_named());
  EXPECT_EQ(marked(colour_protected), "9 ");
}

// Damaged lines are skipped (the good line for the palette still counts, the last of several
// holding), the file's other bytes survive the next rewrite, and nothing crashes.
TEST_F(Protected, ADamagedSettingsFileIsReadForWhatIsWhole) {
  const std::string game = palette_file(dir(), "game.pal");
  ASSERT_EQ(system(("mkdir -p '" + dir() + "/config/qorpicg'").c_str()), 0);
  const std::string file = dir() + "/config/qorpicg/settings";
  const std::string damaged =
      "palette protected=300 " + game + "\n" + "palette protected=4-2 " + game + "\n" +
      "palette protected=1,,2 " + game + "\n" + "palette protected=1- " + game + "\n" +
      "palette protected=0001 " + game + "\n" + "palette protected=7\n" + "palette " + game +
      "x\xff\n" + "palette nonsense " + game + "\n" + "palette protected=8 relative.pal\n" +
      "palette protected=9" + std::string(9000, '0') + " " + game + "\n" +
      std::string("palette protected=1\0 ", 21) + game + "\n" + "\x01\x02 binary\n" + "palette";
  const std::string good = "palette protected=6 later=1-2 " + game + "\r\n" +
                           "palette protected=10-12 not-for-matching=0 " + game + "\n";
  write_text(file, good + damaged);
  std::strcpy(qorpal_filename, "game.pal");
  ASSERT_TRUE(load_pal_named());
  EXPECT_EQ(marked(colour_protected), "10 11 12 ");
  EXPECT_EQ(marked(colour_not_for_matching), "0 ");
  colour_protected[13] = true;
  palette_marks_changed();
  const std::string text = text_of(file);
  EXPECT_NE(text.find(damaged), std::string::npos) << "damaged lines are kept for mending";
  EXPECT_EQ(text.find("palette protected=6"), std::string::npos);
  EXPECT_NE(text.find("palette protected=10-13 not-for-matching=0 " + game + "\n"),
            std::string::npos);
  clear_marks();
  ASSERT_TRUE(load_pal_named());
  EXPECT_EQ(marked(colour_protected), "10 11 12 13 ");
}

// Without XDG_CONFIG_HOME (or with a relative one, which does not count) the file lies under
// ~/.config.
TEST_F(Protected, WithoutXdgConfigHomeTheFileIsUnderHome) {
  const char* home = std::getenv("HOME");
  const std::string kept_home = home != nullptr ? home : "";
  setenv("HOME", (dir() + "/home").c_str(), 1);
  for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/config"}) {
    if (xdg == nullptr)
      unsetenv("XDG_CONFIG_HOME");
    else
      setenv("XDG_CONFIG_HOME", xdg, 1);
    EXPECT_EQ(settings_file(), dir() + "/home/.config/qorpicg/settings") << (xdg ? xdg : "unset");
  }
  palette_file(dir(), "game.pal");
  std::strcpy(qorpal_filename, "game.pal");
  palette_marks_load();
  colour_protected[1] = true;
  palette_marks_changed();
  EXPECT_NE(text_of(dir() + "/home/.config/qorpicg/settings").find("palette protected=1 "),
            std::string::npos);
  unsetenv("HOME");
  EXPECT_EQ(settings_file(), "");
  Bytes shown;
  sb->wait(300);
  capture(&shown);
  sb->key(key::kEsc).wait(300);
  palette_marks_changed();  // nowhere to keep them: said, and the editor goes on
  EXPECT_TRUE(shows_text(shown, "Settings Error", 226));
  EXPECT_TRUE(sb->finished());
  if (kept_home.empty())
    unsetenv("HOME");
  else
    setenv("HOME", kept_home.c_str(), 1);
}

// A settings folder that cannot be made, or a file too large to be ours: the failure is said in
// a window once (not at every toggle), the marks stay in force, the file is left as it was.
TEST_F(Protected, AFailureToKeepTheMarksIsReportedOnceAndTheEditorGoesOn) {
  QOR_PICTURE* pic = add_picture(10, 10, pattern);
  loop_turn();
  palette_file(dir(), "game.pal");
  std::strcpy(qorpal_filename, "game.pal");
  palette_marks_load();
  write_text(dir() + "/config", "a file where the folder should be");
  palette_marks_changed();  // without marks nothing is to be kept: no window
  colour_protected[kProtected] = true;
  Bytes shown;
  sb->wait(300);
  capture(&shown);
  sb->key(key::kEsc).wait(300);
  palette_marks_changed();
  EXPECT_TRUE(shows_text(shown, "Settings Error", 226));
  EXPECT_TRUE(shows_text(shown, "Not a directory", 80));
  EXPECT_TRUE(sb->finished());
  colour_protected[1] = true;
  palette_marks_changed();  // no second window: nothing is scheduled to close one
  EXPECT_NE(std::string(host::title()).find(" - protected 2"), std::string::npos);
  sb->key(K_H);
  run();
  EXPECT_EQ(at(*pic, 0, 0), kProtected) << "the marks are in force";

  // Once kept again, a later failure is said again: here a file larger than any settings file.
  std::remove((dir() + "/config").c_str());
  palette_marks_changed();
  const std::string file = dir() + "/config/qorpicg/settings";
  ASSERT_NE(text_of(file).find("palette protected=1,7 "), std::string::npos);
  const std::string huge = "# " + std::string(2 << 20, 'x') + "\n";
  write_text(file, huge);
  sb->wait(300);
  capture(&shown);
  sb->key(key::kEsc).wait(300);
  palette_marks_changed();
  EXPECT_TRUE(shows_text(shown, "larger than 1 MiB", 80));
  EXPECT_EQ(text_of(file), huge);
  clear_marks();
  palette_marks_load();
  EXPECT_EQ(protected_count(), 0) << "a file too large is not read";
}

}  // namespace
