// qorpicg [FILE]: the options, and each kind of file named at start loaded as its File command
// would load it, in the file's folder, with the command's error window when it cannot be.
#include <sys/stat.h>

#include <functional>

#include "editor_session.h"
#include "history.h"

using namespace editor_test;

namespace {

// argv for qorpicg_command_line, the program's name first.
struct Argv {
  // Each step here depends on the one before. The name goes in first because inserting shifts the
  // strings, and the pointers are taken only once words has stopped changing. A copy of an Argv
  // would still point into the original's strings, and adding to words later would leave ptrs
  // stale.
  explicit Argv(std::vector<std::string> args) : words(std::move(args)) {
    words.insert(words.begin(), "qorpicg");
    for (std::string& w : words) ptrs.push_back(&w[0]);
    // Ends the array with a null as main's argv does; argc() counts words, so for {"a.cif",
    // "--help"} it gives 3 while ptrs holds 4 entries.
    ptrs.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(words.size()); }
  char** argv() { return ptrs.data(); }
  std::vector<std::string> words;
  std::vector<char*> ptrs;
};

// The strings die when this returns, and the tests call open_start_file() only afterwards, so a
// file name remembered from argv cannot be a mere pointer into it.
int command_line(std::vector<std::string> args) {
  Argv a(std::move(args));
  return qorpicg_command_line(a.argc(), a.argv());
}

// ---- Options ------------------------------------------------------------------------------

struct OptionCase {
  const char* label;
  // In a case with status 2 the last argument must be the one the error names, because the test
  // looks for args.back() in the error text.
  std::vector<std::string> args;
  int status;              // -1: the editor runs
  const char* stdout_has;  // "" for nothing printed
};

class Options : public ::testing::TestWithParam<OptionCase> {};

TEST_P(Options, EndWithTheirStatusBeforeTheEditorRuns) {
  const OptionCase& c = GetParam();
  char cwd[4096];
  // Checked before the capture starts, since a failing ASSERT leaves the test at once and would
  // leave the capture running.
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int status = command_line(c.args);
  // Both streams are taken back before the first expectation, so that failure messages are printed
  // rather than captured.
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, c.status);
  if (*c.stdout_has != '\0')
    EXPECT_NE(out.find(c.stdout_has), std::string::npos) << out;
  else
    EXPECT_EQ(out, "");
  // A usage error names the argument and shows the usage, on standard error only.
  if (c.status == 2) {
    EXPECT_NE(err.find(c.args.back()), std::string::npos) << err;
    EXPECT_NE(err.find("Usage: qorpicg [FILE]"), std::string::npos) << err;
  } else {
    EXPECT_EQ(err, "");
  }
  char now[4096];
  ASSERT_NE(getcwd(now, sizeof now), nullptr);
  EXPECT_STREQ(now, cwd) << "only a file changes the folder";
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, Options,
    ::testing::Values(OptionCase{"None", {}, -1, ""},
                      OptionCase{"Help", {"--help"}, 0, "Usage: qorpicg [FILE]"},
                      OptionCase{"ShortHelp", {"-h"}, 0, "Usage: qorpicg [FILE]"},
                      OptionCase{"Version", {"--version"}, 0, "qorpicg 1."},
                      OptionCase{"ShortVersion", {"-V"}, 0, "qorpicg 1."},
                      OptionCase{"HelpAfterAFile", {"a.cif", "--help"}, 0, "Usage:"},
                      OptionCase{"UnknownLong", {"--bogus"}, 2, ""},
                      OptionCase{"UnknownShort", {"-x"}, 2, ""},
                      OptionCase{"TwoFiles", {"a.cif", "b.cif"}, 2, ""},
                      OptionCase{"TwoFilesAfterTheEnd", {"--", "--help", "b.cif"}, 2, ""}),
    [](const ::testing::TestParamInfo<OptionCase>& i) { return std::string(i.param.label); });

// ---- Files --------------------------------------------------------------------------------

// An 8-bit PCX of w x h pixels of one colour (below 0xC0, so stored as is), with the game palette
// (so that no question about matching its colours comes up).
Bytes pcx_file(int w, int h, uint8_t colour) {
  // Starts from a zeroed 128-byte header and sets just the fields needed. Sizes are written as
  // single low bytes, so this works for small pictures only.
  Bytes b(128, 0);
  b[0] = 10, b[1] = 5, b[2] = 1, b[3] = 8;
  // The header holds the last column and row, not the size: 5 x 3 is stored as 4 and 2.
  b[8] = static_cast<uint8_t>(w - 1), b[10] = static_cast<uint8_t>(h - 1);
  // Rows are padded to an even length: a width of 5 gives 6 bytes, the last one a 0 that is not
  // part of the picture.
  const int line = w + (w & 1);
  b[65] = 1, b[66] = static_cast<uint8_t>(line);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < line; ++x) b.push_back(x < w ? colour : 0);
  // This marker byte announces the 768 palette bytes that end the file.
  b.push_back(0x0C);
  // The editor's palette has 6-bit levels and the file 8-bit ones, so 63 is stored as 252. The
  // bytes come from pal as it is at the call, so this must run once pal is set up.
  for (int i = 0; i < 768; ++i) b.push_back(static_cast<uint8_t>(pal[i] << 2));
  return b;
}

// A ramp that wraps at 64 so that each value is a valid 6-bit level: palette(5) runs from 5 to 63
// at index 58 and goes on with 0 at index 59.
Bytes palette(uint8_t first) {
  Bytes p(768);
  for (int i = 0; i < 768; ++i) p[i] = static_cast<uint8_t>((first + i) % 64);
  return p;
}

void copy_data(const std::string& name, const std::string& to) {
  write_file(to, read_file(std::string(QORPICG_TEST_DATA_DIR) + "/" + name));
}

// A failing ASSERT here ends this helper only; the setup that called it carries on.
void folder(const char* name) { ASSERT_EQ(mkdir(name, 0755), 0); }

struct FileCase {
  // Becomes part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* label;
  // Run inside the test body, not when the table is built: the table is made before any fixture
  // exists, while the files need the test's folder and, for the PCX, the palette.
  std::function<void()> setup;
  std::string arg;       // relative to the test's folder; "@/" stands for that folder's path
  // Empty means the test's folder itself.
  const char* folder;    // expected working directory, relative to the test's folder
  int num_pics;          // pictures in the set afterwards
  int first_pixel;       // of picture 0, -1 for none
  const char* pic_name;  // pic_filename afterwards
  const char* pal_name;  // qorpal_filename afterwards
  int pal_first;         // the palette afterwards: palette(pal_first), or -1 for unchanged
  std::vector<std::string> error;  // the error window: title, then lines; empty for none
};

const char* const kOpen = "Failed to Open File";

std::vector<FileCase> file_cases() {
  return {
      {"Cif",
       [] {
         folder("pics");
         write_file("pics/set.cif", entry(6, 4, 11) + entry(3, 3, 12));
       },
       "pics/set.cif",
       "pics",
       2,
       11,
       "set.cif",
       "qorpicg.pal",
       -1,
       {}},
      {"ImgUpperCaseAbsolute",
       [] {
         folder("a b");
         write_file("a b/WALL.IMG", entry(5, 5, 7));
       },
       "@/a b/WALL.IMG",
       "a b",
       1,
       7,
       "WALL.IMG",
       "qorpicg.pal",
       -1,
       {}},
      {"TextureArchive",
       [] {
         folder("tex");
         // The 10 pictures and the first pixel of 64 expected below are properties of this data
         // file and change with it.
         copy_data("TEXTURE.000", "tex/TEXTURE.000");
       },
       "tex/TEXTURE.000",
       "tex",
       10,
       64,
       "TEXTURE.000",
       "qorpicg.pal",
       -1,
       {}},
      {"Pcx",
       [] { write_file("sky.pcx", pcx_file(5, 3, 33)); },
       "sky.pcx",
       "",
       1,
       33,
       "sky.img",
       "qorpicg.pal",
       -1,
       {}},
      {"ColPaletteWithHeader",
       [] { write_file("game.col", Bytes(8, 0) + palette(5)); },
       "game.col",
       "",
       0,
       -1,
       "temp.img",
       "game.col",
       5,
       {}},
      {"NameBeginningWithADash",
       [] { write_file("-odd.img", entry(2, 2, 9)); },
       "--",
       "",
       1,
       9,
       "-odd.img",
       "qorpicg.pal",
       -1,
       {}},
      {"Folder",
       [] {
         folder("pics");
         // The folder holds a loadable file, yet no picture is expected: naming a folder only
         // makes it the working directory.
         write_file("pics/set.cif", entry(2, 2, 1));
       },
       "pics",
       "pics",
       0,
       -1,
       "temp.img",
       "qorpicg.pal",
       -1,
       {}},
      {"MissingInAFolder",
       [] { folder("pics"); },
       "pics/none.cif",
       "pics",
       0,
       -1,
       "none.cif",
       "qorpicg.pal",
       -1,
       {"File Error", "Error Loading Pic File 'none.cif'!", kOpen}},
      {"MissingFolder",
       [] {},
       "gone/none.pcx",
       "",
       0,
       -1,
       "temp.img",
       "qorpicg.pal",
       -1,
       {"PCX Error", "Could not load PCX File 'gone/none.pcx'!"}},
      {"TruncatedCif",
       [] {
         Bytes e = entry(10, 10, 3);
         // The 10 x 10 picture needs 100 pixel bytes, so 60 bytes end inside its pixels. The set
         // must stay empty, though pic_filename takes the name.
         e.resize(60);
         write_file("short.cif", e);
       },
       "short.cif",
       "",
       0,
       -1,
       "short.cif",
       "qorpicg.pal",
       -1,
       {"File Error", "Error Loading Pic File 'short.cif'!",
        "Short Count Received on File Read/Write"}},
      {"UnknownKind",
       [] { write_file("notes.txt", Bytes(10, 1)); },
       "notes.txt",
       "",
       0,
       -1,
       "notes.txt",
       "qorpicg.pal",
       -1,
       {"File Error", "Error Loading Pic File 'notes.txt'!", "Unknown File Format"}},
      {"DamagedPcx",
       [] { write_file("bad.pcx", Bytes(20, 0xEE)); },
       "bad.pcx",
       "",
       0,
       -1,
       "temp.img",
       "qorpicg.pal",
       -1,
       {"PCX Error", "Could not load PCX File 'bad.pcx'!"}},
      {"ShortPalette",
       [] { write_file("short.pal", Bytes(700, 9)); },
       "short.pal",
       "",
       0,
       -1,
       "temp.img",
       "short.pal",
       -1,
       {"File Error", "Error Loading QOR PAL File 'short.pal'!",
        "Short Count Received on File Read/Write"}},
      {"NameTooLongForTheCommands",
       [] {},
       std::string(90, 'n') + ".cif",
       "",
       0,
       -1,
       "temp.img",
       "qorpicg.pal",
       -1,
       {"File Error", "The file name is too long:"}},
  };
}

class StartFile : public EditorSession, public ::testing::WithParamInterface<FileCase> {};

TEST_P(StartFile, LoadsAsItsCommandWouldInItsFolder) {
  const FileCase& c = GetParam();
  c.setup();
  const Bytes pal_before(pal, pal + 768);
  std::vector<std::string> args;
  if (c.arg == "--")
    args = {"--", "-odd.img"};
  else if (c.arg.compare(0, 2, "@/") == 0)
    args = {dir_ + c.arg.substr(1)};
  else
    args = {c.arg};
  // Parsing only notes the file; the loading happens in open_start_file() below.
  ASSERT_EQ(command_line(args), -1);

  Bytes shown;
  // The script is queued before the call because an error window waits for input inside it. The
  // picture is taken while the window is up, then Esc closes it. With no window the capture is not
  // reached and shown stays empty, which the checks below rely on.
  sb->wait(300);
  capture(&shown);
  sb->wait(100).key(machine::key::kEsc);
  open_start_file();

  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The folder changes even when the file in it is missing (pics/none.cif ends in pics), but stays
  // put when the folder itself does not exist.
  EXPECT_EQ(std::string(cwd), *c.folder ? dir_ + "/" + c.folder : dir_);
  EXPECT_EQ(pictures.num_pics, c.num_pics);
  if (c.first_pixel >= 0) {
    ASSERT_NE(pictures.pics[0], nullptr);
    EXPECT_EQ(pictures.pics[0]->data[0], c.first_pixel);
    EXPECT_EQ(current_pic, 0);
  }
  EXPECT_STREQ(pic_filename, c.pic_name);
  EXPECT_STREQ(qorpal_filename, c.pal_name);
  if (c.error.empty()) {
    EXPECT_TRUE(shown.empty()) << "an error window was shown";
    EXPECT_FALSE(pictures_dirty()) << "a file loaded at start is the clean point";
  } else {
    ASSERT_FALSE(shown.empty()) << "no error window";
    EXPECT_TRUE(shows_text(shown, c.error[0], 226)) << "title " << c.error[0];
    // Starts at 1 because entry 0 is the title, checked above.
    for (size_t i = 1; i < c.error.size(); ++i)
      EXPECT_TRUE(shows_text(shown, c.error[i], 80)) << c.error[i];
  }
  // A palette is taken whole or not at all.
  EXPECT_EQ(Bytes(pal, pal + 768),
            c.pal_first >= 0 ? palette(static_cast<uint8_t>(c.pal_first)) : pal_before);
}

INSTANTIATE_TEST_SUITE_P(Kinds, StartFile, ::testing::ValuesIn(file_cases()),
                         [](const ::testing::TestParamInfo<FileCase>& i) {
                           return std::string(i.param.label);
                         });

TEST_F(EditorSession, AFileIsOpenedOnlyOnce) {
  write_file("one.img", entry(2, 2, 5));
  ASSERT_EQ(command_line({"one.img"}), -1);
  open_start_file();
  ASSERT_EQ(pictures.num_pics, 1);
  // Emptying the set makes a second load visible: if the name were still pending, the count would
  // be 1 again.
  pictures.destroy();
  open_start_file();
  EXPECT_EQ(pictures.num_pics, 0);
}

}  // namespace
